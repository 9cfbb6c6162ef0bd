/*
 * Subclasses the application so every event dispatch passes through notify. notify records each
 * outermost dispatch as a busy stretch and each paint of the watched widget as a timed paint.
 * Callers set the widget with watch, clear the records with reset, then drive the loop with runFor
 * and read the lists.
 */
#include "FrameClock.h"

#include <QEvent>
#include <QFile>
#include <QThread>

FrameClock::FrameClock(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

double FrameClock::now()
{
    // The timer starts on first use, so times are milliseconds since the first call in the
    // process.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return double(clock.nsecsElapsed()) / 1e6;
}

void FrameClock::watch(QWidget *widget, std::function<double()> tagger, std::function<bool()> flagger)
{
    m_widget = widget;
    m_tagger = std::move(tagger);
    m_flagger = std::move(flagger);
}

void FrameClock::reset()
{
    m_stretches.clear();
    m_paints.clear();
}

bool FrameClock::notify(QObject *receiver, QEvent *event)
{
    // Handlers can dispatch events of their own; only the outermost call opens and closes a
    // stretch, so nested ones count within it.
    const bool outermost = m_depth++ == 0;
    if (outermost) {
        m_start = now();
        m_painted = false;
    }
    const bool paint = event->type() == QEvent::Paint && receiver == m_widget;
    const double paintStart = paint ? now() : 0;
    const bool result = QApplication::notify(receiver, event);
    if (paint) {
        m_paints.push_back({paintStart, now(), m_tagger ? m_tagger() : 0, m_flagger ? m_flagger() : false});
        m_painted = true;
    }
    if (--m_depth == 0)
        m_stretches.push_back({m_start, now(), m_painted});
    return result;
}

void FrameClock::runFor(double ms, const std::function<bool()> &done)
{
    const double until = now() + ms;
    while (now() < until) {
        if (done && done())
            return;
        processEvents(QEventLoop::AllEvents);
        // Sleeps 0.1 ms between rounds so the wait does not spin.
        QThread::usleep(100);
    }
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    // Keeps the first three fields, the 1-, 5- and 15-minute averages.
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}
