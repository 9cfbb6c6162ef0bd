#pragma once

#include "performance/PerformanceTab.h"

#include <QAbstractButton>

// One tab of the performance monitor's tab bar: its label, semibold on an
// accent-tinted rounded rectangle while selected.
class PerformanceTabButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PerformanceTabButton(PerformanceTab tab, QWidget *parent = nullptr);

    PerformanceTab tab() const { return m_tab; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;

    PerformanceTab m_tab;
    bool m_selected = false;
};
