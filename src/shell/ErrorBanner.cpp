/*
 * Builds a rounded, nearly opaque card that holds a yellow warning symbol, a selectable wrapping
 * message and a dismiss button in one row. The dismiss button only calls the callback given at
 * construction; removing the banner is left to whoever supplied that callback. setOpacity passes
 * its value to the FadingShadowEffect set as the widget's graphics effect, and setMessage swaps
 * the text in place.
 */
#include "shell/ErrorBanner.h"

#include "ui/ActionIcon.h"
#include "ui/FadingShadowEffect.h"
#include "ui/LayoutMetrics.h"
#include "ui/SymbolView.h"
#include "ui/TextColors.h"
#include "ui/WrappingLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

ErrorBanner::ErrorBanner(const QString &message, std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent)
    , m_message(new WrappingLabel(QString(), this))
    , m_dismiss(new QToolButton(this))
    , m_onDismiss(std::move(onDismiss))
{
    const int padding = qRound(LayoutMetrics::contentPadding);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(padding, 10, padding, 10);

    auto *icon = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 16, this);
    icon->setColor(QColor(255, 204, 0));
    row->addWidget(icon, 0, Qt::AlignVCenter);

    // The text can be selected, for copying, but not edited.
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The message takes the free width, which keeps the dismiss button at
    // the trailing edge.
    m_message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_message, 1, Qt::AlignVCenter);

    m_dismiss->setAutoRaise(true);
    // No bezel; the keyboard focus shows as the app's ring, whose room the
    // transparent border keeps so that focusing moves nothing.
    m_dismiss->setStyleSheet(QStringLiteral(
        "QToolButton { border: 2px solid transparent; border-radius: 4px; background: transparent; }"
        "QToolButton:focus { border-color: palette(highlight); }"));
    m_dismiss->setIcon(QIcon(tintedSymbol(QStringLiteral("xmark"), TextColors::primary(palette()), 2.0, {10, 10})));
    m_dismiss->setIconSize({10, 10});
    m_dismiss->setToolTip(tr("Dismiss"));
    m_dismiss->setAccessibleName(tr("Dismiss"));
    // Keeps an arrow pointer over the button, whatever cursor the message shows for selecting
    // text.
    m_dismiss->setCursor(Qt::ArrowCursor);
    row->addWidget(m_dismiss, 0, Qt::AlignVCenter);
    connect(m_dismiss, &QToolButton::clicked, this, [this] {
        // An empty callback makes the click do nothing.
        if (m_onDismiss)
            m_onDismiss();
    });

    m_shadow = new FadingShadowEffect(this);
    m_shadow->setBlurRadius(4);
    // A zero offset spreads the shadow evenly around all four edges.
    m_shadow->setOffset(0, 0);
    m_shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.33f));
    setGraphicsEffect(m_shadow);

    // The constructor sets its first text through the same path as later updates.
    setMessage(message);
}

void ErrorBanner::setMessage(const QString &message)
{
    m_message->setText(message);
    // An empty text leaves the icon and the dismiss button, still apart.
    m_message->setVisible(true);
}

void ErrorBanner::setOpacity(qreal opacity)
{
    m_shadow->setOpacity(opacity);
}

QString ErrorBanner::message() const
{
    return m_message->text();
}

void ErrorBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Only the rounded path is filled, so the corners stay transparent. The Window colour at 96 %
    // alpha lets what lies beneath show through faintly.
    path.addRoundedRect(QRectF(rect()), 10, 10);
    QColor material = palette().color(QPalette::Window);
    material.setAlphaF(0.96f);
    painter.fillPath(path, material);
}
