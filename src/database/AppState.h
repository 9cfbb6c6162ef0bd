#pragma once

#include "database/ConnectionConfig.h"
#include "database/DatabaseAdapter.h"
#include "database/DatabaseSchema.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class ConnectionManager;
class SecretStore;

// The one observable state object of the application: the connection store,
// the live adapter and what the views show about the connection, and the
// connection workflow. Every field has a change signal, emitted on every
// assignment, also when the value does not change. The workflow operations
// never throw: failures end up in connectionError.
class AppState : public QObject {
    Q_OBJECT
public:
    enum class DetailMode { diagram, tableList, performance };
    Q_ENUM(DetailMode)

    using AdapterFactory = std::function<DatabaseAdapterPtr(const ConnectionConfig &)>;

    // `adapterFactory` builds the adapter of every connect and database
    // switch (the application passes one that makes PostgreSQL adapters).
    AppState(std::shared_ptr<SecretStore> secrets, AdapterFactory adapterFactory, QObject *parent = nullptr);
    ~AppState() override;

    ConnectionManager *connectionManager() const { return m_connectionManager; }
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

    // Setters for the fields views may write (detail mode switch, banner's
    // dismiss, sidebar and picker). Each emits its change signal.
    void setDetailMode(DetailMode mode);
    void setConnectionError(std::optional<QString> error);
    void setShowDatabasePicker(bool show);

    QCoro::Task<void> connect(ConnectionConfig config, std::optional<QString> password, bool showPicker);
    QCoro::Task<void> selectDatabase(QString database);
    QCoro::Task<void> restoreLastConnection();
    QCoro::Task<void> disconnect();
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

private:
    ConnectionManager *m_connectionManager;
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
};
