#pragma once

#include "database/AppState.h"

#include <QDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include <memory>
#include <optional>

#include "ui/ActionButton.h"
class DetailModeControl;
class FocusKeeper;

class QLabel;


class QSplitter;


// The detail column of the main window. It shows "Loading schema…" while a
// schema is read, the "No Connection" placeholder while there is nothing to
// show, and otherwise the view of the detail mode: the schema diagram, the
// table browser (the table list beside the selected table's data) or the
// performance monitor. It owns the detail mode switch of the window's
// toolbar and runs creating and dropping tables.
//
// It rebuilds from several AppState fields, so it marks itself dirty on each
// change and rebuilds once, through a queued call, after a run of
// assignments: a view is never built from a mix of old and new fields.
class TableListView : public QWidget
{
    Q_OBJECT
public:
    enum class Page { loading, placeholder, content };

    explicit TableListView(AppState *state, QWidget *parent = nullptr);
    ~TableListView() override;

    // The toolbar item: the detail mode switch, inert while no schema is loaded.
    DetailModeControl *modeControlItem() const { return m_modeControl; }

    std::optional<QString> selectedTableName() const { return m_selectedTableName; }
    void setSelectedTableName(std::optional<QString> name);
    void showCreateTableSheet();
    void confirmDrop();
    void dropSelectedTable();

    // Ideal width of the table list for the longest table name.
    static qreal idealListWidth(const QList<TableSchema> &tables);

    Page page() const;
    // The view of the current mode (null unless the content page is shown).
    QWidget *detailView() const { return m_detailView; }
    // In the table browser: the list, its buttons and the right pane's view
    // (the data view, or null while "Select a Table" is shown).
    QListWidget *tableList() const { return m_tableList; }
    ActionButton *createButton() const { return m_createButton; }
    ActionButton *dropButton() const { return m_dropButton; }
    QWidget *dataView() const { return m_dataView; }
    QDialog *createTableSheet() const { return m_createSheet; }
    QMessageBox *dropConfirmation() const { return m_dropConfirmation; }

    // Runs a pending rebuild now (tests and the first show).
    void rebuildNow();

signals:
    void rebuilt();

protected:
    bool focusNextPrevChild(bool next) override;

private:
    void openCreateTableSheet();
    void scheduleRebuild();
    void rebuild();
    void detailModeChanged();
    void selectedDatabaseChanged();
    QWidget *buildTableBrowser();
    void updateRightPane();
    void syncListSelection();
    void setWindowTitleFor(bool content);
    // The keyboard that waited while the view was rebuilt goes into the new
    // one: to the rows of the table shown, else to the table list or the
    // view's first control.
    void handKeyboardToView();
    QCoro::Task<void> dropTable(QString name);

    struct ContentKey {
        AppState::DetailMode mode;
        QUuid connectionId;
        QString database;
        friend bool operator==(const ContentKey &, const ContentKey &) = default;
    };

    AppState *m_state;
    QStackedWidget *m_pages;
    // Keeps the keyboard in the detail area while its view is rebuilt (a
    // table created or dropped reads the schema again).
    std::unique_ptr<FocusKeeper> m_keyboard;
    QWidget *m_contentPage;
    DetailModeControl *m_modeControl;
    std::optional<QString> m_selectedTableName;
    AppState::DetailMode m_lastMode;
    std::optional<QString> m_lastDatabase;

    bool m_rebuildScheduled = false;
    bool m_schemaAssigned = true;
    std::optional<ContentKey> m_contentKey;

    QPointer<QWidget> m_detailView;
    QPointer<QListWidget> m_tableList;
    QPointer<ActionButton> m_createButton;
    QPointer<ActionButton> m_dropButton;
    QPointer<QStackedWidget> m_rightPane;
    QPointer<QWidget> m_dataView;
    QPointer<QDialog> m_createSheet;
    QPointer<QMessageBox> m_dropConfirmation;
    bool m_syncingList = false;
};
