#pragma once

#include <QColor>
#include <QWidget>

// A row of the index health lists: a rounded card washed faintly with the
// colour of what the row warns about.
class TintedRow : public QWidget {
    Q_OBJECT
public:
    explicit TintedRow(QColor tint, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_tint;
};
