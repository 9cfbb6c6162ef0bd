#pragma once

#include "browser/BrowserContext.h"
#include "database/RowValues.h"
#include "database/TableSchema.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QWidget>
#include <functional>
#include <optional>

class FieldRow;
class QLabel;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class Spinner;

// The side panel of the table browser showing one row as a list of fields.
// In a table with a primary key it edits the non-key columns, saves them
// with one UPDATE, reverts them and deletes the row after a confirmation;
// otherwise it is read only. JSON values are shown pretty-printed and
// compared by content; a JSON value the user did not change is written back
// exactly as it was loaded.
class RowInspectorView : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<QCoro::Task<void>()>;
    // Awaited after a delete, with the row deleted (its values as loaded):
    // by then the panel may show another row.
    using RowCallback = std::function<QCoro::Task<void>(RowValues row)>;
    // Called once the row was updated: its loaded values, the values
    // written, and the grid's pending edits of the row the update took in
    // (written as they stood or typed over here).
    using WrittenCallback = std::function<void(const RowValues &loaded, const RowValues &written,
                                               const QMap<int, QString> &pendingTaken)>;

    RowInspectorView(BrowserContext context, TableSchema table, RowValues originalValues, Callback onSaved,
                     RowCallback onDeleted, QWidget *parent = nullptr);

    // The comparison form of a JSON value: compact, keys sorted; a text that
    // does not parse stays as it is.
    static CellValue normalizedJSON(const CellValue &value);
    // The display form: indented, keys sorted; a text that does not parse
    // stays as it is.
    static QString prettyPrintedJSON(const QString &text);
    static CellValue displayValue(const CellValue &value, const ColumnSchema &column);
    static RowValues displayValues(const RowValues &values, const QList<ColumnSchema> &columns);
    static bool valuesDiffer(const CellValue &edited, const CellValue &loaded, const ColumnSchema &column);

    // What saves and deletes started from now report to; one already
    // running reports to those it started with.
    void setCallbacks(Callback onSaved, RowCallback onDeleted, WrittenCallback onWritten);

    const TableSchema &table() const { return m_table; }
    // Another table: the fields are built anew.
    void setTable(const TableSchema &table, const RowValues &originalValues);
    // Another row (or the same row reloaded): when the values differ, the
    // editors take the new values and the error is cleared; fields of the
    // same row (same key) the user changed and has not saved keep the
    // typed text.
    void setOriginalValues(const RowValues &values);
    const RowValues &originalValues() const { return m_originalValues; }
    const RowValues &editedValues() const { return m_editedValues; }
    void setEditedValue(int index, const CellValue &value);
    // Edits of this row's cells made in the grid and not saved yet, by
    // column: their fields show the pending text, marked as pending, and a
    // save here writes them.
    void setPendingValues(const QMap<int, QString> &pending);
    const QMap<int, QString> &pendingValues() const { return m_pending; }

    bool hasPrimaryKey() const;
    bool hasChanges() const;
    bool isSaving() const { return m_isSaving; }
    bool isDeleting() const { return m_isDeleting; }
    std::optional<QString> saveError() const { return m_saveError; }

    void revert();
    // True once the row was written.
    QCoro::Task<bool> saveChanges();
    QCoro::Task<void> deleteCurrentRow();
    void confirmDelete();

    QList<FieldRow *> fields() const { return m_fields; }
    QLabel *errorLabel() const { return m_errorLabel; }
    QPushButton *revertButton() const { return m_revert; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *saveButton() const { return m_save; }
    QWidget *readOnlyBar() const { return m_readOnlyBar; }
    QMessageBox *deleteConfirmation() const { return m_confirmation; }

signals:
    // A save or a delete has ended and the buttons are back: the keyboard
    // they held while disabled may go back to them.
    void busyEnded();

private:
    void buildFields();
    void applyPendingValues();
    void refresh();
    void showValues();
    // Takes new loaded values: the editors' starting texts and, for JSON
    // columns, the comparison forms, worked out once per row rather than on
    // every keystroke (a document can run to megabytes).
    void takeOriginalValues(const RowValues &values);
    bool fieldDiffers(qsizetype index) const;
    // The values are those of the row shown: the table has a key and its
    // columns hold the same values.
    bool isSameRow(const RowValues &values) const;
    // Shows the error text where the fields are scrolled to.
    void bringErrorIntoView();

    BrowserContext m_context;
    TableSchema m_table;
    RowValues m_originalValues;
    RowValues m_displayedValues;
    RowValues m_normalizedValues;
    RowValues m_editedValues;
    QMap<int, QString> m_pending;
    Callback m_onSaved;
    RowCallback m_onDeleted;
    WrittenCallback m_onWritten;
    // What the last save sent, in the editors' form, for the row as it was
    // loaded then: until the reloaded row arrives, a field still holding
    // the text sent is saved, not typed.
    struct Written {
        RowValues loaded;
        RowValues edited;
    };
    std::optional<Written> m_written;
    bool m_isSaving = false;
    bool m_isDeleting = false;
    std::optional<QString> m_saveError;

    QVBoxLayout *m_fieldsLayout;
    QScrollArea *m_scroll = nullptr;
    QList<FieldRow *> m_fields;
    QLabel *m_errorLabel;
    QWidget *m_buttonBar;
    QWidget *m_readOnlyBar;
    QPushButton *m_revert;
    QPushButton *m_delete;
    QPushButton *m_save;
    Spinner *m_spinner;
    QMessageBox *m_confirmation = nullptr;
};
