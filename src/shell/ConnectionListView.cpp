/*
 * Keeps a tree of saved connections in step with ConnectionManager and AppState, rebuilding it
 * wholesale on a queued call when their signals fire, and turns clicks, Return and menu actions
 * into ConnectTasks coroutines. Top-level items are connections; their children are visited
 * databases and a trailing browse entry, each carrying kind, connection id and database name in
 * item roles that the handlers read back. Selection is held in m_selectedConnectionId and
 * expansion in m_expanded, and the tree is made to mirror them with m_syncing set so its own
 * signals are ignored. Connect requests try the saved password, then the keychain, then a prompt.
 */
#include "shell/ConnectionListView.h"

#include "shell/BrowseDatabasesEntry.h"
#include "shell/ConnectTasks.h"
#include "shell/ConnectionRow.h"
#include "shell/DatabaseRow.h"
#include "shell/NewConnectionSheet.h"
#include "shell/PasswordPrompt.h"
#include "shell/SidebarItemDelegate.h"
#include "database/AppState.h"
#include "database/ConnectionManager.h"
#include "database/SavedPasswords.h"
#include "ui/ActionBar.h"
#include "ui/ActionButton.h"
#include "ui/ActionIcon.h"
#include "ui/ConfirmationBox.h"
#include "ui/ItemViewFocusLook.h"
#include "ui/KeyboardContextMenu.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShowEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

ConnectionListView::ConnectionListView(AppState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_list(new QTreeWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_list->setColumnCount(1);
    m_list->setHeaderLabel(tr("Connections"));
    m_list->header()->setSectionsClickable(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Double-clicks do not expand, so expansion only follows the disclosure arrow and
    // syncExpansion.
    m_list->setExpandsOnDoubleClick(false);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setItemDelegate(new SidebarItemDelegate(m_list));
    ItemViewFocusLook::install(m_list);
    // The viewport filter swallows right-button mouse events and the list filter handles Return
    // and Enter; see eventFilter.
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);
    KeyboardContextMenu::install(m_list);
    layout->addWidget(m_list, 1);

    auto *bar = new ActionBar(ActionBar::Separator::top, this);
    m_addButton = makeActionIconButton(QStringLiteral("plus"), tr("New Connection"), bar);
    m_deleteButton = makeActionIconButton(QStringLiteral("minus"), tr("Delete Connection"), bar);
    bar->addWidget(m_addButton);
    bar->addWidget(m_deleteButton);
    bar->addStretch();
    layout->addWidget(bar);

    connect(m_addButton, &ActionButton::clicked, this, &ConnectionListView::showNewConnectionSheet);
    connect(m_deleteButton, &ActionButton::clicked, this, &ConnectionListView::confirmDelete);
    connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { itemClicked(item); });
    // Both signals toggle the id in m_expanded; syncExpansion then rewrites every row's expansion
    // from that set.
    connect(m_list, &QTreeWidget::itemExpanded, this, &ConnectionListView::disclosureToggled);
    connect(m_list, &QTreeWidget::itemCollapsed, this, &ConnectionListView::disclosureToggled);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        // Selection changes made by rebuild or syncSelectionToList are ignored, or they would feed
        // back into m_selectedConnectionId.
        if (m_syncing)
            return;
        const auto items = m_list->selectedItems();
        if (items.isEmpty()) {
            // A click on a database or "Browse Databases…" (rows that cannot
            // be selected) empties the list's selection without choosing
            // another connection: the highlight goes back to the selected one,
            // so "−" never offers to delete a connection that is not shown
            // as selected. The current row stays where the keyboard moved
            // it, so arrows reach the databases too.
            syncSelectionToList(false);
            return;
        }
        // Only connection rows are selectable, so the selected item is a connection and its id is
        // read from its role.
        const QUuid id(items.first()->data(0, connectionIdRole).toString());
        m_selectedConnectionId = id;
        m_deleteButton->setEnabled(true);
    });
    connect(m_list, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QTreeWidgetItem *item = m_list->itemAt(pos);
        // Only top-level rows get a menu; a database or browse child has a parent and is skipped.
        if (!item || item->parent())
            return;
        // A row built before a pending rebuild may name a connection already deleted, so the id is
        // looked up again.
        const auto config = connectionWithId(QUuid(item->data(0, connectionIdRole).toString()));
        if (!config)
            return;
        QMenu *menu = makeContextMenu(*config, this);
        // The menu is not modal; WA_DeleteOnClose frees it once dismissed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(pos));
    });

    ConnectionManager *manager = m_state->connectionManager();
    // Every one of these signals only schedules a rebuild, so several in one event loop pass lead
    // to one rebuild.
    connect(manager, &ConnectionManager::connectionsChanged, this, &ConnectionListView::scheduleRebuild);
    connect(manager, &ConnectionManager::visitedDatabasesChanged, this, &ConnectionListView::scheduleRebuild);
    connect(manager, &ConnectionManager::passwordsChanged, this, &ConnectionListView::scheduleRebuild);
    connect(m_state, &AppState::activeConfigChanged, this, &ConnectionListView::activeConfigChanged);
    connect(m_state, &AppState::connectingConfigIdChanged, this, &ConnectionListView::connectingConfigIdChanged);
    connect(m_state, &AppState::selectedDatabaseChanged, this, &ConnectionListView::scheduleRebuild);
    connect(m_state, &AppState::isConnectionLostChanged, this, &ConnectionListView::scheduleRebuild);

    // Seeding the last active id lets activeConfigChanged tell a real change from a repeated
    // signal for the same connection.
    if (const auto active = m_state->activeConfig())
        m_lastActiveId = active->id;
    // Built at once, not queued, so the list is filled before the widget is first shown.
    rebuild();
}

std::optional<ConnectionConfig> ConnectionListView::connectionWithId(const QUuid &id) const
{
    for (const ConnectionConfig &config : m_state->connectionManager()->connections()) {
        if (config.id == id)
            return config;
    }
    return std::nullopt;
}

bool ConnectionListView::isLive(const ConnectionConfig &config) const
{
    const auto active = m_state->activeConfig();
    // Live means only that AppState's active config has this id; a lost connection still counts.
    return active && active->id == config.id;
}

std::optional<QString> ConnectionListView::usablePassword(const ConnectionConfig &config) const
{
    const auto password = m_state->connectionManager()->password(config.id);
    // An empty saved password counts as none, so request sends it on to the prompt.
    if (password && !password->isEmpty())
        return password;
    return std::nullopt;
}

void ConnectionListView::setSelectedConnectionId(std::optional<QUuid> id)
{
    m_selectedConnectionId = id;
    syncSelectionToList();
}

// Connect requests

void ConnectionListView::requestConnect(const ConnectionConfig &config, const std::optional<QString> &database)
{
    if (database)
        request({PendingAction::Kind::connectAndSelect, config, *database});
    else
        request({PendingAction::Kind::connect, config, {}});
}

void ConnectionListView::browseDatabases(const ConnectionConfig &config)
{
    // Already connected to this config: only the picker opens, with no new connect or password
    // lookup.
    if (isLive(config)) {
        m_state->setShowDatabasePicker(true);
        return;
    }
    request({PendingAction::Kind::browse, config, {}});
}

void ConnectionListView::request(PendingAction action)
{
    // The generation is taken before any lookup so askKeychain can compare it after its await:
    // request A gets 1, request B makes it 2, and A's answer, compared against 2, is dropped.
    const int generation = ++m_requestGeneration;
    if (const auto password = usablePassword(action.config)) {
        startRequest(action, *password);
        return;
    }
    // A saved value that usablePassword rejected is empty, so the keychain is not asked and the
    // prompt opens at once.
    if (m_state->connectionManager()->password(action.config.id)) {
        setPendingAction(std::move(action)); // an empty password is saved
        return;
    }
    askKeychain(std::move(action), generation); // runs on; it reports nothing
}

QCoro::Task<void> ConnectionListView::askKeychain(PendingAction action, int generation)
{
    // The view may be destroyed while fetchPassword is pending; the QPointer turns null then.
    QPointer<ConnectionListView> self(this);
    const std::optional<QString> password = co_await m_state->connectionManager()->fetchPassword(action.config.id);
    // A newer request has taken over: this one neither connects nor asks.
    if (!self || generation != m_requestGeneration)
        co_return;
    if (password && !password->isEmpty()) {
        startRequest(action, *password);
        co_return;
    }
    // The prompt must not suggest that no password was saved when the
    // keychain would not give it (locked, its unlock prompt dismissed).
    QString note;
    // A note is written only when the fetch gave nothing and a read failure is recorded; an empty
    // fetched password prompts with no note.
    if (const auto failure = m_state->connectionManager()->passwordReadFailure(action.config.id); failure && !password)
        note = SavedPasswords::readFailureText(*failure);
    setPendingAction(std::move(action), note);
}

void ConnectionListView::submitPassword()
{
    if (!m_pendingAction)
        return;
    // The action and the typed text are copied first, because clearPendingAction wipes both and
    // closes the prompt.
    const PendingAction action = *m_pendingAction;
    const QString password = m_passwordInput;
    clearPendingAction();
    startRequest(action, password);
}

void ConnectionListView::startRequest(const PendingAction &action, const QString &password)
{
    // browse is a connect with the picker opened afterwards; connect passes false. The tasks are
    // not awaited here.
    switch (action.kind) {
    case PendingAction::Kind::connect:
        ConnectTasks::connect(m_state, action.config, password, false);
        break;
    case PendingAction::Kind::connectAndSelect:
        ConnectTasks::connectAndSelect(m_state, action.config, password, action.database);
        break;
    case PendingAction::Kind::browse:
        ConnectTasks::connect(m_state, action.config, password, true);
        break;
    }
}

void ConnectionListView::setPendingAction(PendingAction action, const QString &note)
{
    m_pendingAction = std::move(action);
    if (m_prompt) {
        // A new request replaces the pending one in the prompt already shown.
        m_prompt->setConnectionName(m_pendingAction->config.name);
        m_prompt->setNote(note);
        return;
    }
    // A new prompt starts with empty input; a prompt that is reused keeps what was already typed.
    m_passwordInput.clear();
    auto *prompt = new PasswordPrompt(m_pendingAction->config.name, this);
    prompt->setNote(note);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    m_prompt = prompt;
    // The typed text is mirrored here, and submitPassword reads this copy rather than the field.
    connect(prompt->passwordField(), &QLineEdit::textChanged, this, [this](const QString &text) {
        m_passwordInput = text;
    });
    connect(prompt, &QDialog::finished, this, [this, prompt](int result) {
        // m_prompt is reset only if it still points to this dialog; clearPendingAction may already
        // have nulled it before closing.
        if (m_prompt == prompt)
            m_prompt = nullptr;
        // Accepting starts the pending request with the typed password; any other result drops it.
        if (result == QDialog::Accepted)
            submitPassword();
        else
            clearPendingAction();
    });
    prompt->open();
}

void ConnectionListView::clearPendingAction()
{
    m_pendingAction.reset();
    m_passwordInput.clear();
    if (m_prompt) {
        // m_prompt is nulled before closing, so the finished handler that the close triggers does
        // not take this prompt as current, and the field is cleared before the dialog goes.
        PasswordPrompt *prompt = m_prompt;
        m_prompt = nullptr;
        prompt->clearPassword();
        prompt->close();
    }
}

void ConnectionListView::databaseTapped(const ConnectionConfig &config, const QString &database)
{
    // A database of the live connection is switched to directly; on any other connection a connect
    // comes first.
    if (isLive(config))
        ConnectTasks::select(m_state, database);
    else
        requestConnect(config, database);
}

void ConnectionListView::itemClicked(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const QUuid id(item->data(0, connectionIdRole).toString());
    const auto config = connectionWithId(id);
    if (!config)
        return;
    // Children carry their connection's id too, so the config lookup above serves all three kinds.
    switch (ItemKind(item->data(0, kindRole).toInt())) {
    case ItemKind::connection: {
        m_selectedConnectionId = id;
        syncSelectionToList();
        // A connection with visited databases is only selected, its databases being opened from
        // its child rows; one with none connects at once.
        const QStringList visited = m_state->connectionManager()->visitedDatabases().value(id);
        if (visited.isEmpty())
            requestConnect(*config, std::nullopt);
        break;
    }
    case ItemKind::database:
        databaseTapped(*config, item->data(0, databaseRole).toString());
        break;
    case ItemKind::browse:
        browseDatabases(*config);
        break;
    }
}

void ConnectionListView::disclosureToggled(QTreeWidgetItem *item)
{
    // Expansion changes made by rebuild or syncExpansion are ignored, as are those on child rows.
    if (m_syncing || !item || item->parent())
        return;
    const QUuid id(item->data(0, connectionIdRole).toString());
    if (m_expanded.contains(id))
        m_expanded.remove(id);
    else
        m_expanded.insert(id);
    syncExpansion();
}

// Context menu, sheets and the delete confirmation

QMenu *ConnectionListView::makeContextMenu(const ConnectionConfig &config, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const QUuid id = config.id;
    // The first action is chosen by the live state when the menu is built and does not change
    // while it is open.
    if (isLive(config)) {
        connect(menu->addAction(tr("Disconnect")), &QAction::triggered, this,
                [this] { ConnectTasks::disconnect(m_state); });
    } else {
        // The config is captured by value, so the action still works if the list is rebuilt while
        // the menu is open.
        connect(menu->addAction(tr("Connect")), &QAction::triggered, this, [this, config] {
            requestConnect(config, std::nullopt);
        });
    }
    connect(menu->addAction(tr("Edit…")), &QAction::triggered, this, [this, config] { showEditSheet(config); });
    menu->addSeparator();
    connect(menu->addAction(tr("Delete")), &QAction::triggered, this, [this, id] {
        // Delete first selects the menu's connection, so the confirmation and the deletion act on
        // it and not on the earlier selection.
        setSelectedConnectionId(id);
        confirmDelete();
    });
    return menu;
}

void ConnectionListView::showNewConnectionSheet()
{
    // One sheet at a time; m_sheet is a QPointer, so it becomes null once the closed sheet is
    // deleted.
    if (m_sheet)
        return;
    // The callback holds a QPointer to the manager and does nothing if the manager is gone by the
    // time it runs.
    QPointer<ConnectionManager> manager = m_state->connectionManager();
    auto *sheet = new NewConnectionSheet(
        std::nullopt, QString(),
        [manager](const ConnectionConfig &config, const QString &password) {
            if (!manager)
                return;
            manager->setPassword(password, config.id);
            manager->addConnection(config);
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    sheet->open();
}

void ConnectionListView::showEditSheet(const ConnectionConfig &config)
{
    if (m_sheet)
        return;
    QPointer<ConnectionManager> manager = m_state->connectionManager();
    // A missing stored password becomes an empty string, and that same value is what the edited
    // password is compared with.
    const QString password = manager->password(config.id).value_or(QString());
    auto *sheet = new NewConnectionSheet(
        config, password,
        [manager, password](const ConnectionConfig &edited, const QString &newPassword) {
            if (!manager)
                return;
            // A password left as it was is not written again: where the
            // stored one could not be read, the sheet began empty, and an
            // empty password must not replace it.
            if (newPassword != password)
                manager->setPassword(newPassword, edited.id);
            manager->updateConnection(edited);
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    sheet->open();
}

void ConnectionListView::confirmDelete()
{
    if (m_deleteConfirmation)
        return;
    QString name;
    // With no selection, or an id no longer saved, the name in the title stays empty.
    if (m_selectedConnectionId) {
        if (const auto config = connectionWithId(*m_selectedConnectionId))
            name = config->name;
    }
    auto *box = new ConfirmationBox(tr("Delete") + QStringLiteral(" \"") + name + QStringLiteral("\"?"),
                                    tr("This will remove the saved connection. The database itself will not be "
                                       "affected."),
                                    tr("Delete"), this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    m_deleteConfirmation = box;
    // The id is read again when the box closes, so the deletion acts on whatever is selected at
    // that moment.
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box->isConfirmed())
            deleteSelectedConnection();
    });
    box->open();
}

void ConnectionListView::deleteSelectedConnection()
{
    if (!m_selectedConnectionId)
        return;
    const auto config = connectionWithId(*m_selectedConnectionId);
    if (!config)
        return;
    m_state->connectionManager()->deleteConnection(config->id);
    // Clearing the selection also disables the delete button through syncSelectionToList.
    setSelectedConnectionId(std::nullopt);
}

// A right click opens the context menu and leaves the selection as it is.
// Return and Enter do on the current row what a click does. Space does not:
// it belongs to the names typed to find a row.
bool ConnectionListView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool activates = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Keypad Enter carries KeypadModifier, which is masked out so that key counts as
        // unmodified; any other modifier lets the key through.
        if (activates && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && m_list->currentItem()) {
            itemClicked(m_list->currentItem());
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    // The context menu comes through its own event type, so swallowing these mouse events still
    // leaves the menu working.
    if (watched == m_list->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick
            || event->type() == QEvent::MouseButtonRelease)
        && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Following the live connection

void ConnectionListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A show coming from the system, such as a restored window, keeps the selection; one caused by
    // the application resets it to the active connection.
    if (event->spontaneous())
        return;
    const auto active = m_state->activeConfig();
    setSelectedConnectionId(active ? std::optional<QUuid>(active->id) : std::nullopt);
}

void ConnectionListView::activeConfigChanged()
{
    const auto active = m_state->activeConfig();
    const std::optional<QUuid> id = active ? std::optional<QUuid>(active->id) : std::nullopt;
    // Only a change of the active id moves the selection, so a user's choice survives repeated
    // signals for the same connection.
    if (id != m_lastActiveId) {
        m_lastActiveId = id;
        setSelectedConnectionId(id);
    }
    scheduleRebuild();
}

void ConnectionListView::connectingConfigIdChanged()
{
    // When a connect attempt ends, whatever its outcome, the selection goes back to the active
    // connection or to none.
    if (!m_state->connectingConfigId()) {
        const auto active = m_state->activeConfig();
        setSelectedConnectionId(active ? std::optional<QUuid>(active->id) : std::nullopt);
    }
    scheduleRebuild();
}

// The list

void ConnectionListView::scheduleRebuild()
{
    // At most one rebuild is queued; rebuild clears the flag when it runs.
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    // Queued, so it runs after the current signal handlers finish and sees their combined state.
    QMetaObject::invokeMethod(this, &ConnectionListView::rebuild, Qt::QueuedConnection);
}

QTreeWidgetItem *ConnectionListView::itemForConnection(const QUuid &id) const
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_list->topLevelItem(i);
        if (QUuid(item->data(0, connectionIdRole).toString()) == id)
            return item;
    }
    return nullptr;
}

void ConnectionListView::rebuild()
{
    m_rebuildScheduled = false;
    m_syncing = true;
    // clear() resets the scroll position, so it is saved here and restored at the end.
    const int scrolled = m_list->verticalScrollBar()->value();
    // clear() deletes every item and its item widget; all are created again below.
    m_list->clear();
    const auto active = m_state->activeConfig();
    const auto connectingId = m_state->connectingConfigId();
    const auto selectedDatabase = m_state->selectedDatabase();
    ConnectionManager *manager = m_state->connectionManager();
    for (const ConnectionConfig &config : manager->connections()) {
        const bool live = active && active->id == config.id;
        const bool connecting = connectingId && *connectingId == config.id;
        auto *item = new QTreeWidgetItem(m_list);
        item->setData(0, kindRole, int(ItemKind::connection));
        item->setData(0, connectionIdRole, config.id.toString());
        item->setData(0, Qt::AccessibleTextRole, config.name);
        // Typing a name finds its row.
        item->setText(0, config.name);
        // A connection found lost is not drawn as live, though it stays the
        // active one: its next statement opens it again.
        auto *row = new ConnectionRow(config, live && !m_state->isConnectionLost(), connecting);
        // The item's height is taken from the row widget placed on it.
        item->setSizeHint(0, row->sizeHint());
        m_list->setItemWidget(item, 0, row);

        const QStringList visited = manager->visitedDatabases().value(config.id);
        // A connection with no visited databases gets no children, hence no disclosure arrow and
        // no browse entry.
        if (visited.isEmpty())
            continue;
        for (const QString &name : visited) {
            auto *child = new QTreeWidgetItem(item);
            // Enabled but not selectable: clicks still reach itemClicked, while selection stays on
            // connections.
            child->setFlags(Qt::ItemIsEnabled);
            child->setData(0, kindRole, int(ItemKind::database));
            child->setData(0, connectionIdRole, config.id.toString());
            child->setData(0, databaseRole, name);
            child->setText(0, name);
            // A database is highlighted only under the live connection; the same name under
            // another connection is not.
            auto *databaseRow = new DatabaseRow(name, live && selectedDatabase == name);
            databaseRow->setContentsMargins(4, 0, 0, 0);
            child->setSizeHint(0, databaseRow->sizeHint());
            m_list->setItemWidget(child, 0, databaseRow);
        }
        auto *browse = new QTreeWidgetItem(item);
        browse->setFlags(Qt::ItemIsEnabled);
        browse->setData(0, kindRole, int(ItemKind::browse));
        browse->setData(0, connectionIdRole, config.id.toString());
        browse->setText(0, tr("Browse Databases…"));
        auto *entry = new BrowseDatabasesEntry;
        browse->setSizeHint(0, entry->sizeHint());
        m_list->setItemWidget(browse, 0, entry);
    }
    // The flag is cleared before the helpers below, which set and clear it themselves.
    m_syncing = false;
    syncExpansion();
    syncSelectionToList();
    m_list->verticalScrollBar()->setValue(scrolled);
}

void ConnectionListView::syncExpansion()
{
    m_syncing = true;
    const auto active = m_state->activeConfig();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_list->topLevelItem(i);
        const QUuid id(item->data(0, connectionIdRole).toString());
        // The active connection is always expanded; the others follow the user's toggles.
        item->setExpanded((active && active->id == id) || m_expanded.contains(id));
    }
    m_syncing = false;
}

void ConnectionListView::syncSelectionToList(bool moveCurrent)
{
    m_syncing = true;
    // Selection is cleared and set again from the stored id, so the tree matches it even after a
    // rebuild has replaced every item.
    m_list->clearSelection();
    if (m_selectedConnectionId) {
        if (QTreeWidgetItem *item = itemForConnection(*m_selectedConnectionId)) {
            item->setSelected(true);
            if (moveCurrent)
                m_list->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        }
    }
    m_syncing = false;
    // The delete button is enabled whenever an id is stored, even when no row for it was found.
    m_deleteButton->setEnabled(m_selectedConnectionId.has_value());
}
