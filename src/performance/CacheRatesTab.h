#pragma once

#include "performance/CacheRate.h"

#include <QList>
#include <QWidget>

class StatsTableView;

// The cache rates tab: the heap cache hit rate of every user table with a
// bar, its hits and reads, in list order. Display only.
class CacheRatesTab : public QWidget {
    Q_OBJECT
public:
    explicit CacheRatesTab(QList<CacheRate> rates, QWidget *parent = nullptr);

    // Null when the list is empty.
    StatsTableView *table() const { return m_table; }

private:
    StatsTableView *m_table = nullptr;
};
