#pragma once

#include <QStringList>
#include <QWidget>

class AppState;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The panel in which the user chooses one of the connected server's
// databases, narrowed by a filter. A choice (a click, or Return on the
// highlighted row) opens that database; "Cancel" closes the panel, or
// disconnects when no database was chosen yet.
class DatabasePickerSheet : public QWidget
{
    Q_OBJECT
public:
    explicit DatabasePickerSheet(AppState *state, QWidget *parent = nullptr);

    // The names of `databases` that contain `searchText` ignoring case (the
    // user's locale), in their order; all of them for an empty filter.
    static QStringList filter(const QStringList &databases, const QString &searchText);
    QStringList filteredDatabases() const;
    QString searchText() const;
    bool isShowingLoading() const;

    void pick(const QString &name);
    void cancel();

    QLineEdit *filterField() const { return m_filter; }
    QToolButton *clearButton() const { return m_clear; }
    QPushButton *cancelButton() const { return m_cancel; }
    QListWidget *list() const { return m_list; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Tab and Shift+Tab go round the picker's own controls only: the window
    // behind the dimmed layer is out of reach while the picker is open.
    bool focusNextPrevChild(bool next) override;

private:
    void refresh();

    AppState *m_state;
    QLineEdit *m_filter;
    QToolButton *m_clear;
    QPushButton *m_cancel;
    QStackedWidget *m_content;
    QListWidget *m_list;
};
