/*
 * Tracks the one view that holds unsaved work and asks it before an action goes on. resolveThen
 * asks through the holder's question with callbacks; resolve wraps that for a coroutine by giving
 * each request a ticket, recording its answer in m_early and announcing it through answered, so an
 * answer given at once, before the coroutine waits, is not lost. m_waiting records each ticket's
 * holder, so that when that holder is destroyed its open tickets are answered as cancelled.
 */
#include "database/UnsavedWork.h"

#include <QCoroSignal>

void UnsavedWork::setHolder(QObject *holder, std::function<bool()> hasWork, Question question)
{
    if (holder)
        connect(holder, &QObject::destroyed, this, [this](QObject *gone) {
            for (auto it = m_waiting.begin(); it != m_waiting.end();) {
                if (it.value() != gone) {
                    ++it;
                    continue;
                }
                const quint64 ticket = it.key();
                it = m_waiting.erase(it);
                // An answer already recorded stands; otherwise the ticket gets false, which
                // resolve then returns.
                if (!m_early.contains(ticket)) {
                    m_early.insert(ticket, false);
                    emit answered(ticket, false);
                }
            }
        });
    m_holder = holder;
    m_hasWork = std::move(hasWork);
    m_question = std::move(question);
}

bool UnsavedWork::hasUnsavedWork() const
{
    return m_holder && m_hasWork && m_question && m_hasWork();
}

void UnsavedWork::resolveThen(std::function<void()> proceed, std::function<void()> cancelled)
{
    // The question may replace the holder while it runs.
    askIf(hasUnsavedWork(), m_question, std::move(proceed), std::move(cancelled));
}

void UnsavedWork::askIf(bool ask, const Question &question, std::function<void()> proceed,
                        std::function<void()> cancelled)
{
    if (!ask) {
        if (proceed)
            proceed();
        return;
    }
    const Question copy = question;
    copy(std::move(proceed), std::move(cancelled));
}

QCoro::Task<bool> UnsavedWork::resolve()
{
    if (!hasUnsavedWork())
        co_return true;
    QPointer<UnsavedWork> self(this);
    const quint64 ticket = ++m_lastTicket;
    const auto answer = [self, ticket](bool proceed) {
        if (!self)
            return;
        self->m_early.insert(ticket, proceed);
        emit self->answered(ticket, proceed);
    };
    m_waiting.insert(ticket, m_holder.data());
    resolveThen([answer] { answer(true); }, [answer] { answer(false); });
    // answered fires for every ticket, so this waits until its own ticket has an answer or the
    // object is gone.
    while (self && !m_early.contains(ticket))
        co_await qCoro(this, &UnsavedWork::answered);
    if (!self)
        co_return false;
    m_waiting.remove(ticket);
    co_return m_early.take(ticket);
}
