/*
 * Tests TableDataState against the tables built in initTestCase on a live server, and, for
 * ordering cases, against a FakeAdapter whose operations can be held and released one by one. Each
 * test builds its own state over one table and drives it through loads, page moves, sorts,
 * filters, saved filter sets and pending edits, then checks rows, counts, labels and errors.
 * settle polls until a load started without an awaitable has finished. RowGridModel and
 * RowInspectorView are run over the same state to check how cells are shown and how concurrent
 * saves combine. The tests that add or remove rows of big put them back, because later tests
 * expect its 2,500 rows.
 */
#include "browser/RowGridModel.h"
#include "browser/RowInspectorView.h"
#include "browser/SavedFilterStore.h"
#include "browser/TableDataState.h"

#include "BrowserFixture.h"
#include "FakeAdapter.h"
#include "TestFilters.h"
#include "TestSettings.h"

#include <QFont>
#include <QLocale>
#include <QTest>

// Loading, paging, sorting, filtering and saving pending edits of the table
// browser's state, on the test cluster (and a scripted adapter for the
// order of late results).
class TestTableDataState : public QObject {
    Q_OBJECT

    BrowserFixture m_db;
    // Held by pointer so the settings object is created in initTestCase, after the server check;
    // init resets it before every test so saved filter sets from one test do not reach the next.
    std::unique_ptr<TestSettings> m_settings;

    // Used after calls such as nextPage, sortByColumn and setPageLimit, which start a load without
    // returning an awaitable; the macro keeps processing events while it polls, for up to 20
    // seconds.
    static void settle(TableDataState &state)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!state.isLoading(), 20000);
    }

private slots:
    void initTestCase()
    {
        TARNEL_REQUIRE_SERVER();
        // The expected texts group digits with commas ("2,001", "~2,500"), so the default locale
        // is set to US English before any state formats a number.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_settings = std::make_unique<TestSettings>();
        m_db.open(QStringLiteral("browser_state"));
        // big is analysed so a row estimate exists; fresh is never analysed and so has none. items
        // mixes NULLs, case, a percent sign, a backslash, a quote and a column name holding a
        // quote. edits has a char(5) column, an identity key and CHECK (n > 0). nokey has no
        // primary key, and "odd/na\me" has a slash and a backslash in its name plus a jsonb
        // column.
        m_db.exec(QStringLiteral(
            "CREATE TABLE big (id integer PRIMARY KEY, label text);"
            "INSERT INTO big SELECT g, 'row ' || g FROM generate_series(1, 2500) g;"
            "ANALYZE big;"
            "CREATE TABLE fresh (id integer PRIMARY KEY);"
            "INSERT INTO fresh SELECT g FROM generate_series(1, 1200) g;"
            "CREATE TABLE items (id integer PRIMARY KEY, name text, n integer, \"we\"\"ird\" text);"
            "INSERT INTO items VALUES (1, 'Apple', 10, 'a'), (2, 'banana', 20, NULL),"
            " (3, 'Cherry%', NULL, 'c'), (4, 'back\\slash', 5, 'd'), (5, '' || chr(39) || ' OR true --', 7, 'e');"
            "CREATE TABLE edits (id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY, code char(5),"
            " n integer CHECK (n > 0));"
            "INSERT INTO edits (code, n) VALUES ('a', 1), ('b', 2), ('c', 3);"
            "CREATE TABLE nokey (a text, b text);"
            "INSERT INTO nokey VALUES ('x', 'y');"
            "CREATE TABLE \"odd/na\\me\" (id integer PRIMARY KEY, \"we\"\"ird\" text, doc jsonb);"
            "INSERT INTO \"odd/na\\me\" VALUES (1, 'x', NULL);"));
    }

    void init() { m_settings->reset(); }

    void pagesWithAnEstimatedCount()
    {
        // The unfiltered count comes from the planner's estimate: 2,500 rows at the default 1,000
        // a page gives ceil(2500 / 1000) = 3 pages, and the "~" in the status marks the total as
        // estimated.
        TableDataState state(m_db.context(), m_db.table(QStringLiteral("big")));
        QCoro::waitFor(state.runTableTask());
        QCOMPARE(state.totalRowCount(), 2500);
        QVERIFY(state.countIsEstimate());
        QCOMPARE(state.rowData().size(), 1000);
        QCOMPARE(state.statusText(), QStringLiteral("1\u20131,000 of ~2,500 rows"));
        QCOMPARE(state.pageLabel(), QStringLiteral("Page 1 of 3 pages"));
        QVERIFY(!state.isLastPage());

        state.nextPage();
        settle(state);
        QCOMPARE(state.currentPage(), 1);
        QCOMPARE(state.rowData().first().first(), QStringLiteral("1001"));
        QCOMPARE(state.totalRowCount(), 2500); // a page load does not recount
        // Page index 2 holds rows 2,001 to 2,500, that is 500 rows, fewer than a full page, so it
        // counts as the last page.
        state.nextPage();
        settle(state);
        QCOMPARE(state.rowData().size(), 500);
        QVERIFY(state.isLastPage());
        QCOMPARE(state.statusText(), QStringLiteral("2,001\u20132,500 of ~2,500 rows"));

        // Rows beyond a stale estimate stay reachable, and no page follows
        // the last row.
        m_db.exec(QStringLiteral("INSERT INTO big SELECT g, 'late' FROM generate_series(2501, 3200) g"));
        // A page's rows are read only when it loads, so the test steps back and forward to reload
        // page index 2 after the insert. It now holds ids 2,001 to 3,000, a full page, so the
        // label counts one page past the three that the estimate gives.
        state.previousPage();
        settle(state);
        state.nextPage();
        settle(state);
        QCOMPARE(state.rowData().size(), 1000);
        QVERIFY(!state.isLastPage());
        QCOMPARE(state.pageLabel(), QStringLiteral("Page 3 of 4 pages"));
        // Ids 3,001 to 3,200 fill only 200 rows, so this page is the last even though the estimate
        // still says 2,500.
        state.nextPage();
        settle(state);
        QCOMPARE(state.rowData().size(), 200);
        QVERIFY(state.isLastPage());
        QCOMPARE(state.pageLabel(), QStringLiteral("Page 4 of 4 pages"));
        // Removes the 700 added rows so later tests find big at 2,500 rows again.
        m_db.exec(QStringLiteral("DELETE FROM big WHERE id > 2500"));
    }

    void pagesWithAnExactCount()
    {
        TableDataState state(m_db.context(), m_db.table(QStringLiteral("big")));
        // With a filter applied the count is exact: ids 501 to 2,500 give 2,000 rows and two
        // pages, so the second page is the last although it is full, unlike the estimated case.
        state.setFilters({makeFilter(QStringLiteral("id"), FilterOperator::greaterThan, QStringLiteral("500"))});
        QCoro::waitFor(state.reload());
        QCOMPARE(state.totalRowCount(), 2000);
        QVERIFY(!state.countIsEstimate());
        QVERIFY(state.filtersApplied());
        QCOMPARE(state.pageLabel(), QStringLiteral("Page 1 of 2 pages"));
        state.nextPage();
        settle(state);
        QVERIFY(state.isLastPage());
        QCOMPARE(state.rowData().size(), 1000);

        // A filter matching nothing: empty page, no status text, one page.
        state.setFilters({makeFilter(QStringLiteral("id"), FilterOperator::lessThan, QStringLiteral("0"))});
        // reload is called again because setFilters alone starts no load here.
        QCoro::waitFor(state.reload());
        QCOMPARE(state.totalRowCount(), 0);
        QCOMPARE(state.statusText(), QString());
        QCOMPARE(state.pageLabel(), QStringLiteral("Page 1 of 1 pages"));
        QVERIFY(state.isLastPage());
    }

    void neverAnalysedTableHasNoTotal()
    {
        // fresh has 1,200 rows but no statistics, so no total is known.
        TableDataState state(m_db.context(), m_db.table(QStringLiteral("fresh")));
        QCoro::waitFor(state.reload());
        // -1 means "no estimate". It differs from the empty value that a failed load leaves (see
        // badFilterValueShowsTheServerError).
        QCOMPARE(state.totalRowCount(), -1);
        QCOMPARE(state.totalPages(), 1);
        QCOMPARE(state.statusText(), QStringLiteral("1\u20131,000 rows"));
        QCOMPARE(state.pageLabel(), QStringLiteral("Page 1"));
        // Without a total, the state can only tell that a page is the last when it comes back
        // short: 1,000 rows here, then 200.
        QVERIFY(!state.isLastPage()); // the page is full
        state.nextPage();
        settle(state);
        QCOMPARE(state.rowData().size(), 200);
        QVERIFY(state.isLastPage());
    }

    void sortTogglesOnTheServer()
    {
        TableDataState state(m_db.context(), m_db.table(QStringLiteral("items")));
        QCoro::waitFor(state.reload());
        // Column 2 is n, holding 10, 20, NULL, 5 and 7 for ids 1 to 5.
        state.sortByColumn(2); // n ascending, NULL last
        settle(state);
        QCOMPARE(columnTexts(state.rowData(), 2),
                 QStringList({"5", "7", "10", "20", "<null>"}));
        state.sortByColumn(2); // descending, NULL still last
        settle(state);
        QCOMPARE(columnTexts(state.rowData(), 2),
                 QStringList({"20", "10", "7", "5", "<null>"}));
        // An out-of-range sort column must neither fail the query nor drop rows: all 5 rows of
        // items still load.
        state.setSortOrder({{99, ColumnSortComparator::Order::forward}}); // no such column: no ORDER BY
        settle(state);
        QCOMPARE(state.loadError(), std::nullopt);
        QCOMPARE(state.rowData().size(), 5);
    }

    // Unsorted, and sorted by a column whose values repeat: the page is
    // ordered by the key too, so rows the server stores anew (every update
    // does) stay where they were, read through the state as through the
    // adapter alone.
    void changedRowsKeepTheirPlaceInThePage_data()
    {
        QTest::addColumn<int>("sortColumn");
        // -1 means no sort column; reload loads the page in its default order.
        QTest::newRow("unsorted") << -1;
        // Column 1 is tier, which holds id % 3, so ten rows share each value and only the key can
        // order rows within a tier.
        QTest::newRow("sorted by a repeating column") << 1;
    }

    void changedRowsKeepTheirPlaceInThePage()
    {
        QFETCH(int, sortColumn);
        // The table is recreated for each data row so every run starts from freshly inserted rows,
        // unaffected by the previous run's update.
        m_db.exec(QStringLiteral("DROP TABLE IF EXISTS ranked;"
                                 "CREATE TABLE ranked (id integer PRIMARY KEY, tier integer, note text);"
                                 "INSERT INTO ranked SELECT g, g % 3, 'n' FROM generate_series(1, 30) g"));
        TableDataState state(m_db.context(), m_db.table(QStringLiteral("ranked")));
        // sortByColumn starts its own load, so only the unsorted case needs an explicit reload.
        if (sortColumn < 0)
            QCoro::waitFor(state.reload());
        else
            state.sortByColumn(sortColumn);
        settle(state);
        const QStringList before = columnTexts(state.rowData(), 0);
        // The first two ids shown are updated, since rewritten rows are the ones that could move
        // if the page were not also ordered by the key.
        m_db.exec(QStringLiteral("UPDATE ranked SET note = note || '!' WHERE id IN (%1, %2)").arg(before.at(0), before.at(1)));
        // loadPage reloads the current page in place; its id column must match the list taken
        // before the update.
        QCoro::waitFor(state.loadPage());
        QCOMPARE(columnTexts(state.rowData(), 0), before);
    }

    void pageSizeChangeReloadsFromTheFirstPage()
    {
        TableDataState state(m_db.context(), m_db.table(QStringLiteral("big")));
        // setPageLimit starts a load by itself, hence settle rather than a reload.
        state.setPageLimit(100);
        settle(state);
        // Four moves at 100 rows a page reach page index 4, rows 401 to 500.
        for (int i = 0; i < 4; ++i) {
            state.nextPage();
            settle(state);
        }
        QCOMPARE(state.currentPage(), 4);
        // A new limit goes back to page 0; with 500 a page, 2,500 rows give 5 pages.
        state.setPageLimit(500);
        settle(state);
        QCOMPARE(state.currentPage(), 0);
        QCOMPARE(state.rowData().size(), 500);
        QCOMPARE(state.rowData().first().first(), QStringLiteral("1"));
        QCOMPARE(state.pageLabel(), QStringLiteral("Page 1 of 5 pages"));
    }

    void everyOperator_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("ids");
        // The operator is stored as an int and cast back to FilterOperator in everyOperator.
        const auto row = [](const char *name, const char *column, FilterOperator op, const QString &value,
                            const QStringList &ids) {
            QTest::newRow(name) << QString::fromUtf8(column) << int(op) << value << ids;
        };
        row("equals is case-sensitive", "name", FilterOperator::equals, "apple", {});
        row("equals", "name", FilterOperator::equals, "Apple", {"1"});
        row("equals on a number's text", "n", FilterOperator::equals, "10", {"1"});
        // Row 3 has n NULL; a NULL compared with 10 is not true, so the row is left out of "not
        // equal" too.
        row("notEquals skips NULL", "n", FilterOperator::notEquals, "10", {"2", "4", "5"});
        // Compared as integers, only 10 and 20 exceed 7; compared as text, "10", "20" and "5"
        // would all sort before "7" and match nothing.
        row("greaterThan in the column's type", "n", FilterOperator::greaterThan, "7", {"1", "2"});
        row("lessThan", "n", FilterOperator::lessThan, "7", {"4"});
        row("greaterThanOrEqual", "n", FilterOperator::greaterThanOrEqual, "10", {"1", "2"});
        row("lessThanOrEqual", "n", FilterOperator::lessThanOrEqual, "7", {"4", "5"});
        row("contains ignores case", "name", FilterOperator::contains, "AN", {"2"});
        // An unescaped "%" inside the contains pattern matches any text, so all five names match.
        row("contains a percent sign as a wildcard", "name", FilterOperator::contains, "%", {"1", "2", "3", "4", "5"});
        // The C++ literal is a backslash followed by "%", which escapes the wildcard, so only
        // "Cherry%" matches.
        row("contains an escaped percent sign", "name", FilterOperator::contains, "\\%", {"3"});
        // "Apple" is excluded although it holds only a capital "A", so notContains also ignores
        // case; only "Cherry%" and "' OR true --" lack any "a".
        row("notContains", "name", FilterOperator::notContains, "a", {"3", "5"});
        // startsWith "ch" matches "Cherry%", so it ignores case as well.
        row("startsWith", "name", FilterOperator::startsWith, "ch", {"3"});
        row("isNull", "n", FilterOperator::isNull, "", {"3"});
        row("isNotNull", "we\"ird", FilterOperator::isNotNull, "", {"1", "3", "4", "5"});
        // The hostile text is compared as a value: it matches row 5, which stores exactly that
        // text, and does not widen the result.
        row("hostile value is a value", "name", FilterOperator::equals, "' OR true --", {"5"});
        row("backslash is literal", "name", FilterOperator::equals, "back\\slash", {"4"});
        row("quoted column", "we\"ird", FilterOperator::equals, "c", {"3"});
    }

    void everyOperator()
    {
        QFETCH(QString, column);
        QFETCH(int, op);
        QFETCH(QString, value);
        QFETCH(QStringList, ids);
        TableDataState state(m_db.context(), m_db.table(QStringLiteral("items")));
        // Sorting by id fixes the order so the ids compare as a list.
        state.setSortOrder({{0, ColumnSortComparator::Order::forward}});
        state.setFilters({makeFilter(column, FilterOperator(op), value)});
        QCoro::waitFor(state.reload());
        QCOMPARE(state.loadError(), std::nullopt);
        QCOMPARE(columnTexts(state.rowData(), 0), ids);
        // The count is exact under a filter, so it must equal the number of matching ids.
        QCOMPARE(state.totalRowCount(), ids.size());
    }

    void connectorJoinsFilters()
    {
        TableDataState state(m_db.context(), m_db.table(QStringLiteral("items")));
        state.setSortOrder({{0, ColumnSortComparator::Order::forward}});
        // Row 3 is the only row with n NULL, and row 1 is the only "Apple"; no row is both.
        state.setFilters({makeFilter("n", FilterOperator::isNull, ""),
                          makeFilter("name", FilterOperator::equals, "Apple")});
        // The connector joins every filter in the list; the reload applies the change.
        state.setFilterConnector(FilterConnector::or_);
        QCoro::waitFor(state.reload());
        QCOMPARE(columnTexts(state.rowData(), 0), QStringList({"1", "3"}));
        state.setFilterConnector(FilterConnector::and_);
        QCoro::waitFor(state.reload());
        QVERIFY(state.rowData().isEmpty());
    }

    void badFilterValueShowsTheServerError()
    {
        TableDataState state(m_db.context(), m_db.table(QStringLiteral("items")));
        // The server cannot read "abc" as an integer, so the load fails with the server's message.
        state.setFilters({makeFilter("n", FilterOperator::greaterThan, "abc")});
        QCoro::waitFor(state.reload());
        QVERIFY(state.loadError());
        QVERIFY2(state.loadError()->contains(QStringLiteral("integer")), qPrintable(*state.loadError()));
        QVERIFY(state.rowData().isEmpty());
        // A failed load leaves the count empty rather than at 0 or -1.
        QCOMPARE(state.totalRowCount(), std::nullopt);
    }

    void savedSetsRoundTrip()
    {
        // A new connection id per run keeps sets saved by earlier runs out of this state, since
        // sets are keyed by connection.
        const QUuid connection = QUuid::createUuid();
        const BrowserContext context = BrowserContext::fixed(m_db.adapter, connection, m_db.database);
        {
            TableDataState state(context, m_db.table(QStringLiteral("items")));
            // The blank second filter is stored with the set as it is: the reloaded set still has
            // two filters.
            state.setFilters({makeFilter("name", FilterOperator::contains, "an"),
                              makeFilter("", FilterOperator::equals, "")});
            state.setFilterConnector(FilterConnector::or_);
            // Saving twice under one name adds a second entry instead of replacing the first, so
            // there are 2 sets; deleting the first leaves one.
            state.saveFilterSet(QStringLiteral("Recent"));
            state.saveFilterSet(QStringLiteral("Recent"));
            QCOMPARE(state.savedFilters().size(), 2);
            state.deleteSavedFilter(state.savedFilters().first().id);
        }
        // The first state has been destroyed with its block; a new state over the same context and
        // table reads the remaining set back during runTableTask.
        TableDataState state(context, m_db.table(QStringLiteral("items")));
        QCoro::waitFor(state.runTableTask());
        QCOMPARE(state.savedFilters().size(), 1);
        const SavedFilter set = state.savedFilters().first();
        QCOMPARE(set.name, QStringLiteral("Recent"));
        QCOMPARE(set.connector, FilterConnector::or_);
        QCOMPARE(set.filters.size(), 2);

        // Loading the set applies its filters and starts a load. Only "banana" contains "an", and
        // the blank filter adds no rows even under OR, so the result is id 2 alone.
        state.loadSavedFilter(set);
        settle(state);
        QVERIFY(state.filtersApplied());
        QCOMPARE(columnTexts(state.rowData(), 0), QStringList({"2"}));

        // Another table of the same database has its own sets.
        TableDataState other(context, m_db.table(QStringLiteral("big")));
        // Sets are stored per table: big, in the same database and connection, has none.
        other.loadSavedFilters();
        QVERIFY(other.savedFilters().isEmpty());
        QVERIFY(state.savedFiltersKey().startsWith(QStringLiteral("saved_filters_") + connection.toString(QUuid::WithoutBraces).toUpper()));
    }

    void clearFiltersReloadsEverything()
    {
        TableDataState state(m_db.context(), m_db.table(QStringLiteral("items")));
        // Opening the panel on an unfiltered state seeds one filter on the first column, id.
        state.toggleFilterPanel();
        QCOMPARE(state.filters().size(), 1);
        QCOMPARE(state.filters().first().columnName, QStringLiteral("id"));
        state.setFilters({makeFilter("id", FilterOperator::equals, "1")});
        QCoro::waitFor(state.reload());
        QCOMPARE(state.rowData().size(), 1);
        // clearFilters hides the panel and starts an unfiltered load, so all 5 rows return.
        state.clearFilters();
        QVERIFY(!state.filterPanelVisible());
        settle(state);
        QCOMPARE(state.rowData().size(), 5);
        QVERIFY(!state.filtersApplied());
    }

    void saveKeepsFailedRowsAndWritesTheRest()
    {
        TableDataState state(m_db.context(), m_db.table(QStringLiteral("edits")));
        state.setSortOrder({{0, ColumnSortComparator::Order::forward}});
        QCoro::waitFor(state.reload());
        QCOMPARE(state.rowData().size(), 3);
        // commitEdit takes the row, the column, the typed text and the loaded value it replaces. n
        // = -5 breaks CHECK (n > 0) when saved, not when committed.
        state.commitEdit(0, 2, QStringLiteral("-5"), state.rowData()[0][2]); // fails the CHECK
        // Leading spaces and the trailing tab are trimmed, so the pending value is "zz".
        state.commitEdit(1, 1, QStringLiteral("  zz\t"), state.rowData()[1][1]);
        state.commitEdit(1, 2, QStringLiteral("22"), state.rowData()[1][2]);
        state.commitEdit(2, 2, QString(), state.rowData()[2][2]); // empty: saved as NULL
        QCOMPARE(state.pendingEditsText(), QStringLiteral("3 rows with unsaved changes"));
        QCOMPARE(state.pendingValue(1, 1), QStringLiteral("zz"));

        // Each row is written on its own: row 0 fails and keeps its edit, while rows 1 and 2 are
        // written and their new values go into the page.
        QCoro::waitFor(state.saveEdits());
        QVERIFY(state.saveEditError());
        QVERIFY2(state.saveEditError()->contains(QStringLiteral("check")), qPrintable(*state.saveEditError()));
        QCOMPARE(state.pendingEdits().keys(), QList<int>({0}));
        QCOMPARE(state.rowData()[1][1], QStringLiteral("zz"));
        QCOMPARE(state.rowData()[2][2], std::nullopt);
        // char(5) pads "zz" to 5 bytes on the server; n = 22 from the same row was written with
        // it.
        QCOMPARE(m_db.query(QStringLiteral("SELECT octet_length(code) || '|' || n FROM edits WHERE id = 2")),
                 QStringList({"5|22"}));
        QCOMPARE(m_db.query(QStringLiteral("SELECT n FROM edits WHERE id = 3")), QStringList({"<null>"}));
        // The failed row still holds its old n of 1.
        QCOMPARE(m_db.query(QStringLiteral("SELECT n FROM edits WHERE id = 1")), QStringList({"1"}));

        // char(n) and identity columns read back as the server stores them.
        QCoro::waitFor(state.reload());
        QCOMPARE(state.rowData()[1][1], QStringLiteral("zz")); // the text form of char(n) drops the padding
        // id is GENERATED ALWAYS AS IDENTITY; the second row reads back as 2.
        QCOMPARE(state.rowData()[1][0], QStringLiteral("2"));
    }

    void hostileNamesAndValues()
    {
        // The table name holds a slash and a backslash, and one column name holds a double quote;
        // loading must still work.
        TableDataState state(m_db.context(), m_db.table(QStringLiteral("odd/na\\me")));
        QCoro::waitFor(state.reload());
        QCOMPARE(state.loadError(), std::nullopt);
        QCOMPARE(state.rowData().size(), 1);
        const QString hostile = QStringLiteral("it's \\ ' OR true --");
        QString big = QStringLiteral("{\"items\": [");
        // Each item is about 30 characters, so 150,000 of them pass 4,000,000 characters; the
        // final 0 makes 150,001 array elements.
        for (int i = 0; i < 150000; ++i)
            big += QStringLiteral("{\"n\": %1, \"s\": \"v\\\\%1\"}, ").arg(i);
        big += QStringLiteral("0]}");
        QVERIFY(big.size() > 4'000'000);
        state.commitEdit(0, 1, hostile, state.rowData()[0][1]);
        // Both edits are on row 0 and are saved together as one row's changes.
        state.commitEdit(0, 2, big, state.rowData()[0][2]);
        QCoro::waitFor(state.saveEdits());
        QCOMPARE(state.saveEditError(), std::nullopt);
        QCOMPARE(m_db.query(QStringLiteral("SELECT \"we\"\"ird\" FROM \"odd/na\\me\"")), QStringList({hostile}));
        QCOMPARE(m_db.query(QStringLiteral("SELECT jsonb_array_length(doc->'items') FROM \"odd/na\\me\"")),
                 QStringList({"150001"}));

        QCoro::waitFor(state.reload());
        RowGridModel model(&state);
        // Display text is cut to displayLimit characters plus an ellipsis, U+2026, so its length
        // is displayLimit + 1.
        const QString shown = model.index(0, 2).data().toString();
        QCOMPARE(shown.size(), RowGridModel::displayLimit + 1);
        QVERIFY(shown.endsWith(QChar(0x2026)));
        // The edit role returns the whole value, compared with the server's own text of doc, since
        // jsonb is printed back by the server and need not match big character for character.
        QCOMPARE(model.index(0, 2).data(Qt::EditRole).toString(),
                 m_db.query(QStringLiteral("SELECT doc::text FROM \"odd/na\\me\"")).first());
    }

    void gridShowsCellsAsLoaded_data()
    {
        QTest::addColumn<CellValue>("loaded");
        QTest::addColumn<QString>("shown");
        // 1,500 characters, each three bytes in UTF-8, exceed the display limit.
        const QString longCjk(1500, QChar(0x65E5));
        QString longEmoji;
        // 800 emoji, each four bytes in UTF-8 and two UTF-16 units in a QString, so 1,600 units.
        for (int i = 0; i < 800; ++i)
            longEmoji += QStringLiteral("\U0001F600");
        QTest::newRow("leading U+FEFF") << CellValue(QStringLiteral("\uFEFFkey")) << QStringLiteral("\uFEFFkey");
        // Empty text and NULL must look different: empty shows nothing, NULL shows the word NULL.
        QTest::newRow("empty text") << CellValue(QString()) << QString();
        QTest::newRow("NULL") << CellValue() << QStringLiteral("NULL");
        QTest::newRow("multi-byte") << CellValue(QStringLiteral("\u65e5\u672c \U0001F600 \u00fc"))
                                    << QStringLiteral("\u65e5\u672c \U0001F600 \u00fc");
        QTest::newRow("long, three bytes a character")
            << CellValue(longCjk) << longCjk.left(RowGridModel::displayLimit) + QChar(0x2026);
        QTest::newRow("long, four bytes a character")
            << CellValue(longEmoji) << longEmoji.left(RowGridModel::displayLimit) + QChar(0x2026);
    }
    void gridShowsCellsAsLoaded()
    {
        // The grid converts the page's cells only when it draws them, and
        // only as far as it draws them; an editor still gets the whole value.
        QFETCH(CellValue, loaded);
        // The whole table comes from the fake adapter, so the loaded cell reaches the grid exactly
        // as given.
        QFETCH(QString, shown);
        auto fake = std::make_shared<FakeAdapter>();
        const TableSchema table{QStringLiteral("t"),
                                {{QStringLiteral("id"), QStringLiteral("integer"), true, false, {}, {}},
                                 {QStringLiteral("v"), QStringLiteral("text"), false, true, {}, {}}}};
        fake->rows = {{QStringLiteral("1"), loaded}};
        fake->count = 1;
        TableDataState state(BrowserContext::fixed(fake), table);
        QCoro::waitFor(state.reload());
        RowGridModel model(&state);
        const QModelIndex cell = model.index(0, 1);
        QCOMPARE(cell.data().toString(), shown);
        // The edit role and originalValueRole give the full loaded text, or empty for NULL;
        // originalValueRole is also a null QVariant for NULL, so the two cases stay distinct.
        QCOMPARE(cell.data(Qt::EditRole).toString(), loaded.value_or(QString()));
        const QVariant original = cell.data(RowGridModel::originalValueRole);
        QCOMPARE(original.isNull(), !loaded.has_value());
        QCOMPARE(original.toString(), loaded.value_or(QString()));
        // NULL cells are drawn in italics.
        QCOMPARE(cell.data(Qt::FontRole).value<QFont>().italic(), !loaded.has_value());
        // Nothing is selected after a load until a row id is set.
        QCOMPARE(state.selectedRowValues(), std::nullopt);
        state.setSelectedRowId(0);
        QCOMPARE(state.selectedRowValues(), (RowValues{QStringLiteral("1"), loaded}));
    }

    void tableWithoutKeyCannotSave()
    {
        TableDataState state(m_db.context(), m_db.table(QStringLiteral("nokey")));
        QCoro::waitFor(state.reload());
        // The column reports itself as editable, so the missing key only shows up when saving.
        QVERIFY(state.isEditableColumn(0));
        state.commitEdit(0, 0, QStringLiteral("changed"), state.rowData()[0][0]);
        QCoro::waitFor(state.saveEdits());
        // The save is refused before anything is written: the edit stays pending and the row keeps
        // "x".
        QCOMPARE(state.saveEditError(), QStringLiteral("Query failed: Cannot update a row without a primary key."));
        QCOMPARE(state.pendingEdits().size(), 1);
        QCOMPARE(m_db.query(QStringLiteral("SELECT a FROM nokey")), QStringList({"x"}));
    }

    void commitRules()
    {
        TableDataState state(m_db.context(), m_db.table(QStringLiteral("items")));
        state.setSortOrder({{0, ColumnSortComparator::Order::forward}});
        QCoro::waitFor(state.reload());
        // Starting to edit a cell also selects its row.
        state.startEditing(1, 1);
        QCOMPARE(state.editingCell(), (CellID{1, 1}));
        QCOMPARE(state.selectedRowId(), 1);
        state.commitEdit(1, 1, QStringLiteral("  abc\t"), state.rowData()[1][1]);
        QCOMPARE(state.editingCell(), std::nullopt);
        QCOMPARE(state.pendingValue(1, 1), QStringLiteral("abc"));
        // "banana " trims to "banana", the loaded value, so the pending edit is removed rather
        // than stored.
        state.commitEdit(1, 1, QStringLiteral("banana "), state.rowData()[1][1]); // back to the loaded value
        QVERIFY(state.pendingEdits().isEmpty());
        // Column 3 of row 2 is NULL; leaving it empty is no change.
        state.commitEdit(1, 3, QString(), state.rowData()[1][3]); // NULL cell left empty
        QVERIFY(state.pendingEdits().isEmpty());
        // Emptying a non-NULL value keeps an empty pending string, which a save writes as NULL.
        state.commitEdit(1, 2, QString(), state.rowData()[1][2]); // a value emptied: saved as NULL
        QCOMPARE(state.pendingValue(1, 2), QString(""));
        state.commitEdit(1, 2, QStringLiteral("20"), state.rowData()[1][2]);
        QVERIFY(state.pendingEdits().isEmpty());
        // Key columns take no edits, so the commit only ends editing.
        state.startEditing(1, 0); // a key cell: no edit is taken, so none is saved
        state.commitEdit(1, 0, QStringLiteral("99"), state.rowData()[1][0]);
        QCOMPARE(state.editingCell(), std::nullopt);
        QVERIFY(!state.hasPendingEdits());
        // A save with nothing pending sets no error and changes no ids.
        QCoro::waitFor(state.saveEdits());
        QCOMPARE(state.saveEditError(), std::nullopt);
        QCOMPARE(m_db.query(QStringLiteral("SELECT string_agg(id::text, ',' ORDER BY id) FROM items")),
                 QStringList({"1,2,3,4,5"}));
        state.commitEdit(0, 1, QStringLiteral("x\n"), state.rowData()[0][1]); // line breaks stay
        QCOMPARE(state.pendingValue(0, 1), QStringLiteral("x\n"));
        QCOMPARE(state.pendingEditsText(), QStringLiteral("1 row with unsaved changes"));
        // Once the sort changes, the page's pending-edit map is empty before the new load has
        // settled; settle then waits for that load before the state goes away.
        state.setSortOrder({{1, ColumnSortComparator::Order::forward}});
        QVERIFY(state.pendingEdits().isEmpty());
        settle(state);
    }

    void pendingEditsStayWithTheirRows()
    {
        TableDataState state(m_db.context(), m_db.table(QStringLiteral("big")));
        // Sorted by id with 100 rows a page; row index 5 is id 6.
        state.setSortOrder({{0, ColumnSortComparator::Order::forward}});
        state.setPageLimit(100);
        settle(state);
        state.commitEdit(5, 1, QStringLiteral("edited"), state.rowData()[5][1]);

        // The page reloaded after a row moved: the edit follows its key.
        const RowValues first = state.rowData().row(0);
        m_db.exec(QStringLiteral("DELETE FROM big WHERE id = 1"));
        // rowDeleted reloads the page; with id 1 gone, id 6 moves from index 5 to 4, and its edit
        // moves with its key.
        QCoro::waitFor(state.rowDeleted(state.tableGeneration(), first));
        QCOMPARE(state.pendingEdits().keys(), QList<int>({4}));
        QCOMPARE(state.rowData()[4][0], QStringLiteral("6"));

        // Another page: nothing carries over to other rows, and the edit
        // waits for its row's page.
        state.nextPage();
        settle(state);
        QVERIFY(state.pendingEdits().isEmpty());
        QVERIFY(state.hasPendingEdits());
        QCOMPARE(state.pendingEditsText(), QStringLiteral("1 row with unsaved changes"));
        state.previousPage();
        settle(state);
        QCOMPARE(state.pendingEdits().keys(), QList<int>({4}));
        QCOMPARE(state.pendingValue(4, 1), QStringLiteral("edited"));
        // Puts id 1 back so big again holds 2,500 rows.
        m_db.exec(QStringLiteral("INSERT INTO big VALUES (1, 'row 1')"));
    }

    void lateResultsAreDropped()
    {
        auto fake = std::make_shared<FakeAdapter>();
        const TableSchema first{QStringLiteral("first"), {{QStringLiteral("a"), QStringLiteral("text"), true, false, {}, {}}}};
        const TableSchema second{QStringLiteral("second"),
                                 {{QStringLiteral("x"), QStringLiteral("text"), true, false, {}, {}},
                                  {QStringLiteral("y"), QStringLiteral("text"), false, true, {}, {}}}};
        TableDataState state(BrowserContext::fixed(fake), first);
        // Holding fetchRows keeps each page load waiting until it is released.
        fake->hold(FakeAdapter::Op::fetchRows);
        fake->rows = {{QStringLiteral("from first")}};
        fake->count = 1;
        state.startReload();
        QVERIFY(state.isLoading());
        // setTable leaves the first load running and starts another, so two fetches wait.
        state.setTable(second); // starts the second table's reload
        QCOMPARE(fake->waiting(FakeAdapter::Op::fetchRows), 2);
        // The first table's rows come back first; they are dropped, and the state keeps loading
        // for the second table.
        fake->releaseOne(FakeAdapter::Op::fetchRows); // the first table's rows arrive late
        QVERIFY(state.rowData().isEmpty());
        QVERIFY(state.isLoading());
        // The rows are changed before the second release so the two results can be told apart.
        fake->rows = {{QStringLiteral("x1"), QStringLiteral("y1")}};
        fake->release(FakeAdapter::Op::fetchRows);
        QTRY_VERIFY(!state.isLoading());
        QCOMPARE(state.rowData().toRows(), (RowList{{QStringLiteral("x1"), QStringLiteral("y1")}}));
        QCOMPARE(state.table().name, QStringLiteral("second"));
    }

    void editCommittedDuringSaveIsKept()
    {
        auto fake = std::make_shared<FakeAdapter>();
        const TableSchema table{QStringLiteral("t"),
                                {{QStringLiteral("id"), QStringLiteral("integer"), true, false, {}, {}},
                                 {QStringLiteral("a"), QStringLiteral("text"), false, true, {}, {}},
                                 {QStringLiteral("b"), QStringLiteral("text"), false, true, {}, {}}}};
        fake->rows = {{QStringLiteral("1"), QStringLiteral("a1"), QStringLiteral("b1")}};
        fake->count = 1;
        TableDataState state(BrowserContext::fixed(fake), table);
        QCoro::waitFor(state.reload());
        state.commitEdit(0, 1, QStringLiteral("new a"), QStringLiteral("a1"));
        // The update is held so an edit can be committed while the save is still running.
        fake->hold(FakeAdapter::Op::updateRow);
        auto save = state.saveEdits();
        QVERIFY(state.isSavingEdits());
        // Column 2 is committed after the save took its edits, so the save does not clear it.
        state.commitEdit(0, 2, QStringLiteral("new b"), QStringLiteral("b1"));
        fake->release(FakeAdapter::Op::updateRow);
        QCoro::waitFor(std::move(save));
        QVERIFY(!state.isSavingEdits());
        // The saved value goes into the page, and only its own pending entry is removed.
        QCOMPARE(state.rowData()[0][1], QStringLiteral("new a"));
        QCOMPARE(state.pendingValue(0, 1), std::nullopt);
        QCOMPARE(state.pendingValue(0, 2), QStringLiteral("new b"));
    }

    void savedRowsNeverLandInAReplacedPage()
    {
        auto fake = std::make_shared<FakeAdapter>();
        const TableSchema table{QStringLiteral("t"),
                                {{QStringLiteral("id"), QStringLiteral("integer"), true, false, {}, {}},
                                 {QStringLiteral("a"), QStringLiteral("text"), false, true, {}, {}}}};
        fake->rows = {{QStringLiteral("1"), QStringLiteral("a1")}, {QStringLiteral("2"), QStringLiteral("a2")}};
        fake->count = 2;
        TableDataState state(BrowserContext::fixed(fake), table);
        QCoro::waitFor(state.reload());
        state.commitEdit(0, 1, QStringLiteral("edited"), QStringLiteral("a1"));
        fake->hold(FakeAdapter::Op::updateRow);
        auto save = state.saveEdits();
        // The next page holds one other row, id 7.
        fake->rows = {{QStringLiteral("7"), QStringLiteral("a7")}};
        state.nextPage(); // another page arrives while the update runs
        QTRY_VERIFY(!state.isLoading());
        // The update finishes after the page was replaced; its row is not written into the new
        // page, which keeps row 7 alone with no edits and no error.
        fake->release(FakeAdapter::Op::updateRow);
        QCoro::waitFor(std::move(save));
        QCOMPARE(state.rowData().toRows(), (RowList{{QStringLiteral("7"), QStringLiteral("a7")}}));
        QVERIFY(state.pendingEdits().isEmpty());
        QCOMPARE(state.saveEditError(), std::nullopt);
    }

    // A save or delete of the inspector's row that returns after the user
    // selected another row: the selection stays on the row the user chose,
    // wherever the page load puts it, and only the deleted row's edits go;
    // an edit committed in the grid while the inspector's update ran is
    // newer than it and stays.
    void resultsActOnTheirOwnRow()
    {
        auto fake = std::make_shared<FakeAdapter>();
        const TableSchema table{QStringLiteral("t"),
                                {{QStringLiteral("id"), QStringLiteral("integer"), true, false, {}, {}},
                                 {QStringLiteral("a"), QStringLiteral("text"), false, true, {}, {}},
                                 {QStringLiteral("b"), QStringLiteral("text"), false, true, {}, {}}}};
        // Builds a row whose a and b values repeat its id, such as {"2", "a2", "b2"}.
        const auto row = [](const QString &id) {
            return RowValues{id, QStringLiteral("a") + id, QStringLiteral("b") + id};
        };
        fake->rows = {row("1"), row("2"), row("3")};
        fake->count = 3;
        TableDataState state(BrowserContext::fixed(fake), table);
        QCoro::waitFor(state.reload());
        // The edit is on id 2, column a.
        state.commitEdit(1, 1, QStringLiteral("edited"), QStringLiteral("a2"));

        // Row 1 saved; the page load comes back with the rows in another order
        // after the user went to row 3.
        state.setSelectedRowId(0);
        fake->hold(FakeAdapter::Op::fetchRows);
        // rowSaved reloads the page for this table generation; the reload is held so the user can
        // select another row first.
        auto saved = state.rowSaved(state.tableGeneration());
        state.setSelectedRowId(2);
        // The reload returns id 3 first: the selection follows id 3 to index 0, and id 2's edit
        // moves to index 2.
        fake->rows = {row("3"), row("1"), row("2")};
        fake->release(FakeAdapter::Op::fetchRows);
        QCoro::waitFor(std::move(saved));
        QCOMPARE(state.selectedRowValues(), row("3"));
        QCOMPARE(state.pendingEdits().keys(), QList<int>({2}));

        // Row 1 deleted while row 3 is selected.
        fake->rows = {row("3"), row("2")};
        // Deleting id 1 leaves rows 3 and 2: the selection stays on id 3, and id 2's edit moves to
        // index 1.
        QCoro::waitFor(state.rowDeleted(state.tableGeneration(), row("1")));
        QCOMPARE(state.selectedRowValues(), row("3"));
        QCOMPARE(state.pendingEditsText(), QStringLiteral("1 row with unsaved changes"));
        QCOMPARE(state.pendingValue(1, 1), QStringLiteral("edited"));

        // Row 3 deleted while selected: the selection goes with it.
        fake->rows = {row("2")};
        // The deleted row was the selected one, so the selection is cleared, while id 2's edit
        // remains at index 0.
        QCoro::waitFor(state.rowDeleted(state.tableGeneration(), row("3")));
        QCOMPARE(state.selectedRowId(), std::nullopt);
        QCOMPARE(state.pendingValue(0, 1), QStringLiteral("edited"));

        // The inspector took in "edited" and wrote over it; "b" was committed
        // in the grid after its update went out.
        state.commitEdit(0, 2, QStringLiteral("later"), QStringLiteral("b2"));
        RowValues written = row("2");
        written[1] = QStringLiteral("typed over");
        // The last argument gives the pending values the inspector took in, column 1's "edited".
        // That entry is dropped because the write covers it, while column 2's "later" is newer
        // than the write and stays.
        state.rowWritten(state.tableGeneration(), row("2"), written, {{1, QStringLiteral("edited")}});
        QCOMPARE(state.pendingValue(0, 1), std::nullopt);
        QCOMPARE(state.pendingValue(0, 2), QStringLiteral("later"));
    }

    // The unsaved-edits question's Save can be answered while a save of the
    // same edits runs: the updates go out once, and the action waiting for
    // the answer does not go on while the edits are still unwritten.
    void saveAskedForDuringASaveWritesOnce()
    {
        auto fake = std::make_shared<FakeAdapter>();
        const TableSchema table{QStringLiteral("t"),
                                {{QStringLiteral("id"), QStringLiteral("integer"), true, false, {}, {}},
                                 {QStringLiteral("a"), QStringLiteral("text"), false, true, {}, {}}}};
        fake->rows = {{QStringLiteral("1"), QStringLiteral("a1")}};
        fake->count = 1;
        TableDataState state(BrowserContext::fixed(fake), table);
        QCoro::waitFor(state.reload());
        state.commitEdit(0, 1, QStringLiteral("edited"), QStringLiteral("a1"));
        fake->hold(FakeAdapter::Op::updateRow);
        // The first save holds on its update.
        auto first = state.saveEdits();
        int proceeded = 0;
        int cancelled = 0;
        // The second request sees a save already running and cancels: cancel runs once and proceed
        // never does.
        auto second = state.saveEditsThen([&proceeded] { ++proceeded; }, [&cancelled] { ++cancelled; });
        QTRY_COMPARE(cancelled, 1);

        // The inspector works on the same row through the same fake adapter, whose updates are
        // still held.
        RowInspectorView inspector(BrowserContext::fixed(fake), table, state.rowData().toRows().at(0), {}, {});
        inspector.setEditedValue(1, QStringLiteral("typed"));
        QVERIFY(inspector.hasChanges());
        auto inspectorFirst = inspector.saveChanges();
        // A second inspector save while the first is still running returns false at once.
        QVERIFY(!QCoro::waitFor(inspector.saveChanges()));

        fake->release(FakeAdapter::Op::updateRow);
        QCoro::waitFor(std::move(first));
        QCoro::waitFor(std::move(second));
        QVERIFY(QCoro::waitFor(std::move(inspectorFirst)));
        // Only two updates went out: the first grid save and the first inspector save; the grid's
        // second request and the inspector's second save wrote nothing.
        QCOMPARE(fake->callsOf(FakeAdapter::Op::updateRow).size(), 2); // one for the grid, one for the inspector
        QCOMPARE(proceeded, 0);
    }
};

// QTEST_MAIN supplies main and runs every private slot. The moc include is needed because this
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestTableDataState)
#include "tst_tabledatastate.moc"
