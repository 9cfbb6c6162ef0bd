#pragma once

#include "browser/BrowserContext.h"
#include "database/RowValues.h"
#include "database/TableSchema.h"

#include <QCoroTask>
#include <QDialog>
#include <functional>
#include <optional>

class AppState;
class QLabel;
class QPushButton;

// The sheet in which the values of one new row are typed and inserted. The
// typed values go to the adapter unchanged; the adapter decides what an
// empty value means. After a successful insert it awaits `onInserted` and
// then closes itself; a failure stays in the sheet's error bar.
//
//   auto *sheet = new AddRowSheet(appState, table, onInserted, parent);
//   sheet->open();
class AddRowSheet : public QDialog {
    Q_OBJECT
public:
    using Callback = std::function<QCoro::Task<void>()>;

    AddRowSheet(AppState *state, TableSchema table, Callback onInserted, QWidget *parent = nullptr);
    AddRowSheet(BrowserContext context, TableSchema table, Callback onInserted, QWidget *parent = nullptr);

    // The starting values: the empty text for a column that is required and
    // has no default, nothing for every other column.
    static RowValues initialValues(const TableSchema &table);

    const RowValues &values() const { return m_values; }
    bool isSaving() const { return m_isSaving; }
    std::optional<QString> saveError() const { return m_saveError; }
    QCoro::Task<void> insertRow();

    QPushButton *insertButton() const { return m_insert; }
    QPushButton *cancelButton() const { return m_cancel; }
    QWidget *errorBar() const { return m_errorBar; }
    QLabel *errorLabel() const { return m_errorLabel; }
    QList<QWidget *> fieldRows() const { return m_rows; }

private:
    void refresh();

    BrowserContext m_context;
    TableSchema m_table;
    Callback m_onInserted;
    RowValues m_values;
    bool m_isSaving = false;
    std::optional<QString> m_saveError;
    QPushButton *m_insert;
    QPushButton *m_cancel;
    QWidget *m_errorBar;
    QLabel *m_errorLabel;
    QList<QWidget *> m_rows;
};
