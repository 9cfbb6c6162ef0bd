#include "browser/TableDataState.h"

#include "browser/FilterFailure.h"
#include "browser/RowIdentity.h"
#include "browser/SavedFilterStore.h"
#include "database/UserFacingError.h"

#include <QPointer>

TableDataState::TableDataState(BrowserContext context, TableSchema table, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_table(std::move(table))
    , m_edits(m_table, m_pages.rows())
{
    connect(&m_edits, &PendingRowEdits::changed, this, &TableDataState::editsChanged);
    connect(&m_edits, &PendingRowEdits::rowSaved, this, &TableDataState::showSavedRow);
    connect(&m_edits, &PendingRowEdits::saveEnding, this, &TableDataState::remeasureSavedRows);
}

void TableDataState::setTable(const TableSchema &table)
{
    if (table == m_table)
        return;
    const bool sameName = table.name == m_table.name;
    m_table = table;
    ++m_tableGeneration;
    m_savedRowsShown = false;
    if (!sameName)
        m_pages.forgetCountAdjustment();
    dropLoadedRows();
    if (sameName) {
        // Same table, new columns (the schema was read again).
        startReload();
        return;
    }
    auto task = tableTask(m_tableGeneration);
    Q_UNUSED(task);
}

void TableDataState::dropLoadedRows()
{
    // Nothing of the previous table stays on screen, whether or not a reload
    // can run, and nothing still in flight for it may land here.
    m_pages.abandonLoads();
    clearRows();
}

void TableDataState::clearRows(bool keepEdits)
{
    m_pages.clearPage();
    m_selectedRowId.reset();
    if (keepEdits)
        m_edits.forgetPage();
    else
        m_edits.clear();
    m_edits.clearSaveError();
    emit rowsReset();
    emit editsChanged();
    emit selectionChanged();
    emit stateChanged();
}

QCoro::Task<void> TableDataState::runTableTask()
{
    return tableTask(m_tableGeneration);
}

QCoro::Task<void> TableDataState::tableTask(quint64 tableGeneration)
{
    if (tableGeneration != m_tableGeneration)
        co_return;
    m_pages.setSortOrder({});
    loadSavedFilters();
    emit stateChanged();
    co_await reload();
}

// ---- selection and panels -------------------------------------------------

void TableDataState::setSelectedRowId(std::optional<int> row)
{
    if (row == m_selectedRowId)
        return;
    m_selectedRowId = row;
    emit selectionChanged();
}

void TableDataState::toggleInspector()
{
    m_inspectorVisible = !m_inspectorVisible;
    emit stateChanged();
}

void TableDataState::toggleFilterPanel()
{
    if (!m_filterPanelVisible)
        m_filters.ensureOne(m_table.columns.isEmpty() ? QString() : m_table.columns.first().name);
    m_filterPanelVisible = !m_filterPanelVisible;
    emit stateChanged();
}

std::optional<RowValues> TableDataState::selectedRowValues() const
{
    const RowPage &rows = m_pages.rows();
    if (!m_selectedRowId || *m_selectedRowId < 0 || *m_selectedRowId >= rows.size())
        return std::nullopt;
    return rows.at(*m_selectedRowId);
}

int TableDataState::positionOf(const QString &identity) const
{
    return RowIdentity::positionOf(m_table, m_pages.rows(), identity);
}

// ---- filters ---------------------------------------------------------------

void TableDataState::setFilters(const QList<RowFilter> &filters)
{
    m_filters.setFilters(filters);
    emit stateChanged();
}

void TableDataState::setFilterConnector(FilterConnector connector)
{
    m_filters.setConnector(connector);
    emit stateChanged();
}

QString TableDataState::savedFiltersKey() const
{
    return SavedFilterStore::key(m_context.activeConnectionId(), m_context.selectedDatabase(), m_table.name);
}

void TableDataState::loadSavedFilters()
{
    m_filters.loadSavedSets(savedFiltersKey());
    emit stateChanged();
}

void TableDataState::storeSavedFilters()
{
    m_filters.storeSavedSets(savedFiltersKey());
}

void TableDataState::applyFilters()
{
    requestReload();
}

void TableDataState::clearFilters()
{
    QPointer<TableDataState> self(this);
    whenEditsMayBeDropped([self] {
        if (!self)
            return;
        self->m_filters.clear();
        self->m_filterPanelVisible = false;
        emit self->stateChanged();
        self->startReload();
    });
}

void TableDataState::saveFilterSet(const QString &name)
{
    m_filters.saveSet(name, savedFiltersKey());
    emit stateChanged();
}

void TableDataState::loadSavedFilter(const SavedFilter &set)
{
    QPointer<TableDataState> self(this);
    whenEditsMayBeDropped([self, set] {
        if (!self)
            return;
        self->m_filters.take(set);
        emit self->stateChanged();
        self->startReload();
    });
}

void TableDataState::deleteSavedFilter(const QUuid &id)
{
    m_filters.deleteSavedSet(id, savedFiltersKey());
    emit stateChanged();
}

// ---- sorting and paging ----------------------------------------------------

void TableDataState::setSortOrder(const QList<ColumnSortComparator> &order)
{
    if (order == m_pages.sortOrder())
        return;
    QPointer<TableDataState> self(this);
    // Cancelled: the views show the sort that still holds (a header click
    // has already moved the header's indicator).
    whenEditsMayBeDropped(
        [self, order] {
            if (!self)
                return;
            self->m_pages.setSortOrder(order);
            self->m_edits.clear();
            emit self->editsChanged();
            emit self->stateChanged();
            self->startReload();
        },
        [self] {
            if (self)
                emit self->stateChanged();
        });
}

void TableDataState::sortByColumn(int columnIndex)
{
    setSortOrder(m_pages.sortOrderForColumn(columnIndex));
}

void TableDataState::setPageLimit(int limit)
{
    if (limit <= 0 || limit == m_pages.pageLimit())
        return;
    QPointer<TableDataState> self(this);
    whenEditsMayBeDropped(
        [self, limit] {
            if (!self)
                return;
            self->m_pages.setPageLimit(limit);
            emit self->stateChanged();
            self->startReload();
        },
        [self] {
            if (self)
                emit self->stateChanged();
        });
}

void TableDataState::previousPage()
{
    if (m_pages.currentPage() <= 0)
        return;
    // Another page clears the selection, and with it the inspector's row.
    QPointer<TableDataState> self(this);
    const int page = m_pages.currentPage() - 1;
    whenSelectedRowMayChange([self, page] {
        if (self)
            self->goToPage(page);
    });
}

void TableDataState::nextPage()
{
    QPointer<TableDataState> self(this);
    const int page = m_pages.currentPage() + 1;
    whenSelectedRowMayChange([self, page] {
        if (self)
            self->goToPage(page);
    });
}

void TableDataState::goToPage(int page)
{
    m_pages.setCurrentPage(page);
    m_selectedRowId.reset();
    emit selectionChanged();
    emit stateChanged();
    startLoadPage();
}

void TableDataState::startReload()
{
    auto task = reload();
    Q_UNUSED(task);
}

void TableDataState::requestReload()
{
    QPointer<TableDataState> self(this);
    whenEditsMayBeDropped([self] {
        if (self)
            self->startReload();
    });
}

void TableDataState::startLoadPage()
{
    auto task = loadPage();
    Q_UNUSED(task);
}

// ---- loads -----------------------------------------------------------------

QCoro::Task<void> TableDataState::reload()
{
    return reloadRows(false);
}

QCoro::Task<void> TableDataState::reloadRows(bool keepEdits)
{
    const DatabaseAdapterPtr adapter = m_context.activeAdapter();
    if (!adapter)
        co_return;
    QPointer<TableDataState> self(this);
    const quint64 generation = m_pages.beginLoad();
    m_reloadGeneration = generation;
    clearRows(keepEdits);

    const TableSchema table = m_table;
    const QList<RowFilter> active = m_filters.active();
    std::optional<QString> where;
    std::optional<QString> failure;
    bool filtersFailed = false;
    TablePageLoader::FirstPage loaded;
    try {
        where = m_filters.whereClause();
    } catch (const std::exception &error) {
        // A value that cannot go into a statement at all.
        failure = userFacingDescription(error);
        filtersFailed = true;
    }
    if (!failure) {
        try {
            loaded = co_await m_pages.fetchFirstPage(adapter, table, where);
        } catch (const std::exception &error) {
            failure = userFacingDescription(error);
            filtersFailed = FilterFailure::isCausedByFilters(error, active, table.columns);
        }
    }
    if (!self || !m_pages.isCurrent(generation))
        co_return;
    if (failure) {
        failLoad(*failure, !active.isEmpty(), filtersFailed);
        co_return;
    }
    m_pages.takeCount(loaded.count, !where.has_value());
    m_pages.takeRows(std::move(loaded.rows), m_table);
    if (keepEdits) {
        m_edits.mapToPage();
        emit editsChanged();
    }
    m_filters.setApplied(where.has_value());
    m_pages.finishLoad();
    emit rowsReset();
    emit stateChanged();
}

QCoro::Task<void> TableDataState::loadPage()
{
    const DatabaseAdapterPtr adapter = m_context.activeAdapter();
    if (!adapter)
        co_return;
    QPointer<TableDataState> self(this);
    const quint64 generation = m_pages.beginLoad();
    emit stateChanged();

    const TableSchema table = m_table;
    const QList<RowFilter> active = m_filters.active();
    std::optional<QString> failure;
    bool filtersFailed = false;
    RowPage rows;
    try {
        const std::optional<QString> where = m_filters.whereClause();
        rows = co_await m_pages.fetchCurrentPage(adapter, table, where);
    } catch (const std::exception &error) {
        failure = userFacingDescription(error);
        filtersFailed = FilterFailure::isCausedByFilters(error, active, table.columns);
    }
    if (!self || !m_pages.isCurrent(generation))
        co_return;
    if (failure) {
        failLoad(*failure, !active.isEmpty(), filtersFailed);
        co_return;
    }
    replaceRows(std::move(rows));
    m_pages.finishLoad();
    emit stateChanged();
}

bool TableDataState::reloadRunning() const
{
    return m_pages.isLoading() && m_reloadGeneration && m_pages.isCurrent(*m_reloadGeneration);
}

void TableDataState::replaceRows(RowPage rows)
{
    // Pending edits stay with their rows: those on the new page show there,
    // the others wait until their page is shown again. So does the
    // selection, which the user may have moved while the page loaded; it is
    // cleared when its row is no longer on the page.
    const std::optional<RowValues> selected = selectedRowValues();
    m_edits.setEditingCell(std::nullopt);
    m_pages.takeRows(std::move(rows), m_table);
    const int position = selected ? positionOf(RowIdentity::of(m_table, *selected)) : -1;
    const std::optional<int> selection = position >= 0 ? std::optional<int>(position) : std::nullopt;
    const bool selectionMoved = selection != m_selectedRowId;
    m_selectedRowId = selection;
    m_edits.mapToPage();
    emit rowsReset();
    emit editsChanged();
    if (selectionMoved)
        emit selectionChanged();
}

void TableDataState::failLoad(const QString &error, bool filtered, bool causedByFilters)
{
    m_pages.fail(error, filtered, causedByFilters);
    // The filters stay within reach under the error, whatever failed: their
    // Clear is the way back to the rows.
    if (filtered)
        m_filterPanelVisible = true;
    emit stateChanged();
}

// ---- pending edits ---------------------------------------------------------

void TableDataState::startEditing(int row, int col)
{
    m_edits.setEditingCell(CellID{row, col});
    emit editsChanged();
    setSelectedRowId(row);
}

void TableDataState::commitEdit(int row, int col, const QString &text, const CellValue &originalValue)
{
    m_edits.commit(row, col, text, originalValue);
    emit editsChanged();
}

void TableDataState::cancelEditing()
{
    m_edits.setEditingCell(std::nullopt);
    emit editsChanged();
}

void TableDataState::discardEdits()
{
    m_edits.clear();
    m_edits.clearSaveError();
    emit editsChanged();
}

QCoro::Task<void> TableDataState::saveEdits()
{
    const quint64 tableGeneration = m_tableGeneration;
    QPointer<TableDataState> self(this);
    // The table saved is the one shown until another is set. Both are
    // named: a coroutine's parameter is copied from them, never from a
    // temporary.
    const DatabaseAdapterPtr adapter = m_context.activeAdapter();
    const std::function<bool()> stillShown = [self, tableGeneration] {
        return self && self->m_tableGeneration == tableGeneration;
    };
    co_await m_edits.save(adapter, stillShown);
}

QCoro::Task<void> TableDataState::saveEditsThen(std::function<void()> proceed, std::function<void()> cancelled)
{
    QPointer<TableDataState> self(this);
    co_await saveEdits();
    if (!self)
        co_return;
    if (m_edits.isEmpty() && !m_edits.saveError()) {
        if (proceed)
            proceed();
    } else if (cancelled) {
        cancelled();
    }
}

void TableDataState::showSavedRow(const QString &identity, const RowValues &values)
{
    // The row on the page shown now, found by what identifies it; a row not
    // on this page changes nothing on screen.
    const int position = positionOf(identity);
    if (position < 0)
        return;
    m_pages.replaceRow(position, values);
    m_savedRowsShown = true;
    emit rowUpdated(position);
}

void TableDataState::remeasureSavedRows()
{
    if (!m_savedRowsShown)
        return;
    m_savedRowsShown = false;
    m_pages.remeasure(m_table);
    emit columnWidthsChanged();
}

namespace {

QString rowsWithChangesText(qsizetype rows)
{
    return QString::number(rows) + (rows == 1 ? QStringLiteral(" row") : QStringLiteral(" rows"))
         + QStringLiteral(" with unsaved changes");
}

} // namespace

QString TableDataState::pendingEditsText() const
{
    return rowsWithChangesText(m_edits.rowCount());
}

// ---- unsaved work ------------------------------------------------------------

QString TableDataState::unsavedWorkText(bool gridEditsToo) const
{
    qsizetype rows = gridEditsToo ? m_edits.rowCount() : 0;
    const std::optional<RowValues> inspected = m_guard.inspectorChangedRow();
    if (inspected && !(gridEditsToo && m_edits.hasEditsFor(*inspected)))
        ++rows;
    return rowsWithChangesText(rows);
}

void TableDataState::requestSelectedRow(std::optional<int> row)
{
    if (row == m_selectedRowId)
        return;
    if (!hasInspectorChanges()) {
        setSelectedRowId(row);
        return;
    }
    // A save reloads the page, where the row may stand elsewhere: it is
    // found again by what identifies it.
    const RowPage &rows = m_pages.rows();
    const bool onPage = row && *row >= 0 && *row < rows.size();
    const QString identity = onPage ? RowIdentity::of(m_table, rows, *row) : QString();
    QPointer<TableDataState> self(this);
    whenSelectedRowMayChange(
        [self, onPage, identity] {
            if (!self)
                return;
            const int position = onPage ? self->positionOf(identity) : -1;
            self->setSelectedRowId(position >= 0 ? std::optional<int>(position) : std::nullopt);
        },
        [self] {
            if (self)
                emit self->selectionChanged();
        });
}

void TableDataState::whenSelectedRowMayChange(std::function<void()> proceed, std::function<void()> cancelled)
{
    m_guard.whenInspectorMayLoseRow(std::move(proceed), std::move(cancelled));
}

void TableDataState::whenEditsMayBeDropped(std::function<void()> proceed, std::function<void()> cancelled)
{
    m_guard.whenWorkMayBeDropped(hasPendingEdits(), std::move(proceed), std::move(cancelled));
}

// ---- row inspector ---------------------------------------------------------

QMap<int, QString> TableDataState::selectedRowPendingEdits() const
{
    if (!m_selectedRowId)
        return {};
    return m_edits.onPage().value(*m_selectedRowId);
}

void TableDataState::rowWritten(quint64 tableGeneration, const RowValues &loaded, const RowValues &written,
                                const QMap<int, QString> &pendingTaken)
{
    if (tableGeneration != m_tableGeneration)
        return;
    if (m_edits.rowWritten(loaded, written, pendingTaken))
        emit editsChanged();
}

QCoro::Task<void> TableDataState::rowSaved(quint64 tableGeneration)
{
    // Another table's page load would drop the count its reload brings; so
    // would a page load overtaking a reload of this table, which shows the
    // saved row anyway.
    if (tableGeneration != m_tableGeneration || reloadRunning())
        co_return;
    // The saved row may have moved (the sort) or left the page: the page
    // load keeps the selection on the row selected by then, by what
    // identifies it, never on another row.
    co_await loadPage();
}

QCoro::Task<void> TableDataState::rowDeleted(quint64 tableGeneration, RowValues deleted)
{
    if (tableGeneration != m_tableGeneration)
        co_return;
    // The row is gone, and with it its pending edits and one row of the
    // count. The selection may have moved on while the delete ran: only a
    // selection of the deleted row goes.
    const QString identity = RowIdentity::of(m_table, deleted);
    m_edits.forgetRow(deleted);
    m_pages.rowRemoved();
    const std::optional<RowValues> selected = selectedRowValues();
    if (selected && RowIdentity::of(m_table, *selected) == identity)
        setSelectedRowId(std::nullopt);
    m_edits.mapToPage();
    emit editsChanged();
    if (reloadRunning())
        co_return;
    co_await loadPage();
}

QCoro::Task<void> TableDataState::rowInserted(quint64 tableGeneration)
{
    if (tableGeneration != m_tableGeneration)
        co_return;
    m_pages.rowAdded();
    co_await reloadRows(true);
}
