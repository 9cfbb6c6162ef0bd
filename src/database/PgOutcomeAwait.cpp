#include "database/PgOutcomeAwait.h"

#include <QCoroSignal>
#include <QFutureWatcher>

QCoro::Task<PgOutcome> PgOutcomeAwait::settled(QFuture<PgOutcome> future)
{
    // A watcher posts its signals as events, also for a future that had
    // finished when it was set.
    QFutureWatcher<PgOutcome> watcher;
    watcher.setFuture(future);
    co_await qCoro(&watcher, &QFutureWatcherBase::finished);
    // Moved out of the future rather than copied: a copy would share the
    // rows with the future's result store, and changing them would copy them
    // all. The session never reports a settled future again, so the future
    // may be left emptied.
    co_return future.takeResult();
}
