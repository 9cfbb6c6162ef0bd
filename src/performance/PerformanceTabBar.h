#pragma once

#include "performance/PerformanceTab.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class ActionButton;
class PerformanceTabButton;

// The row above the performance monitor's content: one button per tab and
// the Refresh button. The tabs are one stop of the Tab chain, on the
// selected tab; Left and Right select the previous and next tab.
class PerformanceTabBar : public QWidget {
    Q_OBJECT
public:
    explicit PerformanceTabBar(QWidget *parent = nullptr);

    void setSelectedTab(PerformanceTab tab);
    void setRefreshEnabled(bool enabled);

    PerformanceTabButton *button(PerformanceTab tab) const;
    PerformanceTabButton *selectedButton() const;
    ActionButton *refreshButton() const { return m_refresh; }

signals:
    void tabClicked(PerformanceTab tab);
    void refreshClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QList<PerformanceTabButton *> m_buttons;
    ActionButton *m_refresh;
    // The tab that holds the keyboard for Refresh while it is disabled.
    QPointer<PerformanceTabButton> m_keptForRefresh;
};
