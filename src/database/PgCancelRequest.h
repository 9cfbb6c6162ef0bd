#pragma once

struct pg_conn;
class PgRetireSignal;

// Asking the server to stop the statement running on a connection, from the
// worker thread, without ever waiting on the network for longer than a
// bound: the request runs in a child process that is killed and reaped when
// the bound passes or the process begins to exit. That process holds no
// descriptor of the application's and ends when the application does,
// crash included. A request whose process cannot be started is logged and
// not sent. Never closes the
// connection, and never touches the session's queue: whether the process
// is exiting it asks of the retire signal.
class PgCancelRequest {
public:
    // Sends the cancel request for the statement running on `conn`, waiting
    // for the server to take it at most a bounded time, and no longer once
    // `retirement` tells that the process is exiting.
    static void send(pg_conn *conn, PgRetireSignal &retirement);
};
