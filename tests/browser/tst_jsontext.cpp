/*
 * Tests that JsonText::compact and JsonText::pretty rewrite JSON text with sorted keys, every
 * number digit and unpaired surrogate escapes kept, and that they return std::nullopt for input
 * they refuse. Also checks that ColumnLayout builds header labels and pixel widths from column
 * schemas and a page of rows. Each _data slot fills a table that its paired slot reads back with
 * QFETCH, once per row.
 */
#include "browser/ColumnLayout.h"
#include "browser/JsonText.h"

#include <QElapsedTimer>
#include <QTest>

// The lossless JSON writer and the grid's column widths.
class TestJsonText : public QObject {
    Q_OBJECT
private slots:
    void rewrites_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("compact");
        QTest::addColumn<QString>("pretty");
        // Pretty output indents two spaces per level and puts each member and element on its own
        // line. Keys come out sorted, so "a" is written before "b" whatever the input order.
        QTest::newRow("sorted keys")
            << R"({"b": 1, "a": [true, null]})" << R"({"a":[true,null],"b":1})"
            << "{\n  \"a\": [\n    true,\n    null\n  ],\n  \"b\": 1\n}";
        // The outputs repeat each literal exactly: 23 integer digits, a fraction finer than a
        // double holds, and an exponent beyond double range. Passing the numbers through a double
        // would fail this row.
        QTest::newRow("numbers keep every digit")
            << R"([12345678901234567890123, 0.10000000000000000001, -1E+400])"
            << R"([12345678901234567890123,0.10000000000000000001,-1E+400])"
            << "[\n  12345678901234567890123,\n  0.10000000000000000001,\n  -1E+400\n]";
        QTest::newRow("strings and escapes")
            << "{\"k\":\"a\\\"b\\\\c\\/d\\u00e9\\n\\ud83d\\ude00\"}" << "{\"k\":\"a\\\"b\\\\c/d\u00e9\\n\U0001F600\"}"
            << "{\n  \"k\": \"a\\\"b\\\\c/d\u00e9\\n\U0001F600\"\n}";
        // json (not jsonb) keeps unpaired surrogate escapes; they stay escapes.
        QTest::newRow("unpaired surrogates")
            << "{\"\\udc00k\":[\"\\udc00\",\"x\\ud800\",\"\\ud800\\ud800\\udc00\",\"\\ude00\\ud83d\"]}"
            << "{\"\\udc00k\":[\"\\udc00\",\"x\\ud800\",\"\\ud800\U00010000\",\"\\ude00\\ud83d\"]}"
            << "{\n  \"\\udc00k\": [\n    \"\\udc00\",\n    \"x\\ud800\",\n    \"\\ud800\U00010000\",\n"
               "    \"\\ude00\\ud83d\"\n  ]\n}";
        // Characters a text box takes for line breaks are written as escapes.
        QTest::newRow("line-breaking characters")
            << "[\"a\u2028b\u2029c\u0085d\ufdd0e\ufdd1\"]"
            << "[\"a\\u2028b\\u2029c\\u0085d\\ufdd0e\\ufdd1\"]"
            << "[\n  \"a\\u2028b\\u2029c\\u0085d\\ufdd0e\\ufdd1\"\n]";
        // An empty object or array stays on one line in pretty output instead of opening an
        // indented block.
        QTest::newRow("empty containers") << "{\"a\":{},\"b\":[]}" << "{\"a\":{},\"b\":[]}"
                                          << "{\n  \"a\": {},\n  \"b\": []\n}";
    }

    void rewrites()
    {
        QFETCH(QString, input);
        QFETCH(QString, compact);
        QFETCH(QString, pretty);
        QCOMPARE(JsonText::compact(input), compact);
        QCOMPARE(JsonText::pretty(input), pretty);
        // Compacting the pretty form must equal compacting the input, which shows pretty only adds
        // whitespace. The dereference relies on pretty succeeding for every row of this table.
        QCOMPARE(JsonText::compact(*JsonText::pretty(input)), compact);
    }

    void rejects_data()
    {
        QTest::addColumn<QString>("input");
        // The top level must be an object or an array; a scalar alone is refused.
        QTest::newRow("lone number") << "42";
        QTest::newRow("lone string") << "\"x\"";
        QTest::newRow("trailing comma") << "[1,]";
        QTest::newRow("leading zero") << "[01]";
        QTest::newRow("garbage after") << "{} x";
        QTest::newRow("raw control") << "[\"a\tb\"]";
        // 600 nested arrays are refused, so the deepest accepted nesting is under 600 levels.
        QTest::newRow("too deep") << QString(600, QLatin1Char('[')) + QString(600, QLatin1Char(']'));
        QTest::newRow("not json") << "hello";
    }

    void rejects()
    {
        QFETCH(QString, input);
        // Both writers report failure the same way, with std::nullopt and no partial text.
        QCOMPARE(JsonText::compact(input), std::nullopt);
        QCOMPARE(JsonText::pretty(input), std::nullopt);
    }

    void severalMegabytes()
    {
        QString big = QStringLiteral("[");
        // With each object about 22 to 32 characters, 200000 of them make well over four million
        // characters. The trailing comma is closed by the final number.
        for (int i = 0; i < 200000; ++i)
            big += QStringLiteral("{\"n\":%1,\"s\":\"value %1\"},").arg(i);
        big += QStringLiteral("0.1234567890123456789]");
        QVERIFY(big.size() > 4'000'000);
        const auto pretty = JsonText::pretty(big);
        QVERIFY(pretty);
        QVERIFY(pretty->endsWith(QStringLiteral("0.1234567890123456789\n]")));
        // Comparing against big itself works because big has no whitespace and its keys "n" and
        // "s" are already in sorted order.
        QCOMPARE(JsonText::compact(*pretty), big);
    }

    void columnWidths()
    {
        ColumnSchema id{QStringLiteral("id"), QStringLiteral("integer"), true, false, {}, {}};
        ColumnSchema n{QStringLiteral("n"), QStringLiteral("text"), false, true, {}, {}};
        ColumnSchema longText{QStringLiteral("body"), QStringLiteral("text"), false, true, {}, {}};
        ColumnSchema both{QStringLiteral("ref"), QStringLiteral("integer"), true, false, {}, ForeignKeyRef{}};
        // The marker follows the name after two spaces; with both, "PK" precedes "FK", joined by a
        // comma. The third field marks the key and a ForeignKeyRef in the sixth adds "FK".
        QCOMPARE(ColumnLayout::headerLabel(id), QStringLiteral("id  [PK]"));
        QCOMPARE(ColumnLayout::headerLabel(both), QStringLiteral("ref  [PK, FK]"));

        ColumnSchema words{QStringLiteral("jp"), QStringLiteral("text"), false, true, {}, {}};
        // Rows shorter than the columns read NULL in the missing cells.
        const RowList rows{{QStringLiteral("123"), std::nullopt, QString(5'000'000, QLatin1Char('x')), {},
                            QStringLiteral("\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8")},
                           {QStringLiteral("1"), std::nullopt, QStringLiteral("e\u0301\u00e9")}};
        const QMap<int, int> widths =
            ColumnLayout::idealWidths({id, n, longText, both, words}, RowPage::fromRows(rows, 5));
        // Width is characters times 7.2 plus 20, rounded: "id  [PK]" has 8 characters, 8 * 7.2 +
        // 20 = 77.6, giving 78.
        QCOMPARE(widths.value(0), 78);  // the header "id  [PK]" is longest
        // The header "n" is 1 character, but a NULL cell counts 4: 4 * 7.2 + 20 = 48.8, giving 49.
        QCOMPARE(widths.value(1), 49);  // NULL counts as 4 characters
        QVERIFY(widths.value(2) >= 400); // a long text is measured only up to the cap
        QCOMPARE(ColumnLayout::clampedWidth(widths.value(2)), 400);
        // "ref  [PK, FK]" is 13 characters and is longer than its NULL cells.
        QCOMPARE(widths.value(3), qRound(13 * 7.2 + 20));
        QCOMPARE(widths.value(4), qRound(7 * 7.2 + 20)); // characters, not their 21 UTF-8 bytes
        // With no rows only the header counts: 1 * 7.2 + 20 = 27.2, giving 27.
        QCOMPARE(ColumnLayout::idealWidths({n}, {}).value(0), 27); // header only
        // "e" with a combining accent counts as one character and the precomposed letter as
        // another, so three code units give 2.
        QCOMPARE(ColumnLayout::characterCount(QStringLiteral("e\u0301\u00e9"), 100), 2);
    }
};

QTEST_GUILESS_MAIN(TestJsonText)
#include "tst_jsontext.moc"
