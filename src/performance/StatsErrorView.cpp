/*
 * Builds a centred column between two stretches: a red warning symbol, a selectable message and a
 * Retry button. The button's clicked signal is forwarded as retryClicked. The message is set and
 * read back through its label.
 */
#include "performance/StatsErrorView.h"

#include "performance/StatStyle.h"
#include "ui/SymbolView.h"
#include "ui/RingedPushButton.h"
#include "ui/WrappingLabel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

StatsErrorView::StatsErrorView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addStretch();
    auto *symbol = new SymbolView(QStringLiteral("exclamationmark.triangle"), 22, this);
    symbol->setColor(StatStyle::red());
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    m_message = new WrappingLabel(QString(), this);
    m_message->setAlignment(Qt::AlignCenter);
    // Mouse selection lets the error text be copied.
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette secondary = m_message->palette();
    // The secondary colour is taken from this view's own palette at construction and set on the
    // label's palette.
    secondary.setColor(QPalette::WindowText, StatStyle::secondary(palette()));
    m_message->setPalette(secondary);
    layout->addWidget(m_message);
    m_retry = new RingedPushButton(QStringLiteral("Retry"), this);
    connect(m_retry, &QPushButton::clicked, this, &StatsErrorView::retryClicked);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    layout->addStretch();
}

void StatsErrorView::setMessage(const QString &message)
{
    m_message->setText(message);
}

QString StatsErrorView::message() const
{
    return m_message->text();
}
