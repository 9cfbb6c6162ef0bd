/*
 * Lays out one connection row: a circular status mark, two elided lines for name and address, and
 * a small spinner on the right. The constructor builds the widgets once and hands all state to
 * setValues. setValues can be called again to refresh the same row in place; it stores the config
 * and flags that the getters return, and it restyles the mark, the name and the spinner to match.
 */
#include "shell/ConnectionRow.h"

#include "shell/StatusMark.h"
#include "ui/ElidedLabel.h"
#include "ui/Spinner.h"
#include "ui/TextColors.h"
#include "ui/ThemeColors.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ConnectionRow::ConnectionRow(const ConnectionConfig &config, bool isActive, bool isConnecting, QWidget *parent)
    : QWidget(parent)
    , m_mark(new StatusMark(StatusMark::Shape::circle, 7, this))
    , m_name(new ElidedLabel(this))
    , m_address(new ElidedLabel(this))
    , m_spinner(new Spinner(Spinner::Size::small, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);

    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->setContentsMargins(0, 0, 0, 0);
    m_name->setTextFormat(Qt::PlainText);
    m_address->setTextFormat(Qt::PlainText);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Scaled from the row's own font rather than the fixed font's size, so the address follows the
    // row's text size.
    mono.setPointSizeF(font().pointSizeF() * 0.85);
    m_address->setFont(mono);
    QPalette addressPalette = m_address->palette();
    addressPalette.setColor(QPalette::WindowText, TextColors::secondary(palette()));
    m_address->setPalette(addressPalette);
    // A name or an address wider than the sidebar ends in "…", whole in its
    // tooltip.
    lines->addWidget(m_name);
    lines->addWidget(m_address);
    row->addLayout(lines, 1);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);

    setValues(config, isActive, isConnecting);
}

QString ConnectionRow::addressText(const ConnectionConfig &config)
{
    return config.username + QLatin1Char('@') + config.host + QLatin1Char(':') + QString::number(config.port);
}

QColor ConnectionRow::markColor() const
{
    return m_mark->color();
}

void ConnectionRow::setValues(const ConnectionConfig &config, bool isActive, bool isConnecting)
{
    m_config = config;
    m_isActive = isActive;
    m_isConnecting = isConnecting;
    // Active rows take the theme accent; the others take one fixed grey that does not follow the
    // theme.
    m_mark->setColor(isActive ? ThemeColors::accent() : QColor::fromRgbF(0.28f, 0.28f, 0.28f));
    QFont nameFont = font();
    // The name is set in a heavier weight only while the row is active.
    nameFont.setWeight(isActive ? QFont::DemiBold : QFont::Normal);
    m_name->setFont(nameFont);
    m_name->setText(config.name);
    m_address->setText(addressText(config));
    // A hidden spinner takes no room in the layout, so the name and address widen to the right
    // edge.
    m_spinner->setVisible(isConnecting);
}
