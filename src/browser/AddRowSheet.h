#pragma once

#include "browser/DatabaseSheet.h"
#include "database/RowValues.h"
#include "database/TableSchema.h"

#include <QCoroTask>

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
class AddRowSheet : public DatabaseSheet {
    Q_OBJECT
public:
    AddRowSheet(AppState *state, TableSchema table, Callback onInserted, QWidget *parent = nullptr);
    AddRowSheet(BrowserContext context, TableSchema table, Callback onInserted, QWidget *parent = nullptr);

    // The starting values: the empty text for a column that is required and
    // has no default, nothing for every other column.
    static RowValues initialValues(const TableSchema &table);

    const RowValues &values() const { return m_values; }
    QCoro::Task<void> insertRow();

    QPushButton *insertButton() const { return m_insert; }
    QPushButton *cancelButton() const { return m_cancel; }
    QWidget *errorBar() const { return m_errorBar; }
    QLabel *errorLabel() const { return m_errorLabel; }
    QList<QWidget *> fieldRows() const { return m_rows; }

private:
    QCoro::Task<void> sendChange(DatabaseAdapter &adapter) override;
    void refresh() override;
    void focusFirstField();

    TableSchema m_table;
    RowValues m_values;
    QPushButton *m_insert;
    QPushButton *m_cancel;
    QWidget *m_errorBar;
    QLabel *m_errorLabel;
    QList<QWidget *> m_rows;
};
