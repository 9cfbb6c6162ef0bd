/*
 * Builds a centred column that offers to create pg_stat_statements: an icon, a headline and an
 * explanation, an Install button, and under it the statement the button runs. The panel does no
 * database work itself. A click is passed on as installRequested for the owner to act on.
 */
#include "performance/QueryInstallPanel.h"

#include "performance/StatStyle.h"
#include "ui/SymbolView.h"
#include "ui/RingedPushButton.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QueryInstallPanel::QueryInstallPanel(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->addStretch();
    layout->addWidget(new SymbolView(QStringLiteral("puzzlepiece.extension"), 40, this), 0, Qt::AlignHCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *title = new QLabel(QStringLiteral("pg_stat_statements is not installed"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(StatStyle::headline());
    title->setAlignment(Qt::AlignCenter);
    texts->addWidget(title, 0, Qt::AlignHCenter);
    auto *explanation = new QLabel(QStringLiteral("The extension is available on this server and can be installed "
                                                  "now. No server restart is required."),
                                   this);
    explanation->setTextFormat(Qt::PlainText);
    explanation->setFont(StatStyle::callout());
    explanation->setWordWrap(true);
    explanation->setAlignment(Qt::AlignCenter);
    // Height from width up front: nested box layouts undersize wrapped labels.
    explanation->setFixedWidth(380);
    // 380 is the fixed text width. Word wrap is on before this call, so heightForWidth returns the
    // wrapped height for that width.
    explanation->setFixedHeight(explanation->heightForWidth(380));
    QPalette secondary = explanation->palette();
    secondary.setColor(QPalette::WindowText, StatStyle::secondary(palette()));
    explanation->setPalette(secondary);
    texts->addWidget(explanation, 0, Qt::AlignHCenter);
    layout->addLayout(texts);

    m_installButton = new RingedPushButton(QStringLiteral("Install Extension"), this);
    m_installButton->setDefault(true);
    m_installButton->setToolTip(QStringLiteral("Runs CREATE EXTENSION pg_stat_statements on the current database"));
    // Signal-to-signal connection: the click leaves as installRequested with nothing else done
    // here.
    connect(m_installButton, &QPushButton::clicked, this, &QueryInstallPanel::installRequested);
    layout->addWidget(m_installButton, 0, Qt::AlignHCenter);

    // Shows the exact statement the button runs, dimmed to the tertiary colour so it reads as a
    // note, not a control.
    auto *statement = new QLabel(QStringLiteral("CREATE EXTENSION pg_stat_statements;"), this);
    statement->setTextFormat(Qt::PlainText);
    statement->setFont(StatStyle::monospaced(11));
    QPalette tertiary = statement->palette();
    tertiary.setColor(QPalette::WindowText, StatStyle::tertiary(palette()));
    statement->setPalette(tertiary);
    layout->addWidget(statement, 0, Qt::AlignHCenter);
    layout->addStretch();
}
