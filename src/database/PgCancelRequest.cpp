#include "database/PgCancelRequest.h"

#include "database/PgRetireSignal.h"

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <libpq-fe.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How long a worker waits for the server to take a cancel request.
constexpr auto cancelTimeout = std::chrono::seconds(10);

// The highest descriptor number, plus one, that the child closes one by one
// where the kernel cannot close a range at once; read before the fork
// (nothing but async-signal-safe calls may run in the child of a process
// with threads).
int descriptorBound()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1 << 20;
    return int(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
}

// In the child, before anything else: it ends with the worker thread that
// forked it (which waits for it until it ends or is killed), so that a
// crash of the application never leaves it waiting on a server that does
// not answer; and it lets go of every descriptor of the application (the
// sockets of other sessions, the display connection, the profile's lock)
// but standard input, output and error. PQcancel opens a socket of its
// own and needs nothing else: the PGcancel holds the server's address and
// the statement's keys. Async-signal-safe calls only.
void leaveTheApplication(pid_t parent, int descriptors)
{
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
        ::_exit(1);
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) == 0)
        return;
#endif
    for (int fd = 3; fd < descriptors; ++fd)
        ::close(fd);
}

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
    const pid_t parent = ::getpid();
    const int descriptors = descriptorBound();
    const pid_t child = ::fork();
    if (child == 0) {
        leaveTheApplication(parent, descriptors);
        char error[256];
        ::_exit(PQcancel(handle, error, int(sizeof error)) ? 0 : 1);
    }
    if (child < 0) {
        const int error = errno;
        qWarning("The request to stop a statement on the server was not sent: no process could be started for it "
                 "(%s).",
                 qPrintable(qt_error_string(error)));
        return;
    }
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
