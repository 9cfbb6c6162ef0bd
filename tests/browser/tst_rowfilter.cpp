/*
 * Tests how RowFilter turns one filter into PostgreSQL condition text and joins only complete
 * filters into a WHERE clause. Also covers how SavedFilter lists encode to and decode from JSON,
 * and which malformed lists make decoding throw JsonDecodeError. Finally checks that
 * SavedFilterStore builds distinct preference keys from a server id, database and table and stores
 * lists under them. Filters come from makeFilter; the expected strings are the exact SQL the code
 * must produce.
 */
#include "browser/RowFilter.h"
#include "browser/SavedFilter.h"
#include "browser/SavedFilterStore.h"
#include "database/JsonDecodeError.h"

#include "TestFilters.h"
#include "TestSettings.h"

#include <QJsonDocument>
#include <QTest>

// The filter model: predicates, the joined condition, the stored JSON form
// and the preference keys of saved sets.
class TestRowFilter : public QObject {
    Q_OBJECT

private slots:
    void predicate_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // The operator goes into the table as an int because the column is declared int; predicate
        // converts it back with FilterOperator(op).
        const auto row = [](const char *name, const QString &column, FilterOperator op, const QString &value,
                            const QString &expected) {
            QTest::newRow(name) << column << int(op) << value << expected;
        };
        // Equality and the pattern operators cast the column to TEXT, so any column type compares
        // as text. The order comparisons further down leave the column uncast next to a quoted
        // value.
        row("equals", "name", FilterOperator::equals, "Ann", "CAST(\"name\" AS TEXT) = 'Ann'");
        row("notEquals", "name", FilterOperator::notEquals, "Ann", "CAST(\"name\" AS TEXT) != 'Ann'");
        row("greaterThan", "n", FilterOperator::greaterThan, "5", "\"n\" > '5'");
        row("lessThan", "n", FilterOperator::lessThan, "5", "\"n\" < '5'");
        row("greaterThanOrEqual", "n", FilterOperator::greaterThanOrEqual, "5", "\"n\" >= '5'");
        row("lessThanOrEqual", "n", FilterOperator::lessThanOrEqual, "5", "\"n\" <= '5'");
        // Pattern characters in the value stay pattern characters.
        row("contains", "s", FilterOperator::contains, "a%", "CAST(\"s\" AS TEXT) ILIKE '%a%%'");
        // Once the value holds a backslash the literal becomes an E'' string with the backslash
        // doubled. The pattern the server reads is then a\_b, where \_ is a literal underscore.
        row("contains an escaped underscore", "s", FilterOperator::contains, "a\\_b",
            "CAST(\"s\" AS TEXT) ILIKE E'%a\\\\_b%'");
        row("notContains", "s", FilterOperator::notContains, "x", "CAST(\"s\" AS TEXT) NOT ILIKE '%x%'");
        row("startsWith", "s", FilterOperator::startsWith, "ab", "CAST(\"s\" AS TEXT) ILIKE 'ab%'");
        row("isNull ignores value", "s", FilterOperator::isNull, "zz", "\"s\" IS NULL");
        row("isNotNull", "s", FilterOperator::isNotNull, "", "\"s\" IS NOT NULL");
        // The single quote is doubled, so the rest of the value stays inside the literal instead
        // of becoming SQL.
        row("quote in value", "s", FilterOperator::equals, "' OR true --", "CAST(\"s\" AS TEXT) = ''' OR true --'");
        // A double quote in a column name is doubled inside the quoted identifier.
        row("quote in column", "we\"ird", FilterOperator::isNull, "", "\"we\"\"ird\" IS NULL");
        // A backslash stays literal whatever standard_conforming_strings says.
        row("backslash", "s", FilterOperator::equals, "a\\'b", "CAST(\"s\" AS TEXT) = E'a\\\\''b'");
    }

    void predicate()
    {
        QFETCH(QString, column);
        QFETCH(int, op);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(makeFilter(column, FilterOperator(op), value).sqlCondition(), expected);
    }

    void whereClauseJoinsActiveFiltersOnly()
    {
        // An empty list yields no clause at all, not an empty string.
        QCOMPARE(RowFilter::whereClause({}, FilterConnector::and_), std::nullopt);
        // A filter with no column, or an equals filter with an empty value, is incomplete and left
        // out of the clause.
        const QList<RowFilter> incomplete{makeFilter("", FilterOperator::equals, "x"),
                                          makeFilter("a", FilterOperator::equals, "")};
        QCOMPARE(RowFilter::whereClause(incomplete, FilterConnector::and_), std::nullopt);

        QList<RowFilter> mixed = incomplete;
        // isNull needs no value, so it counts as complete.
        mixed.append(makeFilter("b", FilterOperator::isNull, ""));
        // With one active filter the connector is not written.
        QCOMPARE(RowFilter::whereClause(mixed, FilterConnector::or_), QStringLiteral("\"b\" IS NULL"));

        const QList<RowFilter> three{makeFilter("a", FilterOperator::greaterThan, "1"),
                                     makeFilter("b", FilterOperator::equals, " "),
                                     makeFilter("c", FilterOperator::isNotNull, "")};
        // Conditions are joined with the connector word and no parentheses.
        QCOMPARE(RowFilter::whereClause(three, FilterConnector::or_),
                 QStringLiteral("\"a\" > '1' OR CAST(\"b\" AS TEXT) = ' ' OR \"c\" IS NOT NULL"));
    }

    void savedSetsRoundTrip()
    {
        SavedFilter set;
        set.name = QStringLiteral("Recent");
        set.connector = FilterConnector::or_;
        set.filters = {makeFilter("a", FilterOperator::notEquals, "1"),
                       makeFilter("", FilterOperator::lessThanOrEqual, "")};
        // Operators are stored as symbols rather than enum names. The decode rows further down
        // accept "=" and refuse "!=".
        const QByteArray json = SavedFilter::encodeList({set});
        QVERIFY(json.contains("\"op\":\"\xe2\x89\xa0\""));
        // Written compactly, under the field names.
        QVERIFY(!json.contains(' '));
        QVERIFY(json.contains("\"name\":\"Recent\""));
        QVERIFY(json.contains("\"connector\":\"OR\""));

        const QList<SavedFilter> read = SavedFilter::decodeList(json);
        QCOMPARE(read.size(), 1);
        // Set and filter ids survive the round trip.
        QCOMPARE(read[0].id, set.id);
        QCOMPARE(read[0].name, set.name);
        QCOMPARE(read[0].connector, FilterConnector::or_);
        QCOMPARE(read[0].filters.size(), 2);
        QCOMPARE(read[0].filters[0].id, set.filters[0].id);
        QCOMPARE(read[0].filters[0].op, FilterOperator::notEquals);
        QCOMPARE(read[0].filters[1].op, FilterOperator::lessThanOrEqual);
    }

    void unreadableSets_data()
    {
        QTest::addColumn<QByteArray>("json");
        // good is one valid set object. Each row edits one detail and then wraps it in [ ], so
        // only that edit makes the list unreadable. The set id is upper-case and the filter id
        // lower-case, and both forms are accepted.
        const QByteArray good = R"({"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","name":"n","connector":"AND","filters":[)"
                                R"({"id":"7c9e6679-7425-40de-944b-e07fc1f90ae8","columnName":"a","op":"=","value":"1"}]})";
        // The top level must be an array.
        QTest::newRow("not an array") << QByteArray(R"({"a":1})");
        // The connector must be exactly "AND" or "OR".
        QTest::newRow("lower-case connector") << QByteArray(good).replace("\"AND\"", "\"and\"").prepend('[').append(']');
        QTest::newRow("unknown op") << QByteArray(good).replace("\"=\"", "\"!=\"").prepend('[').append(']');
        QTest::newRow("missing value") << QByteArray(good).replace(",\"value\":\"1\"", "").prepend('[').append(']');
        // "nope-40DE-…" is not a UUID.
        QTest::newRow("bad id") << QByteArray(good).replace("7C9E6679-7425", "nope").prepend('[').append(']');
        QTest::newRow("wrong type") << QByteArray(good).replace("\"name\":\"n\"", "\"name\":3").prepend('[').append(']');
    }

    void unreadableSets()
    {
        QFETCH(QByteArray, json);
        // One bad entry makes the whole decode throw instead of being skipped.
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, SavedFilter::decodeList(json));
    }

    void readsLowerCaseIdsAndIgnoresExtraKeys()
    {
        // Unknown keys are ignored and a lower-case id is read.
        const QByteArray json = R"([{"extra":true,"id":"7c9e6679-7425-40de-944b-e07fc1f90ae7","name":"n","connector":"OR","filters":[]}])";
        QCOMPARE(SavedFilter::decodeList(json).size(), 1);
    }

    void preferenceKeys()
    {
        const QUuid id = QUuid::fromString(QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7"));
        // A missing server id or database becomes "unknown". A given id is written upper-case
        // without braces.
        QCOMPARE(SavedFilterStore::key(std::nullopt, std::nullopt, QStringLiteral("t")),
                 QStringLiteral("saved_filters_unknown_unknown_t"));
        QCOMPARE(SavedFilterStore::key(id, QStringLiteral("db"), QStringLiteral("users")),
                 QStringLiteral("saved_filters_7C9E6679-7425-40DE-944B-E07FC1F90AE7_db_users"));
        // Names that would open settings groups or run into each other
        // never produce the same key.
        const QStringList keys{
            SavedFilterStore::key(id, QStringLiteral("db"), QStringLiteral("a/b")),
            SavedFilterStore::key(id, QStringLiteral("db"), QStringLiteral("a\\b")),
            SavedFilterStore::key(id, QStringLiteral("db/a"), QStringLiteral("b")),
            SavedFilterStore::key(id, QStringLiteral("db"), QStringLiteral("a_b")),
            SavedFilterStore::key(id, QStringLiteral("db_a"), QStringLiteral("b")),
            SavedFilterStore::key(id, QStringLiteral("db"), QStringLiteral("a%2Fb")),
        };
        for (const QString &key : keys) {
            QVERIFY2(!key.contains(QLatin1Char('/')) && !key.contains(QLatin1Char('\\')), qPrintable(key));
            QCOMPARE(keys.count(key), 1);
        }
    }

    void storeKeepsTablesApart()
    {
        // settings is constructed before the store calls and lives until the slot ends.
        TestSettings settings;
        SavedFilter first;
        first.name = QStringLiteral("slash");
        SavedFilter second;
        second.name = QStringLiteral("backslash");
        // Both keys use a null server id and tables differing in one character, so they must map
        // to separate stored lists.
        const QString slashKey = SavedFilterStore::key(std::nullopt, QStringLiteral("db"), QStringLiteral("a/b"));
        const QString backslashKey = SavedFilterStore::key(std::nullopt, QStringLiteral("db"), QStringLiteral("a\\b"));
        SavedFilterStore::store(slashKey, {first});
        SavedFilterStore::store(backslashKey, {second});
        QCOMPARE(SavedFilterStore::load(slashKey).value(0).name, QStringLiteral("slash"));
        QCOMPARE(SavedFilterStore::load(backslashKey).value(0).name, QStringLiteral("backslash"));
        // A key with nothing stored loads as an empty list.
        QVERIFY(SavedFilterStore::load(QStringLiteral("saved_filters_none")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRowFilter)
#include "tst_rowfilter.moc"
