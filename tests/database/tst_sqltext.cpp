// Quoting of names and values.
#include "database/DatabaseError.h"
#include "database/SqlText.h"

#include <QTest>

class TestSqlText : public QObject {
    Q_OBJECT

private slots:
    // Wraps the name in double quotes and doubles each embedded double quote; case, spaces and
    // single quotes stay. Example: a"b"" becomes "a""b""""".
    void quoteIdentifier_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "people" << "\"people\"";
        QTest::newRow("capitals and spaces") << "My Table" << "\"My Table\"";
        QTest::newRow("double quotes doubled") << "a\"b\"\"" << "\"a\"\"b\"\"\"\"\"";
        QTest::newRow("single quote kept") << "O'Brien" << "\"O'Brien\"";
        QTest::newRow("empty") << "" << "\"\"";
    }
    void quoteIdentifier()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(SqlText::quoteIdentifier(name), expected);
    }

    // Single quotes are doubled. When a backslash appears, each backslash is doubled too and the
    // literal gets the E prefix. Example: \' becomes E'\\''', with the backslash doubled, the
    // quote doubled, then the closing quote. Doubling quotes keeps the injection row inside one
    // literal.
    void quoteLiteral_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Ann" << "'Ann'";
        QTest::newRow("single quotes doubled") << "O'Brien" << "'O''Brien'";
        QTest::newRow("injection attempt") << "'; DROP TABLE t; --" << "'''; DROP TABLE t; --'";
        QTest::newRow("backslash: escape form") << "a\\b" << "E'a\\\\b'";
        QTest::newRow("backslash before quote") << "\\'" << "E'\\\\'''";
        QTest::newRow("emoji") << "😀" << "'😀'";
        QTest::newRow("only quotes and backslashes") << "''\\'" << "E'''''\\\\'''";
        QTest::newRow("empty") << "" << "''";
    }
    void quoteLiteral()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(SqlText::quoteLiteral(value), expected);
    }

    // A high surrogate not followed by a low one, or a low one with no high before it, is refused
    // by all four functions.
    void loneSurrogateIsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("high surrogate at the end") << QStringLiteral("ab") + QChar(0xD83D);
        QTest::newRow("high surrogate before a letter") << QChar(0xD83D) + QStringLiteral("a");
        QTest::newRow("low surrogate alone") << QStringLiteral("a") + QChar(0xDE00) + QStringLiteral("b");
        QTest::newRow("two high surrogates") << QString(QChar(0xD83D)) + QChar(0xD83D) + QChar(0xDE00);
    }
    void loneSurrogateIsRefused()
    {
        // QString::toUtf8 would send "?" in its place.
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, SqlText::quoteLiteral(text));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, SqlText::quoteIdentifier(text));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, SqlText::requireSendableValue(text));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, SqlText::requireSendable(text));
        // A pair in its right order is one character and is sent.
        QCOMPARE(SqlText::quoteLiteral(QString(QChar(0xD83D)) + QChar(0xDE00)), QStringLiteral("'😀'"));
    }

    void nulIsRefused()
    {
        // QChar(0) sits in the middle, so the string has three characters and the NUL is not a
        // terminator.
        const QString withNul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, SqlText::quoteLiteral(withNul));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, SqlText::quoteIdentifier(withNul));
        // The catch checks the kind: such input is reported as queryFailed.
        try {
            SqlText::quoteLiteral(withNul);
        } catch (const DatabaseError &error) {
            QCOMPARE(error.kind(), DatabaseError::Kind::queryFailed);
        }
    }
};

QTEST_GUILESS_MAIN(TestSqlText)
#include "tst_sqltext.moc"
