/*
 * Runs a nested event loop until done() is called or the timeout quits it.
 */
#include "EventLoopWaiter.h"

#include <QEventLoop>
#include <QTimer>

bool EventLoopWaiter::wait(int timeoutMs)
{
    // A done() that came before wait() returns true without running any loop.
    if (m_done)
        return true;
    QEventLoop loop;
    m_loop = &loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    m_loop = nullptr;
    return m_done;
}

void EventLoopWaiter::done()
{
    m_done = true;
    if (m_loop)
        m_loop->quit();
}
