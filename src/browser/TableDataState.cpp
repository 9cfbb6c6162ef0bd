#include "browser/TableDataState.h"

#include "browser/ColumnLayout.h"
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
    clearRows();
}

void TableDataState::clearRows()
{
    ++m_pageGeneration;
    m_rowData = RowPage();
    m_totalRowCount.reset();
    m_currentPage = 0;
    m_selectedRowId.reset();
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
    const bool pageIsFull = m_rowData.size() >= m_pageLimit;
    if (!hasUsableRowCount())
        return !pageIsFull;
    // The planner's estimate can be stale: while pages come back full there
    // may be more rows than it says.
    if (m_countIsEstimate)
        return !pageIsFull;
    return m_currentPage >= totalPages() - 1;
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
    if (m_countIsEstimate)
        pages = std::max<qint64>(pages, m_currentPage + 1);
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
    startReload();
}

void TableDataState::clearFilters()
{
    m_filters.clear();
    m_filtersApplied = false;
    m_filterPanelVisible = false;
    emit stateChanged();
    startReload();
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
    m_filters = set.filters;
    m_filterConnector = set.connector;
    emit stateChanged();
    startReload();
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
    m_sortOrder = order;
    m_pendingEdits.clear();
    m_editingCell.reset();
    emit editsChanged();
    emit stateChanged();
    startReload();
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
    m_pageLimit = limit;
    emit stateChanged();
    startReload();
}

void TableDataState::previousPage()
{
    if (m_currentPage <= 0)
        return;
    --m_currentPage;
    m_selectedRowId.reset();
    emit selectionChanged();
    emit stateChanged();
    startLoadPage();
}

void TableDataState::nextPage()
{
    ++m_currentPage;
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
    const DatabaseAdapterPtr adapter = m_context.activeAdapter();
    if (!adapter)
        co_return;
    QPointer<TableDataState> self(this);
    const quint64 generation = ++m_loadGeneration;

    m_isLoading = true;
    m_loadError.reset();
    m_loadErrorIsFiltered = false;
    clearRows();

    const TableSchema table = m_table;
    const SortChoice sort = sortChoice();
    const bool filtered = !RowFilter::activeFilters(m_filters).isEmpty();
    std::optional<QString> where;
    std::optional<QString> failure;
    qint64 count = 0;
    RowPage rows;
    try {
        where = RowFilter::whereClause(m_filters, m_filterConnector);
        // Both statements are issued together; the count is awaited first.
        auto countTask = adapter->rowCount(table.name, where);
        auto rowsTask = adapter->fetchRows(table.name, columnNames(table), m_pageLimit, 0, where, sort.column,
                                           sort.ascending, keyColumnNames(table));
        count = co_await countTask;
        rows = co_await rowsTask;
    } catch (const std::exception &error) {
        failure = userFacingDescription(error);
    }
    if (!self || generation != m_loadGeneration)
        co_return;
    if (failure) {
        failLoad(*failure, filtered);
        co_return;
    }
    m_totalRowCount = count;
    m_countIsEstimate = !where.has_value();
    takeRows(std::move(rows));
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
    emit stateChanged();

    const TableSchema table = m_table;
    const SortChoice sort = sortChoice();
    const qint64 offset = qint64(m_currentPage) * qint64(m_pageLimit);
    const bool filtered = !RowFilter::activeFilters(m_filters).isEmpty();
    std::optional<QString> failure;
    RowPage rows;
    try {
        const std::optional<QString> where = RowFilter::whereClause(m_filters, m_filterConnector);
        rows = co_await adapter->fetchRows(table.name, columnNames(table), m_pageLimit, offset, where, sort.column,
                                           sort.ascending, keyColumnNames(table));
    } catch (const std::exception &error) {
        failure = userFacingDescription(error);
    }
    if (!self || generation != m_loadGeneration)
        co_return;
    if (failure) {
        failLoad(*failure, filtered);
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

QString TableDataState::primaryKeyText(const RowPage &page, qsizetype row) const
{
    // Each key value as a length-prefixed piece, so no two keys read alike.
    QString key;
    for (int i = 0; i < m_table.columns.size(); ++i) {
        if (!m_table.columns.at(i).isPrimaryKey)
            continue;
        const CellValue cell = page.cell(row, i);
        if (!cell)
            key += QStringLiteral("N;");
        else
            key += QString::number(cell->size()) + QLatin1Char(':') + *cell + QLatin1Char(';');
    }
    return key;
}

void TableDataState::replaceRows(RowPage rows)
{
    // Pending edits follow their rows by primary key; edits of rows that are
    // not on the new page (or of a table without a key) are dropped.
    PendingEdits carried;
    if (!m_pendingEdits.isEmpty() && hasPrimaryKey()) {
        QHash<QString, int> positions;
        for (int i = 0; i < rows.size(); ++i)
            positions.insert(primaryKeyText(rows, i), i);
        for (auto it = m_pendingEdits.cbegin(); it != m_pendingEdits.cend(); ++it) {
            if (it.key() < 0 || it.key() >= m_rowData.size())
                continue;
            const auto found = positions.constFind(primaryKeyText(m_rowData, it.key()));
            if (found != positions.constEnd())
                carried.insert(*found, it.value());
        }
    }
    m_pendingEdits = carried;
    m_editingCell.reset();
    takeRows(std::move(rows));
    emit rowsReset();
    emit editsChanged();
}

void TableDataState::takeRows(RowPage rows)
{
    m_rowData = std::move(rows);
    ++m_pageGeneration;
    m_columnIdealWidths = ColumnLayout::idealWidths(m_table.columns, m_rowData);
}

void TableDataState::failLoad(const QString &error, bool filtered)
{
    m_loadError = error;
    m_loadErrorIsFiltered = filtered;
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
    if (row < 0 || row >= m_rowData.size() || col < 0 || col >= m_table.columns.size()) {
        emit editsChanged();
        return;
    }
    // The editor starts from the loaded text: handing it back untouched is
    // no change, even when trimming would alter it.
    const QString loaded = originalValue.value_or(QString());
    const QString trimmed = BlankText::trimmed(text);
    if (text == loaded || trimmed == loaded) {
        auto rowIt = m_pendingEdits.find(row);
        if (rowIt != m_pendingEdits.end()) {
            rowIt->remove(col);
            if (rowIt->isEmpty())
                m_pendingEdits.erase(rowIt);
        }
    } else {
        m_pendingEdits[row].insert(col, trimmed);
    }
    emit editsChanged();
}

void TableDataState::cancelEditing()
{
    m_editingCell.reset();
    emit editsChanged();
}

void TableDataState::discardEdits()
{
    m_pendingEdits.clear();
    m_editingCell.reset();
    m_saveEditError.reset();
    emit editsChanged();
}

QString TableDataState::pendingEditsText() const
{
    const qsizetype rows = m_pendingEdits.size();
    return QString::number(rows) + (rows == 1 ? QStringLiteral(" row") : QStringLiteral(" rows"))
         + QStringLiteral(" with unsaved changes");
}

QCoro::Task<void> TableDataState::saveEdits()
{
    const DatabaseAdapterPtr adapter = m_context.activeAdapter();
    if (!adapter)
        co_return;
    QPointer<TableDataState> self(this);
    m_isSavingEdits = true;
    m_saveEditError.reset();
    emit editsChanged();

    // The rows to save, as they are at this moment: an edit committed while
    // the save runs is left for the next save.
    struct Job {
        int position;
        QString key;
        RowValues loaded;
        RowValues updated;
        QMap<int, QString> sent;
    };
    const TableSchema table = m_table;
    const quint64 tableGeneration = m_tableGeneration;
    const quint64 pageGeneration = m_pageGeneration;
    QList<Job> jobs;
    for (auto it = m_pendingEdits.cbegin(); it != m_pendingEdits.cend(); ++it) {
        if (it.key() < 0 || it.key() >= m_rowData.size())
            continue;
        const RowValues loaded = m_rowData.row(it.key());
        Job job{it.key(), primaryKeyText(m_rowData, it.key()), loaded, loaded, it.value()};
        for (auto cell = it->cbegin(); cell != it->cend(); ++cell) {
            if (cell.key() < job.updated.size())
                job.updated[cell.key()] = cell->isEmpty() ? CellValue() : CellValue(*cell);
        }
        jobs.append(job);
    }

    std::optional<QString> failure;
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
        // Find the row on the page shown now: the same page, or (after a page
        // load) the row with the same key. Nothing is written into a page
        // that was replaced meanwhile.
        int position = -1;
        if (pageGeneration == m_pageGeneration) {
            position = job.position;
            m_rowData.replaceRow(position, job.updated);
            emit rowUpdated(position);
        } else if (hasPrimaryKey()) {
            for (int i = 0; i < m_rowData.size(); ++i) {
                if (primaryKeyText(m_rowData, i) == job.key) {
                    position = i;
                    break;
                }
            }
        }
        if (position < 0)
            continue;
        auto rowIt = m_pendingEdits.find(position);
        if (rowIt == m_pendingEdits.end())
            continue;
        for (auto cell = job.sent.cbegin(); cell != job.sent.cend(); ++cell) {
            const auto current = rowIt->constFind(cell.key());
            if (current != rowIt->constEnd() && *current == *cell)
                rowIt->remove(cell.key());
        }
        if (rowIt->isEmpty())
            m_pendingEdits.erase(rowIt);
        emit editsChanged();
    }

    if (tableGeneration == m_tableGeneration)
        m_saveEditError = failure;
    m_isSavingEdits = false;
    emit editsChanged();
}

// ---- row inspector ---------------------------------------------------------

QCoro::Task<void> TableDataState::rowSaved()
{
    co_await loadPage();
}

QCoro::Task<void> TableDataState::rowDeleted()
{
    setSelectedRowId(std::nullopt);
    co_await loadPage();
}
