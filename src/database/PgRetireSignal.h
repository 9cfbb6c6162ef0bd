#pragma once

#include <chrono>
#include <optional>

// The signal that ends a session worker's waits on the network: the pipe
// that turns readable once the session is retired, and the wait on a libpq
// socket that gives up when it does. Connecting and running a statement
// wait through it; a cancel's wait on its child process does not (it is
// bounded, and cut short only when the process exits). Whether the session was retired, and
// whether the process is exiting, are asked of the worker that derives
// from it (it keeps them with its queue, under its lock); this class never
// touches the queue, the jobs or the connection.
class PgRetireSignal {
public:
    PgRetireSignal(const PgRetireSignal &) = delete;
    PgRetireSignal &operator=(const PgRetireSignal &) = delete;

    virtual bool isRetired() = 0;
    // The process is ending: the connection is dropped without a word to
    // the server, so that nothing waits on the network.
    virtual bool isExiting() = 0;

    // Waits until `socket` is ready for `events`, or `timeout` has passed
    // (none: no limit). False when the worker was retired meanwhile, or the
    // time is up.
    bool awaitSocket(int socket, short events, std::optional<std::chrono::milliseconds> timeout = std::nullopt);

protected:
    PgRetireSignal();
    virtual ~PgRetireSignal();

    // Wakes every wait on a socket, for good. Called once the session is
    // marked retired.
    void signalRetired();

private:
    // Readable once the worker is retired: wakes every wait on a socket.
    int m_retiredRead = -1;
    int m_retiredWrite = -1;
};
