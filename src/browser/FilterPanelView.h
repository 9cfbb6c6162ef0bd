#pragma once

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class ActionButton;
class FilterRowView;
class QFrame;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class TableDataState;

// The filter panel under the grid: the filters being edited, the connector
// that joins them, and the table's saved filter sets. It edits the table
// state's filters in place; only "Apply", "Clear" and loading a saved set
// reload the rows.
class FilterPanelView : public QWidget {
    Q_OBJECT
public:
    explicit FilterPanelView(TableDataState *state, QWidget *parent = nullptr);

    // Brings the panel in line with the state; rows are rebuilt only when
    // filters were added, removed or replaced.
    void refresh();

    void addFilter();
    void removeFilter(const QUuid &id);
    void submitSaveName();
    void cancelSave();

    QList<FilterRowView *> rows() const { return m_rows; }
    // Scrolls the filter rows until `row` shows whole.
    void scrollToRow(FilterRowView *row);
    QWidget *connectorHeader() const { return m_connectorHeader; }
    QPushButton *andButton() const { return m_and; }
    QPushButton *orButton() const { return m_or; }
    ActionButton *addFilterButton() const { return m_addFilter; }
    ActionButton *savedFiltersButton() const { return m_savedButton; }
    QMenu *savedFiltersMenu() const { return m_savedMenu; }
    ActionButton *saveButton() const { return m_save; }
    ActionButton *clearButton() const { return m_clear; }
    QPushButton *applyButton() const { return m_apply; }
    QFrame *savePopover() const { return m_popover; }
    QLineEdit *saveNameField() const { return m_saveName; }
    QPushButton *savePopoverSaveButton() const { return m_popoverSave; }
    QPushButton *savePopoverCancelButton() const { return m_popoverCancel; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildRows();
    void rebuildSavedMenu();
    void showSavePopover();

    QPointer<TableDataState> m_state;
    QVBoxLayout *m_rowsLayout;
    QScrollArea *m_rowsArea = nullptr;
    QWidget *m_connectorHeader;
    QPushButton *m_and;
    QPushButton *m_or;
    QList<FilterRowView *> m_rows;
    QStringList m_rowColumns;
    ActionButton *m_addFilter;
    ActionButton *m_savedButton;
    QMenu *m_savedMenu;
    bool m_menuBuilt = false;
    QList<std::pair<QUuid, QString>> m_menuSets;
    ActionButton *m_save;
    ActionButton *m_clear;
    QPushButton *m_apply;
    QFrame *m_popover;
    QLineEdit *m_saveName;
    QPushButton *m_popoverSave;
    QPushButton *m_popoverCancel;
};
