#pragma once

#include <functional>

// The threads that talk to the network on behalf of objects that may be
// gone before the thread has finished (a connection's worker closes its
// connection after its session was destroyed). None is detached: each is
// joined here, once it has ended or at the latest when the application
// exits (when the QCoreApplication is destroyed, or at the end of the
// process when there was none). At exit every thread still running is
// first asked to stop through the function it was started with, which
// must make it end promptly; the exit then waits for them all, so that
// none is left inside libpq or the TLS library while they are torn down.
class WorkerThreads {
public:
    // Starts `body` on a new thread. Returns false, starting nothing, once
    // the application has begun to exit.
    static bool start(std::function<void()> body, std::function<void()> stop);
    // Asks every running thread to stop and waits for all of them; threads
    // are refused from then on. Called at exit; safe to call again.
    static void stopAll();
};
