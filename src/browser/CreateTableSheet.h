#pragma once

#include "browser/DatabaseSheet.h"
#include "database/NewColumnDef.h"

#include <QCoroTask>
#include <QList>

class AppState;
class ColumnDefRow;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class ActionButton;

// The sheet that defines a new table: a name and an ordered list of
// columns. "Create" hands the trimmed name and the columns as edited to the
// adapter; on success it awaits `onCreated` and closes, on failure the
// error stays in the footer with all input kept.
//
//   auto *sheet = new CreateTableSheet(appState, onCreated, parent);
//   sheet->setAttribute(Qt::WA_DeleteOnClose);
//   sheet->open();
//
// `onCreated` is a plain function returning a task (for example one that
// awaits AppState::loadSchema()); it runs even when the sheet was closed
// while the create was running.
class CreateTableSheet : public DatabaseSheet {
    Q_OBJECT
public:
    CreateTableSheet(AppState *state, Callback onCreated, QWidget *parent = nullptr);
    CreateTableSheet(BrowserContext context, Callback onCreated, QWidget *parent = nullptr);

    QString tableName() const;
    const QList<NewColumnDef> &columns() const { return m_columns; }

    void addColumn();
    void deleteColumn(const QUuid &id);
    QCoro::Task<void> create();

    QLineEdit *nameField() const { return m_name; }
    QPushButton *createButton() const { return m_create; }
    QPushButton *cancelButton() const { return m_cancel; }
    ActionButton *addColumnButton() const { return m_addColumn; }
    QList<ColumnDefRow *> rows() const { return m_rows; }
    QLabel *errorLabel() const { return m_errorLabel; }

private:
    void rebuildRows();
    QCoro::Task<void> sendChange(DatabaseAdapter &adapter) override;
    void refresh() override;

    QList<NewColumnDef> m_columns;

    QLineEdit *m_name;
    QPushButton *m_create;
    QPushButton *m_cancel;
    ActionButton *m_addColumn;
    QVBoxLayout *m_rowsLayout;
    QList<ColumnDefRow *> m_rows;
    QWidget *m_errorSymbol;
    QLabel *m_errorLabel;
};
