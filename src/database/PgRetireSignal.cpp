/*
 * Wakes a worker's waits on libpq sockets once it is retired. A nonblocking close-on-exec pipe
 * gets one byte on retirement. Each wait polls the socket together with the pipe's read end.
 */
#include "database/PgRetireSignal.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

PgRetireSignal::PgRetireSignal()
{
    int ends[2];
    // If the pipe cannot be made, both ends stay -1: nothing is written, and waits poll the socket
    // alone.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_retiredRead = ends[0];
        m_retiredWrite = ends[1];
    }
}

PgRetireSignal::~PgRetireSignal()
{
    if (m_retiredRead >= 0)
        ::close(m_retiredRead);
    if (m_retiredWrite >= 0)
        ::close(m_retiredWrite);
}

void PgRetireSignal::signalRetired()
{
    if (m_retiredWrite >= 0) {
        const char byte = 1;
        // Nothing here reads the byte, so the pipe stays readable and every later wait returns at
        // once.
        [[maybe_unused]] const auto written = ::write(m_retiredWrite, &byte, 1);
    }
}

bool PgRetireSignal::awaitSocket(int socket, short events, std::optional<std::chrono::milliseconds> timeout)
{
    const auto deadline =
        timeout ? std::chrono::steady_clock::now() + *timeout : std::chrono::steady_clock::time_point::max();
    for (;;) {
        int wait = -1;
        if (timeout) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // The time left is recomputed on each pass, so a retry after EINTR waits only what
            // remains. For example, 10 s with 4 s gone polls for 6000 ms.
            if (left.count() <= 0)
                return false;
            wait = int(left.count());
        }
        pollfd fds[2] = {{socket, events, 0}, {m_retiredRead, POLLIN, 0}};
        const int ready = ::poll(fds, m_retiredRead >= 0 ? 2 : 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        // Retirement is checked before readiness, so a socket that turns ready at the same moment
        // still gives false.
        if (isRetired())
            return false;
        if (ready < 0)
            return true; // the failure shows in libpq's next call
        if (ready > 0)
            return true;
    }
}
