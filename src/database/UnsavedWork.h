#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>

// Work a view holds that is not saved yet (the table browser's pending cell
// edits and the text typed in its row inspector). An action that would throw it away (another table, database or
// connection, disconnecting, quitting) first lets the view ask the user:
// the action goes on once the work is saved or dropped, and not at all when
// the user keeps it.
//
//   state->unsavedWork()->resolveThen([=] { switchTable(); }, [=] { revertSelection(); });
//   if (!co_await state->unsavedWork()->resolve())
//       co_return;
//
// One view holds work at a time; it registers itself and is forgotten when
// it is destroyed.
class UnsavedWork : public QObject {
    Q_OBJECT
public:
    // Asks about the work; calls exactly one of the two, now or later.
    using Question = std::function<void(std::function<void()> proceed, std::function<void()> cancelled)>;

    using QObject::QObject;

    void setHolder(QObject *holder, std::function<bool()> hasWork, Question question);
    bool hasUnsavedWork() const;

    // Runs `proceed` at once when nothing is unsaved; otherwise asks, and
    // runs `proceed` once the work is saved or dropped, or `cancelled` when
    // the user keeps it.
    void resolveThen(std::function<void()> proceed, std::function<void()> cancelled = {});
    // The same for a coroutine: true when the action may go on.
    QCoro::Task<bool> resolve();

    // Runs `proceed` at once unless `ask`; otherwise asks `question` (a
    // copy, as the question may be replaced while it runs).
    static void askIf(bool ask, const Question &question, std::function<void()> proceed,
                      std::function<void()> cancelled);

signals:
    void answered(quint64 ticket, bool proceed);

private:
    QPointer<QObject> m_holder;
    std::function<bool()> m_hasWork;
    Question m_question;
    quint64 m_lastTicket = 0;
    // Answers given before their coroutine waited for them.
    QHash<quint64, bool> m_early;
    // Questions still unanswered, by the holder that asks them: a holder
    // that goes answers its own with "keep", as nobody can answer them now.
    QHash<quint64, QObject *> m_waiting;
};
