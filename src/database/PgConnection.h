#pragma once

#include "database/PgOutcome.h"
#include "database/PgConnectParams.h"

struct pg_conn;
class PgRetireSignal;

// The libpq connection of one session worker: opening it with the saved
// connection's parameters and nothing from the user's environment or files,
// within a time bound and with keepalives on, and closing it. A refused
// connect reads as the server's SQLSTATE and message where libpq's text
// carries them. Touched on the worker thread only. Never runs a statement
// and never touches the worker's queue: a connect gives up when the retire
// signal fires.
class PgConnection {
public:
    explicit PgConnection(PgRetireSignal &retirement);

    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    // Connects with `params` (closing a previous connection first) and sets
    // the connection up for statements sent and read without blocking. A
    // failure carries libpq's message; a connect given up because the
    // worker was retired reports the session closed.
    PgOutcome open(const PgConnectParams &params);
    void close();

    bool isUp() const;
    // A statement is in progress on the connection: it may be half read.
    bool isInStatement() const;
    // The libpq connection, or null when there is none.
    pg_conn *handle() const { return m_conn; }

private:
    PgRetireSignal &m_retirement;
    pg_conn *m_conn = nullptr;
};
