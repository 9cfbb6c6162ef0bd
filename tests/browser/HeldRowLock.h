#pragma once

#include "TestServer.h"

#include <QString>
#include <libpq-fe.h>
#include <stdexcept>
#include <string>

// Another session's open transaction holding rows locked, so that the app's
// own statement on them waits until release() (or the end of scope).
class HeldRowLock {
public:
    // `lockSql` takes the locks, for example SELECT … FOR UPDATE.
    HeldRowLock(const QString &database, const QString &lockSql) : m_conn(TestServer::connectLikeTheApp(database))
    {
        run("BEGIN");
        m_open = true;
        run(lockSql.toUtf8());
    }
    ~HeldRowLock()
    {
        release();
        PQfinish(m_conn);
    }
    HeldRowLock(const HeldRowLock &) = delete;
    HeldRowLock &operator=(const HeldRowLock &) = delete;

    void release()
    {
        if (!m_open)
            return;
        m_open = false;
        run("ROLLBACK");
    }

    // The statement that waits on a held lock shows in the server's
    // activity list of `database`.
    static QString waitersQuery()
    {
        return QStringLiteral("SELECT count(*) FROM pg_stat_activity"
                              " WHERE datname = current_database() AND wait_event_type = 'Lock'");
    }

private:
    void run(const QByteArray &sql)
    {
        PGresult *result = PQexec(m_conn, sql.constData());
        const ExecStatusType status = PQresultStatus(result);
        PQclear(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw std::runtime_error(std::string("lock session: ") + PQerrorMessage(m_conn));
    }

    PGconn *m_conn;
    bool m_open = false;
};
