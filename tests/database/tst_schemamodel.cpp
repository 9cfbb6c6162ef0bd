/*
 * Exercises DatabaseError and the schema value types: DatabaseSchema, TableSchema, ColumnSchema
 * and ForeignKeyRef. The error tests build each kind through its factory. They then compare its
 * description, its equality with other errors, and the text seen once it is caught as
 * std::exception. The schema tests compare values field by field, write them with toJson and read
 * them back with fromJson. Malformed input must throw JsonDecodeError. Each _data slot fills rows
 * that QFETCH reads in the slot of the same name, so column names and fetch types must match.
 */
#include "database/DatabaseError.h"
#include "database/DatabaseSchema.h"
#include "database/JsonDecodeError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

class TestSchemaModel : public QObject {
    Q_OBJECT

    static ColumnSchema idColumn()
    {
        return ColumnSchema{QStringLiteral("id"), QStringLiteral("integer"), true, false,
                            QStringLiteral("nextval('t_id_seq'::regclass)"), std::nullopt};
    }

    // Qt yields an empty object for invalid JSON or a non-object top level, so a malformed row
    // would fail as missing keys rather than as a parse error.
    static QJsonObject parseObject(const QByteArray &json)
    {
        const QJsonDocument document = QJsonDocument::fromJson(json);
        return document.object();
    }

private slots:
    // Kind travels as an int and is cast back in errorDescriptions. Kinds with a payload render as
    // prefix, colon, space and payload, so an empty payload leaves the text ending in ": ". The
    // other two kinds take no payload and have fixed sentences.
    void errorDescriptions_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("description");
        using K = DatabaseError::Kind;
        QTest::newRow("connectionFailed") << int(K::connectionFailed) << "timeout" << "Connection failed: timeout";
        QTest::newRow("connectionFailed empty") << int(K::connectionFailed) << "" << "Connection failed: ";
        QTest::newRow("queryFailed") << int(K::queryFailed) << "syntax" << "Query failed: syntax";
        QTest::newRow("invalidConfiguration empty") << int(K::invalidConfiguration) << "" << "Invalid configuration: ";
        QTest::newRow("authenticationFailed") << int(K::authenticationFailed) << ""
                                              << "Authentication failed. Check your username and password.";
        QTest::newRow("notConnected") << int(K::notConnected) << "" << "Not connected to a database.";
    }
    void errorDescriptions()
    {
        QFETCH(int, kind);
        QFETCH(QString, payload);
        QFETCH(QString, description);
        // The return after the switch only runs for an int outside the listed kinds, and it keeps
        // every path returning a DatabaseError.
        const auto make = [&]() {
            switch (DatabaseError::Kind(kind)) {
            case DatabaseError::Kind::connectionFailed: return DatabaseError::connectionFailed(payload);
            case DatabaseError::Kind::queryFailed: return DatabaseError::queryFailed(payload);
            case DatabaseError::Kind::invalidConfiguration: return DatabaseError::invalidConfiguration(payload);
            case DatabaseError::Kind::authenticationFailed: return DatabaseError::authenticationFailed();
            case DatabaseError::Kind::notConnected: return DatabaseError::notConnected();
            }
            return DatabaseError::notConnected();
        };
        const DatabaseError error = make();
        QCOMPARE(error.description(), description);
        // What a view shows for a caught error, also through the base type.
        try {
            // Thrown by value and caught through the base class, which shows DatabaseError derives
            // from std::exception and that what() carries the same text as UTF-8.
            throw error;
        } catch (const std::exception &caught) {
            QCOMPARE(userFacingDescription(caught), description);
            QCOMPARE(QString::fromUtf8(caught.what()), description);
        }
    }

    // Equality needs kind and payload to match: the same payload under another kind differs, and
    // payload-free kinds compare equal only to themselves.
    void errorEquality()
    {
        QVERIFY(DatabaseError::queryFailed("x") == DatabaseError::queryFailed("x"));
        QVERIFY(DatabaseError::queryFailed("x") != DatabaseError::queryFailed("y"));
        QVERIFY(DatabaseError::queryFailed("x") != DatabaseError::connectionFailed("x"));
        QVERIFY(DatabaseError::authenticationFailed() == DatabaseError::authenticationFailed());
        QVERIFY(DatabaseError::authenticationFailed() != DatabaseError::notConnected());
    }

    // An exception that is not a DatabaseError has its what() text passed through unchanged.
    void foreignDescriptionPassesThrough()
    {
        const std::runtime_error other("server closed the connection");
        QCOMPARE(userFacingDescription(other), QStringLiteral("server closed the connection"));
    }

    void tableEqualityCoversColumns()
    {
        const TableSchema a{QStringLiteral("t"), {idColumn()}};
        // b starts as a copy and is reset from a before each change, so each inequality check has
        // exactly one differing column field.
        TableSchema b = a;
        QVERIFY(a == b);
        b.columns[0].defaultValue.reset();
        QVERIFY(a != b);
        QCOMPARE(a.name, b.name);
        b = a;
        b.columns[0].foreignKey = ForeignKeyRef{QStringLiteral("u"), QStringLiteral("id")};
        QVERIFY(a != b);
        b = a;
        // Only letter case differs, so name comparison is case-sensitive.
        b.columns[0].name = QStringLiteral("ID");
        QVERIFY(a != b);
    }

    void columnOptionalsAbsentOrNull_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Both rows must decode to empty optionals: a key left out and a key set to null are read
        // the same way, and the unknown key is ignored.
        QTest::newRow("missing") << QByteArray(R"({"name":"a","dataType":"text","isPrimaryKey":false,"isNullable":true})");
        QTest::newRow("null") << QByteArray(R"({"name":"a","dataType":"text","isPrimaryKey":false,"isNullable":true,)"
                                            R"("defaultValue":null,"foreignKey":null,"unknown":1})");
    }
    void columnOptionalsAbsentOrNull()
    {
        QFETCH(QByteArray, json);
        const ColumnSchema column = ColumnSchema::fromJson(parseObject(json));
        QCOMPARE(column.defaultValue, std::nullopt);
        QCOMPARE(column.foreignKey, std::nullopt);
        const QJsonObject written = column.toJson();
        QVERIFY(!written.contains("defaultValue"));
        QVERIFY(!written.contains("foreignKey"));
        // Empty optionals are left out rather than written as null, so only the four required keys
        // remain.
        QCOMPARE(written.size(), 4);
    }

    void schemaRoundTrip()
    {
        ColumnSchema owner{QStringLiteral("owner_id"), QStringLiteral("integer"), false, true, std::nullopt,
                           ForeignKeyRef{QStringLiteral("users"), QStringLiteral("id")}};
        const DatabaseSchema schema{QStringLiteral("app"),
                                    {TableSchema{QStringLiteral("items"), {idColumn(), owner}},
                                     TableSchema{QStringLiteral("empty"), {}}}};
        const QJsonObject object = schema.toJson();
        // tables[0].columns[0] is idColumn, so this checks that the default is written as a plain
        // JSON string.
        const QJsonObject firstColumn = object["tables"].toArray()[0].toObject()["columns"].toArray()[0].toObject();
        QCOMPARE(firstColumn.value("defaultValue").toString(), idColumn().defaultValue.value());
        QCOMPARE(DatabaseSchema::fromJson(object), schema);
    }

    void emptySchemaRoundTrip()
    {
        const DatabaseSchema schema{QStringLiteral("empty"), {}};
        const QJsonObject object = schema.toJson();
        // An empty table list is still written as an array, because the decoder rejects a missing
        // tables key, as the "tables missing" row shows.
        QVERIFY(object.value("tables").isArray());
        QVERIFY(object.value("tables").toArray().isEmpty());
        QCOMPARE(DatabaseSchema::fromJson(object), schema);
    }

    // Each row breaks one rule: a required key is missing, a value has the wrong JSON type, a
    // nested foreign key lacks a field, or an optional is present with the wrong type. The
    // databaseName row shows null counts as absent for optional keys but not for a required one.
    void schemaDecodeFailures_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("tables missing") << QByteArray(R"({"databaseName":"d"})");
        QTest::newRow("tables not an array") << QByteArray(R"({"databaseName":"d","tables":{}})");
        QTest::newRow("table not an object") << QByteArray(R"({"databaseName":"d","tables":[1]})");
        QTest::newRow("column without isNullable")
            << QByteArray(R"({"databaseName":"d","tables":[{"name":"t","columns":[)"
                          R"({"name":"a","dataType":"text","isPrimaryKey":false}]}]})");
        QTest::newRow("isPrimaryKey as text")
            << QByteArray(R"({"databaseName":"d","tables":[{"name":"t","columns":[)"
                          R"({"name":"a","dataType":"text","isPrimaryKey":"no","isNullable":true}]}]})");
        QTest::newRow("foreign key without column")
            << QByteArray(R"({"databaseName":"d","tables":[{"name":"t","columns":[)"
                          R"({"name":"a","dataType":"text","isPrimaryKey":false,"isNullable":true,)"
                          R"("foreignKey":{"referencedTable":"u"}}]}]})");
        QTest::newRow("defaultValue as number")
            << QByteArray(R"({"databaseName":"d","tables":[{"name":"t","columns":[)"
                          R"({"name":"a","dataType":"text","isPrimaryKey":false,"isNullable":true,"defaultValue":1}]}]})");
        QTest::newRow("databaseName null") << QByteArray(R"({"databaseName":null,"tables":[]})");
    }
    void schemaDecodeFailures()
    {
        QFETCH(QByteArray, json);
        // Passes only if JsonDecodeError, or a type derived from it, escapes fromJson.
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, DatabaseSchema::fromJson(parseObject(json)));
    }
};

QTEST_GUILESS_MAIN(TestSchemaModel)
#include "tst_schemamodel.moc"
