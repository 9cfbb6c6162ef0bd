#pragma once

#include <QColor>
#include <QLabel>

// A small tag such as "PK" or "FK": the text in the colour on a faint
// rounded ground of the same colour.
class Badge : public QLabel {
    Q_OBJECT
public:
    Badge(const QString &text, const QColor &color, QWidget *parent = nullptr);

    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};
