/*
 * Builds the zoom box: a row holding a zoom-out button, a monospaced percentage label and a
 * zoom-in button, painted over a rounded plate. The buttons' clicks are passed on as the box's own
 * two signals. After construction only setScale changes the label; the constructor calls it with
 * 1, so the box starts at "100%". Presses that reach the box itself are swallowed, and the plate
 * is the only background drawn.
 */
#include "diagram/ERZoomControls.h"

#include "diagram/ERZoomButton.h"

#include "ui/ActionIcon.h"
#include "ui/ThemeColors.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <cmath>

ERZoomControls::ERZoomControls(QWidget *parent)
    : QWidget(parent)
{
    // Leaves the widget's own background unpainted, so only the plate drawn in paintEvent shows
    // and its rounded corners stay open.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(0);

    m_zoomOut = makeButton(QStringLiteral("minus"), tr("Zoom Out"));
    m_percentage = new QLabel(this);
    m_percentage->setTextFormat(Qt::PlainText);
    m_percentage->setAlignment(Qt::AlignCenter);
    // Reserves room so that short texts such as "62%" and "100%" take the same width and the
    // buttons keep their places.
    m_percentage->setMinimumWidth(labelMinimumWidth);
    // The smallest readable system size, but in the fixed-pitch family, so the digits of changing
    // percentages line up.
    QFont caption = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
    caption.setStyleHint(QFont::Monospace);
    caption.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    m_percentage->setFont(caption);
    QPalette labelPalette = m_percentage->palette();
    labelPalette.setColor(QPalette::WindowText, ThemeColors::columnText());
    m_percentage->setPalette(labelPalette);
    m_zoomIn = makeButton(QStringLiteral("plus"), tr("Zoom In"));

    layout->addWidget(m_zoomOut);
    layout->addWidget(m_percentage);
    layout->addWidget(m_zoomIn);
    connect(m_zoomOut, &QToolButton::clicked, this, &ERZoomControls::zoomOutClicked);
    connect(m_zoomIn, &QToolButton::clicked, this, &ERZoomControls::zoomInClicked);
    setScale(1);
}

QToolButton *ERZoomControls::makeButton(const QString &symbol, const QString &help)
{
    auto *button = new ERZoomButton(this);
    button->setFixedSize(buttonSize, buttonSize);
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    // The icon is tinted once, for the pixel ratio the box has when the button is made.
    button->setIcon(QIcon(tintedSymbol(symbol, ThemeColors::columnText(), devicePixelRatioF())));
    button->setIconSize(QSize(14, 14));
    // Drops the style's frame and fill, so the plate shows through behind the button.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return button;
}

QString ERZoomControls::percentageText(qreal scale)
{
    // As "%.0f%%" prints it: to the nearest whole number, exact halves to
    // the even one (the default rounding mode).
    return QString::number(std::nearbyint(scale * 100), 'f', 0) + QLatin1Char('%');
}

void ERZoomControls::setScale(qreal scale)
{
    m_percentage->setText(percentageText(scale));
}

void ERZoomControls::mousePressEvent(QMouseEvent *event)
{
    // Accepting keeps the press from travelling on to the canvas under the box.
    event->accept();
}

void ERZoomControls::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Inset by a quarter point: the 0.5-wide outline is centred on the path and reaches 0.25 to
    // each side, so its outer edge lands on the widget's edge and is not clipped.
    const QRectF plate = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath path;
    path.addRoundedRect(plate, cornerRadius, cornerRadius);
    painter.fillPath(path, ThemeColors::cardBackground());
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.1f), 0.5));
    painter.drawPath(path);
}
