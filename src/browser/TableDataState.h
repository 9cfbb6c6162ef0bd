#pragma once

#include "browser/BrowserContext.h"
#include "browser/CellID.h"
#include "browser/ColumnSortComparator.h"
#include "browser/FilterConnector.h"
#include "browser/RowFilter.h"
#include "browser/SavedFilter.h"
#include "database/RowPage.h"
#include "database/RowValues.h"
#include "database/TableSchema.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// Everything the table browser knows about the table it shows: the loaded
// page, the row count and paging, the sort, the filters and saved filter
// sets, the selection and the pending cell edits; and the loads and saves
// that change them.
//
// Every load carries a generation number; a load's results are dropped when
// a newer load, page change or table change has started since, so a slow
// answer never replaces a newer one and rows of one table never land under
// another table's columns.
//
// Pending edits belong to their rows, identified by the primary-key values
// (all values, in a table without a key), not by position: they stay while
// the user pages away and back, show again on their rows, and a save writes
// the rows they were typed on, on the page shown or not. Every action that
// would throw them away (a reload, another sort, page size or filter)
// first goes through the discard question the view installs.
class TableDataState : public QObject {
    Q_OBJECT
public:
    using PendingEdits = QMap<int, QMap<int, QString>>;
    // Asks what to do with pending edits before an action drops them; calls
    // exactly one of the two, now or later.
    using DiscardQuestion = std::function<void(std::function<void()> proceed, std::function<void()> cancelled)>;
    static constexpr int defaultPageLimit = 1000;

    TableDataState(BrowserContext context, TableSchema table, QObject *parent = nullptr);

    const TableSchema &table() const { return m_table; }
    // The same browser handed another table: when the name changes the sort
    // is cleared, the table's saved sets are read and the data reloaded.
    void setTable(const TableSchema &table);
    // The first run of the table's task: clears the sort, reads the saved
    // sets and reloads.
    QCoro::Task<void> runTableTask();

    // The loaded page and its metadata. Cells are converted when read
    // (RowPage::cell, RowPage::row).
    const RowPage &rowData() const { return m_rowData; }
    const QMap<int, int> &columnIdealWidths() const { return m_columnIdealWidths; }
    std::optional<qint64> totalRowCount() const { return m_totalRowCount; }
    bool countIsEstimate() const { return m_countIsEstimate; }
    int currentPage() const { return m_currentPage; }
    int pageLimit() const { return m_pageLimit; }
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> loadError() const { return m_loadError; }
    // The load that failed filtered the rows: the filters and their Clear
    // stay within reach.
    bool loadErrorIsFiltered() const { return m_loadErrorIsFiltered; }
    // The load failed because of its filters (a value, an operator or a
    // column the server refused), not for another reason.
    bool loadErrorIsCausedByFilters() const { return m_loadErrorIsFilters; }

    // The last load found rows after the page.
    bool hasMoreRows() const { return m_hasMoreRows; }
    bool hasUsableRowCount() const;
    qint64 totalPages() const;
    bool isLastPage() const;
    QString statusText() const;
    QString pageLabel() const;

    // Selection and panels.
    std::optional<int> selectedRowId() const { return m_selectedRowId; }
    void setSelectedRowId(std::optional<int> row);
    bool inspectorVisible() const { return m_inspectorVisible; }
    void toggleInspector();
    bool filterPanelVisible() const { return m_filterPanelVisible; }
    void toggleFilterPanel();
    // The values of the selected row when it is on the page.
    std::optional<RowValues> selectedRowValues() const;

    // Filters.
    const QList<RowFilter> &filters() const { return m_filters; }
    void setFilters(const QList<RowFilter> &filters);
    FilterConnector filterConnector() const { return m_filterConnector; }
    void setFilterConnector(FilterConnector connector);
    bool filtersApplied() const { return m_filtersApplied; }
    const QList<SavedFilter> &savedFilters() const { return m_savedFilters; }
    QString savedFiltersKey() const;
    void loadSavedFilters();
    void storeSavedFilters();
    void applyFilters();
    void clearFilters();
    void saveFilterSet(const QString &name);
    void loadSavedFilter(const SavedFilter &set);
    void deleteSavedFilter(const QUuid &id);

    // Sorting and paging; each starts the load it needs.
    const QList<ColumnSortComparator> &sortOrder() const { return m_sortOrder; }
    void setSortOrder(const QList<ColumnSortComparator> &order);
    // A header click: the column sorts ascending, or flips when it already
    // sorts first.
    void sortByColumn(int columnIndex);
    void setPageLimit(int limit);
    void previousPage();
    void nextPage();
    void startReload();
    // Refresh and Retry: a reload, once pending edits are saved or dropped.
    void requestReload();

    QCoro::Task<void> reload();
    QCoro::Task<void> loadPage();

    // Pending cell edits: those of the rows on the page shown, by position;
    // hasPendingEdits() and the text count those of every row.
    const PendingEdits &pendingEdits() const { return m_pendingEdits; }
    bool hasPendingEdits() const { return !m_editedRows.isEmpty(); }
    qsizetype pendingRowCount() const { return m_editedRows.size(); }
    std::optional<CellID> editingCell() const { return m_editingCell; }
    bool isSavingEdits() const { return m_isSavingEdits; }
    std::optional<QString> saveEditError() const { return m_saveEditError; }
    std::optional<QString> pendingValue(int row, int col) const;
    bool isEditableColumn(int col) const;
    void startEditing(int row, int col);
    void commitEdit(int row, int col, const QString &text, const CellValue &originalValue);
    void cancelEditing();
    void discardEdits();
    QCoro::Task<void> saveEdits();
    // Saves, then runs `proceed` when every edit was written, else
    // `cancelled` (the failure shows in the pending-edits bar).
    QCoro::Task<void> saveEditsThen(std::function<void()> proceed, std::function<void()> cancelled);
    void setDiscardQuestion(DiscardQuestion question) { m_discardQuestion = std::move(question); }
    // Runs `proceed` at once while no edit is pending, in the grid or in the
    // row inspector (or no question is installed); otherwise asks first.
    // `cancelled` runs when the user keeps the edits; the views then show
    // the state as it still is.
    void whenEditsMayBeDropped(std::function<void()> proceed, std::function<void()> cancelled = {});
    // "1 row with unsaved changes", "3 rows with unsaved changes".
    QString pendingEditsText() const;

    // Changes typed in the row inspector and not saved yet: `changedRow`
    // gives the loaded values of the row they were typed on, or nothing
    // while there are none. They count as unsaved work; another row or page
    // would drop them, so that asks first through `rowChangeQuestion`, which
    // is about them alone (the grid's pending edits stay with their rows).
    using InspectorChanges = std::function<std::optional<RowValues>()>;
    void setInspectorChanges(InspectorChanges changedRow) { m_inspectorChanges = std::move(changedRow); }
    void setRowChangeQuestion(DiscardQuestion question) { m_rowChangeQuestion = std::move(question); }
    bool hasInspectorChanges() const;
    // Pending edits or the inspector's changes.
    bool hasUnsavedWork() const { return hasPendingEdits() || hasInspectorChanges(); }
    // The rows with unsaved changes, the inspector's row counted once: of
    // the grid and the inspector, or of the inspector alone.
    QString unsavedWorkText(bool gridEditsToo) const;
    // Another row selected by the user: when the inspector holds changes it
    // asks first; cancelled, the selection stays (and the views show it).
    void requestSelectedRow(std::optional<int> row);
    // Runs `proceed` at once while the inspector holds no changes; otherwise
    // asks first.
    void whenSelectedRowMayChange(std::function<void()> proceed, std::function<void()> cancelled = {});

    // What the row inspector and the add-row sheet report. The page is
    // loaded again and the selection follows the selected row by key, or is
    // cleared when the row left the page. A delete drops the deleted row's
    // pending edits, and the selection when it is that row (the user may
    // have selected another while the delete ran). An insert or a delete
    // moves the row count with it.
    QCoro::Task<void> rowSaved();
    QCoro::Task<void> rowDeleted(RowValues deleted);
    QCoro::Task<void> rowInserted();
    // The edits of the selected row, by column (the inspector shows them).
    QMap<int, QString> selectedRowPendingEdits() const;
    // A row written outside the grid (the inspector): the pending edits of
    // its cells that were written as they stand, or that the inspector took
    // in and wrote over, are done; an edit committed in the grid since is
    // newer and stays.
    void rowWritten(const RowValues &loaded, const RowValues &written, const QMap<int, QString> &pendingTaken);

signals:
    // The page's rows were replaced (or cleared).
    void rowsReset();
    // One row of the page holds new values after a save.
    void rowUpdated(int row);
    // The ideal column widths were measured again over the page.
    void columnWidthsChanged();
    // Pending edits or the editing cell changed.
    void editsChanged();
    // Anything else: loading flags, errors, counts, filters, panels.
    void stateChanged();
    void selectionChanged();

private:
    struct SortChoice {
        std::optional<QString> column;
        bool ascending = true;
    };
    SortChoice sortChoice() const;
    std::optional<QString> currentWhereClause(bool *failed, QString *error) const;
    bool hasPrimaryKey() const;
    // What identifies one row of `page`: its key cells, or every cell in a
    // table without a key.
    QString rowIdentity(const RowPage &page, qsizetype row) const;
    QString rowIdentity(const RowValues &values) const;
    int positionOf(const QString &identity) const;
    // Rebuilds the page's view of the pending edits, and takes the page's
    // values of edited rows as their loaded values.
    void mapEditsToPage();
    // A reload; `keepEdits` for one the app itself caused (after an
    // insert), where the edits stay with their rows.
    QCoro::Task<void> reloadRows(bool keepEdits);
    void replaceRows(RowPage rows);
    // The new page's rows, a new page generation and the column widths
    // that fit them; tells no one.
    void takeRows(RowPage rows);
    void dropLoadedRows();
    // Empties the page and all that hangs on its rows (count, page number,
    // selection, pending edits), then tells the views.
    void clearRows(bool keepEdits = false);
    // A filtered load's failure also opens the filter panel.
    void failLoad(const QString &error, bool filtered, bool causedByFilters);
    QCoro::Task<void> tableTask(quint64 tableGeneration);
    void startLoadPage();
    void goToPage(int page);

    BrowserContext m_context;
    TableSchema m_table;
    quint64 m_tableGeneration = 0;
    quint64 m_loadGeneration = 0;
    quint64 m_pageGeneration = 0;

    RowPage m_rowData;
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

    std::optional<int> m_selectedRowId;
    bool m_inspectorVisible = true;
    bool m_filterPanelVisible = false;

    QList<RowFilter> m_filters;
    FilterConnector m_filterConnector = FilterConnector::and_;
    bool m_filtersApplied = false;
    QList<SavedFilter> m_savedFilters;
    QList<ColumnSortComparator> m_sortOrder;

    struct EditedRow {
        RowValues loaded;
        QMap<int, QString> cells;
    };
    QMap<QString, EditedRow> m_editedRows;
    PendingEdits m_pendingEdits;
    DiscardQuestion m_discardQuestion;
    DiscardQuestion m_rowChangeQuestion;
    InspectorChanges m_inspectorChanges;
    // Rows the app itself added (+) or deleted (−) since the planner's
    // estimate it last read; the estimate sees them only once the table is
    // analysed again.
    qint64 m_countAdjustment = 0;
    std::optional<qint64> m_lastEstimate;
    std::optional<CellID> m_editingCell;
    bool m_isSavingEdits = false;
    std::optional<QString> m_saveEditError;
};
