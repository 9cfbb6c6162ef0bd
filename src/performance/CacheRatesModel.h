#pragma once

#include "performance/CacheRate.h"

#include <QAbstractTableModel>
#include <QList>

// The rows of the cache rates tab, in list order.
class CacheRatesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { tableColumn, hitRateColumn, hitsColumn, readsColumn, columnTotal };
    // The hit rate (0 to 1) of a row, for the bar.
    static constexpr int ratioRole = Qt::UserRole + 1;

    explicit CacheRatesModel(QList<CacheRate> rates, QObject *parent = nullptr);

    static bool isLow(double hitRate) { return hitRate < 0.95; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<CacheRate> m_rates;
};
