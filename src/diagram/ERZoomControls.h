#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

// The zoom box in the canvas's bottom-right corner: "Zoom Out", the scale in
// percent, "Zoom In", on a rounded card-coloured plate. The buttons are in
// the window's Tab order.
class ERZoomControls : public QWidget {
    Q_OBJECT
public:
    static constexpr int buttonSize = 26;
    static constexpr int labelMinimumWidth = 38;
    static constexpr qreal cornerRadius = 7;

    explicit ERZoomControls(QWidget *parent = nullptr);

    // "%.0f%%" of scale × 100: 1.25 → "125%", 0.625 → "62%".
    static QString percentageText(qreal scale);
    void setScale(qreal scale);

    QToolButton *zoomOutButton() const { return m_zoomOut; }
    QToolButton *zoomInButton() const { return m_zoomIn; }
    QLabel *percentageLabel() const { return m_percentage; }

signals:
    void zoomOutClicked();
    void zoomInClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    // Presses on the plate or the percentage stay with the box: they must
    // not start a pan or drag a card lying under it.
    void mousePressEvent(QMouseEvent *event) override;

private:
    QToolButton *makeButton(const QString &symbol, const QString &help);

    QToolButton *m_zoomOut;
    QLabel *m_percentage;
    QToolButton *m_zoomIn;
};
