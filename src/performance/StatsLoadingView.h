#pragma once

#include <QWidget>

// "Loading…" with an indeterminate progress indicator, centred.
class StatsLoadingView : public QWidget {
    Q_OBJECT
public:
    explicit StatsLoadingView(QWidget *parent = nullptr);
};
