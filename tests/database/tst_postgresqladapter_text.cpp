// Text through PostgreSQLAdapter against a real server, character for
// character: names and values that differ only by a leading U+FEFF stay
// apart, a value of many megabytes arrives as it was sent, and text that
// cannot be sent exactly (a lone UTF-16 surrogate, a NUL in a connection
// setting) is refused instead of being altered.
#include "FailureText.h"
#include "TaskWait.h"
#include "TestServer.h"
#include "database/DatabaseError.h"
#include "database/PostgreSQLAdapter.h"
#include "database/UserFacingError.h"

#include <QCryptographicHash>
#include <QTest>
#include <QUuid>

namespace {

// U+FEFF as a one-character string; prepending it to a key, a table name or a database name makes
// a twin that differs from the plain name only by its first character.
const QString bom = QStringLiteral("\uFEFF");

QString uniqueSuffix()
{
    // The first 12 of the 32 hex digits an Id128 UUID prints (no braces or dashes), so each run
    // names its databases apart from those of other runs.
    return QUuid::createUuid().toString(QUuid::Id128).left(12);
}

} // namespace

// Every slot runs in one database made for this class, through one adapter connected in
// initTestCase; init empties keyed and notes before each slot, so fixed ids such as 1 never clash,
// while tables and databases a slot creates stay unless it drops them.
class TestPostgreSQLAdapterText : public QObject {
    Q_OBJECT

private:
    QString m_db;
    std::shared_ptr<PostgreSQLAdapter> m_adapter;

    // Matches the table by exact name in the adapter's fetched schema, so a plain name never finds
    // its marked twin; yields an empty list when nothing matches.
    QList<ColumnSchema> columnsOf(const QString &table)
    {
        for (const TableSchema &t : TaskWait::wait(m_adapter->fetchSchema(m_db)).tables) {
            if (t.name == table)
                return t.columns;
        }
        return {};
    }
    // Reads through TestServer's own connection, so a check sees what the server stored rather
    // than what the adapter reads back.
    QStringList query(const QString &sql) const { return TestServer::query(m_db, sql); }

private slots:
    void initTestCase()
    {
        TARNEL_REQUIRE_SERVER();
        m_db = TestServer::createDatabase(QStringLiteral("adapter_text"));
        // keyed locates rows by a text key that may carry the mark; notes keys rows by integer and
        // keeps the text in body.
        TestServer::exec(m_db, QStringLiteral("CREATE TABLE keyed (k text PRIMARY KEY, v text);"
                                              "CREATE TABLE notes (id integer PRIMARY KEY, body text)"));
        m_adapter = std::make_shared<PostgreSQLAdapter>(TestServer::config(m_db));
        TaskWait::wait(m_adapter->connect(TestServer::password()));
    }

    void init() { TestServer::exec(m_db, QStringLiteral("TRUNCATE keyed, notes")); }

    void leadingByteOrderMarkKeepsRowsApart()
    {
        // The U& escape puts a real U+FEFF into the stored key without the SQL text carrying the
        // raw character.
        TestServer::exec(m_db, QStringLiteral("INSERT INTO keyed VALUES (U&'\\FEFFabc', 'marked'), ('abc', 'plain')"));
        const QList<ColumnSchema> columns = columnsOf(QStringLiteral("keyed"));
        // Sorting on v puts 'marked' before 'plain', which fixes the order the comparison below
        // expects.
        const RowList rows = TaskWait::wait(m_adapter->fetchRows(QStringLiteral("keyed"), {QStringLiteral("k"), QStringLiteral("v")},
                                                                 10, 0, std::nullopt, QStringLiteral("v"), true)).toRows();
        QCOMPARE(rows, (RowList{{bom + QStringLiteral("abc"), QStringLiteral("marked")},
                                {QStringLiteral("abc"), QStringLiteral("plain")}}));

        // The row shown first is the one changed, and then the one deleted.
        RowValues edited = rows.first();
        // Only v changes; column 0 keeps the marked key, which the update has to match exactly.
        edited[1] = QStringLiteral("changed");
        TaskWait::wait(m_adapter->updateRow(QStringLiteral("keyed"), columns, rows.first(), edited));
        // Comparing k with the escaped literal on the server shows which row changed:
        // 'true:changed' is the marked row, and the plain row still reads 'plain'.
        QCOMPARE(query(QStringLiteral("SELECT (k = U&'\\FEFFabc')::text || ':' || v FROM keyed ORDER BY v")),
                 (QStringList{QStringLiteral("true:changed"), QStringLiteral("false:plain")}));
        TaskWait::wait(m_adapter->deleteRow(QStringLiteral("keyed"), columns, edited));
        // Only 'abc:plain' is left, so the delete removed the marked row and no other.
        QCOMPARE(query(QStringLiteral("SELECT k || ':' || v FROM keyed")), QStringList{QStringLiteral("abc:plain")});
    }

    void leadingByteOrderMarkKeepsTablesApart()
    {
        // Quoted identifiers keep every character, so the server now holds two distinct tables.
        TestServer::exec(m_db, QStringLiteral("CREATE TABLE U&\"\\FEFFusers\" (id integer); CREATE TABLE users (id integer)"));
        QStringList names;
        for (const TableSchema &table : TaskWait::wait(m_adapter->fetchSchema(m_db)).tables)
            names.append(table.name);
        // On failure the message lists every fetched table name.
        QVERIFY2(names.contains(bom + QStringLiteral("users")), qPrintable(names.join(QLatin1Char(','))));
        QVERIFY(names.contains(QStringLiteral("users")));

        TaskWait::wait(m_adapter->dropTable(bom + QStringLiteral("users")));
        // LIKE '%users' matches both names, so a single remaining 'users' shows that only the
        // marked table went; relkind 'r' keeps to ordinary tables.
        QCOMPARE(query(QStringLiteral("SELECT relname FROM pg_class WHERE relname LIKE '%users' AND relkind = 'r'")),
                 QStringList{QStringLiteral("users")});
        TestServer::exec(m_db, QStringLiteral("DROP TABLE users"));
    }

    void leadingByteOrderMarkKeepsDatabasesApart()
    {
        const QString name = QStringLiteral("bom_db_") + uniqueSuffix();
        TestServer::exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
        TestServer::exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE U&\"\\FEFF%1\"").arg(name));
        const QStringList listed = TaskWait::wait(m_adapter->listDatabases());
        QVERIFY(listed.contains(name));
        QVERIFY(listed.contains(bom + name));

        // Connecting succeeds only if the marked name reaches the server unchanged, and
        // current_database() confirms which database was opened.
        auto marked = std::make_shared<PostgreSQLAdapter>(TestServer::config(bom + name));
        TaskWait::wait(marked->connect(TestServer::password()));
        QCOMPARE(TaskWait::wait(marked->execute(QStringLiteral("SELECT current_database()::text"))),
                 RowList{{bom + name}});
        TaskWait::wait(marked->disconnect());
    }

    void tenMegabyteValueArrivesWhole()
    {
        // Apostrophes, backslashes, text beyond ASCII and line breaks among
        // plain letters, 10 MB in UTF-8.
        const QString pieces[] = {QStringLiteral("a"), QStringLiteral("'"), QStringLiteral("\\"), QStringLiteral("é"),
                                  QStringLiteral("😀"), QStringLiteral("\n"), QStringLiteral("b''")};
        QString value;
        quint32 seed = 12345;
        // Stops at the first round that reaches 10 MiB of UTF-8. Pieces take 1 to 4 bytes (a 1, é
        // 2, b'' 3, 😀 4), about 1.9 on average, so a 65536-piece chunk is near 120 KB and roughly
        // 86 rounds are needed.
        while (value.toUtf8().size() < 10 * 1024 * 1024) {
            QString chunk;
            for (int i = 0; i < 65536; ++i) {
                // A linear congruential step that wraps modulo 2^32 in quint32; the fixed seed
                // makes every run build the same value, and bits from 16 up choose one of the 7
                // pieces.
                seed = seed * 1664525u + 1013904223u;
                chunk += pieces[(seed >> 16) % 7];
            }
            value += chunk;
        }
        // Lowercase hex of the MD5 of the UTF-8 bytes, the form the server's md5(body) returns, so
        // 10 MB are compared by digest.
        const auto md5 = [](const QString &text) {
            return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
        };
        const QList<ColumnSchema> columns = columnsOf(QStringLiteral("notes"));
        // The id goes as the string "1" into an integer column.
        TaskWait::wait(m_adapter->insertRow(QStringLiteral("notes"), columns, {QStringLiteral("1"), value}));
        QCOMPARE(query(QStringLiteral("SELECT md5(body) FROM notes")), QStringList{md5(value)});
        const RowList read = TaskWait::wait(m_adapter->fetchRows(QStringLiteral("notes"), {QStringLiteral("body")}, 1, 0,
                                                                 std::nullopt, std::nullopt, true)).toRows();
        // On a mismatch QVERIFY reports the expression instead of printing two 10 MB strings; a
        // missing row reads as an empty string and fails.
        QVERIFY(read.value(0).value(0) == value);

        const QString updated = value + QStringLiteral("'");
        // The old 10 MB value also locates the row, so it is sent as a match as well as a new
        // value; the extra apostrophe changes the digest.
        TaskWait::wait(m_adapter->updateRow(QStringLiteral("notes"), columns, {QStringLiteral("1"), value},
                                            {QStringLiteral("1"), updated}));
        QCOMPARE(query(QStringLiteral("SELECT md5(body) FROM notes")), QStringList{md5(updated)});
    }

    void loneSurrogateIsRefused()
    {
        // A high surrogate followed by 'c' instead of a low one: incomplete in the middle.
        const QString lone = QStringLiteral("ab") + QChar(0xD83D) + QStringLiteral("cd");
        // A low surrogate at the very end with no high surrogate before it.
        const QString trailing = QStringLiteral("ab") + QChar(0xDE00);
        const QList<ColumnSchema> notes = columnsOf(QStringLiteral("notes"));
        // The three texts tell apart a value, a name, and the whole statement as the place the
        // surrogate was found.
        const QString value =
            QStringLiteral("Query failed: A value contains an incomplete UTF-16 surrogate pair, which has no UTF-8 form. "
                           "Nothing was sent.");
        const QString name =
            QStringLiteral("Query failed: A name contains an incomplete UTF-16 surrogate pair, which has no UTF-8 form. "
                           "Nothing was sent.");
        const QString statement = QStringLiteral(
            "Query failed: The statement contains an incomplete UTF-16 surrogate pair, which has no UTF-8 form. "
            "Nothing was sent.");

        QCOMPARE(failureText(m_adapter->insertRow(QStringLiteral("notes"), notes, {QStringLiteral("1"), lone})), value);
        QCOMPARE(failureText(m_adapter->insertRow(QStringLiteral("notes"), notes, {QStringLiteral("1"), trailing})), value);
        // A row placed directly, so the update and delete have one to match; it must still read
        // 'kept' at the end.
        TestServer::exec(m_db, QStringLiteral("INSERT INTO notes VALUES (1, 'kept')"));
        QCOMPARE(failureText(m_adapter->updateRow(QStringLiteral("notes"), notes, {QStringLiteral("1"), QStringLiteral("kept")},
                                                  {QStringLiteral("1"), lone})),
                 value);
        // Values that only locate a row are checked too.
        QCOMPARE(failureText(m_adapter->deleteRow(QStringLiteral("notes"), notes, {lone})), value);

        NewColumnDef column;
        column.name = QStringLiteral("c");
        column.dataType = QStringLiteral("text");
        QCOMPARE(failureText(m_adapter->createTable(lone, {column})), name);
        column.name = lone;
        QCOMPARE(failureText(m_adapter->createTable(QStringLiteral("surrogate"), {column})), name);
        QCOMPARE(failureText(m_adapter->dropTable(lone)), name);

        // The filter is part of the statement, so it gets the statement text, not the value text.
        QCOMPARE(failureText(m_adapter->rowCount(QStringLiteral("notes"), QStringLiteral("body = '") + lone + QLatin1Char('\''))),
                 statement);
        QCOMPARE(failureText(m_adapter->execute(QStringLiteral("INSERT INTO notes VALUES (2, '") + lone + QStringLiteral("')"))),
                 statement);

        // Nothing reached the server: row 1 is unchanged, there is no row 2, and no table named
        // with 'surrogate' or starting 'ab' exists.
        QCOMPARE(query(QStringLiteral("SELECT id || ':' || body FROM notes")), QStringList{QStringLiteral("1:kept")});
        QCOMPARE(query(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename LIKE '%surrogate%' OR tablename LIKE 'ab%'")),
                 QStringList{QStringLiteral("0")});
    }

    void connectionSettingsAreSentWholeOrRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        const QString nul = QStringLiteral(" contains a NUL character, which PostgreSQL cannot accept.");
        const QString surrogate = QStringLiteral(" contains an incomplete UTF-16 surrogate pair, which has no UTF-8 form.");
        QTest::newRow("host") << "host" << "Invalid configuration: The host" + nul;
        QTest::newRow("user") << "user" << "Invalid configuration: The user name" + nul;
        QTest::newRow("password") << "password" << "Invalid configuration: The password" + nul;
        QTest::newRow("database") << "database" << "Invalid configuration: The database name" + nul;
        QTest::newRow("database, lone surrogate") << "database surrogate" << "Invalid configuration: The database name" + surrogate;
    }
    void connectionSettingsAreSentWholeOrRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, expected);
        // A lone low surrogate for the surrogate row, otherwise a NUL then 'junk', appended to an
        // otherwise valid setting.
        const QString junk = field.endsWith(QLatin1String("surrogate")) ? QString(QChar(0xDC00)) : QChar(0) + QStringLiteral("junk");
        ConnectionConfig config = TestServer::config(QStringLiteral("postgres"));
        QString password = TestServer::password();
        // The final else serves both database rows.
        if (field == QLatin1String("host"))
            config.host += junk;
        else if (field == QLatin1String("user"))
            config.username += junk;
        else if (field == QLatin1String("password"))
            password += junk;
        else
            config.database += junk;
        auto adapter = std::make_shared<PostgreSQLAdapter>(config);
        QCOMPARE(failureText(adapter->connect(password)), expected);
        // A refused setting must leave the adapter unconnected.
        QVERIFY(!adapter->isConnected());
    }

    void noBreakSpaceIsAValue()
    {
        const QList<ColumnSchema> notes = columnsOf(QStringLiteral("notes"));
        TaskWait::wait(m_adapter->insertRow(QStringLiteral("notes"), notes, {QStringLiteral("1"), QStringLiteral("\u00A0")}));
        // Only ASCII space and tab: the query below expects NULL here, while U+00A0 alone above
        // stays a one-character value.
        TaskWait::wait(m_adapter->insertRow(QStringLiteral("notes"), notes, {QStringLiteral("2"), QStringLiteral(" \t")}));
        TaskWait::wait(m_adapter->insertRow(QStringLiteral("notes"), notes,
                                            {QStringLiteral("3"), QStringLiteral(" \u2003x\u00A0\t")}));
        // coalesce shows NULL bodies as 'NULL'; otherwise the first character's code in hex and
        // the length. Row 3 reads '2003:3': the leading space and trailing tab are gone, and
        // U+2003, 'x' and U+00A0 remain.
        QCOMPARE(query(QStringLiteral("SELECT coalesce(to_hex(ascii(body)) || ':' || length(body), 'NULL') FROM notes ORDER BY id")),
                 (QStringList{QStringLiteral("a0:1"), QStringLiteral("NULL"), QStringLiteral("2003:3")}));
    }
};

// Runs the class under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestPostgreSQLAdapterText)
#include "tst_postgresqladapter_text.moc"
