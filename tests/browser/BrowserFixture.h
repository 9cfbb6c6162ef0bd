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
