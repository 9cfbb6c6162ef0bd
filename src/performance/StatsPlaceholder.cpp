/*
 * Builds the empty state as a centred column between stretches: a 36-pixel symbol, a bold 17-pixel
 * title and a wrapping description in the secondary colour. The getters read back the label texts.
 */
#include "performance/StatsPlaceholder.h"

#include "performance/StatStyle.h"
#include "ui/SymbolView.h"

#include <QLabel>
#include <QVBoxLayout>

StatsPlaceholder::StatsPlaceholder(const QString &symbol, const QString &title, const QString &description,
                                   QWidget *parent)
    : QWidget(parent), m_title(new QLabel(title, this)), m_description(new QLabel(description, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addStretch();
    auto *image = new SymbolView(symbol, 36, this);
    layout->addWidget(image, 0, Qt::AlignHCenter);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(StatStyle::system(17, true));
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);
    m_description->setTextFormat(Qt::PlainText);
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignCenter);
    QPalette descriptionPalette = m_description->palette();
    descriptionPalette.setColor(QPalette::WindowText, StatStyle::secondary(palette()));
    m_description->setPalette(descriptionPalette);
    // An empty description hides its label, so it takes no space under the title. description()
    // still returns the empty text.
    m_description->setVisible(!description.isEmpty());
    layout->addWidget(m_description);
    layout->addStretch();
}

QString StatsPlaceholder::title() const
{
    return m_title->text();
}

QString StatsPlaceholder::description() const
{
    return m_description->text();
}
