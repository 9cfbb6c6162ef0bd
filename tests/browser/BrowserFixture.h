#pragma once

#include "browser/BrowserContext.h"
#include "database/DatabaseSchema.h"
#include "database/PostgreSQLAdapter.h"
#include "database/TableSchema.h"

#include "TaskWait.h"
#include "TestServer.h"

#include <QCoroTask>
#include <QTest>
#include <memory>
#include <stdexcept>

// A database of its own on the test cluster and a connected adapter on it.
struct BrowserFixture {
    QString database;
    std::shared_ptr<PostgreSQLAdapter> adapter;

    void open(const QString &prefix)
    {
        database = TestServer::createDatabase(prefix);
        adapter = std::make_shared<PostgreSQLAdapter>(TestServer::config(database));
        TaskWait::wait(adapter->connect(TestServer::password()));
    }

    BrowserContext context() const { return BrowserContext::fixed(adapter, std::nullopt, database); }

    TableSchema table(const QString &name) const
    {
        const DatabaseSchema schema = TaskWait::wait(adapter->fetchSchema(database));
        for (const TableSchema &table : schema.tables) {
            if (table.name == name)
                return table;
        }
        throw std::runtime_error("no such table");
    }

    QStringList query(const QString &sql) const { return TestServer::query(database, sql); }
    void exec(const QString &sql) const { TestServer::exec(database, sql); }
};

// Texts of one column of a page.
inline QStringList columnTexts(const RowPage &rows, int column)
{
    QStringList texts;
    for (qsizetype row = 0; row < rows.rowCount(); ++row)
        texts.append(rows.cell(row, column).value_or(QStringLiteral("<null>")));
    return texts;
}

// A value longer than a line edit holds by default (32,767 characters), with
// a marked end, for the editors that must keep a value whole; the fixtures
// store it as repeat('abcdefghij', 4000) || 'END'.
inline QString longValue()
{
    return QStringLiteral("abcdefghij").repeated(4000) + QStringLiteral("END");
}

// Whether `column` of the one row of `table` holds longValue() followed by
// `suffix`, compared on the server.
inline bool holdsLongValue(const BrowserFixture &db, const QString &table, const QString &column,
                           const QString &suffix = QString())
{
    return db.query(QStringLiteral("SELECT md5(%1) = md5(repeat('abcdefghij', 4000) || 'END' || '%3') FROM %2")
                        .arg(column, table, suffix))
           == QStringList{QStringLiteral("t")};
}
