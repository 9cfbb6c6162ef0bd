#pragma once

#include <QWidget>

class QHBoxLayout;

// A fixed-height strip holding a view's small action buttons, with an
// optional hairline divider over its top or bottom edge.
class ActionBar : public QWidget
{
    Q_OBJECT
public:
    enum class Separator { none, top, leading, bottom, trailing };

    explicit ActionBar(Separator separator, QWidget *parent = nullptr);

    Separator separator() const { return m_separator; }

    void addWidget(QWidget *widget);
    void addStretch();

    // The edge the divider is drawn over: top or bottom only.
    bool drawsDividerOnTop() const { return m_separator == Separator::top; }
    bool drawsDividerOnBottom() const { return m_separator == Separator::bottom; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Separator m_separator;
    QHBoxLayout *m_layout;
};
