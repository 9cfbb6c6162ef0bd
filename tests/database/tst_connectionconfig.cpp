/*
 * Unit tests for the connection settings value type and its blank-text helpers: trimming, validity
 * of host, user and port, equality, the SSL mode names, and JSON encoding and decoding. Each
 * data-driven slot pairs a _data table of rows with a body that fetches the columns and compares.
 * The decoding tests start from one known-good JSON object and change or remove a single key per
 * row, so each row exercises one rule. A decode counts as failed only when it throws
 * JsonDecodeError.
 */
#include "database/BlankText.h"
#include "database/ConnectionConfig.h"
#include "database/JsonDecodeError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <limits>

class TestConnectionConfig : public QObject {
    Q_OBJECT

    static ConnectionConfig sample()
    {
        // A fixed id, so encoded output can be checked against exact text; the fields run id,
        // name, host, port, username, database, SSL mode.
        return ConnectionConfig{QUuid::fromString(QStringLiteral("{6f1c2a8e-3b4d-4c5e-9f60-7a8b9c0d1e2f}")),
                                QStringLiteral("Local"),
                                QStringLiteral("localhost"),
                                5432,
                                QStringLiteral("postgres"),
                                QStringLiteral("app"),
                                ConnectionConfig::SSLMode::prefer};
    }

    static QJsonObject sampleJson()
    {
        // The same record as sample() in stored form, with the id in the upper-case hyphenated
        // text that toJson writes.
        return QJsonObject{{"id", "6F1C2A8E-3B4D-4C5E-9F60-7A8B9C0D1E2F"},
                           {"name", "Local"},
                           {"host", "localhost"},
                           {"port", 5432},
                           {"username", "postgres"},
                           {"database", "app"},
                           {"sslMode", "prefer"}};
    }

private slots:
    void blankText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::addColumn<bool>("blank");
        QTest::addColumn<QString>("trimmedOfSpaceSeparators");
        // Columns: the input, the expected trimmed(), isBlank() and trimmedOfSpaceSeparators()
        // results; isBlankOfSpaceSeparators is derived from the last column in the body.
        QTest::newRow("empty") << "" << "" << true << "";
        QTest::newRow("spaces and tabs") << " \t \t" << "" << true << "";
        // A value of a no-break space is a value; the connection settings
        // and table names trim every Unicode space separator.
        QTest::newRow("no-break and ideographic space")
            << QStringLiteral("\u00A0\u3000") << QStringLiteral("\u00A0\u3000") << false << "";
        // The separator trim also drops the ASCII spaces here, leaving "x", while trimmed() sees a
        // no-break space at each edge and leaves the text untouched.
        QTest::newRow("no-break space around a space")
            << QStringLiteral("\u00A0 x \u00A0") << QStringLiteral("\u00A0 x \u00A0") << false << "x";
        // Neither trim removes a line break, so a lone "\n" is not blank by either rule.
        QTest::newRow("line break") << "\n" << "\n" << false << "\n";
        // trimmed() strips only the outer spaces and keeps "\r\n".
        QTest::newRow("carriage return in blanks") << " \r\n " << "\r\n" << false << "\r\n";
        QTest::newRow("inner blanks kept") << "\t a b \t" << "a b" << false << "a b";
    }
    void blankText()
    {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QFETCH(bool, blank);
        QFETCH(QString, trimmedOfSpaceSeparators);
        QCOMPARE(BlankText::trimmed(text), trimmed);
        QCOMPARE(BlankText::isBlank(text), blank);
        QCOMPARE(BlankText::trimmedOfSpaceSeparators(text), trimmedOfSpaceSeparators);
        // Blank by separators means the separator trim leaves nothing, so the row needs no column
        // of its own for it.
        QCOMPARE(BlankText::isBlankOfSpaceSeparators(text), trimmedOfSpaceSeparators.isEmpty());
    }

    void isValid_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("username");
        QTest::addColumn<qint64>("port");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "localhost" << "postgres" << qint64(5432) << true;
        // Host validity follows the blank rule above: spaces and tabs only is invalid, while a
        // lone line break is a valid host.
        QTest::newRow("host of spaces and tabs") << " \t " << "postgres" << qint64(5432) << false;
        QTest::newRow("host with surrounding spaces") << " db.example " << "postgres" << qint64(5432) << true;
        QTest::newRow("host of a line break") << "\n" << "postgres" << qint64(5432) << true;
        QTest::newRow("empty host") << "" << "postgres" << qint64(5432) << false;
        QTest::newRow("blank user") << "localhost" << "\t" << qint64(5432) << false;
        // Valid ports are 1 to 65535 inclusive; the qint64 extremes are rejected as well.
        QTest::newRow("port 0") << "localhost" << "postgres" << qint64(0) << false;
        QTest::newRow("port -5") << "localhost" << "postgres" << qint64(-5) << false;
        QTest::newRow("port 1") << "localhost" << "postgres" << qint64(1) << true;
        QTest::newRow("port 65535") << "localhost" << "postgres" << qint64(65535) << true;
        QTest::newRow("port 65536") << "localhost" << "postgres" << qint64(65536) << false;
        QTest::newRow("smallest port") << "localhost" << "postgres" << std::numeric_limits<qint64>::min() << false;
        QTest::newRow("largest port") << "localhost" << "postgres" << std::numeric_limits<qint64>::max() << false;
    }
    void isValid()
    {
        QFETCH(QString, host);
        QFETCH(QString, username);
        QFETCH(qint64, port);
        QFETCH(bool, valid);
        ConnectionConfig config = sample();
        config.host = host;
        config.username = username;
        config.port = port;
        QCOMPARE(config.isValid(), valid);
        QCOMPARE(config.host, host); // the test never trims the stored value
    }

    // Only host, username and port decide validity; empty name and database are allowed.
    void nameAndDatabaseDoNotMatterForValidity()
    {
        ConnectionConfig config = sample();
        config.name.clear();
        config.database.clear();
        QVERIFY(config.isValid());
    }

    void equality()
    {
        const ConnectionConfig a = sample();
        ConnectionConfig b = a;
        QVERIFY(a == b);
        b.name = QStringLiteral("Other");
        QVERIFY(a != b);
        b = a;
        b.port = 5433;
        QVERIFY(a != b);
        b = a;
        // Host comparison is case-sensitive.
        b.host = QStringLiteral("LOCALHOST");
        QVERIFY(a != b);
    }

    void sslModes()
    {
        using M = ConnectionConfig::SSLMode;
        // The modes are listed in this order, each survives rawValue and sslModeFromRaw, and a
        // name in another case or empty text yields nullopt.
        QCOMPARE(ConnectionConfig::allSSLModes(), (QList<M>{M::disable, M::prefer, M::require}));
        for (M mode : ConnectionConfig::allSSLModes())
            QCOMPARE(ConnectionConfig::sslModeFromRaw(ConnectionConfig::rawValue(mode)), mode);
        QCOMPARE(ConnectionConfig::sslModeFromRaw(QStringLiteral("Prefer")), std::nullopt);
        QCOMPARE(ConnectionConfig::sslModeFromRaw(QString()), std::nullopt);
    }

    void jsonRoundTrip()
    {
        ConnectionConfig config = sample();
        config.host = QStringLiteral("  spaced host ");
        config.database.clear();
        config.sslMode = ConnectionConfig::SSLMode::require;
        const QJsonObject object = config.toJson();
        // Seven keys, one per field; the empty database is still written as a key.
        QCOMPARE(object.size(), 7);
        // The id is written upper case, hyphenated, without braces.
        QCOMPARE(object.value("id").toString(), QStringLiteral("6F1C2A8E-3B4D-4C5E-9F60-7A8B9C0D1E2F"));
        QCOMPARE(object.value("host").toString(), QStringLiteral("  spaced host "));
        QCOMPARE(object.value("sslMode").toString(), QStringLiteral("require"));
        // The port is written as a JSON number, not text.
        QVERIFY(object.value("port").isDouble());
        QCOMPARE(ConnectionConfig::fromJson(object), config);
    }

    void decode_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("json"); // the value put under key; empty removes the key
        QTest::addColumn<bool>("decodes");
        QTest::newRow("as written") << "name" << "\"Local\"" << true;
        QTest::newRow("unknown key ignored") << "extra" << "[1, 2]" << true;
        // Id text is accepted in either case and the nil id decodes; braces, missing hyphens, a
        // non-hex digit or a number are rejected.
        QTest::newRow("lower-case id") << "id" << "\"6f1c2a8e-3b4d-4c5e-9f60-7a8b9c0d1e2f\"" << true;
        QTest::newRow("nil id") << "id" << "\"00000000-0000-0000-0000-000000000000\"" << true;
        QTest::newRow("id in braces") << "id" << "\"{6F1C2A8E-3B4D-4C5E-9F60-7A8B9C0D1E2F}\"" << false;
        QTest::newRow("id without hyphens") << "id" << "\"6F1C2A8E3B4D4C5E9F607A8B9C0D1E2F\"" << false;
        QTest::newRow("id with a non-hex digit") << "id" << "\"6F1C2A8E-3B4D-4C5E-9F60-7A8B9C0D1E2G\"" << false;
        QTest::newRow("id as a number") << "id" << "7" << false;
        QTest::newRow("sslMode disable") << "sslMode" << "\"disable\"" << true;
        QTest::newRow("sslMode capitalised") << "sslMode" << "\"Prefer\"" << false;
        QTest::newRow("sslMode unknown") << "sslMode" << "\"verify-full\"" << false;
        // The port must be a JSON number with an integral value that fits 64 bits; a negative one
        // decodes, since range is left to isValid.
        QTest::newRow("port fractional") << "port" << "5432.5" << false;
        QTest::newRow("port as string") << "port" << "\"5432\"" << false;
        QTest::newRow("port beyond 64 bits") << "port" << "1e30" << false;
        QTest::newRow("port negative") << "port" << "-5" << true;
        QTest::newRow("port null") << "port" << "null" << false;
        QTest::newRow("name null") << "name" << "null" << false;
        QTest::newRow("database as number") << "database" << "1" << false;
        QTest::newRow("username as Boolean") << "username" << "true" << false;
        // One row per key with that key removed: every key is required.
        for (const char *key : {"id", "name", "host", "port", "username", "database", "sslMode"})
            QTest::addRow("missing %s", key) << QString::fromLatin1(key) << QString() << false;
    }
    void decode()
    {
        QFETCH(QString, key);
        QFETCH(QString, json);
        QFETCH(bool, decodes);
        QJsonObject object = sampleJson();
        if (json.isEmpty()) {
            object.remove(key);
        } else {
            // QJsonDocument only parses an array or object at top level, so the scalar text is
            // wrapped in brackets and element 0 taken.
            const QJsonDocument wrapper = QJsonDocument::fromJson(QStringLiteral("[%1]").arg(json).toUtf8());
            QVERIFY(wrapper.isArray());
            object.insert(key, wrapper.array().at(0));
        }
        bool decoded = false;
        // Only JsonDecodeError is caught; any other exception escapes and fails the test.
        try {
            ConnectionConfig::fromJson(object);
            decoded = true;
        } catch (const JsonDecodeError &) {
        }
        QCOMPARE(decoded, decodes);
    }

    void decodeIntegerPortAndLowerCaseId()
    {
        // Parsed from text as a stored file would hold it, so the port arrives as an integral JSON
        // number and the id in lower case.
        const QJsonDocument document = QJsonDocument::fromJson(
            R"({"id":"6f1c2a8e-3b4d-4c5e-9f60-7a8b9c0d1e2f","name":"","host":"h","port":5432,)"
            R"("username":"u","database":"","sslMode":"prefer"})");
        const ConnectionConfig config = ConnectionConfig::fromJson(document.object());
        QCOMPARE(config.id, sample().id);
        QCOMPARE(config.port, qint64(5432));
        QCOMPARE(config.sslMode, ConnectionConfig::SSLMode::prefer);
    }
};

QTEST_GUILESS_MAIN(TestConnectionConfig)
#include "tst_connectionconfig.moc"
