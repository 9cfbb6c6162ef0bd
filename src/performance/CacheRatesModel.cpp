/*
 * Presents a fixed list of table cache figures as a read-only, four-column table, with rows in
 * list order. Each row shows the table name, the hit rate as a percentage, and the hit and read
 * counts as grouped integers. ratioRole also gives the raw rate for the bar, and colours mark low
 * rates and tables that were read.
 */
#include "performance/CacheRatesModel.h"

#include "performance/StatNumberFormat.h"
#include "performance/StatStyle.h"

#include <QGuiApplication>

CacheRatesModel::CacheRatesModel(QList<CacheRate> rates, QObject *parent)
    : QAbstractTableModel(parent), m_rates(std::move(rates))
{
}

int CacheRatesModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invalid root index has rows.
    return parent.isValid() ? 0 : int(m_rates.size());
}

int CacheRatesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columnTotal);
}

QVariant CacheRatesModel::data(const QModelIndex &index, int role) const
{
    // Rows past the list answer nothing.
    if (!index.isValid() || index.row() >= m_rates.size())
        return QVariant();
    const CacheRate &rate = m_rates[index.row()];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case tableColumn: return rate.tableName;
        // Scaled to percent with two decimals, which shows the server's four-decimal rate whole:
        // 0.9712 gives "97.12%".
        case hitRateColumn: return StatNumberFormat::localizedFixed(rate.hitRate * 100, 2) + QLatin1Char('%');
        case hitsColumn: return StatNumberFormat::groupedInteger(rate.heapHits);
        case readsColumn: return StatNumberFormat::groupedInteger(rate.heapReads);
        default: return QVariant();
        }
    // The raw 0 to 1 rate, answered for any column.
    case ratioRole:
        return rate.hitRate;
    case Qt::FontRole:
        return StatStyle::monospaced(12);
    case Qt::TextAlignmentRole:
        if (column == tableColumn)
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // Red strictly below 0.95: 0.9499 turns red, while 0.95 keeps the default colour.
        if (column == hitRateColumn && isLow(rate.hitRate))
            return StatStyle::red();
        // A single read is enough for orange; zero reads are dimmed.
        if (column == readsColumn)
            return rate.heapReads >= 1 ? StatStyle::orange() : StatStyle::secondary(QGuiApplication::palette());
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant CacheRatesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and any role other than display are left to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case tableColumn: return QStringLiteral("Table");
    case hitRateColumn: return QStringLiteral("Hit Rate");
    case hitsColumn: return QStringLiteral("Hits");
    case readsColumn: return QStringLiteral("Reads");
    default: return QVariant();
    }
}
