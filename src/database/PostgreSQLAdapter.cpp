#include "database/PostgreSQLAdapter.h"

#include "database/CatalogueReader.h"
#include "database/DatabaseError.h"
#include "database/PgSession.h"
#include "database/PostgresError.h"
#include "database/ServerErrorText.h"

#include <QCoroFuture>

namespace {

// Ids of connections opened by this process; only touched on the interface
// thread.
qint64 s_connectionCounter = 0;

QByteArray sslModeKeyword(ConnectionConfig::SSLMode mode)
{
    switch (mode) {
    case ConnectionConfig::SSLMode::disable: return "disable";
    case ConnectionConfig::SSLMode::prefer: return "prefer";
    case ConnectionConfig::SSLMode::require: return "require";
    }
    return "prefer";
}

// Kept out of the coroutine: a lambda built inside a co_await expression
// is mishandled by some compilers.
QFuture<PgOutcome> readCatalogue(PgSession &session, const std::shared_ptr<CatalogueReader> &reader)
{
    QList<QByteArray> statements;
    for (const QString &sql : CatalogueReader::statements())
        statements.append(sql.toUtf8());
    return session.runEach(std::move(statements),
                           [reader](int index, const pg_result *result) { reader->read(index, result); });
}

QString cell(const RowValues &row, int index)
{
    return row.value(index).value_or(QString());
}

} // namespace

PostgreSQLAdapter::PostgreSQLAdapter(ConnectionConfig config)
    : m_config(std::move(config)), m_session(std::make_unique<PgSession>())
{
}

// The session closes the connection on its worker thread; nothing waits.
PostgreSQLAdapter::~PostgreSQLAdapter() = default;

bool PostgreSQLAdapter::isConnected() const
{
    return m_connected;
}

ConnectionConfig PostgreSQLAdapter::config() const
{
    return m_config;
}

qint64 PostgreSQLAdapter::connectionId() const
{
    return m_connectionId;
}

QStringList PostgreSQLAdapter::catalogueStatements()
{
    return CatalogueReader::statements();
}

void PostgreSQLAdapter::requireConnection() const
{
    if (!m_connected)
        throw DatabaseError::notConnected();
}

QCoro::Task<PgOutcome> PostgreSQLAdapter::run(QString sql, PgRowForm form)
{
    auto self = shared_from_this();
    if (sql.contains(QChar(0)))
        throw DatabaseError::queryFailed(
            QStringLiteral("The statement contains a NUL character, which PostgreSQL cannot accept. Nothing was sent."));
    QFuture<PgOutcome> running = m_session->run(sql.toUtf8(), form);
    co_await running;
    // Moved out of the future rather than copied: a copy would share the
    // rows with the future's result store (kept until the awaiting watcher
    // is deleted later), and changing them before then would copy them all.
    co_return running.takeResult();
}

QCoro::Task<PgOutcome> PostgreSQLAdapter::runOrThrow(QString sql, PgRowForm form)
{
    auto self = shared_from_this();
    PgOutcome outcome = co_await run(std::move(sql), form);
    if (!outcome.ok())
        throw PostgresError(*outcome.failure);
    co_return outcome;
}

QCoro::Task<void> PostgreSQLAdapter::connect(QString password)
{
    auto self = shared_from_this();
    if (m_connected)
        co_return;
    if (!m_config.isValid())
        throw DatabaseError::invalidConfiguration(QStringLiteral("Host and username are required."));
    m_connectionId = ++s_connectionCounter;

    PgConnectParams params;
    params.host = m_config.host.toUtf8();
    params.port = QByteArray::number(m_config.port);
    params.user = m_config.username.toUtf8();
    params.password = password.toUtf8();
    params.database = m_config.database.isEmpty() ? QByteArray("postgres") : m_config.database.toUtf8();
    params.sslMode = sslModeKeyword(m_config.sslMode);

    QFuture<PgOutcome> opening = m_session->open(std::move(params));
    const PgOutcome outcome = co_await opening;
    if (!outcome.ok())
        throw ServerErrorText::connectFailure(*outcome.failure);
    m_connected = true;
}

QCoro::Task<void> PostgreSQLAdapter::disconnect()
{
    auto self = shared_from_this();
    if (!m_connected)
        co_return;
    QFuture<PgOutcome> closing = m_session->close();
    co_await closing;
    m_connected = false;
}

QCoro::Task<QStringList> PostgreSQLAdapter::listDatabases()
{
    auto self = shared_from_this();
    requireConnection();
    const PgOutcome outcome =
        co_await runOrThrow(QStringLiteral("SELECT datname FROM pg_database WHERE datistemplate = false ORDER BY datname"));
    QStringList names;
    names.reserve(outcome.rows.size());
    for (const RowValues &row : outcome.rows)
        names.append(cell(row, 0));
    co_return names;
}

QCoro::Task<DatabaseSchema> PostgreSQLAdapter::fetchSchema(QString database)
{
    auto self = shared_from_this();
    requireConnection();
    // The reader works on the worker thread while the job runs; it is read
    // here only after the job is over.
    auto reader = std::make_shared<CatalogueReader>();
    QFuture<PgOutcome> reading = readCatalogue(*m_session, reader);
    const PgOutcome outcome = co_await reading;
    if (!outcome.ok())
        throw PostgresError(*outcome.failure);
    co_return reader->schema(database);
}
