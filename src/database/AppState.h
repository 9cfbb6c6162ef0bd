#pragma once

#include "database/ConnectionConfig.h"
#include "database/DatabaseAdapter.h"
#include "database/DatabaseSchema.h"
#include "database/SecretStoreError.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ConnectionManager;
class SecretStore;
class UnsavedWork;

// The one observable state object of the application: the connection store,
// the live adapter and what the views show about the connection, and the
// connection workflow. Every field has a change signal, emitted on every
// assignment, also when the value does not change. The workflow operations
// never throw: failures end up in connectionError.
//
// Workflow operations may overlap; the last write wins, with two rules that
// keep the views consistent: every adapter that leaves activeAdapter is
// closed, and a database switch or schema reload that a later operation has
// overtaken (its adapter or database is no longer the live one) writes
// nothing more: no schema, no error, nothing in the connection store, and
// closes what it opened. isLoadingSchema stays true until the last running
// switch or reload ends.
//
// Connect and disconnect never wait for the connection they replace: it is
// closed in the background and its failure is dropped, so a server that has
// stopped answering cannot hold up a connect to another one or a
// disconnect.
class AppState : public QObject {
    Q_OBJECT
public:
    enum class DetailMode { diagram, tableList, performance };
    Q_ENUM(DetailMode)

    using AdapterFactory = std::function<DatabaseAdapterPtr(const ConnectionConfig &)>;

    // `adapterFactory` builds the adapter of every connect and database
    // switch (the application passes one that makes PostgreSQL adapters).
    // connectionError starts with the connection store's load problem, if
    // any, and receives the store's later write failures.
    AppState(std::shared_ptr<SecretStore> secrets, AdapterFactory adapterFactory, QObject *parent = nullptr);
    ~AppState() override;

    ConnectionManager *connectionManager() const { return m_connectionManager; }
    // Work a view has not saved yet; actions that would drop it ask first.
    UnsavedWork *unsavedWork() const { return m_unsavedWork; }
    DatabaseAdapterPtr activeAdapter() const { return m_activeAdapter; }
    std::optional<ConnectionConfig> activeConfig() const { return m_activeConfig; }
    QStringList availableDatabases() const { return m_availableDatabases; }
    std::optional<QString> selectedDatabase() const { return m_selectedDatabase; }
    std::optional<DatabaseSchema> currentSchema() const { return m_currentSchema; }
    DetailMode detailMode() const { return m_detailMode; }
    bool isConnecting() const { return m_isConnecting; }
    std::optional<QUuid> connectingConfigId() const { return m_connectingConfigId; }
    std::optional<QString> connectionError() const { return m_connectionError; }
    bool isLoadingSchema() const { return m_isLoadingSchema; }
    bool showDatabasePicker() const { return m_showDatabasePicker; }
    // Whether the live adapter found its connection lost and has not opened
    // it again yet (its next statement tries to). Changes with the adapter.
    bool isConnectionLost() const { return m_activeAdapter && !m_activeAdapter->isConnected(); }

    // Setters for the fields views may write (detail mode switch, banner's
    // dismiss, sidebar and picker). Each emits its change signal.
    void setDetailMode(DetailMode mode);
    void setConnectionError(std::optional<QString> error);
    void setShowDatabasePicker(bool show);

    // Opens a new connection to the saved connection's default database,
    // lists its databases, then shows the picker or opens a database. A
    // typed, non-empty password is stored before the attempt. Returns true
    // when the new connection became live and its saved connection is still
    // the live one when the connect ends (a connect that fails, or that an
    // overlapping connect to another saved connection has overtaken, returns
    // false).
    QCoro::Task<bool> connect(ConnectionConfig config, std::optional<QString> password, bool showPicker);
    // Replaces the live connection by a new one to `database` of the same
    // server and loads its schema. Does nothing without a live connection.
    QCoro::Task<void> selectDatabase(QString database);
    // Reconnects to the last active connection when it still exists and a
    // non-empty password is stored for it. Of the stored passwords, only
    // that connection's is read. When it could not be read (the keychain
    // stayed locked), connectionError says so; nothing asks for it.
    QCoro::Task<void> restoreLastConnection();
    static QString restoreUnreadText(const QString &connectionName, SecretStoreError::Reason reason);
    // Closes the live connection and clears the connection state; keeps the
    // detail mode and the connection store as they are.
    QCoro::Task<void> disconnect();
    // Reads the schema of the selected database again.
    QCoro::Task<void> loadSchema();

signals:
    void activeAdapterChanged();
    void activeConfigChanged();
    void availableDatabasesChanged();
    void selectedDatabaseChanged();
    void currentSchemaChanged();
    void detailModeChanged();
    void isConnectingChanged();
    void connectingConfigIdChanged();
    void connectionErrorChanged();
    void isLoadingSchemaChanged();
    void showDatabasePickerChanged();
    void isConnectionLostChanged();

private:
    // The first saved connection with the id.
    std::optional<ConnectionConfig> savedConnection(const QUuid &id) const;
    void setActiveConfig(std::optional<ConnectionConfig> config);
    void setAvailableDatabases(QStringList databases);
    void setSelectedDatabase(std::optional<QString> database);
    void setCurrentSchema(std::optional<DatabaseSchema> schema);
    void setIsConnecting(bool connecting);
    void setConnectingConfigId(std::optional<QUuid> id);
    void setIsLoadingSchema(bool loading);

    // Makes `adapter` (or none) the live adapter. The adapter it replaces is
    // closed in the background unless it is `adapter` itself or
    // `alreadyClosed`, so that no replaced connection stays open, also when
    // workflow operations overlap.
    void replaceActiveAdapter(DatabaseAdapterPtr adapter, const DatabaseAdapterPtr &alreadyClosed = {});
    // Awaits the adapter's disconnect and ignores its failure. Each adapter
    // is closed once: later calls for the same adapter return at once.
    QCoro::Task<void> closeAdapter(DatabaseAdapterPtr adapter);
    bool claimClose(const DatabaseAdapterPtr &adapter);
    // isLoadingSchema stays true while any switch or reload runs.
    void beginSchemaLoad();
    void endSchemaLoad();

    ConnectionManager *m_connectionManager;
    UnsavedWork *m_unsavedWork;
    AdapterFactory m_adapterFactory;
    DatabaseAdapterPtr m_activeAdapter;
    std::optional<ConnectionConfig> m_activeConfig;
    QStringList m_availableDatabases;
    std::optional<QString> m_selectedDatabase;
    std::optional<DatabaseSchema> m_currentSchema;
    DetailMode m_detailMode = DetailMode::diagram;
    bool m_isConnecting = false;
    std::optional<QUuid> m_connectingConfigId;
    std::optional<QString> m_connectionError;
    bool m_isLoadingSchema = false;
    bool m_showDatabasePicker = false;

    int m_schemaLoads = 0;
    std::vector<std::weak_ptr<DatabaseAdapter>> m_closedAdapters;
};
