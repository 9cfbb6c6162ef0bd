#include "database/PgCancelRequest.h"

#include "database/PgRetireSignal.h"

#include <cerrno>
#include <chrono>
#include <libpq-fe.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How long a worker waits for the server to take a cancel request.
constexpr auto cancelTimeout = std::chrono::seconds(10);

// libpq's PQcancel waits for the server's answer with no time limit: on
// a server that stopped answering, for as long as it does not answer; on
// a dropped network its connect alone takes minutes. It is safe where
// only async-signal-safe calls are, so it runs in a child process of its
// own, which the worker waits for at most `cancelTimeout`, and no longer
// once the process begins to exit: then the child is killed and reaped,
// and the worker goes on to close its connection. The server may then
// finish the statement; closing the connection still rolls back what
// the statement had not committed.
void sendCancel(PGcancel *handle, PgRetireSignal &retirement)
{
    const pid_t child = ::fork();
    if (child == 0) {
        char error[256];
        ::_exit(PQcancel(handle, error, int(sizeof error)) ? 0 : 1);
    }
    if (child < 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + cancelTimeout;
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR))
            return;
        if (retirement.isExiting() || std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return;
        }
        ::poll(nullptr, 0, 10);
    }
}

} // namespace

void PgCancelRequest::send(PGconn *conn, PgRetireSignal &retirement)
{
    if (PGcancel *handle = PQgetCancel(conn)) {
        sendCancel(handle, retirement);
        PQfreeCancel(handle);
    }
}
