#pragma once

#include "browser/BrowserContext.h"
#include "database/RowValues.h"
#include "database/TableSchema.h"

#include <QCoroTask>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class ActionButton;
class FocusKeeper;
class AddRowSheet;
class AppState;
class FilterPanelView;
class PendingEditsBar;
class QLabel;
class QMouseEvent;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTableView;
class RowGridModel;
class RowInspectorView;
class TableBottomBar;
class TableDataState;
class UnsavedEditsQuestion;

// The table browser for one table: a title strip with the row range and the
// inspector button, the row grid (or its loading, error and empty states),
// the pending-edits bar, the filter panel, the bottom bar with the toolbar
// and pager, and the row inspector beside the grid while a row is selected.
//
//   auto *view = new TableDataView(appState, table, parent);
//   view->setTable(otherTable); // the same browser, another table
//
// It reads the adapter, the connection id and the selected database from the
// AppState whenever it loads; its errors stay inside the view. Before an
// action drops pending edits or text typed in the inspector and not saved
// (its own, or the application's: another table, database or connection,
// quitting) it asks whether to save them.
class TableDataView : public QWidget {
    Q_OBJECT
public:
    TableDataView(AppState *state, TableSchema table, QWidget *parent = nullptr);
    TableDataView(BrowserContext context, TableSchema table, QWidget *parent = nullptr);
    ~TableDataView() override;

    void setTable(const TableSchema &table);

    TableDataState *state() const { return m_state; }
    QTableView *grid() const { return m_grid; }
    void commitOpenEditor();
    RowGridModel *gridModel() const { return m_model; }
    QStackedWidget *content() const { return m_content; }
    QWidget *loadingPage() const { return m_loadingPage; }
    QWidget *errorPage() const { return m_errorPage; }
    QWidget *emptyPage() const { return m_emptyPage; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *loadingLabel() const { return m_loadingLabel; }
    QLabel *errorLabel() const { return m_errorLabel; }
    QLabel *emptyDescription() const { return m_emptyDescription; }
    QPushButton *retryButton() const { return m_retry; }
    ActionButton *inspectorButton() const { return m_inspectorButton; }
    PendingEditsBar *pendingEditsBar() const { return m_pendingBar; }
    FilterPanelView *filterPanel() const { return m_filterPanel; }
    TableBottomBar *bottomBar() const { return m_bottomBar; }
    RowInspectorView *inspector() const { return m_inspector; }
    AddRowSheet *addRowSheet() const;

    void showAddRowSheet();
    // The keyboard goes to the grid, at once or once the rows are shown
    // (where the control the user pressed went away with a sheet), unless
    // the user has put it outside the browser.
    void takeKeyboardToGrid();
    // The question asked before an action drops pending edits, while shown.
    UnsavedEditsQuestion *unsavedEditsQuestion() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void build();
    void refresh();
    void refreshInspector();
    void bindInspector();
    // A load, a save or a delete is running: a control it disabled is not
    // given the keyboard back yet.
    bool isBusy() const;
    // The keyboard that waited through a load goes back to its control, or
    // to the grid where that control is gone.
    void giveFocusBack();
    void showGridCursor();
    void applyColumnWidths();
    void syncSelectionToGrid();
    void cellClicked(const QModelIndex &index);
    void editCell(const QModelIndex &index);
    bool takeSecondClick(QWidget *target, const QMouseEvent &mouse);
    void fitInspector();
    void openAddRowSheet();
    // Asks about the unsaved work an action would drop: the grid's pending
    // edits and the inspector's changes, or (for another row) the
    // inspector's changes alone.
    void askAboutPendingEdits(bool gridEditsToo, std::function<void()> proceed, std::function<void()> cancelled);
    QCoro::Task<void> saveThen(bool gridEditsToo, std::function<void()> proceed, std::function<void()> cancelled);
    // The inspector's changes to the selected row, when it holds any.
    std::optional<RowValues> inspectorChanges() const;

    BrowserContext m_context;
    TableDataState *m_state;
    RowGridModel *m_model = nullptr;
    QTableView *m_grid = nullptr;
    QSplitter *m_splitter = nullptr;
    QWidget *m_mainColumn = nullptr;
    QStackedWidget *m_content = nullptr;
    QWidget *m_loadingPage = nullptr;
    QWidget *m_errorPage = nullptr;
    QWidget *m_emptyPage = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_loadingLabel = nullptr;
    QLabel *m_errorLabel = nullptr;
    QLabel *m_emptyDescription = nullptr;
    QPushButton *m_retry = nullptr;
    ActionButton *m_inspectorButton = nullptr;
    PendingEditsBar *m_pendingBar = nullptr;
    FilterPanelView *m_filterPanel = nullptr;
    TableBottomBar *m_bottomBar = nullptr;
    RowInspectorView *m_inspector = nullptr;
    QPointer<AddRowSheet> m_addRowSheet;
    QPointer<UnsavedEditsQuestion> m_question;
    bool m_syncingSelection = false;
    // Keeps the keyboard in the browser while a load hides the bars.
    std::unique_ptr<FocusKeeper> m_focus;
    // The last press on a cell, while a second click may still follow it.
    struct FirstPress {
        QPersistentModelIndex index;
        QPointF globalPosition;
        quint64 timestamp = 0;
    };
    std::optional<FirstPress> m_firstPress;
    bool m_swallowRelease = false;
};
