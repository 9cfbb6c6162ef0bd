#include "database/PostgreSQLAdapter.h"

#include "database/CatalogueReader.h"
#include "database/DatabaseError.h"
#include "database/PgOutcomeAwait.h"
#include "database/PgSession.h"
#include "database/PostgresError.h"
#include "database/ServerErrorText.h"
#include "database/SqlText.h"
#include "database/ServerText.h"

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

// libpq reads its parameters up to the first NUL character, and a lone
// UTF-16 surrogate has no UTF-8 form: either would connect with a setting
// other than the one typed.
void requireExactParameter(const QString &value, const QString &what)
{
    if (value.contains(QChar(0)))
        throw DatabaseError::invalidConfiguration(what + QStringLiteral(" contains a NUL character, which PostgreSQL cannot accept."));
    if (ServerText::hasLoneSurrogate(value))
        throw DatabaseError::invalidConfiguration(
            what + QStringLiteral(" contains an incomplete UTF-16 surrogate pair, which has no UTF-8 form."));
}

QString cell(const RowValues &row, int index)
{
    return row.value(index).value_or(QString());
}

// What a statement reports when the connection had been lost and opening it
// again failed.
PgFailure lostConnection(const PgFailure &reconnect)
{
    const DatabaseError cause = ServerErrorText::connectFailure(reconnect);
    const QString reason =
        cause.kind() == DatabaseError::Kind::connectionFailed ? cause.payload() : cause.description();
    PgFailure failure;
    failure.clientText =
        QStringLiteral("The connection to the server was lost, and reconnecting failed: ") + reason;
    return failure;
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
    return m_state == State::connected;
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

// A lost connection still counts: the statement opens it again.
void PostgreSQLAdapter::requireConnection() const
{
    if (m_state == State::notConnected)
        throw DatabaseError::notConnected();
}

void PostgreSQLAdapter::noteConnection(PgOutcome &outcome)
{
    if (outcome.reconnectFailed && outcome.failure)
        outcome.failure = lostConnection(*outcome.failure);
    // A job that ends after a disconnect says nothing about a connection.
    if (m_state == State::notConnected)
        return;
    const State now = outcome.connectionUp ? State::connected : State::lost;
    if (now == m_state)
        return;
    m_state = now;
    notifyConnectionChanged();
}

QCoro::Task<PgOutcome> PostgreSQLAdapter::run(QString sql, PgRowForm form)
{
    auto self = shared_from_this();
    SqlText::requireSendable(sql);
    PgOutcome outcome = co_await PgOutcomeAwait::settled(m_session->run(sql.toUtf8(), form));
    noteConnection(outcome);
    co_return outcome;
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
    if (m_state == State::connected)
        co_return;
    if (!m_config.isValid())
        throw DatabaseError::invalidConfiguration(QStringLiteral("Host and username are required."));
    requireExactParameter(m_config.host, QStringLiteral("The host"));
    requireExactParameter(m_config.username, QStringLiteral("The user name"));
    requireExactParameter(password, QStringLiteral("The password"));
    requireExactParameter(m_config.database, QStringLiteral("The database name"));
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
    if (!outcome.ok()) {
        // Also after a lost connection: nothing is left to open again.
        m_state = State::notConnected;
        throw ServerErrorText::connectFailure(*outcome.failure);
    }
    m_state = State::connected;
}

QCoro::Task<void> PostgreSQLAdapter::disconnect()
{
    auto self = shared_from_this();
    if (m_state == State::notConnected)
        co_return;
    // Nothing is sent from here on; a running statement is cancelled and
    // the close does not wait for it.
    m_state = State::notConnected;
    QFuture<PgOutcome> closing = m_session->close();
    co_await closing;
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
    PgOutcome outcome = co_await PgOutcomeAwait::settled(readCatalogue(*m_session, reader));
    noteConnection(outcome);
    // What was learnt about columns came from the catalogue as it was
    // before; a table of the same name may have other columns now.
    m_sortedAsText.clear();
    m_inheritedFrom.clear();
    if (!outcome.ok())
        throw PostgresError(*outcome.failure);
    co_return reader->schema(database);
}
