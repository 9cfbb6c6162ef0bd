#include "database/AppState.h"

#include "database/ConnectionManager.h"
#include "database/SavedPasswords.h"
#include "database/SecretStore.h"
#include "database/UnsavedWork.h"
#include "database/UserFacingError.h"

#include <exception>

namespace {

QString describe(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return userFacingDescription(error);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

AppState::AppState(std::shared_ptr<SecretStore> secrets, AdapterFactory adapterFactory, QObject *parent)
    : QObject(parent),
      m_connectionManager(
          new ConnectionManager(QStringLiteral("tarnel_saved_connections"), std::move(secrets), this)),
      m_unsavedWork(new UnsavedWork(this)),
      m_adapterFactory(std::move(adapterFactory))
{
    // Problems of the preferences file reach the user through the banner:
    // saved connections that could not be read, changes that could not be
    // written.
    m_connectionError = m_connectionManager->loadProblem();
    QObject::connect(m_connectionManager, &ConnectionManager::storeFailed, this,
                     [this](const QString &message) { setConnectionError(message); });
}

AppState::~AppState() = default;

void AppState::setDetailMode(DetailMode mode)
{
    m_detailMode = mode;
    emit detailModeChanged();
}

void AppState::setConnectionError(std::optional<QString> error)
{
    m_connectionError = std::move(error);
    emit connectionErrorChanged();
}

void AppState::setShowDatabasePicker(bool show)
{
    m_showDatabasePicker = show;
    emit showDatabasePickerChanged();
}

void AppState::setActiveConfig(std::optional<ConnectionConfig> config)
{
    m_activeConfig = std::move(config);
    emit activeConfigChanged();
}

void AppState::setAvailableDatabases(QStringList databases)
{
    m_availableDatabases = std::move(databases);
    emit availableDatabasesChanged();
}

void AppState::setSelectedDatabase(std::optional<QString> database)
{
    m_selectedDatabase = std::move(database);
    emit selectedDatabaseChanged();
}

void AppState::setCurrentSchema(std::optional<DatabaseSchema> schema)
{
    m_currentSchema = std::move(schema);
    emit currentSchemaChanged();
}

void AppState::setIsConnecting(bool connecting)
{
    m_isConnecting = connecting;
    emit isConnectingChanged();
}

void AppState::setConnectingConfigId(std::optional<QUuid> id)
{
    m_connectingConfigId = id;
    emit connectingConfigIdChanged();
}

void AppState::setIsLoadingSchema(bool loading)
{
    m_isLoadingSchema = loading;
    emit isLoadingSchemaChanged();
}

void AppState::beginSchemaLoad()
{
    ++m_schemaLoads;
    setIsLoadingSchema(true);
}

void AppState::endSchemaLoad()
{
    if (--m_schemaLoads == 0)
        setIsLoadingSchema(false);
}

bool AppState::claimClose(const DatabaseAdapterPtr &adapter)
{
    std::erase_if(m_closedAdapters, [](const std::weak_ptr<DatabaseAdapter> &entry) { return entry.expired(); });
    for (const auto &entry : m_closedAdapters)
        if (entry.lock() == adapter)
            return false;
    m_closedAdapters.push_back(adapter);
    return true;
}

QCoro::Task<void> AppState::closeAdapter(DatabaseAdapterPtr adapter)
{
    if (!adapter || !claimClose(adapter))
        co_return;
    // Nothing of this object is used after the await: a close may outlive it.
    try {
        co_await adapter->disconnect();
    } catch (...) {
        // A connection that fails to close is dropped all the same.
    }
}

void AppState::replaceActiveAdapter(DatabaseAdapterPtr adapter, const DatabaseAdapterPtr &alreadyClosed)
{
    DatabaseAdapterPtr replaced = std::move(m_activeAdapter);
    m_activeAdapter = std::move(adapter);
    if (replaced && replaced != m_activeAdapter)
        replaced->setConnectionChangedHandler(nullptr);
    if (m_activeAdapter) {
        m_activeAdapter->setConnectionChangedHandler([self = QPointer<AppState>(this)] {
            if (self)
                emit self->isConnectionLostChanged();
        });
    }
    emit activeAdapterChanged();
    emit isConnectionLostChanged();
    if (replaced && replaced != m_activeAdapter && replaced != alreadyClosed)
        closeAdapter(std::move(replaced)); // runs on; it reports nothing
}

QCoro::Task<bool> AppState::connect(ConnectionConfig config, std::optional<QString> password, bool showPicker)
{
    QPointer<AppState> self(this);
    setIsConnecting(true);
    setConnectingConfigId(config.id);
    setConnectionError(std::nullopt);
    const DatabaseAdapterPtr previous = m_activeAdapter;

    QString chosenPassword;
    if (password && !password->isEmpty()) {
        m_connectionManager->setPassword(*password, config.id);
        chosenPassword = *password;
    } else {
        chosenPassword = m_connectionManager->password(config.id).value_or(QString());
    }

    DatabaseAdapterPtr adapter;
    std::exception_ptr failure;
    try {
        adapter = m_adapterFactory(config);
        co_await adapter->connect(chosenPassword);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        adapter.reset();
        setConnectionError(describe(failure));
        setIsConnecting(false);
        setConnectingConfigId(std::nullopt);
        if (showPicker)
            setShowDatabasePicker(true);
        co_return false;
    }

    // The previous connection closes in the background: a server that no
    // longer answers must not hold up the new one.
    if (previous)
        closeAdapter(previous); // runs on; it reports nothing

    // The views must never pair the new connection with a database it is not
    // opened on: what they show of another database goes before it is live.
    const bool sameDatabase = m_activeConfig && m_activeConfig->id == config.id
                              && m_selectedDatabase == config.database;
    if (!sameDatabase) {
        if (m_selectedDatabase)
            setSelectedDatabase(std::nullopt);
        if (m_currentSchema)
            setCurrentSchema(std::nullopt);
    }
    // Nor with another server's database list: the picker would offer it.
    const bool sameConnection = m_activeConfig && m_activeConfig->id == config.id;
    if (!sameConnection && !m_availableDatabases.isEmpty())
        setAvailableDatabases({});
    replaceActiveAdapter(adapter, previous);
    setActiveConfig(config);

    QStringList databases;
    try {
        databases = co_await adapter->listDatabases();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    const bool configStillLive = m_activeConfig && m_activeConfig->id == config.id;
    if (failure) {
        setConnectionError(describe(failure));
        setIsConnecting(false);
        setConnectingConfigId(std::nullopt);
        if (showPicker)
            setShowDatabasePicker(true);
        co_return configStillLive;
    }

    // A listing that arrives after another saved connection has become live
    // describes a server the views no longer show.
    if (configStillLive)
        setAvailableDatabases(databases);
    m_connectionManager->cacheDatabases(databases, config.id);

    std::optional<QString> target;
    const QString lastSelected = m_connectionManager->lastSelectedDatabase().value(config.id);
    if (m_connectionManager->lastSelectedDatabase().contains(config.id) && databases.contains(lastSelected))
        target = lastSelected;
    else if (!databases.isEmpty())
        target = databases.first();

    setIsConnecting(false);
    setConnectingConfigId(std::nullopt);
    // An overlapping operation that replaced the new adapter has taken over
    // the choice of database.
    if (m_activeAdapter != adapter)
        co_return configStillLive;
    if (showPicker) {
        setShowDatabasePicker(true);
    } else if (target) {
        co_await selectDatabase(*target);
        if (!self)
            co_return false;
    }
    co_return m_activeConfig && m_activeConfig->id == config.id;
}

QCoro::Task<void> AppState::selectDatabase(QString database)
{
    QPointer<AppState> self(this);
    if (!m_activeConfig)
        co_return;
    const ConnectionConfig config = *m_activeConfig;
    setShowDatabasePicker(false);

    const DatabaseAdapterPtr current = m_activeAdapter;
    if (current) {
        co_await closeAdapter(current);
        if (!self)
            co_return;
        // A connect, disconnect or other switch that ran while the old
        // connection closed has taken over: this switch writes nothing and
        // has opened nothing yet.
        if (m_activeAdapter != current || !m_activeConfig || m_activeConfig->id != config.id)
            co_return;
    }
    replaceActiveAdapter(nullptr, current);
    setSelectedDatabase(database);
    setCurrentSchema(std::nullopt);
    beginSchemaLoad();
    setConnectionError(std::nullopt);

    const QString password = m_connectionManager->password(config.id).value_or(QString());
    ConnectionConfig target = config;
    target.database = database;

    DatabaseAdapterPtr adapter;
    std::exception_ptr failure;
    try {
        adapter = m_adapterFactory(target);
        co_await adapter->connect(password);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A later switch, connect or disconnect has taken over: this switch
    // writes nothing more, and its connection is not kept.
    const bool stillWanted = m_activeConfig && m_activeConfig->id == config.id && m_selectedDatabase == database;
    if (failure) {
        if (stillWanted)
            setConnectionError(describe(failure));
        endSchemaLoad();
        co_return;
    }
    if (!stillWanted) {
        closeAdapter(adapter); // runs on; it reports nothing
        endSchemaLoad();
        co_return;
    }

    replaceActiveAdapter(adapter);

    DatabaseSchema schema;
    try {
        schema = co_await adapter->fetchSchema(database);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    const bool stillLive = m_activeAdapter == adapter && m_selectedDatabase == database;
    if (!stillLive) {
        endSchemaLoad();
        co_return;
    }
    if (failure) {
        setConnectionError(describe(failure));
        endSchemaLoad();
        co_return;
    }

    setCurrentSchema(schema);
    m_connectionManager->setLastSelectedDatabase(database, config.id);
    m_connectionManager->setLastActiveConnectionId(config.id);
    m_connectionManager->saveDatabaseCache();
    endSchemaLoad();
}

QCoro::Task<void> AppState::restoreLastConnection()
{
    const std::optional<QUuid> id = m_connectionManager->lastActiveConnectionId();
    if (!id || !savedConnection(*id))
        co_return;
    QPointer<AppState> self(this);
    const std::optional<QString> password = co_await m_connectionManager->fetchPassword(*id);
    if (!self)
        co_return;
    if (!password) {
        // A keychain left locked (its unlock prompt dismissed) is said, so
        // the user knows why the last connection did not open.
        const auto failure = m_connectionManager->passwordReadFailure(*id);
        const std::optional<ConnectionConfig> config = savedConnection(*id);
        if (failure && config && !m_activeConfig && !m_isConnecting)
            setConnectionError(restoreUnreadText(config->name, *failure));
        co_return;
    }
    if (password->isEmpty())
        co_return;
    // While the keychain was asked, the connection may have gone, or the
    // user may have connected on their own: that stands.
    const std::optional<ConnectionConfig> config = savedConnection(*id);
    if (!config || m_activeConfig || m_isConnecting)
        co_return;
    co_await connect(*config, password, false);
}

QString AppState::restoreUnreadText(const QString &connectionName, SecretStoreError::Reason reason)
{
    return QStringLiteral("The saved password of \u201C%1\u201D could not be read: %2, so TarnelSQL did not reconnect. "
                          "Passwords typed meanwhile are kept until TarnelSQL quits.")
        .arg(connectionName, SavedPasswords::readFailureCause(reason));
}

std::optional<ConnectionConfig> AppState::savedConnection(const QUuid &id) const
{
    for (const ConnectionConfig &saved : m_connectionManager->connections()) {
        if (saved.id == id)
            return saved;
    }
    return std::nullopt;
}

QCoro::Task<void> AppState::disconnect()
{
    // The live connection closes in the background (replaceActiveAdapter):
    // a server that no longer answers must not keep the state connected.
    replaceActiveAdapter(nullptr);
    setActiveConfig(std::nullopt);
    setAvailableDatabases({});
    setSelectedDatabase(std::nullopt);
    setCurrentSchema(std::nullopt);
    setConnectionError(std::nullopt);
    setShowDatabasePicker(false);
    co_return;
}

QCoro::Task<void> AppState::loadSchema()
{
    QPointer<AppState> self(this);
    if (!m_activeAdapter || !m_selectedDatabase)
        co_return;
    const DatabaseAdapterPtr adapter = m_activeAdapter;
    const QString database = *m_selectedDatabase;
    beginSchemaLoad();

    DatabaseSchema schema;
    std::exception_ptr failure;
    try {
        schema = co_await adapter->fetchSchema(database);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A schema read from a connection that is no longer live is dropped.
    if (m_activeAdapter == adapter && m_selectedDatabase == database) {
        if (failure)
            setConnectionError(describe(failure));
        else
            setCurrentSchema(schema);
    }
    endSchemaLoad();
}
