/*
 * Keeps the grid's unsaved cell edits in m_rows, keyed by the row's RowIdentity string, each with
 * the row's loaded values and its edited cells by column, and mirrors those of the page shown into
 * m_onPage by position. commit changes one cell and re-syncs that row's mirror, and mapToPage
 * rebuilds the mirror whenever the page changes. rowWritten and save remove edits once they are
 * written. The table and the page are held by reference and must outlive the object.
 */
#include "browser/PendingRowEdits.h"

#include "browser/RowIdentity.h"
#include "database/BlankText.h"
#include "database/UserFacingError.h"

#include <QList>
#include <QPointer>

PendingRowEdits::PendingRowEdits(const TableSchema &table, const RowPage &page, QObject *parent)
    : QObject(parent)
    , m_table(table)
    , m_page(page)
{
}

bool PendingRowEdits::hasEditsFor(const RowValues &row) const
{
    return m_rows.contains(RowIdentity::of(m_table, row));
}

std::optional<QString> PendingRowEdits::pendingValue(int row, int col) const
{
    const auto rowIt = m_onPage.constFind(row);
    if (rowIt == m_onPage.constEnd())
        return std::nullopt;
    const auto cellIt = rowIt->constFind(col);
    if (cellIt == rowIt->constEnd())
        return std::nullopt;
    return *cellIt;
}

bool PendingRowEdits::isEditableColumn(int col) const
{
    if (col < 0 || col >= m_table.columns.size())
        return false;
    const ColumnSchema &column = m_table.columns.at(col);
    return !column.isPrimaryKey && !column.isGenerated();
}

// Example: with the loaded text "abc", typing " abc " trims to "abc", so any edit of that cell is
// dropped; typing "x " stores "x" under the row's identity.
void PendingRowEdits::commit(int row, int col, const QString &text, const CellValue &originalValue)
{
    // Editing ends even when the commit is refused below.
    m_editingCell.reset();
    // Key and generated columns are not edited here, as the grid shows.
    if (row < 0 || row >= m_page.size() || !isEditableColumn(col))
        return;
    // The editor starts from the loaded text: handing it back untouched is
    // no change, even when trimming would alter it.
    const QString loaded = originalValue.value_or(QString());
    const QString trimmed = BlankText::trimmed(text);
    const QString identity = RowIdentity::of(m_table, m_page, row);
    if (text == loaded || trimmed == loaded) {
        auto edited = m_rows.find(identity);
        if (edited != m_rows.end()) {
            edited->cells.remove(col);
            if (edited->cells.isEmpty())
                m_rows.erase(edited);
        }
    } else {
        auto edited = m_rows.find(identity);
        if (edited == m_rows.end())
            edited = m_rows.insert(identity, EditedRow{m_page.row(row), {}});
        edited->cells.insert(col, trimmed);
    }
    // Re-syncs only this row's entry in the page view, removing it once the row has no edits left.
    const auto edited = m_rows.constFind(identity);
    if (edited == m_rows.constEnd())
        m_onPage.remove(row);
    else
        m_onPage.insert(row, edited->cells);
}

void PendingRowEdits::clear()
{
    m_rows.clear();
    forgetPage();
}

void PendingRowEdits::forgetPage()
{
    m_onPage.clear();
    m_editingCell.reset();
}

// Each position is looked up by identity, so edits follow their rows to whatever position they now
// load at.
void PendingRowEdits::mapToPage()
{
    m_onPage.clear();
    if (m_rows.isEmpty())
        return;
    for (int i = 0; i < m_page.size(); ++i) {
        const auto found = m_rows.find(RowIdentity::of(m_table, m_page, i));
        if (found == m_rows.end())
            continue;
        // The row as the server has it now is what a save starts from.
        found->loaded = m_page.row(i);
        m_onPage.insert(i, found->cells);
    }
}

void PendingRowEdits::forgetRow(const RowValues &row)
{
    m_rows.remove(RowIdentity::of(m_table, row));
}

// Example: a pending "5" on column 2 is done when written[2] equals "5", or when pendingTaken[2]
// is still "5"; if the grid has changed it to "6" since, it stays. An empty pending text is
// compared as the empty CellValue().
bool PendingRowEdits::rowWritten(const RowValues &loaded, const RowValues &written,
                                 const QMap<int, QString> &pendingTaken)
{
    auto edited = m_rows.find(RowIdentity::of(m_table, loaded));
    if (edited == m_rows.end())
        return false;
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
        m_rows.erase(edited);
    mapToPage();
    return true;
}

// The coroutine can outlive the object across each await, so self is checked after it before any
// member is touched.
QCoro::Task<void> PendingRowEdits::save(DatabaseAdapterPtr adapter, std::function<bool()> stillShown)
{
    // One save at a time: the edits a running save writes are still
    // pending, so a second one would send the same updates again.
    if (!adapter || m_isSaving)
        co_return;
    QPointer<PendingRowEdits> self(this);
    m_isSaving = true;
    m_saveError.reset();
    emit changed();

    // The rows to save, as they are at this moment, on the page shown or
    // not: an edit committed while the save runs is left for the next save.
    struct Job {
        QString identity;
        RowValues loaded;
        RowValues updated;
        QMap<int, QString> sent;
    };
    // Copied because m_table is a reference and may describe another table by the time an await
    // returns.
    const TableSchema table = m_table;
    QList<Job> jobs;
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        // updated starts as the loaded row with each edit laid over it; an empty text becomes the
        // empty CellValue(), and a column past the row's size is left out.
        Job job{it.key(), it->loaded, it->loaded, it->cells};
        for (auto cell = it->cells.cbegin(); cell != it->cells.cend(); ++cell) {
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
            // Only the first failure's message is kept; the remaining rows are still attempted.
            if (!failure)
                failure = userFacingDescription(error);
        }
        if (!self)
            co_return;
        // A failed row keeps its edits for the next save; once the table is no longer shown,
        // results are not applied here.
        if (!saved || !stillShown())
            continue;
        emit rowSaved(job.identity, job.updated);
        auto edited = m_rows.find(job.identity);
        if (edited != m_rows.end()) {
            for (auto cell = job.sent.cbegin(); cell != job.sent.cend(); ++cell) {
                const auto current = edited->cells.constFind(cell.key());
                // Only cells still holding the text that was sent are done; one retyped during the
                // save differs and stays pending.
                if (current != edited->cells.constEnd() && *current == *cell)
                    edited->cells.remove(cell.key());
            }
            // What is left was typed during the save, over the saved row.
            if (edited->cells.isEmpty())
                m_rows.erase(edited);
            else
                edited->loaded = job.updated;
        }
        mapToPage();
        emit changed();
    }

    // saveEnding goes out while isSaving() is still true.
    if (stillShown())
        m_saveError = failure;
    emit saveEnding();
    m_isSaving = false;
    emit changed();
}
