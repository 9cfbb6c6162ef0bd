#pragma once

#include "browser/ColumnSortComparator.h"
#include "database/DatabaseAdapter.h"
#include "database/RowPage.h"
#include "database/TableSchema.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// The page of rows the table browser shows and how it is fetched: the sort,
// the page number and size, the row count, and the one row asked for past
// the page that tells whether rows follow. The count is the planner's
// estimate for an unfiltered table, moved by the rows the app itself added
// or deleted until the table is analysed again, and an exact count under
// filters. Every load takes a generation number, so a late answer can be
// told from the newest and dropped.
//
// It is handed the WHERE clause and never reads the filters; it knows
// nothing of pending edits, the selection or the panels, and it signals no
// one: TableDataState decides what a load means for the rest and tells the
// views.
class TablePageLoader {
public:
    static constexpr int defaultPageLimit = 1000;

    // What a first-page load brings: the count and the rows.
    struct FirstPage {
        qint64 count = 0;
        RowPage rows;
    };

    const RowPage &rows() const { return m_rows; }
    const QMap<int, int> &columnIdealWidths() const { return m_columnIdealWidths; }
    std::optional<qint64> totalRowCount() const { return m_totalRowCount; }
    bool countIsEstimate() const { return m_countIsEstimate; }
    int currentPage() const { return m_currentPage; }
    int pageLimit() const { return m_pageLimit; }
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> loadError() const { return m_loadError; }
    bool loadErrorIsFiltered() const { return m_loadErrorIsFiltered; }
    bool loadErrorIsCausedByFilters() const { return m_loadErrorIsFilters; }
    bool hasMoreRows() const { return m_hasMoreRows; }

    bool hasUsableRowCount() const;
    qint64 totalPages() const;
    bool isLastPage() const;
    QString statusText() const;
    QString pageLabel() const;

    const QList<ColumnSortComparator> &sortOrder() const { return m_sortOrder; }
    void setSortOrder(const QList<ColumnSortComparator> &order) { m_sortOrder = order; }
    // The order a header click asks for: the column ascending, or flipped
    // when it already sorts first.
    QList<ColumnSortComparator> sortOrderForColumn(int columnIndex) const;
    void setPageLimit(int limit) { m_pageLimit = limit; }
    void setCurrentPage(int page) { m_currentPage = page; }

    // Another table: the count's adjustment for the rows the app added or
    // deleted belongs to the table it was made for.
    void forgetCountAdjustment();
    // The app added or deleted a row; a delete also takes one off the count
    // shown.
    void rowAdded() { ++m_countAdjustment; }
    void rowRemoved();

    // Starts a load: a new generation, loading, no error. Returns the
    // generation the load's results must still match.
    quint64 beginLoad();
    bool isCurrent(quint64 generation) const { return generation == m_loadGeneration; }
    // Drops whatever is in flight and every fact of the rows loaded before
    // (the error, the column widths, the loading flag); the page itself is
    // emptied by clearPage().
    void abandonLoads();
    void clearPage();
    void fail(const QString &error, bool filtered, bool causedByFilters);
    void finishLoad() { m_isLoading = false; }

    // The count and the first page, both statements issued together (the
    // count is awaited first). Throws what the adapter throws.
    QCoro::Task<FirstPage> fetchFirstPage(DatabaseAdapterPtr adapter, TableSchema table,
                                          std::optional<QString> where) const;
    // The current page. Throws what the adapter throws.
    QCoro::Task<RowPage> fetchCurrentPage(DatabaseAdapterPtr adapter, TableSchema table,
                                          std::optional<QString> where) const;

    // A first page's count: an estimate (no WHERE clause) takes in the rows
    // the app added or deleted since the planner last counted.
    void takeCount(qint64 count, bool estimate);
    // The new page's rows and the column widths that fit them.
    void takeRows(RowPage rows, const TableSchema &table);
    // A row of the page written elsewhere (a save) now holds these values.
    void replaceRow(int position, const RowValues &values) { m_rows.replaceRow(position, values); }
    // The column widths measured again over the page (after rows changed).
    void remeasure(const TableSchema &table);

private:
    struct SortChoice {
        std::optional<QString> column;
        bool ascending = true;
    };
    SortChoice sortChoice(const TableSchema &table) const;

    quint64 m_loadGeneration = 0;
    RowPage m_rows;
    bool m_hasMoreRows = false;
    QMap<int, int> m_columnIdealWidths;
    std::optional<qint64> m_totalRowCount;
    bool m_countIsEstimate = false;
    int m_currentPage = 0;
    int m_pageLimit = defaultPageLimit;
    bool m_isLoading = false;
    std::optional<QString> m_loadError;
    bool m_loadErrorIsFiltered = false;
    bool m_loadErrorIsFilters = false;
    QList<ColumnSortComparator> m_sortOrder;
    // Rows the app itself added (+) or deleted (−) since the planner's
    // estimate it last read; the estimate sees them only once the table is
    // analysed again.
    qint64 m_countAdjustment = 0;
    std::optional<qint64> m_lastEstimate;
};
