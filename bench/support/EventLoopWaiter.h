#pragma once

class QEventLoop;

// Waits for an event of the window (the end of a paint) in a running event
// loop. QTest::qWaitFor sleeps 10 ms between its rounds of events, and what
// one round posts (a relayout, the repaint after it) waits for the next: a
// time taken that way counts those sleeps.
class EventLoopWaiter {
public:
    // Forgets an earlier done().
    void reset() { m_done = false; }
    // Runs the event loop until done() is called; false if it was not
    // within `timeoutMs`.
    bool wait(int timeoutMs);
    // Called from the event loop when the awaited event has come.
    void done();

private:
    QEventLoop *m_loop = nullptr;
    bool m_done = false;
};
