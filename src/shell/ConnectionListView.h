#pragma once

#include "shell/PendingAction.h"
#include "database/ConnectionConfig.h"

#include <QCoroTask>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <optional>

class ActionButton;
class AppState;
#include "shell/NewConnectionSheet.h"
#include "shell/PasswordPrompt.h"
class QMenu;

class QTreeWidget;
class QTreeWidgetItem;

// The sidebar: the saved connections, each a row that connects on a tap (or
// a disclosure row listing the databases opened on it), their context menus,
// the new/edit connection sheet, the delete confirmation and the password
// prompt, with an action bar holding the add and delete buttons.
class ConnectionListView : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectionListView(AppState *state, QWidget *parent = nullptr);

    // Item roles of the list.
    enum Role { kindRole = Qt::UserRole + 1, connectionIdRole, databaseRole };
    enum class ItemKind { connection, database, browse };

    void requestConnect(const ConnectionConfig &config, const std::optional<QString> &database);
    void browseDatabases(const ConnectionConfig &config);
    void submitPassword();
    void deleteSelectedConnection();
    void showNewConnectionSheet();
    void showEditSheet(const ConnectionConfig &config);
    void confirmDelete();

    std::optional<QUuid> selectedConnectionId() const { return m_selectedConnectionId; }
    void setSelectedConnectionId(std::optional<QUuid> id);
    const std::optional<PendingAction> &pendingAction() const { return m_pendingAction; }
    QString passwordInput() const { return m_passwordInput; }
    const QSet<QUuid> &expanded() const { return m_expanded; }

    // The context menu of a saved connection, owned by the caller.
    QMenu *makeContextMenu(const ConnectionConfig &config, QWidget *parent);

    QTreeWidget *list() const { return m_list; }
    QTreeWidgetItem *itemForConnection(const QUuid &id) const;
    ActionButton *addButton() const { return m_addButton; }
    ActionButton *deleteButton() const { return m_deleteButton; }
    NewConnectionSheet *connectionSheet() const { return m_sheet; }
    PasswordPrompt *passwordPrompt() const { return m_prompt; }
    QMessageBox *deleteConfirmation() const { return m_deleteConfirmation; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isLive(const ConnectionConfig &config) const;
    std::optional<QString> usablePassword(const ConnectionConfig &config) const;
    // Starts the request with the saved password. When none is held the
    // keychain is asked for it first; the prompt opens when it has none.
    void request(PendingAction action);
    QCoro::Task<void> askKeychain(PendingAction action, int generation);
    // Opens the prompt for the request; `note` says why it asks (a saved
    // password that could not be read), or is empty.
    void setPendingAction(PendingAction action, const QString &note = {});
    void clearPendingAction();
    void startRequest(const PendingAction &action, const QString &password);
    void databaseTapped(const ConnectionConfig &config, const QString &database);
    void itemClicked(QTreeWidgetItem *item);
    void disclosureToggled(QTreeWidgetItem *item);
    void activeConfigChanged();
    void connectingConfigIdChanged();
    void scheduleRebuild();
    void rebuild();
    void syncSelectionToList(bool moveCurrent = true);
    void syncExpansion();
    std::optional<ConnectionConfig> connectionWithId(const QUuid &id) const;

    AppState *m_state;
    QTreeWidget *m_list;
    ActionButton *m_addButton;
    ActionButton *m_deleteButton;
    std::optional<QUuid> m_selectedConnectionId;
    std::optional<PendingAction> m_pendingAction;
    QString m_passwordInput;
    QSet<QUuid> m_expanded;
    std::optional<QUuid> m_lastActiveId;
    // Bumped by each connect request, so a keychain answer that comes after
    // a newer request is dropped.
    int m_requestGeneration = 0;
    bool m_rebuildScheduled = false;
    bool m_syncing = false;
    QPointer<NewConnectionSheet> m_sheet;
    QPointer<PasswordPrompt> m_prompt;
    QPointer<QMessageBox> m_deleteConfirmation;
};
