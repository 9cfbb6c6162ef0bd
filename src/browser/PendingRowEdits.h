#pragma once

#include "browser/CellID.h"
#include "database/DatabaseAdapter.h"
#include "database/RowPage.h"
#include "database/RowValues.h"
#include "database/TableSchema.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// The cell edits typed in the grid and not saved yet, and saving them.
//
// Edits belong to their rows, found by what identifies them (RowIdentity),
// not by position: they stay while the user pages away and back, show again
// on their rows, and a save writes the rows they were typed on, on the page
// shown or not. Besides the edits by row it keeps their view by position on
// the page shown, the cell being edited, and the state of the running save.
//
// It reads the table and the page it is handed and never loads or changes
// them: a saved row's new values go out through rowSaved, and whoever owns
// the page puts them there. It never asks the user anything; whether edits
// may be dropped is TableDataState's question.
class PendingRowEdits : public QObject {
    Q_OBJECT
public:
    // The edits of the rows on the page shown: by row position, then column.
    using PageEdits = QMap<int, QMap<int, QString>>;

    // `table` and `page` are read as they stand at each call.
    PendingRowEdits(const TableSchema &table, const RowPage &page, QObject *parent = nullptr);

    const PageEdits &onPage() const { return m_onPage; }
    bool isEmpty() const { return m_rows.isEmpty(); }
    qsizetype rowCount() const { return m_rows.size(); }
    // The row has edits, on the page shown or not.
    bool hasEditsFor(const RowValues &row) const;
    std::optional<QString> pendingValue(int row, int col) const;
    // Key and generated columns are not edited in the grid.
    bool isEditableColumn(int col) const;

    std::optional<CellID> editingCell() const { return m_editingCell; }
    void setEditingCell(std::optional<CellID> cell) { m_editingCell = cell; }
    bool isSaving() const { return m_isSaving; }
    std::optional<QString> saveError() const { return m_saveError; }
    void clearSaveError() { m_saveError.reset(); }

    // Takes what the user typed into a cell of the page: a pending edit, or
    // none when it is the loaded text (trimmed or not). Ends the editing.
    void commit(int row, int col, const QString &text, const CellValue &originalValue);
    // Forgets every edit and the editing cell.
    void clear();
    // Forgets the page's view of the edits (the page is going); the edits
    // stay with their rows.
    void forgetPage();
    // Rebuilds the page's view of the edits, and takes the page's values of
    // edited rows as their loaded values.
    void mapToPage();
    // The row is gone: its edits go with it.
    void forgetRow(const RowValues &row);
    // A row written outside the grid (the inspector): the edits of its cells
    // that were written as they stand, or that the inspector took in and
    // wrote over, are done; an edit committed in the grid since is newer and
    // stays. False when the row had no edits.
    bool rowWritten(const RowValues &loaded, const RowValues &written, const QMap<int, QString> &pendingTaken);

    // Writes every edited row, one at a time; a failure is kept in
    // saveError(). `stillShown` tells whether the table saved is still the
    // one shown: once it is not, what comes back changes nothing here.
    QCoro::Task<void> save(DatabaseAdapterPtr adapter, std::function<bool()> stillShown);

signals:
    // The edits or the save's state changed during a save.
    void changed();
    // A row was written: the page shown should hold its new values.
    void rowSaved(const QString &identity, const RowValues &values);
    // The save has written what it could and is about to end.
    void saveEnding();

private:
    struct EditedRow {
        RowValues loaded;
        QMap<int, QString> cells;
    };

    const TableSchema &m_table;
    const RowPage &m_page;
    QMap<QString, EditedRow> m_rows;
    PageEdits m_onPage;
    std::optional<CellID> m_editingCell;
    bool m_isSaving = false;
    std::optional<QString> m_saveError;
};
