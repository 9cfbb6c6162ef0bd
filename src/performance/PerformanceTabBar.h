#pragma once

#include "performance/PerformanceTab.h"

#include <QList>
#include <QWidget>

class ActionButton;
class PerformanceTabButton;

// The row above the performance monitor's content: one button per tab and
// the Refresh button.
class PerformanceTabBar : public QWidget {
    Q_OBJECT
public:
    explicit PerformanceTabBar(QWidget *parent = nullptr);

    void setSelectedTab(PerformanceTab tab);
    void setRefreshEnabled(bool enabled);

    PerformanceTabButton *button(PerformanceTab tab) const;
    ActionButton *refreshButton() const { return m_refresh; }

signals:
    void tabClicked(PerformanceTab tab);
    void refreshClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<PerformanceTabButton *> m_buttons;
    ActionButton *m_refresh;
};
