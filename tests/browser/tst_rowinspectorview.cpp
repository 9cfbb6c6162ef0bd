/*
 * Exercises RowInspectorView through its static comparison helpers and through live views driven
 * by simulated keys and clicks. The static cases check how JSON is laid out for display and when
 * an edited value counts as different from the loaded one. The widget cases build a view from a
 * TableSchema and a RowValues list, then read fields(), editedValues(), hasChanges() and the
 * buttons. Database-backed cases share the BrowserFixture tables made once in initTestCase, so
 * each test reads its own table or clears it first. Save and delete callbacks are counting
 * coroutines, so a test can wait on the counter to learn that the callback ran.
 */
#include "browser/FieldRow.h"
#include "browser/RowInspectorView.h"

#include "BrowserFixture.h"
#include "FakeAdapter.h"
#include "database/DatabaseError.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

// The row inspector: JSON shown and compared by content, edits, revert,
// save and delete, and the read-only form.
class TestRowInspectorView : public QObject {
    Q_OBJECT

    BrowserFixture m_db;

    // Builds a ColumnSchema from a name, a type, a key flag and nullability, leaving the two
    // trailing members default-constructed. Columns default to non-key and nullable, so an id
    // column must pass true, false.
    static ColumnSchema column(const QString &name, const QString &type, bool key = false, bool nullable = true)
    {
        return ColumnSchema{name, type, key, nullable, {}, {}};
    }

    // Coroutine handed to a view as its save or delete callback. It bumps the counter and finishes
    // at once, so QTRY_COMPARE on the counter tells the test that the view invoked it. The
    // pointed-to int must outlive the view, which holds for the stack locals used below.
    static QCoro::Task<void> count(int *calls)
    {
        ++*calls;
        co_return;
    }

    // By keys, as a user edits: the character before the end of the second
    // line (the "1" of `"n": 1,`) becomes "2".
    static void typeTwoBeforeSecondLineEnd(QPlainTextEdit *doc)
    {
        doc->setFocus();
        // Ctrl+Home puts the cursor at the very start, so the Down and End that follow land on the
        // second line whatever the cursor held before.
        QTest::keyClick(doc, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(doc, Qt::Key_Down);
        QTest::keyClick(doc, Qt::Key_End);
        // On the line `  "n": 1,` End leaves the cursor after the comma. Left steps back over the
        // comma, so Backspace removes the 1 and the typed 2 takes its place.
        QTest::keyClick(doc, Qt::Key_Left);
        QTest::keyClick(doc, Qt::Key_Backspace);
        QTest::keyClicks(doc, QStringLiteral("2"));
    }

private slots:
    // Creates every table the database-backed tests use, in one batch. The docs row holds a
    // fraction with more digits than a double keeps and an integer past 64 bits, so any
    // parse-and-reprint on save would show. long_notes holds 10 × 4000 + 3 = 40003 characters.
    // separators is left empty because its test inserts a fresh row for each data row. crowded has
    // ten extra text columns so that the fields overflow the pane.
    void initTestCase()
    {
        TARNEL_REQUIRE_SERVER();
        m_db.open(QStringLiteral("browser_inspector"));
        m_db.exec(QStringLiteral(
            "CREATE TABLE docs (id integer PRIMARY KEY, doc json, docb jsonb, note text);"
            "INSERT INTO docs VALUES (1, '{\"b\": 1.000000000000000000001, \"a\": [12345678901234567890]}',"
            " '{\"z\": 1, \"y\": 2}', 'n');"
            "CREATE TABLE parent (id integer PRIMARY KEY);"
            "CREATE TABLE child (id integer PRIMARY KEY, parent_id integer REFERENCES parent (id));"
            "INSERT INTO parent VALUES (1), (2); INSERT INTO child VALUES (1, 1);"
            "CREATE TABLE surrogates (id integer PRIMARY KEY, doc json);"
            "INSERT INTO surrogates VALUES (1, '{\"n\": 1, \"s\": \"\\udc00\"}');"
            "CREATE TABLE separators (id integer PRIMARY KEY, doc json, docb jsonb);"
            "CREATE TABLE long_notes (id integer PRIMARY KEY, note text);"
            "INSERT INTO long_notes VALUES (1, repeat('abcdefghij', 4000) || 'END');"
            "CREATE TABLE crowded (id integer PRIMARY KEY, doc jsonb, c1 text, c2 text, c3 text, c4 text, c5 text,"
            " c6 text, c7 text, c8 text, c9 text, c10 text);"
            "INSERT INTO crowded (id, doc) VALUES (1, '{}');"));
    }

    // Pairs a loaded value with an edited one, and whether valuesDiffer should report a change for
    // a jsonb column. Layout and key order do not count, but 1 against 1.0 does, so numbers are
    // compared as written rather than by value. The rows named "not json" expect exact text
    // comparison, so " 42" differs from "42".
    void jsonForms_data()
    {
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<bool>("differs");
        const QString doc = QStringLiteral("{\"a\":1,\"b\":[true,null]}");
        // The edited side is produced by displayValue itself, so this row checks that the
        // pretty-printed text the box shows compares equal to the compact loaded text.
        QTest::newRow("display form") << doc << *RowInspectorView::displayValue(doc, column("j", "json")) << false;
        QTest::newRow("spacing only") << doc << "{ \"a\" : 1 ,\n\"b\":[ true , null ] }" << false;
        QTest::newRow("key order") << doc << "{\"b\":[true,null],\"a\":1}" << false;
        QTest::newRow("number changed") << doc << "{\"a\":1.0,\"b\":[true,null]}" << true;
        QTest::newRow("string changed") << "[\"x\"]" << "[\"y\"]" << true;
        QTest::newRow("not json, same") << "42" << "42" << false;
        QTest::newRow("not json, spacing") << "42" << " 42" << true;
    }

    void jsonForms()
    {
        QFETCH(QString, loaded);
        QFETCH(QString, edited);
        QFETCH(bool, differs);
        // The argument order is edited value first, then loaded value.
        QCOMPARE(RowInspectorView::valuesDiffer(edited, loaded, column("j", "jsonb")), differs);
    }

    // Outside JSON types the comparison is by exact text and is null-aware: two nulls are equal,
    // and an empty string is not null. A json[] column is an array type, and displayValue hands it
    // back unchanged rather than pretty-printed.
    void valuesDifferOutsideJson()
    {
        const ColumnSchema text = column("t", "text");
        QVERIFY(!RowInspectorView::valuesDiffer(std::nullopt, std::nullopt, text));
        QVERIFY(RowInspectorView::valuesDiffer(QString(), std::nullopt, text));
        QVERIFY(RowInspectorView::valuesDiffer(QStringLiteral("{}"), QStringLiteral("{ }"), text));
        QCOMPARE(RowInspectorView::displayValue(QStringLiteral("{\"b\":1}"), column("j", "json[]")),
                 QStringLiteral("{\"b\":1}"));
    }

    // Uses a null adapter, so nothing can be saved. The case checks the first state of the view
    // and how emptying a field maps to NULL or to an empty string.
    void editsRevertAndNullRules()
    {
        const TableSchema table{QStringLiteral("t"),
                                {column("id", "integer", true, false), column("doc", "json"),
                                 column("note", "text"), column("name", "text", false, false)}};
        RowInspectorView view(BrowserContext::fixed(nullptr), table,
                              {QStringLiteral("1"), QStringLiteral("{\"b\":2,\"a\":1}"), QString(), QStringLiteral("n")},
                              {}, {});
        view.show();
        QCOMPARE(view.fields().size(), 4);
        // The key column is shown as a label and cannot be edited.
        QVERIFY(!view.fields().at(0)->isEditable());
        QCOMPARE(view.fields().at(0)->valueLabel()->text(), QStringLiteral("1"));
        // Loaded JSON is shown with a two-space indent and sorted keys: {"b":2,"a":1} becomes a on
        // the first member line and b on the second.
        QCOMPARE(view.fields().at(1)->textEdit()->toPlainText(), QStringLiteral("{\n  \"a\": 1,\n  \"b\": 2\n}"));
        QVERIFY(!view.hasChanges());
        QVERIFY(!view.saveButton()->isEnabled());
        QVERIFY(!view.revertButton()->isEnabled());
        // The read-only bar stays hidden because the table has a key column that can address the
        // row.
        QVERIFY(view.readOnlyBar()->isHidden());

        // Spacing in the JSON box is no change.
        QPlainTextEdit *json = view.fields().at(1)->textEdit();
        // The spaces go after the closing brace, outside every JSON token.
        json->moveCursor(QTextCursor::End);
        QTest::keyClicks(json, QStringLiteral("  "));
        QVERIFY(!view.hasChanges());

        // The nullable text was the empty text: emptying it again stores NULL, a change.
        QLineEdit *note = view.fields().at(2)->lineEdit();
        QCOMPARE(note->placeholderText(), QStringLiteral("NULL"));
        QTest::keyClicks(note, QStringLiteral("a"));
        QTest::keyClick(note, Qt::Key_Backspace);
        QCOMPARE(view.editedValues().at(2), std::nullopt);
        QVERIFY(view.hasChanges());
        QVERIFY(view.saveButton()->isEnabled());

        // A NOT NULL field emptied holds the empty text.
        QLineEdit *name = view.fields().at(3)->lineEdit();
        // A NOT NULL column shows "Required" where a nullable one shows "NULL".
        QCOMPARE(name->placeholderText(), QStringLiteral("Required"));
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Backspace);
        QCOMPARE(view.editedValues().at(3), QString());

        // Revert puts every field back to the loaded values, so the emptied name reads "n" again
        // and hasChanges clears.
        QTest::mouseClick(view.revertButton(), Qt::LeftButton);
        QVERIFY(!view.hasChanges());
        QCOMPARE(name->text(), QStringLiteral("n"));
    }

    void editingJsonKeepsEveryOtherCharacter_data()
    {
        // Only the no-break space is expected to appear literally; the other five code points are
        // written as escapes.
        QTest::addColumn<QString>("special");
        QTest::addColumn<bool>("escaped"); // shown as a \u escape in the box
        QTest::newRow("no-break space") << QStringLiteral("\u00a0") << false;
        QTest::newRow("line separator") << QStringLiteral("\u2028") << true;
        QTest::newRow("paragraph separator") << QStringLiteral("\u2029") << true;
        QTest::newRow("next line") << QStringLiteral("\u0085") << true;
        QTest::newRow("U+FDD0") << QStringLiteral("\ufdd0") << true;
        QTest::newRow("U+FDD1") << QStringLiteral("\ufdd1") << true;
    }

    void editingJsonKeepsEveryOtherCharacter()
    {
        // Typing one character into a JSON box changes that character only;
        // characters the box would take for line breaks stay in their string.
        QFETCH(QString, special);
        QFETCH(bool, escaped);
        const TableSchema table{QStringLiteral("t"), {column("id", "integer", true, false), column("doc", "jsonb")}};
        const QString loaded = QStringLiteral("{\"s\": \"a%1b\"}").arg(special);
        RowInspectorView view(BrowserContext::fixed(nullptr), table, {QStringLiteral("1"), loaded}, {}, {});
        view.show();
        QPlainTextEdit *json = view.fields().at(1)->textEdit();
        // Three blocks are expected: the opening brace, the one member, and the closing brace. A
        // separator left raw in the box would split the member line and raise the count.
        QCOMPARE(json->document()->blockCount(), 3);
        json->moveCursor(QTextCursor::End);
        QTest::keyClicks(json, QStringLiteral(" "));
        QVERIFY(!view.hasChanges());
        const QString shownSpecial =
            escaped ? QStringLiteral("\\u%1").arg(int(special.at(0).unicode()), 4, 16, QLatin1Char('0')) : special;
        QVERIFY(view.editedValues().at(1)->contains(QStringLiteral("a%1b").arg(shownSpecial)));
        // normalizedJSON of both sides matching shows that the edited text still means the same
        // document as the loaded one.
        QCOMPARE(RowInspectorView::normalizedJSON(view.editedValues().at(1)), RowInspectorView::normalizedJSON(loaded));
    }

    // A paragraph break pasted or typed inside a JSON string is no raw line
    // break in the text handed over (which no server takes); between tokens
    // it is one.
    void breakInsideAJsonStringStaysInTheString()
    {
        const TableSchema table{QStringLiteral("t"), {column("id", "integer", true, false), column("doc", "jsonb")}};
        RowInspectorView view(BrowserContext::fixed(nullptr), table, {QStringLiteral("1"), QStringLiteral("[\"ab\"]")}, {}, {});
        view.show();
        QPlainTextEdit *json = view.fields().at(1)->textEdit();
        QCOMPARE(json->toPlainText(), QStringLiteral("[\n  \"ab\"\n]"));
        QTextCursor cursor = json->textCursor();
        // Puts the cursor just before the b, inside the string literal.
        cursor.setPosition(json->toPlainText().indexOf(QLatin1Char('b')));
        // U+2029 is what QTextDocument uses for a paragraph break, so inserting it acts like
        // pressing Return at that spot.
        cursor.insertText(QStringLiteral("\u2029"));
        // The break inside the string comes back as the six-character escape, while the document's
        // own line breaks between tokens stay plain newlines.
        QCOMPARE(view.editedValues().at(1), QStringLiteral("[\n  \"a\\u2029b\"\n]"));
        QCOMPARE(RowInspectorView::normalizedJSON(view.editedValues().at(1)), QStringLiteral("[\"a\\u2029b\"]"));
    }

    void readOnlyWithoutKey()
    {
        // Neither column is a key, so the row cannot be addressed for an update.
        const TableSchema table{QStringLiteral("t"), {column("a", "text"), column("j", "jsonb")}};
        RowInspectorView view(BrowserContext::fixed(nullptr), table, {std::nullopt, QStringLiteral("[1]")}, {}, {});
        view.show();
        QVERIFY(view.readOnlyBar()->isVisible());
        QVERIFY(!view.saveButton()->isVisible());
        QVERIFY(!view.fields().at(0)->isEditable());
        // A null in a read-only field is shown as the word NULL in italics, which tells it apart
        // from the text "NULL".
        QCOMPARE(view.fields().at(0)->valueLabel()->text(), QStringLiteral("NULL"));
        QVERIFY(view.fields().at(0)->valueLabel()->font().italic());
        QVERIFY(view.fields().at(1)->textEdit()->isReadOnly());
        // Read-only JSON is still pretty-printed.
        QCOMPARE(view.fields().at(1)->textEdit()->toPlainText(), QStringLiteral("[\n  1\n]"));
    }

    void untouchedJsonIsSentAsLoaded()
    {
        const TableSchema table = m_db.table(QStringLiteral("docs"));
        // Loads the row through the real adapter, so the view gets the server's own text for each
        // column.
        const RowValues row = TaskWait::wait(m_db.adapter->fetchRows(
            table.name, {"id", "doc", "docb", "note"}, 10, 0, std::nullopt, std::nullopt, true))
                                  .first();
        int saved = 0;
        RowInspectorView view(m_db.context(), table, row, [&saved] { return count(&saved); }, {});
        view.show();
        // The long fraction is shown with all its digits.
        QVERIFY(view.fields().at(1)->textEdit()->toPlainText().contains(QStringLiteral("1.000000000000000000001")));
        QLineEdit *note = view.fields().at(3)->lineEdit();
        note->selectAll();
        QTest::keyClicks(note, QStringLiteral("changed"));
        QTest::mouseClick(view.saveButton(), Qt::LeftButton);
        QTRY_COMPARE(saved, 1);
        QTRY_VERIFY(!view.isSaving());
        QCOMPARE(view.saveError(), std::nullopt);
        // Only the note was edited, and the json column still holds its original spacing and key
        // order. The untouched JSON was therefore written back as loaded, not in its
        // pretty-printed form.
        QCOMPARE(m_db.query(QStringLiteral("SELECT doc::text FROM docs")),
                 QStringList({"{\"b\": 1.000000000000000000001, \"a\": [12345678901234567890]}"}));
        QCOMPARE(m_db.query(QStringLiteral("SELECT note FROM docs")), QStringList({"changed"}));

        // An edited JSON value is sent; its digits survive.
        QPlainTextEdit *doc = view.fields().at(1)->textEdit();
        // Replaces the whole document. The number has more significant digits than a double holds,
        // so the read-back shows that the text was sent as typed.
        doc->setPlainText(QStringLiteral("{\"a\": 98765432109876543210.5}"));
        QTest::mouseClick(view.saveButton(), Qt::LeftButton);
        // The same view saves a second time, so the counter reaches 2.
        QTRY_COMPARE(saved, 2);
        QTRY_VERIFY(!view.isSaving());
        QCOMPARE(m_db.query(QStringLiteral("SELECT doc::text FROM docs")),
                 QStringList({"{\"a\": 98765432109876543210.5}"}));
    }

    void longValueIsEditedWhole()
    {
        // The value comes from the fixture's longValue(); the field must hold all of it for the
        // append at the end to land after its final characters.
        const QString note = longValue();
        const TableSchema table = m_db.table(QStringLiteral("long_notes"));
        int saved = 0;
        RowInspectorView view(m_db.context(), table, {QStringLiteral("1"), note}, [&saved] { return count(&saved); }, {});
        view.show();
        QLineEdit *field = view.fields().at(1)->lineEdit();
        QCOMPARE(field->text(), note);
        QVERIFY(!view.hasChanges());
        field->setFocus();
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, QStringLiteral("!"));
        QCOMPARE(view.editedValues().at(1), note + QStringLiteral("!"));
        QTest::mouseClick(view.saveButton(), Qt::LeftButton);
        QTRY_COMPARE(saved, 1);
        QTRY_VERIFY(!view.isSaving());
        QCOMPARE(view.saveError(), std::nullopt);
        // Checked against the database with the same "!" that was typed at the end.
        QVERIFY(holdsLongValue(m_db, QStringLiteral("long_notes"), QStringLiteral("note"), QStringLiteral("!")));
    }

    void unpairedSurrogateEscapeSurvivesAnEdit()
    {
        const TableSchema table = m_db.table(QStringLiteral("surrogates"));
        const RowValues row = TaskWait::wait(
            m_db.adapter->fetchRows(table.name, {"id", "doc"}, 10, 0, std::nullopt, std::nullopt, true)).first();
        int saved = 0;
        RowInspectorView view(m_db.context(), table, row, [&saved] { return count(&saved); }, {});
        view.show();
        QPlainTextEdit *doc = view.fields().at(1)->textEdit();
        // The lone low surrogate is shown as the six-character escape, not decoded into a
        // character.
        QCOMPARE(doc->toPlainText(), QStringLiteral("{\n  \"n\": 1,\n  \"s\": \"\\udc00\"\n}"));
        // Change the number by keys: end of the second line, before the comma.
        typeTwoBeforeSecondLineEnd(doc);
        QVERIFY(view.hasChanges());
        QTest::mouseClick(view.saveButton(), Qt::LeftButton);
        QTRY_COMPARE(saved, 1);
        QTRY_VERIFY(!view.isSaving());
        QCOMPARE(view.saveError(), std::nullopt);
        // The json column keeps the text as sent, so the pretty-printed layout reads back with
        // only n changed and the escape intact.
        QCOMPARE(m_db.query(QStringLiteral("SELECT doc::text FROM surrogates")),
                 QStringList({"{\n  \"n\": 2,\n  \"s\": \"\\udc00\"\n}"}));
    }

    // Documents holding characters a text box takes for line breaks edit and
    // save like any other: another member changed through the box, every
    // untouched member reads back as it was.
    void jsonWithLineBreakingCharactersSaves_data()
    {
        // Ten rows: each of five code points, once in the json column and once in the jsonb
        // column.
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("code");
        for (const QString column : {QStringLiteral("doc"), QStringLiteral("docb")}) {
            for (const int code : {0x2028, 0x2029, 0x85, 0xFDD0, 0xFDD1})
                QTest::addRow("%s U+%04X", qPrintable(column), code) << column << code;
        }
    }

    void jsonWithLineBreakingCharactersSaves()
    {
        QFETCH(QString, column);
        QFETCH(int, code);
        // Replaces the table's one row. n is 1, s holds the character between a and b, and t is
        // the character alone, all cast to the column's own type. chr builds the character on the
        // server, so it never passes through a C++ literal.
        m_db.exec(QStringLiteral("DELETE FROM separators;"
                                 "INSERT INTO separators (id, %1) VALUES (1, ('{\"n\": 1, \"s\": \"a' || chr(%2)"
                                 " || 'b\", \"t\": \"' || chr(%2) || '\"}')::%3)")
                      .arg(column).arg(code).arg(column == QLatin1String("doc") ? "json" : "jsonb"));
        const TableSchema table = m_db.table(QStringLiteral("separators"));
        const RowValues row = TaskWait::wait(
            m_db.adapter->fetchRows(table.name, {"id", "doc", "docb"}, 10, 0, std::nullopt, std::nullopt, true)).first();
        int saved = 0;
        RowInspectorView view(m_db.context(), table, row, [&saved] { return count(&saved); }, {});
        view.show();
        // doc is the second column and docb the third; the other column stays null.
        const int index = column == QLatin1String("doc") ? 1 : 2;
        QPlainTextEdit *doc = view.fields().at(index)->textEdit();
        // Five blocks are expected: the brace, three member lines and the closing brace. One of
        // these characters splitting a line would raise the count.
        QCOMPARE(doc->document()->blockCount(), 5);
        // "n" is on the second line: 1 becomes 2.
        typeTwoBeforeSecondLineEnd(doc);
        QVERIFY(view.hasChanges());
        QTest::mouseClick(view.saveButton(), Qt::LeftButton);
        QTRY_COMPARE(saved, 1);
        QTRY_VERIFY(!view.isSaving());
        QCOMPARE(view.saveError(), std::nullopt);
        // Reads n as text and two booleans that compare s and t with strings rebuilt by chr; "2
        // true true" means only n changed.
        QCOMPARE(m_db.query(QStringLiteral("SELECT (%1->>'n') || ' ' || (%1->>'s' = 'a' || chr(%2) || 'b')"
                                           " || ' ' || (%1->>'t' = chr(%2)) FROM separators")
                                .arg(column).arg(code)),
                 QStringList({"2 true true"}));
    }

    void severalMegabyteDocument()
    {
        QString big = QStringLiteral("{\"items\": [");
        // Each item is about thirty characters, and the doubled backslash in the C++ literal is a
        // single JSON escape for a backslash.
        for (int i = 0; i < 100000; ++i)
            big += QStringLiteral("{\"n\": %1, \"s\": \"value \\\\ %1\"},").arg(i);
        // The final element 1 closes the array after the trailing comma the loop leaves.
        big += QStringLiteral("1]}");
        QVERIFY(big.size() > 3'000'000);
        const TableSchema table{QStringLiteral("t"), {column("id", "integer", true, false), column("doc", "jsonb")}};
        RowInspectorView view(BrowserContext::fixed(nullptr), table, {QStringLiteral("1"), big}, {}, {});
        // The view is only constructed, never shown, so this checks that loading and the first
        // comparison cope with a document of several megabytes.
        QVERIFY(!view.hasChanges());
        // The pretty-printed text is longer than the compact input because of the added newlines
        // and indentation.
        QVERIFY(view.fields().at(1)->textEdit()->toPlainText().size() > big.size());
    }

    // Fields that fill the pane: the save's error under the last of them
    // is scrolled into sight.
    void saveErrorComesIntoSight()
    {
        const TableSchema table = m_db.table(QStringLiteral("crowded"));
        // A RowValues sized to the column count leaves every text column null; only id and doc are
        // set.
        RowValues row(table.columns.size());
        row[0] = QStringLiteral("1");
        row[1] = QStringLiteral("{}");
        RowInspectorView view(m_db.context(), table, row, {}, {});
        // A small window so that the fields take more room than the pane shows.
        view.resize(320, 420);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QPlainTextEdit *doc = view.fields().at(1)->textEdit();
        doc->setFocus();
        QTest::keyClick(doc, Qt::Key_End, Qt::ControlModifier);
        // Appending text after the closing brace leaves the box holding invalid JSON, so the save
        // is expected to fail and the row stays "{}".
        QTest::keyClicks(doc, QStringLiteral(" not json"));
        QTest::mouseClick(view.saveButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!view.isSaving() && view.saveError().has_value(), 20000);
        QVERIFY(view.errorLabel()->isVisible());
        // A non-empty visible region means part of the label is on screen, not clipped out of the
        // scrolled area.
        QTRY_VERIFY(!view.errorLabel()->visibleRegion().isEmpty());
        QCOMPARE(m_db.query(QStringLiteral("SELECT doc::text FROM crowded")), QStringList({"{}"}));
    }

    void deleteAsksFirstAndShowsTheForeignKeyText()
    {
        // Row 1 of parent is referenced by child row 1, so deleting it must fail on the foreign
        // key.
        const TableSchema table = m_db.table(QStringLiteral("parent"));
        int deleted = 0;
        RowInspectorView view(m_db.context(), table, {QStringLiteral("1")}, {},
                              [&deleted](const RowValues &) { return count(&deleted); });
        view.show();
        QTest::mouseClick(view.deleteButton(), Qt::LeftButton);
        QMessageBox *dialog = view.deleteConfirmation();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->text(), QStringLiteral("Delete this row?"));
        QCOMPARE(dialog->informativeText(), QStringLiteral("This action cannot be undone."));
        QPushButton *cancel = nullptr;
        QPushButton *remove = nullptr;
        for (QAbstractButton *button : dialog->buttons()) {
            if (button->text() == QLatin1String("Cancel"))
                cancel = qobject_cast<QPushButton *>(button);
            if (button->text() == QLatin1String("Delete"))
                remove = qobject_cast<QPushButton *>(button);
        }
        QVERIFY(cancel && remove);
        // Cancel closes the dialog without starting a delete.
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY(!dialog->isVisible());
        QVERIFY(!view.isDeleting());

        QTest::mouseClick(view.deleteButton(), Qt::LeftButton);
        QTest::mouseClick(remove, Qt::LeftButton);
        // The failed delete leaves the counter at 0 and shows the server's message in the error
        // label.
        QTRY_VERIFY(view.saveError().has_value());
        QVERIFY(!view.isDeleting());
        // The message has a fixed prefix ending in an em dash, followed by the server's detail and
        // a blank line before the advice.
        QVERIFY2(view.saveError()->startsWith(QStringLiteral("Query failed: Foreign key violation \u2014 ")),
                 qPrintable(*view.saveError()));
        QVERIFY(view.saveError()->endsWith(
            QStringLiteral("\n\nRemove or reassign the referencing rows first, or enable cascade deletes on the constraint.")));
        QVERIFY(view.errorLabel()->isVisible());
        QCOMPARE(deleted, 0);

        // Pointing the view at row 2 clears the old error. Row 2 has no children, so the delete
        // succeeds and only row 1 is left.
        view.setOriginalValues({QStringLiteral("2")});
        QCOMPARE(view.saveError(), std::nullopt);
        // waitFor runs the delete coroutine to completion, skipping the dialog, which only the
        // button path shows.
        QCoro::waitFor(view.deleteCurrentRow());
        QCOMPARE(deleted, 1);
        QCOMPARE(m_db.query(QStringLiteral("SELECT id FROM parent")), QStringList({"1"}));
    }

    // "Save Changes" is disabled while the update runs; when it fails the
    // keyboard focus is back on it, not on whatever came next.
    void failedSaveKeepsTheFocus()
    {
        // updateRow is set to fail and is held, so the test can see the saving state before
        // letting the call finish.
        auto adapter = std::make_shared<FakeAdapter>();
        adapter->connected = true;
        adapter->fail(FakeAdapter::Op::updateRow, DatabaseError::queryFailed(QStringLiteral("no")));
        adapter->hold(FakeAdapter::Op::updateRow);
        const TableSchema table{QStringLiteral("t"),
                                {column("id", "integer", true, false), column("a", "text"), column("b", "text")}};
        RowInspectorView view(BrowserContext::fixed(adapter), table,
                              {QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("y")}, {}, {});
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QLineEdit *field = view.fields().at(1)->lineEdit();
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClicks(field, QStringLiteral("z"));
        // Tabs at most ten times until the save button has focus, so the press below comes from
        // the keyboard.
        for (int i = 0; i < 10 && QApplication::focusWidget() != view.saveButton(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), view.saveButton());
        QTest::keyClick(view.saveButton(), Qt::Key_Space);
        // The held call keeps the view in its saving state until it is released.
        QVERIFY(view.isSaving());
        adapter->release(FakeAdapter::Op::updateRow);
        QTRY_VERIFY(!view.isSaving());
        QVERIFY(view.saveError().has_value());
        QCOMPARE(QApplication::focusWidget(), view.saveButton());
        // The typed text survives the failed save.
        QCOMPARE(field->text(), QStringLiteral("xz"));
    }

    void noAdapterDoesNothing()
    {
        // With a null adapter, saveChanges returns without saving or setting an error, and the
        // edit stays pending.
        const TableSchema table{QStringLiteral("t"), {column("id", "integer", true, false), column("a", "text")}};
        RowInspectorView view(BrowserContext::fixed(nullptr), table, {QStringLiteral("1"), QStringLiteral("x")}, {}, {});
        view.setEditedValue(1, QStringLiteral("y"));
        QCoro::waitFor(view.saveChanges());
        QVERIFY(!view.isSaving());
        QCOMPARE(view.saveError(), std::nullopt);
        QVERIFY(view.hasChanges());
    }
};

QTEST_MAIN(TestRowInspectorView)
#include "tst_rowinspectorview.moc"
