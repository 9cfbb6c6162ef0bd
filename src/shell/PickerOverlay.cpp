/*
 * Draws a dimming scrim over its parent and centres the database picker inside a rounded, shadowed
 * panel. One animation drives a progress from 0 to 1 that sets the scrim's alpha, the shadow's
 * opacity and the panel's scale. `leave` runs the same animation back to 0 from wherever it
 * stands, and the animation's end deletes the overlay only in that case. Every resize and every
 * animation step re-centres the panel.
 */
#include "shell/PickerOverlay.h"

#include "shell/DatabasePickerSheet.h"
#include "ui/FadingShadowEffect.h"
#include "ui/TextColors.h"


#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// The panel's rounded, bordered background.
class PanelFrame : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Insets the outline by half the 0.5-wide pen, so the border stays inside the widget and
        // is not clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 12, 12);
        painter.fillPath(path, palette().color(QPalette::Window));
        QColor border = TextColors::primary(palette());
        border.setAlphaF(0.2f);
        painter.setPen(QPen(border, 0.5));
        painter.drawPath(path);
    }
};

} // namespace

PickerOverlay::PickerOverlay(AppState *state, QWidget *parent)
    : QWidget(parent)
    , m_panel(new PanelFrame(this))
    , m_picker(new DatabasePickerSheet(state, m_panel))
    , m_appear(new QVariantAnimation(this))
{
    auto *layout = new QVBoxLayout(m_panel);
    // The 2-point margin keeps the picker inside the panel's rounded corners and border.
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_picker);
    m_shadow = new FadingShadowEffect(m_panel);
    m_shadow->setBlurRadius(24);
    m_shadow->setOffset(0, 8);
    m_shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.5f));
    m_panel->setGraphicsEffect(m_shadow);

    m_appear->setDuration(180);
    m_appear->setEasingCurve(QEasingCurve::OutCubic);
    m_appear->setStartValue(0.0);
    m_appear->setEndValue(1.0);
    connect(m_appear, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        placePanel();
        update();
    });
    // The same animation also ends the appearing phase; only the end of the leaving phase deletes
    // the overlay.
    connect(m_appear, &QVariantAnimation::finished, this, [this] {
        if (m_leaving)
            deleteLater();
    });
    m_appear->start();
    // Places the panel at its starting size right away, before the animation's first value
    // arrives.
    m_progress = 0;
    placePanel();
}

void PickerOverlay::leave()
{
    // A second call is ignored, so the fade-out does not restart.
    if (m_leaving)
        return;
    m_leaving = true;
    // Gone for the pointer and the keyboard at once; only the picture
    // lingers while it shrinks and fades out.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    for (QWidget *child : findChildren<QWidget *>())
        child->setFocusPolicy(Qt::NoFocus);
    m_appear->stop();
    // Reverses from the current progress, so leaving midway through appearing shrinks smoothly
    // from where it stands instead of jumping to full size.
    m_appear->setStartValue(m_progress);
    m_appear->setEndValue(0.0);
    m_appear->setEasingCurve(QEasingCurve::InCubic);
    m_appear->start();
}

void PickerOverlay::placePanel()
{
    m_shadow->setOpacity(m_progress);
    // The scale runs from 0.95 to 1: at progress 0.5 it is 0.975, which gives a panel of 390 ×
    // 507.
    const qreal scale = 0.95 + 0.05 * m_progress;
    // Never past the window: in a short one the panel gives up height (its
    // list scrolls), keeping a margin all round.
    const QSize room = (this->size() - QSize(16, 16)).expandedTo(QSize(0, 0));
    // In a 300 × 400 window the room is 284 × 384, which caps the 400 × 520 panel to 284 × 384.
    const QSize size = QSize(qRound(400 * scale), qRound(520 * scale)).boundedTo(room);
    m_panel->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void PickerOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePanel();
}

void PickerOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The scrim's alpha follows the progress, reaching 0.45 when fully shown.
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(0.45 * m_progress)));
}
