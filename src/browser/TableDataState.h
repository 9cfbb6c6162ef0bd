#pragma once

#include "browser/BrowserContext.h"
#include "browser/CellID.h"
#include "browser/ColumnSortComparator.h"
#include "browser/FilterConnector.h"
#include "browser/PendingRowEdits.h"
#include "browser/RowFilter.h"
#include "browser/SavedFilter.h"
#include "browser/TableFilters.h"
#include "browser/TablePageLoader.h"
#include "browser/UnsavedWorkGuard.h"
#include "database/RowPage.h"
#include "database/RowValues.h"
#include "database/TableSchema.h"
#include "database/UnsavedWork.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// What the table browser view talks to: the table shown and everything
// about it, put together from the parts that own each concern. The page
// and its loads, sort, paging and count live in TablePageLoader; the grid's
// pending edits and their save in PendingRowEdits; the filters and saved
// filter sets in TableFilters; the questions asked before unsaved work is
// dropped in UnsavedWorkGuard. This class owns the selection and the
// panels, decides what each action means for the other parts (a sort drops
// the edits, a filtered load's failure opens the filter panel, a saved row
// moves the selection with it), and is the one that signals the views.
//
// Every load carries a generation number; a load's results are dropped when
// a newer load, page change or table change has started since, so a slow
// answer never replaces a newer one and rows of one table never land under
// another table's columns. Every action that would throw pending edits away
// (a reload, another sort, page size or filter) first goes through the
// discard question the view installs.
class TableDataState : public QObject {
    Q_OBJECT
public:
    using PendingEdits = PendingRowEdits::PageEdits;
    static constexpr int defaultPageLimit = TablePageLoader::defaultPageLimit;

    TableDataState(BrowserContext context, TableSchema table, QObject *parent = nullptr);

    const TableSchema &table() const { return m_table; }
    // Which table is shown: a new number with every other table (or the
    // same table read again) set. What the row inspector and the add-row
    // sheet report carries the number of the table their action started on.
    quint64 tableGeneration() const { return m_tableGeneration; }
    // The same browser handed another table: when the name changes the sort
    // is cleared, the table's saved sets are read and the data reloaded.
    void setTable(const TableSchema &table);
    // The first run of the table's task: clears the sort, reads the saved
    // sets and reloads.
    QCoro::Task<void> runTableTask();

    // The loaded page and its metadata. Cells are converted when read
    // (RowPage::cell, RowPage::row).
    const RowPage &rowData() const { return m_pages.rows(); }
    const QMap<int, int> &columnIdealWidths() const { return m_pages.columnIdealWidths(); }
    std::optional<qint64> totalRowCount() const { return m_pages.totalRowCount(); }
    bool countIsEstimate() const { return m_pages.countIsEstimate(); }
    int currentPage() const { return m_pages.currentPage(); }
    int pageLimit() const { return m_pages.pageLimit(); }
    bool isLoading() const { return m_pages.isLoading(); }
    std::optional<QString> loadError() const { return m_pages.loadError(); }
    // The load that failed filtered the rows: the filters and their Clear
    // stay within reach.
    bool loadErrorIsFiltered() const { return m_pages.loadErrorIsFiltered(); }
    // The load failed because of its filters (a value, an operator or a
    // column the server refused), not for another reason.
    bool loadErrorIsCausedByFilters() const { return m_pages.loadErrorIsCausedByFilters(); }

    // The last load found rows after the page.
    bool hasMoreRows() const { return m_pages.hasMoreRows(); }
    bool hasUsableRowCount() const { return m_pages.hasUsableRowCount(); }
    qint64 totalPages() const { return m_pages.totalPages(); }
    bool isLastPage() const { return m_pages.isLastPage(); }
    QString statusText() const { return m_pages.statusText(); }
    QString pageLabel() const { return m_pages.pageLabel(); }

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
    const QList<RowFilter> &filters() const { return m_filters.filters(); }
    void setFilters(const QList<RowFilter> &filters);
    FilterConnector filterConnector() const { return m_filters.connector(); }
    void setFilterConnector(FilterConnector connector);
    bool filtersApplied() const { return m_filters.applied(); }
    const QList<SavedFilter> &savedFilters() const { return m_filters.savedSets(); }
    QString savedFiltersKey() const;
    void loadSavedFilters();
    void storeSavedFilters();
    void applyFilters();
    void clearFilters();
    void saveFilterSet(const QString &name);
    void loadSavedFilter(const SavedFilter &set);
    void deleteSavedFilter(const QUuid &id);

    // Sorting and paging; each starts the load it needs.
    const QList<ColumnSortComparator> &sortOrder() const { return m_pages.sortOrder(); }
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
    const PendingEdits &pendingEdits() const { return m_edits.onPage(); }
    bool hasPendingEdits() const { return !m_edits.isEmpty(); }
    qsizetype pendingRowCount() const { return m_edits.rowCount(); }
    std::optional<CellID> editingCell() const { return m_edits.editingCell(); }
    bool isSavingEdits() const { return m_edits.isSaving(); }
    std::optional<QString> saveEditError() const { return m_edits.saveError(); }
    std::optional<QString> pendingValue(int row, int col) const { return m_edits.pendingValue(row, col); }
    bool isEditableColumn(int col) const { return m_edits.isEditableColumn(col); }
    void startEditing(int row, int col);
    void commitEdit(int row, int col, const QString &text, const CellValue &originalValue);
    void cancelEditing();
    void discardEdits();
    QCoro::Task<void> saveEdits();
    // Saves, then runs `proceed` when every edit was written, else
    // `cancelled` (the failure shows in the pending-edits bar).
    QCoro::Task<void> saveEditsThen(std::function<void()> proceed, std::function<void()> cancelled);
    void setDiscardQuestion(UnsavedWork::Question question) { m_guard.setDiscardQuestion(std::move(question)); }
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
    using InspectorChanges = UnsavedWorkGuard::InspectorChanges;
    void setInspectorChanges(InspectorChanges changedRow) { m_guard.setInspectorChanges(std::move(changedRow)); }
    void setRowChangeQuestion(UnsavedWork::Question question) { m_guard.setRowChangeQuestion(std::move(question)); }
    bool hasInspectorChanges() const { return m_guard.hasInspectorChanges(); }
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

    // What the row inspector and the add-row sheet report, for the table
    // `tableGeneration` their action started on: about a table no longer
    // shown they change nothing. The page is loaded again (unless a reload,
    // sent after the write, is still running and brings it) and the
    // selection follows the selected row by key, or is cleared when the row
    // left the page. A delete drops the deleted row's pending edits, and the
    // selection when it is that row (the user may have selected another
    // while the delete ran). An insert or a delete moves the row count with
    // it.
    QCoro::Task<void> rowSaved(quint64 tableGeneration);
    QCoro::Task<void> rowDeleted(quint64 tableGeneration, RowValues deleted);
    QCoro::Task<void> rowInserted(quint64 tableGeneration);
    // The edits of the selected row, by column (the inspector shows them).
    QMap<int, QString> selectedRowPendingEdits() const;
    // A row of the table `tableGeneration` written outside the grid (the
    // inspector): the pending edits of its cells that were written as they
    // stand, or that the inspector took in and wrote over, are done; an edit
    // committed in the grid since is newer and stays.
    void rowWritten(quint64 tableGeneration, const RowValues &loaded, const RowValues &written,
                    const QMap<int, QString> &pendingTaken);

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
    // A reload; `keepEdits` for one the app itself caused (after an
    // insert), where the edits stay with their rows.
    QCoro::Task<void> reloadRows(bool keepEdits);
    // The new page's rows in place of the old: the edits and the selection
    // follow their rows.
    void replaceRows(RowPage rows);
    // Drops what is loaded and in flight for the table shown before.
    void dropLoadedRows();
    // Empties the page and all that hangs on its rows (count, page number,
    // selection, pending edits), then tells the views.
    void clearRows(bool keepEdits = false);
    // The newest load is a reload, still running: sent after whatever was
    // written before it, it brings that write's page and count.
    bool reloadRunning() const;
    // A filtered load's failure also opens the filter panel.
    void failLoad(const QString &error, bool filtered, bool causedByFilters);
    QCoro::Task<void> tableTask(quint64 tableGeneration);
    void startLoadPage();
    void goToPage(int page);
    int positionOf(const QString &identity) const;
    // A row the edits' save wrote, put in place on the page shown.
    void showSavedRow(const QString &identity, const RowValues &values);
    // The end of a save that put rows on the page shown: their values may be
    // wider (or narrower) than those measured.
    void remeasureSavedRows();

    BrowserContext m_context;
    TableSchema m_table;
    quint64 m_tableGeneration = 0;
    // The load generation of the last reload started.
    std::optional<quint64> m_reloadGeneration;

    TablePageLoader m_pages;
    TableFilters m_filters;
    PendingRowEdits m_edits;
    UnsavedWorkGuard m_guard;

    // A save of the table shown has put rows on the page.
    bool m_savedRowsShown = false;
    std::optional<int> m_selectedRowId;
    bool m_inspectorVisible = true;
    bool m_filterPanelVisible = false;
};
