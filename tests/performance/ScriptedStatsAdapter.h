#pragma once

#include "FakeAdapter.h"

#include <QHash>
#include <exception>
#include <initializer_list>

// One row of a scripted answer: each text a cell, a null pointer a NULL.
inline RowValues cells(std::initializer_list<const char *> texts)
{
    RowValues row;
    for (const char *text : texts)
        row.append(text ? CellValue(QString::fromUtf8(text)) : CellValue());
    return row;
}

// A fake adapter that answers each statement with rows or an error of its
// own; statements without a script answer with `executeRows`. Holds, the
// call log and operation-wide failures work as in FakeAdapter.
class ScriptedStatsAdapter : public FakeAdapter {
public:
    QHash<QString, RowList> results;

    template <typename Error>
    void failStatement(const QString &sql, const Error &error)
    {
        m_statementFailures.insert(sql, std::make_exception_ptr(error));
    }
    void succeedStatement(const QString &sql) { m_statementFailures.remove(sql); }

    // The statements sent, in order.
    QStringList statements() const
    {
        QStringList sent;
        for (const Call &call : callsOf(Op::execute))
            sent.append(call.arguments.value(0));
        return sent;
    }

    QCoro::Task<RowList> execute(QString sql) override
    {
        auto self = weak_from_this().lock();
        RowList rows = co_await FakeAdapter::execute(sql);
        if (const auto failure = m_statementFailures.constFind(sql); failure != m_statementFailures.cend())
            std::rethrow_exception(*failure);
        co_return results.value(sql, rows);
    }

private:
    QHash<QString, std::exception_ptr> m_statementFailures;
};
