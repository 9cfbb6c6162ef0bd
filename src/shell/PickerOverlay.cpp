#include "shell/PickerOverlay.h"

#include "shell/DatabasePickerSheet.h"
#include "ui/TextColors.h"

#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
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
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_picker);
    auto *shadow = new QGraphicsDropShadowEffect(m_panel);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.5f));
    m_panel->setGraphicsEffect(shadow);

    m_appear->setDuration(180);
    m_appear->setEasingCurve(QEasingCurve::OutCubic);
    m_appear->setStartValue(0.0);
    m_appear->setEndValue(1.0);
    connect(m_appear, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        placePanel();
        update();
    });
    m_appear->start();
    m_progress = 0;
    placePanel();
}

void PickerOverlay::placePanel()
{
    const qreal scale = 0.95 + 0.05 * m_progress;
    // Never past the window: in a short one the panel gives up height (its
    // list scrolls), keeping a margin all round.
    const QSize room = (this->size() - QSize(16, 16)).expandedTo(QSize(0, 0));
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
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(0.45 * m_progress)));
}
