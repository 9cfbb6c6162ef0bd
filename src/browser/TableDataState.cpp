#include "browser/TableDataState.h"

#include "browser/ColumnLayout.h"
#include "browser/FilterFailure.h"
#include "browser/SavedFilterStore.h"
#include "database/BlankText.h"
#include "database/UserFacingError.h"

#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QStringList>

namespace {

QStringList columnNames(const TableSchema &table)
{
    QStringList names;
    names.reserve(table.columns.size());
    for (const ColumnSchema &column : table.columns)
        names.append(column.name);
    return names;
}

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

TableDataState::TableDataState(BrowserContext context, TableSchema table, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_table(std::move(table))
{
}

void TableDataState::setTable(const TableSchema &table)
{
    if (table == m_table)
        return;
    const bool sameName = table.name == m_table.name;
    m_table = table;
    ++m_tableGeneration;
    if (!sameName) {
        m_countAdjustment = 0;
        m_lastEstimate.reset();
    }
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
    ++m_loadGeneration;
    m_columnIdealWidths.clear();
    m_isLoading = false;
    m_loadError.reset();
    m_loadErrorIsFiltered = false;
    m_loadErrorIsFilters = false;
    clearRows();
}

void TableDataState::clearRows(bool keepEdits)
{
    ++m_pageGeneration;
    m_rowData = RowPage();
    m_hasMoreRows = false;
    m_totalRowCount.reset();
    m_currentPage = 0;
    m_selectedRowId.reset();
    if (!keepEdits)
        m_editedRows.clear();
    m_pendingEdits.clear();
    m_editingCell.reset();
    m_saveEditError.reset();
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
    m_sortOrder.clear();
    loadSavedFilters();
    emit stateChanged();
    co_await reload();
}

// ---- derived values -------------------------------------------------------

bool TableDataState::hasUsableRowCount() const
{
    if (!m_totalRowCount)
        return false;
    return *m_totalRowCount >= 1 || (*m_totalRowCount == 0 && m_rowData.isEmpty());
}

qint64 TableDataState::totalPages() const
{
    if (!m_totalRowCount || *m_totalRowCount <= 0)
        return 1;
    return (*m_totalRowCount + m_pageLimit - 1) / m_pageLimit;
}

bool TableDataState::isLastPage() const
{
    // Each load asks for one row more than a page holds: Next is on exactly
    // when rows follow, whatever the count (an estimate may be stale, or
    // absent for a table never analysed).
    return !m_hasMoreRows;
}

QString TableDataState::statusText() const
{
    if (m_isLoading || m_rowData.isEmpty())
        return {};
    const QLocale locale;
    const qint64 first = qint64(m_currentPage) * m_pageLimit + 1;
    const qint64 last = qint64(m_currentPage) * m_pageLimit + m_rowData.size();
    QString text = locale.toString(first) + QChar(0x2013) + locale.toString(last);
    if (m_totalRowCount && *m_totalRowCount >= 1)
        text += QStringLiteral(" of ~") + locale.toString(*m_totalRowCount);
    return text + QStringLiteral(" rows");
}

QString TableDataState::pageLabel() const
{
    const QString page = QStringLiteral("Page ") + QString::number(m_currentPage + 1);
    if (!hasUsableRowCount())
        return page;
    qint64 pages = totalPages();
    // An estimate gives way to what the pages showed: no pages past the last
    // row, and at least one more while rows follow.
    if (m_countIsEstimate)
        pages = m_hasMoreRows ? std::max<qint64>(pages, m_currentPage + 2) : m_currentPage + 1;
    return page + QStringLiteral(" of ") + QLocale().toString(pages) + QStringLiteral(" pages");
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
    if (!m_filterPanelVisible && m_filters.isEmpty()) {
        RowFilter filter;
        filter.columnName = m_table.columns.isEmpty() ? QString() : m_table.columns.first().name;
        m_filters.append(filter);
    }
    m_filterPanelVisible = !m_filterPanelVisible;
    emit stateChanged();
}

std::optional<RowValues> TableDataState::selectedRowValues() const
{
    if (!m_selectedRowId || *m_selectedRowId < 0 || *m_selectedRowId >= m_rowData.size())
        return std::nullopt;
    return m_rowData.at(*m_selectedRowId);
}

// ---- filters ---------------------------------------------------------------

void TableDataState::setFilters(const QList<RowFilter> &filters)
{
    m_filters = filters;
    emit stateChanged();
}

void TableDataState::setFilterConnector(FilterConnector connector)
{
    m_filterConnector = connector;
    emit stateChanged();
}

QString TableDataState::savedFiltersKey() const
{
    return SavedFilterStore::key(m_context.activeConnectionId(), m_context.selectedDatabase(), m_table.name);
}

void TableDataState::loadSavedFilters()
{
    m_savedFilters = SavedFilterStore::load(savedFiltersKey());
    emit stateChanged();
}

void TableDataState::storeSavedFilters()
{
    SavedFilterStore::store(savedFiltersKey(), m_savedFilters);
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
        self->m_filtersApplied = false;
        self->m_filterPanelVisible = false;
        emit self->stateChanged();
        self->startReload();
    });
}

void TableDataState::saveFilterSet(const QString &name)
{
    SavedFilter set;
    set.name = name;
    set.connector = m_filterConnector;
    set.filters = m_filters;
    m_savedFilters.append(set);
    storeSavedFilters();
    emit stateChanged();
}

void TableDataState::loadSavedFilter(const SavedFilter &set)
{
    QPointer<TableDataState> self(this);
    whenEditsMayBeDropped([self, set] {
        if (!self)
            return;
        self->m_filters = set.filters;
        self->m_filterConnector = set.connector;
        emit self->stateChanged();
        self->startReload();
    });
}

void TableDataState::deleteSavedFilter(const QUuid &id)
{
    m_savedFilters.removeIf([&id](const SavedFilter &set) { return set.id == id; });
    storeSavedFilters();
    emit stateChanged();
}

// ---- sorting and paging ----------------------------------------------------

void TableDataState::setSortOrder(const QList<ColumnSortComparator> &order)
{
    if (order == m_sortOrder)
        return;
    QPointer<TableDataState> self(this);
    // Cancelled: the views show the sort that still holds (a header click
    // has already moved the header's indicator).
    whenEditsMayBeDropped(
        [self, order] {
            if (!self)
                return;
            self->m_sortOrder = order;
            self->m_editedRows.clear();
            self->m_pendingEdits.clear();
            self->m_editingCell.reset();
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
    ColumnSortComparator comparator{columnIndex, ColumnSortComparator::Order::forward};
    if (!m_sortOrder.isEmpty() && m_sortOrder.first().columnIndex == columnIndex
        && m_sortOrder.first().order == ColumnSortComparator::Order::forward)
        comparator.order = ColumnSortComparator::Order::reverse;
    setSortOrder({comparator});
}

void TableDataState::setPageLimit(int limit)
{
    if (limit <= 0 || limit == m_pageLimit)
        return;
    QPointer<TableDataState> self(this);
    whenEditsMayBeDropped(
        [self, limit] {
            if (!self)
                return;
            self->m_pageLimit = limit;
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
    if (m_currentPage <= 0)
        return;
    // Another page clears the selection, and with it the inspector's row.
    QPointer<TableDataState> self(this);
    const int page = m_currentPage - 1;
    whenSelectedRowMayChange([self, page] {
        if (self)
            self->goToPage(page);
    });
}

void TableDataState::nextPage()
{
    QPointer<TableDataState> self(this);
    const int page = m_currentPage + 1;
    whenSelectedRowMayChange([self, page] {
        if (self)
            self->goToPage(page);
    });
}

void TableDataState::goToPage(int page)
{
    m_currentPage = page;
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

TableDataState::SortChoice TableDataState::sortChoice() const
{
    SortChoice choice;
    if (!m_sortOrder.isEmpty()) {
        const ColumnSortComparator &first = m_sortOrder.first();
        if (first.columnIndex >= 0 && first.columnIndex < m_table.columns.size()) {
            choice.column = m_table.columns.at(first.columnIndex).name;
            choice.ascending = first.order == ColumnSortComparator::Order::forward;
        }
    }
    return choice;
}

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
    const quint64 generation = ++m_loadGeneration;

    m_isLoading = true;
    m_loadError.reset();
    m_loadErrorIsFiltered = false;
    m_loadErrorIsFilters = false;
    clearRows(keepEdits);

    const TableSchema table = m_table;
    const SortChoice sort = sortChoice();
    const QList<RowFilter> active = RowFilter::activeFilters(m_filters);
    std::optional<QString> where;
    std::optional<QString> failure;
    bool filtersFailed = false;
    qint64 count = 0;
    RowPage rows;
    try {
        where = RowFilter::whereClause(m_filters, m_filterConnector);
    } catch (const std::exception &error) {
        // A value that cannot go into a statement at all.
        failure = userFacingDescription(error);
        filtersFailed = true;
    }
    if (!failure) {
        try {
            // Both statements are issued together; the count is awaited first.
            auto countTask = adapter->rowCount(table.name, where);
            auto rowsTask = adapter->fetchRows(table.name, columnNames(table), qint64(m_pageLimit) + 1, 0, where,
                                               sort.column, sort.ascending, keyColumnNames(table));
            count = co_await countTask;
            rows = co_await rowsTask;
        } catch (const std::exception &error) {
            failure = userFacingDescription(error);
            filtersFailed = FilterFailure::isCausedByFilters(error, active, table.columns);
        }
    }
    if (!self || generation != m_loadGeneration)
        co_return;
    if (failure) {
        failLoad(*failure, !active.isEmpty(), filtersFailed);
        co_return;
    }
    if (!where) {
        // The estimate moved: the table was analysed since, and the count
        // takes in the rows the app added or deleted.
        if (m_lastEstimate != count)
            m_countAdjustment = 0;
        m_lastEstimate = count;
        if (count >= 0)
            count = std::max<qint64>(0, count + m_countAdjustment);
    }
    m_totalRowCount = count;
    m_countIsEstimate = !where.has_value();
    takeRows(std::move(rows));
    if (keepEdits) {
        mapEditsToPage();
        emit editsChanged();
    }
    m_filtersApplied = where.has_value();
    m_isLoading = false;
    emit rowsReset();
    emit stateChanged();
}

QCoro::Task<void> TableDataState::loadPage()
{
    const DatabaseAdapterPtr adapter = m_context.activeAdapter();
    if (!adapter)
        co_return;
    QPointer<TableDataState> self(this);
    const quint64 generation = ++m_loadGeneration;
    m_isLoading = true;
    m_loadError.reset();
    m_loadErrorIsFiltered = false;
    m_loadErrorIsFilters = false;
    emit stateChanged();

    const TableSchema table = m_table;
    const SortChoice sort = sortChoice();
    const qint64 offset = qint64(m_currentPage) * qint64(m_pageLimit);
    const QList<RowFilter> active = RowFilter::activeFilters(m_filters);
    std::optional<QString> failure;
    bool filtersFailed = false;
    RowPage rows;
    try {
        const std::optional<QString> where = RowFilter::whereClause(m_filters, m_filterConnector);
        rows = co_await adapter->fetchRows(table.name, columnNames(table), qint64(m_pageLimit) + 1, offset, where,
                                           sort.column, sort.ascending, keyColumnNames(table));
    } catch (const std::exception &error) {
        failure = userFacingDescription(error);
        filtersFailed = FilterFailure::isCausedByFilters(error, active, table.columns);
    }
    if (!self || generation != m_loadGeneration)
        co_return;
    if (failure) {
        failLoad(*failure, !active.isEmpty(), filtersFailed);
        co_return;
    }
    replaceRows(std::move(rows));
    m_isLoading = false;
    emit stateChanged();
}

bool TableDataState::hasPrimaryKey() const
{
    return std::any_of(m_table.columns.cbegin(), m_table.columns.cend(),
                       [](const ColumnSchema &column) { return column.isPrimaryKey; });
}

QString TableDataState::rowIdentity(const RowPage &page, qsizetype row) const
{
    // Each value as a length-prefixed piece, so no two rows read alike.
    const bool keyed = hasPrimaryKey();
    QString identity;
    for (int i = 0; i < m_table.columns.size(); ++i) {
        if (keyed && !m_table.columns.at(i).isPrimaryKey)
            continue;
        const CellValue cell = page.cell(row, i);
        if (!cell)
            identity += QStringLiteral("N;");
        else
            identity += QString::number(cell->size()) + QLatin1Char(':') + *cell + QLatin1Char(';');
    }
    return identity;
}

QString TableDataState::rowIdentity(const RowValues &values) const
{
    return rowIdentity(RowPage::fromRows({values}, int(m_table.columns.size())), 0);
}

int TableDataState::positionOf(const QString &identity) const
{
    for (int i = 0; i < m_rowData.size(); ++i) {
        if (rowIdentity(m_rowData, i) == identity)
            return i;
    }
    return -1;
}

void TableDataState::mapEditsToPage()
{
    m_pendingEdits.clear();
    if (m_editedRows.isEmpty())
        return;
    for (int i = 0; i < m_rowData.size(); ++i) {
        const auto found = m_editedRows.find(rowIdentity(m_rowData, i));
        if (found == m_editedRows.end())
            continue;
        // The row as the server has it now is what a save starts from.
        found->loaded = m_rowData.row(i);
        m_pendingEdits.insert(i, found->cells);
    }
}

void TableDataState::replaceRows(RowPage rows)
{
    // Pending edits stay with their rows: those on the new page show there,
    // the others wait until their page is shown again. So does the
    // selection, which the user may have moved while the page loaded; it is
    // cleared when its row is no longer on the page.
    const std::optional<RowValues> selected = selectedRowValues();
    m_editingCell.reset();
    takeRows(std::move(rows));
    const int position = selected ? positionOf(rowIdentity(*selected)) : -1;
    const std::optional<int> selection = position >= 0 ? std::optional<int>(position) : std::nullopt;
    const bool selectionMoved = selection != m_selectedRowId;
    m_selectedRowId = selection;
    mapEditsToPage();
    emit rowsReset();
    emit editsChanged();
    if (selectionMoved)
        emit selectionChanged();
}

void TableDataState::takeRows(RowPage rows)
{
    // The row past the page only tells that rows follow.
    m_hasMoreRows = rows.size() > m_pageLimit;
    rows.truncate(m_pageLimit);
    m_rowData = std::move(rows);
    ++m_pageGeneration;
    m_columnIdealWidths = ColumnLayout::idealWidths(m_table.columns, m_rowData);
}

void TableDataState::failLoad(const QString &error, bool filtered, bool causedByFilters)
{
    m_loadError = error;
    m_loadErrorIsFiltered = filtered;
    m_loadErrorIsFilters = causedByFilters;
    // The filters stay within reach under the error, whatever failed: their
    // Clear is the way back to the rows.
    if (filtered)
        m_filterPanelVisible = true;
    m_isLoading = false;
    emit stateChanged();
}

// ---- pending edits ---------------------------------------------------------

std::optional<QString> TableDataState::pendingValue(int row, int col) const
{
    const auto rowIt = m_pendingEdits.constFind(row);
    if (rowIt == m_pendingEdits.constEnd())
        return std::nullopt;
    const auto cellIt = rowIt->constFind(col);
    if (cellIt == rowIt->constEnd())
        return std::nullopt;
    return *cellIt;
}

bool TableDataState::isEditableColumn(int col) const
{
    if (col < 0 || col >= m_table.columns.size())
        return false;
    const ColumnSchema &column = m_table.columns.at(col);
    return !column.isPrimaryKey && !column.isGenerated();
}

void TableDataState::startEditing(int row, int col)
{
    m_editingCell = CellID{row, col};
    emit editsChanged();
    setSelectedRowId(row);
}

void TableDataState::commitEdit(int row, int col, const QString &text, const CellValue &originalValue)
{
    m_editingCell.reset();
    // Key and generated columns are not edited here, as the grid shows.
    if (row < 0 || row >= m_rowData.size() || !isEditableColumn(col)) {
        emit editsChanged();
        return;
    }
    // The editor starts from the loaded text: handing it back untouched is
    // no change, even when trimming would alter it.
    const QString loaded = originalValue.value_or(QString());
    const QString trimmed = BlankText::trimmed(text);
    const QString identity = rowIdentity(m_rowData, row);
    if (text == loaded || trimmed == loaded) {
        auto edited = m_editedRows.find(identity);
        if (edited != m_editedRows.end()) {
            edited->cells.remove(col);
            if (edited->cells.isEmpty())
                m_editedRows.erase(edited);
        }
    } else {
        auto edited = m_editedRows.find(identity);
        if (edited == m_editedRows.end())
            edited = m_editedRows.insert(identity, EditedRow{m_rowData.row(row), {}});
        edited->cells.insert(col, trimmed);
    }
    const auto edited = m_editedRows.constFind(identity);
    if (edited == m_editedRows.constEnd())
        m_pendingEdits.remove(row);
    else
        m_pendingEdits.insert(row, edited->cells);
    emit editsChanged();
}

void TableDataState::cancelEditing()
{
    m_editingCell.reset();
    emit editsChanged();
}

void TableDataState::discardEdits()
{
    m_editedRows.clear();
    m_pendingEdits.clear();
    m_editingCell.reset();
    m_saveEditError.reset();
    emit editsChanged();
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
    return rowsWithChangesText(m_editedRows.size());
}

bool TableDataState::hasInspectorChanges() const
{
    return m_inspectorChanges && m_inspectorChanges().has_value();
}

QString TableDataState::unsavedWorkText(bool gridEditsToo) const
{
    qsizetype rows = gridEditsToo ? m_editedRows.size() : 0;
    const std::optional<RowValues> inspected = m_inspectorChanges ? m_inspectorChanges() : std::nullopt;
    if (inspected && !(gridEditsToo && m_editedRows.contains(rowIdentity(*inspected))))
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
    const bool onPage = row && *row >= 0 && *row < m_rowData.size();
    const QString identity = onPage ? rowIdentity(m_rowData, *row) : QString();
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
    if (!m_rowChangeQuestion || !hasInspectorChanges()) {
        if (proceed)
            proceed();
        return;
    }
    const DiscardQuestion question = m_rowChangeQuestion;
    question(std::move(proceed), std::move(cancelled));
}

void TableDataState::whenEditsMayBeDropped(std::function<void()> proceed, std::function<void()> cancelled)
{
    if (!hasUnsavedWork() || !m_discardQuestion) {
        if (proceed)
            proceed();
        return;
    }
    // A copy: the question may be replaced while it runs.
    const DiscardQuestion question = m_discardQuestion;
    question(std::move(proceed), std::move(cancelled));
}

QCoro::Task<void> TableDataState::saveEditsThen(std::function<void()> proceed, std::function<void()> cancelled)
{
    QPointer<TableDataState> self(this);
    co_await saveEdits();
    if (!self)
        co_return;
    if (m_editedRows.isEmpty() && !m_saveEditError) {
        if (proceed)
            proceed();
    } else if (cancelled) {
        cancelled();
    }
}

QCoro::Task<void> TableDataState::saveEdits()
{
    const DatabaseAdapterPtr adapter = m_context.activeAdapter();
    // One save at a time: the edits a running save writes are still
    // pending, so a second one would send the same updates again.
    if (!adapter || m_isSavingEdits)
        co_return;
    QPointer<TableDataState> self(this);
    m_isSavingEdits = true;
    m_saveEditError.reset();
    emit editsChanged();

    // The rows to save, as they are at this moment, on the page shown or
    // not: an edit committed while the save runs is left for the next save.
    struct Job {
        QString identity;
        RowValues loaded;
        RowValues updated;
        QMap<int, QString> sent;
    };
    const TableSchema table = m_table;
    const quint64 tableGeneration = m_tableGeneration;
    QList<Job> jobs;
    for (auto it = m_editedRows.cbegin(); it != m_editedRows.cend(); ++it) {
        Job job{it.key(), it->loaded, it->loaded, it->cells};
        for (auto cell = it->cells.cbegin(); cell != it->cells.cend(); ++cell) {
            if (cell.key() < job.updated.size())
                job.updated[cell.key()] = cell->isEmpty() ? CellValue() : CellValue(*cell);
        }
        jobs.append(job);
    }

    std::optional<QString> failure;
    bool pageChanged = false;
    for (const Job &job : jobs) {
        bool saved = false;
        try {
            co_await adapter->updateRow(table.name, table.columns, job.loaded, job.updated);
            saved = true;
        } catch (const std::exception &error) {
            if (!failure)
                failure = userFacingDescription(error);
        }
        if (!self)
            co_return;
        if (!saved || tableGeneration != m_tableGeneration)
            continue;
        // The row on the page shown now, found by what identifies it; a row
        // not on this page changes nothing on screen.
        const int position = positionOf(job.identity);
        if (position >= 0) {
            m_rowData.replaceRow(position, job.updated);
            pageChanged = true;
            emit rowUpdated(position);
        }
        auto edited = m_editedRows.find(job.identity);
        if (edited != m_editedRows.end()) {
            for (auto cell = job.sent.cbegin(); cell != job.sent.cend(); ++cell) {
                const auto current = edited->cells.constFind(cell.key());
                if (current != edited->cells.constEnd() && *current == *cell)
                    edited->cells.remove(cell.key());
            }
            // What is left was typed during the save, over the saved row.
            if (edited->cells.isEmpty())
                m_editedRows.erase(edited);
            else
                edited->loaded = job.updated;
        }
        mapEditsToPage();
        emit editsChanged();
    }

    if (tableGeneration == m_tableGeneration)
        m_saveEditError = failure;
    // The saved values may be wider (or narrower) than those measured.
    if (pageChanged && tableGeneration == m_tableGeneration) {
        m_columnIdealWidths = ColumnLayout::idealWidths(m_table.columns, m_rowData);
        emit columnWidthsChanged();
    }
    m_isSavingEdits = false;
    emit editsChanged();
}

// ---- row inspector ---------------------------------------------------------

QMap<int, QString> TableDataState::selectedRowPendingEdits() const
{
    if (!m_selectedRowId)
        return {};
    return m_pendingEdits.value(*m_selectedRowId);
}

void TableDataState::rowWritten(const RowValues &loaded, const RowValues &written,
                                const QMap<int, QString> &pendingTaken)
{
    auto edited = m_editedRows.find(rowIdentity(loaded));
    if (edited == m_editedRows.end())
        return;
    for (auto cell = edited->cells.begin(); cell != edited->cells.end();) {
        const CellValue pending = cell->isEmpty() ? CellValue() : CellValue(*cell);
        const auto taken = pendingTaken.constFind(cell.key());
        const bool takenAsItStands = taken != pendingTaken.constEnd() && *taken == *cell;
        if (cell.key() < written.size() && (written.at(cell.key()) == pending || takenAsItStands))
            cell = edited->cells.erase(cell);
        else
            ++cell;
    }
    if (edited->cells.isEmpty())
        m_editedRows.erase(edited);
    mapEditsToPage();
    emit editsChanged();
}

QCoro::Task<void> TableDataState::rowSaved()
{
    // The saved row may have moved (the sort) or left the page: the page
    // load keeps the selection on the row selected by then, by what
    // identifies it, never on another row.
    co_await loadPage();
}

QCoro::Task<void> TableDataState::rowDeleted(RowValues deleted)
{
    // The row is gone, and with it its pending edits and one row of the
    // count. The selection may have moved on while the delete ran: only a
    // selection of the deleted row goes.
    const QString identity = rowIdentity(deleted);
    m_editedRows.remove(identity);
    --m_countAdjustment;
    if (m_totalRowCount && *m_totalRowCount > 0)
        *m_totalRowCount -= 1;
    const std::optional<RowValues> selected = selectedRowValues();
    if (selected && rowIdentity(*selected) == identity)
        setSelectedRowId(std::nullopt);
    mapEditsToPage();
    emit editsChanged();
    co_await loadPage();
}

QCoro::Task<void> TableDataState::rowInserted()
{
    ++m_countAdjustment;
    co_await reloadRows(true);
}
