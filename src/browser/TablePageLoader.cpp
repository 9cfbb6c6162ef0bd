/*
 * Holds one page of a table's rows together with its sort, page number and size, row count and
 * load state. A load calls beginLoad for a generation number, awaits fetchFirstPage or
 * fetchCurrentPage, then hands the results to takeCount and takeRows, and ends with finishLoad or
 * fail. Both fetches ask for one row more than pageLimit. takeRows turns that extra row into
 * m_hasMoreRows, which isLastPage and pageLabel read.
 */
#include "browser/TablePageLoader.h"

#include "browser/ColumnLayout.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace {

// Names in table.columns order; both page fetches pass them as the column list.
QStringList columnNames(const TableSchema &table)
{
    QStringList names;
    names.reserve(table.columns.size());
    for (const ColumnSchema &column : table.columns)
        names.append(column.name);
    return names;
}

// Primary-key columns in schema order, empty for a table without a key.
QStringList keyColumnNames(const TableSchema &table)
{
    QStringList names;
    for (const ColumnSchema &column : table.columns) {
        if (column.isPrimaryKey)
            names.append(column.name);
    }
    return names;
}

} // namespace

bool TablePageLoader::hasUsableRowCount() const
{
    // No count yet: never loaded, or emptied by clearPage.
    if (!m_totalRowCount)
        return false;
    // A zero count is trusted only while the page is empty too, and a negative count (takeCount
    // keeps negative estimates as they are) never is.
    return *m_totalRowCount >= 1 || (*m_totalRowCount == 0 && m_rows.isEmpty());
}

qint64 TablePageLoader::totalPages() const
{
    // A missing, zero or negative count still gives one page.
    if (!m_totalRowCount || *m_totalRowCount <= 0)
        return 1;
    // Ceiling division: 2500 rows with a limit of 1000 gives 3499 / 1000 = 3 pages, and 2000 rows
    // gives 2999 / 1000 = 2.
    return (*m_totalRowCount + m_pageLimit - 1) / m_pageLimit;
}

bool TablePageLoader::isLastPage() const
{
    // Each load asks for one row more than a page holds: Next is on exactly
    // when rows follow, whatever the count (an estimate may be stale, or
    // absent for a table never analysed).
    return !m_hasMoreRows;
}

QString TablePageLoader::statusText() const
{
    if (m_isLoading || m_rows.isEmpty())
        return {};
    const QLocale locale;
    // Rows are numbered from 1, in 64 bits so page times limit cannot overflow: page index 1,
    // limit 1000 and 250 rows give 1001 and 1250.
    const qint64 first = qint64(m_currentPage) * m_pageLimit + 1;
    const qint64 last = qint64(m_currentPage) * m_pageLimit + m_rows.size();
    // First and last are joined by an en dash.
    QString text = locale.toString(first) + QChar(0x2013) + locale.toString(last);
    if (m_totalRowCount && *m_totalRowCount >= 1)
        text += QStringLiteral(" of ~") + locale.toString(*m_totalRowCount);
    return text + QStringLiteral(" rows");
}

QString TablePageLoader::pageLabel() const
{
    const QString page = QStringLiteral("Page ") + QString::number(m_currentPage + 1);
    if (!hasUsableRowCount())
        return page;
    // Example: an estimate of 1500 with a limit of 1000 gives 2 pages; on page index 2 with rows
    // following, the label says 4, and with none following it says 3.
    qint64 pages = totalPages();
    // An estimate gives way to what the pages showed: no pages past the last
    // row, and at least one more while rows follow.
    if (m_countIsEstimate)
        pages = m_hasMoreRows ? std::max<qint64>(pages, m_currentPage + 2) : m_currentPage + 1;
    return page + QStringLiteral(" of ") + QLocale().toString(pages) + QStringLiteral(" pages");
}

QList<ColumnSortComparator> TablePageLoader::sortOrderForColumn(int columnIndex) const
{
    ColumnSortComparator comparator{columnIndex, ColumnSortComparator::Order::forward};
    // Only a column already first and ascending flips to descending; a descending or other column
    // gives ascending. The result replaces the whole order.
    if (!m_sortOrder.isEmpty() && m_sortOrder.first().columnIndex == columnIndex
        && m_sortOrder.first().order == ColumnSortComparator::Order::forward)
        comparator.order = ColumnSortComparator::Order::reverse;
    return {comparator};
}

void TablePageLoader::forgetCountAdjustment()
{
    m_countAdjustment = 0;
    m_lastEstimate.reset();
}

void TablePageLoader::rowRemoved()
{
    // The adjustment moves even when no count is shown, so the next estimate takes the delete in.
    --m_countAdjustment;
    if (m_totalRowCount && *m_totalRowCount > 0)
        *m_totalRowCount -= 1;
}

quint64 TablePageLoader::beginLoad()
{
    m_isLoading = true;
    m_loadError.reset();
    m_loadErrorIsFiltered = false;
    m_loadErrorIsFilters = false;
    // Pre-increment: the first load gets 1, and any earlier number then fails isCurrent.
    return ++m_loadGeneration;
}

void TablePageLoader::abandonLoads()
{
    // Makes every generation in flight stale without starting a load. The rows and count stay for
    // clearPage.
    ++m_loadGeneration;
    m_columnIdealWidths.clear();
    m_isLoading = false;
    m_loadError.reset();
    m_loadErrorIsFiltered = false;
    m_loadErrorIsFilters = false;
}

void TablePageLoader::clearPage()
{
    // Leaves the generation, the error and the widths alone; abandonLoads clears those.
    m_rows = RowPage();
    m_hasMoreRows = false;
    m_totalRowCount.reset();
    m_currentPage = 0;
}

void TablePageLoader::fail(const QString &error, bool filtered, bool causedByFilters)
{
    m_loadError = error;
    m_loadErrorIsFiltered = filtered;
    m_loadErrorIsFilters = causedByFilters;
    // The rows and count of the page before stay as they were.
    m_isLoading = false;
}

TablePageLoader::SortChoice TablePageLoader::sortChoice(const TableSchema &table) const
{
    SortChoice choice;
    if (!m_sortOrder.isEmpty()) {
        const ColumnSortComparator &first = m_sortOrder.first();
        // An index the schema no longer has gives no sort column. Only the first comparator is
        // used.
        if (first.columnIndex >= 0 && first.columnIndex < table.columns.size()) {
            choice.column = table.columns.at(first.columnIndex).name;
            choice.ascending = first.order == ColumnSortComparator::Order::forward;
        }
    }
    return choice;
}

QCoro::Task<TablePageLoader::FirstPage> TablePageLoader::fetchFirstPage(DatabaseAdapterPtr adapter,
                                                                        TableSchema table,
                                                                        std::optional<QString> where) const
{
    // Everything read of this object is read before the first wait: the
    // loader may be gone when the answers come.
    const SortChoice sort = sortChoice(table);
    auto countTask = adapter->rowCount(table.name, where);
    auto rowsTask = adapter->fetchRows(table.name, columnNames(table), qint64(m_pageLimit) + 1, 0, where,
                                       sort.column, sort.ascending, keyColumnNames(table));
    FirstPage page;
    page.count = co_await countTask;
    page.rows = co_await rowsTask;
    co_return page;
}

QCoro::Task<RowPage> TablePageLoader::fetchCurrentPage(DatabaseAdapterPtr adapter, TableSchema table,
                                                       std::optional<QString> where) const
{
    const SortChoice sort = sortChoice(table);
    // Example: page index 3 with a limit of 1000 starts at offset 3000.
    const qint64 offset = qint64(m_currentPage) * qint64(m_pageLimit);
    co_return co_await adapter->fetchRows(table.name, columnNames(table), qint64(m_pageLimit) + 1, offset, where,
                                          sort.column, sort.ascending, keyColumnNames(table));
}

void TablePageLoader::takeCount(qint64 count, bool estimate)
{
    if (estimate) {
        // The estimate moved: the table was analysed since, and the count
        // takes in the rows the app added or deleted.
        if (m_lastEstimate != count)
            m_countAdjustment = 0;
        m_lastEstimate = count;
        // Example: an estimate of 500 with an adjustment of −3 gives 497, and an estimate of 2
        // with −5 is clamped to 0.
        if (count >= 0)
            count = std::max<qint64>(0, count + m_countAdjustment);
    }
    m_totalRowCount = count;
    // An exact count is stored as given and leaves the adjustment and the last estimate untouched.
    m_countIsEstimate = estimate;
}

void TablePageLoader::takeRows(RowPage rows, const TableSchema &table)
{
    // The row past the page only tells that rows follow.
    m_hasMoreRows = rows.size() > m_pageLimit;
    // Example: 1001 rows with a limit of 1000 sets m_hasMoreRows and keeps 1000.
    rows.truncate(m_pageLimit);
    m_rows = std::move(rows);
    remeasure(table);
}

void TablePageLoader::remeasure(const TableSchema &table)
{
    // The whole map is replaced.
    m_columnIdealWidths = ColumnLayout::idealWidths(table.columns, m_rows);
}
