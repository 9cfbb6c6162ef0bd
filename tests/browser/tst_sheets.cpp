/*
 * Drives CreateTableSheet and AddRowSheet through simulated keys and clicks, and checks what they
 * show, what they hand over and what the server ends up holding. The create-sheet cases cover the
 * default column, the rules that tie the nullable box to the key box and to serial types, the
 * heading layout, quoted names and failed creates. The add-row cases cover each field's
 * placeholder and value, pasted long values, generated columns and a refused insert. Cases that
 * need a server use the BrowserFixture tables from initTestCase. Others use a null adapter, or a
 * FakeAdapter told to fail or hold an operation.
 */
#include "browser/AddFieldRow.h"
#include "browser/AddRowSheet.h"
#include "browser/ColumnDefRow.h"
#include "browser/CreateTableSheet.h"
#include "ui/ActionButton.h"

#include "BrowserFixture.h"
#include "FakeAdapter.h"
#include "database/DatabaseError.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// The create-table and add-row sheets, driven by clicks and keys.
class TestSheets : public QObject {
    Q_OBJECT

    BrowserFixture m_db;

    // Coroutine given as a create or insert callback; the counter rising tells the test that the
    // sheet invoked it.
    static QCoro::Task<void> count(int *calls)
    {
        ++*calls;
        co_return;
    }

    // Space flips a focused check box; focus is given first so the key lands on the box.
    static void toggle(QCheckBox *box)
    {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
    }

    // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice.
    // Emitting it by hand runs whatever the row ties to picking a type.
    static void chooseType(ColumnDefRow *row, const QString &type)
    {
        QComboBox *box = row->typeBox();
        box->setCurrentIndex(box->findText(type));
        emit box->activated(box->currentIndex());
    }

private slots:
    // target mixes a serial key, a required name, a foreign key, a jsonb column and a date
    // default. gen_target's twice column is generated as n * 2.
    void initTestCase()
    {
        TARNEL_REQUIRE_SERVER();
        m_db.open(QStringLiteral("browser_sheets"));
        m_db.exec(QStringLiteral(
            "CREATE TABLE parent (id integer PRIMARY KEY);"
            "CREATE TABLE target (id serial PRIMARY KEY, name text NOT NULL, note text,"
            " parent_id integer REFERENCES parent (id), doc jsonb, created date DEFAULT current_date);"
            "CREATE TABLE long_rows (id integer PRIMARY KEY, body text NOT NULL);"
            "CREATE TABLE gen_target (id integer PRIMARY KEY, n integer, twice integer GENERATED ALWAYS AS (n * 2) STORED);"));
    }

    void freshCreateSheetAndColumnRules()
    {
        CreateTableSheet sheet(BrowserContext::fixed(nullptr), {});
        sheet.open();
        // It opens ready for the table's name.
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        // The sheet opens with focus on the table name, so typing lands there directly.
        QTRY_COMPARE(QApplication::focusWidget(), sheet.nameField());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("t"));
        QCOMPARE(sheet.nameField()->text(), QStringLiteral("t"));
        sheet.nameField()->clear();
        // A fresh sheet holds one column: id, bigserial, key, not nullable, with the nullable box
        // disabled.
        QCOMPARE(sheet.rows().size(), 1);
        ColumnDefRow *first = sheet.rows().first();
        QCOMPARE(first->nameField()->text(), QStringLiteral("id"));
        QCOMPARE(first->typeBox()->currentText(), QStringLiteral("bigserial"));
        QVERIFY(first->primaryKeyBox()->isChecked());
        QVERIFY(!first->nullableBox()->isChecked());
        QVERIFY(!first->nullableBox()->isEnabled());
        QVERIFY(!sheet.createButton()->isEnabled());
        // A name of spaces and a tab keeps Create disabled, so blank names count as empty.
        QTest::keyClicks(sheet.nameField(), QStringLiteral(" \t "));
        QVERIFY(!sheet.createButton()->isEnabled());
        QTest::keyClicks(sheet.nameField(), QStringLiteral("x"));
        QVERIFY(sheet.createButton()->isEnabled());
        QCOMPARE(ColumnDefRow::columnTypeChoices().size(), 14);

        QTest::mouseClick(sheet.addColumnButton(), Qt::LeftButton);
        QCOMPARE(sheet.rows().size(), 2);
        ColumnDefRow *added = sheet.rows().at(1);
        QCOMPARE(added->nameField()->text(), QString());
        // An added column starts as text, nullable, with its nullable box enabled.
        QCOMPARE(added->typeBox()->currentText(), QStringLiteral("text"));
        QVERIFY(added->nullableBox()->isChecked() && added->nullableBox()->isEnabled());

        // A serial type forces NOT NULL and disables the box. Going back to text enables the box
        // again but leaves it unticked.
        chooseType(added, QStringLiteral("serial"));
        QVERIFY(!added->nullableBox()->isChecked());
        QVERIFY(!added->nullableBox()->isEnabled());
        chooseType(added, QStringLiteral("text"));
        QVERIFY(added->nullableBox()->isEnabled());
        QVERIFY(!added->nullableBox()->isChecked());
        toggle(added->nullableBox());
        QVERIFY(sheet.columns().at(1).isNullable);
        // Ticking the key forces not null; unticking it enables the box again but leaves it
        // unticked.
        toggle(added->primaryKeyBox());
        QVERIFY(!added->nullableBox()->isChecked() && !added->nullableBox()->isEnabled());
        toggle(added->primaryKeyBox());
        QVERIFY(added->nullableBox()->isEnabled() && !added->nullableBox()->isChecked());
        QCOMPARE(sheet.columns().at(1).isPrimaryKey, false);

        // Removing the default column leaves only the added text column; QTRY waits in case the
        // row goes away after the click returns.
        QTest::mouseClick(first->deleteButton(), Qt::LeftButton);
        QTRY_COMPARE(sheet.rows().size(), 1);
        QCOMPARE(sheet.columns().size(), 1);
        QCOMPARE(sheet.columns().first().dataType, QStringLiteral("text"));
    }

    // Each heading of the column list stands over its own control: a click
    // straight below "PK" ticks the key box, one below "Null" the nullable
    // box, and the remove button is under the blank slot, clear of "Null".
    void headingsStandOverTheirControls()
    {
        CreateTableSheet sheet(BrowserContext::fixed(nullptr), {});
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTest::mouseClick(sheet.addColumnButton(), Qt::LeftButton);
        QTRY_COMPARE(sheet.rows().size(), 2);
        ColumnDefRow *row = sheet.rows().at(1);
        QTRY_VERIFY(row->isVisible());
        // Finds a visible label by its exact text, or returns null.
        const auto heading = [&sheet](const QString &text) -> QLabel * {
            for (QLabel *label : sheet.findChildren<QLabel *>()) {
                if (label->text() == text && label->isVisible())
                    return label;
            }
            return nullptr;
        };
        const auto centreX = [](QWidget *widget) { return widget->mapToGlobal(widget->rect().center()).x(); };
        // Clicks the row's child widget at the heading's x and the row's middle y, as a user
        // clicking straight below the heading would.
        const auto clickBelow = [row](QLabel *label) {
            const QPoint global(label->mapToGlobal(label->rect().center()).x(),
                                row->mapToGlobal(row->rect().center()).y());
            QWidget *target = row->childAt(row->mapFromGlobal(global));
            QVERIFY(target);
            QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFromGlobal(global));
        };

        QLabel *pk = heading(QStringLiteral("PK"));
        QLabel *null = heading(QStringLiteral("Null"));
        QVERIFY(pk && null);
        QVERIFY(row->nullableBox()->isChecked());
        // The added text column starts nullable, so a click below Null unticks it and leaves the
        // key alone.
        clickBelow(null);
        QVERIFY(!row->column().isNullable);
        QVERIFY(!row->column().isPrimaryKey);
        clickBelow(pk);
        QVERIFY(row->column().isPrimaryKey);
        QCOMPARE(sheet.rows().size(), 2); // nothing was removed
        const QRect nullArea(null->mapToGlobal(QPoint(0, 0)), null->size());
        const QRect removeArea(row->deleteButton()->mapToGlobal(QPoint(0, 0)), row->deleteButton()->size());
        // The remove button starts right of the Null label's right edge, so a click under Null
        // cannot hit it.
        QVERIFY(removeArea.left() > nullArea.right());
        // The Type heading and the type box are centred within 2 pixels of each other.
        QVERIFY(qAbs(centreX(heading(QStringLiteral("Type"))) - centreX(row->typeBox())) <= 2);
    }

    void createFromTheDefaultSheetWithAQuotedName()
    {
        int created = 0;
        CreateTableSheet sheet(m_db.context(), [&created] { return count(&created); });
        sheet.show();
        // The name has leading spaces, a double quote inside and a trailing tab.
        QTest::keyClicks(sheet.nameField(), QStringLiteral("  we\"ird table\t"));
        QTest::keyClick(sheet.nameField(), Qt::Key_Return); // Return does not create
        QCOMPARE(created, 0);
        QTest::mouseClick(sheet.createButton(), Qt::LeftButton);
        // Create is disabled while the create runs.
        QVERIFY(!sheet.createButton()->isEnabled());
        QTRY_COMPARE(created, 1);
        QTRY_VERIFY(!sheet.isVisible());
        // The stored name is trimmed of outer whitespace but keeps the inner quote and space.
        QCOMPARE(m_db.query(QStringLiteral("SELECT relname FROM pg_class WHERE relname LIKE 'we%' AND relkind = 'r'")),
                 QStringList({"we\"ird table"}));
        // In the regclass literal the quote is doubled inside the quoted identifier. The default
        // bigserial id reads back as bigint.
        QCOMPARE(m_db.query(QStringLiteral("SELECT attname || ' ' || format_type(atttypid, atttypmod) FROM pg_attribute "
                                           "WHERE attrelid = '\"we\"\"ird table\"'::regclass AND attnum > 0")),
                 QStringList({"id bigint"}));
    }

    void createFailuresStayInTheSheet()
    {
        int created = 0;
        CreateTableSheet sheet(m_db.context(), [&created] { return count(&created); });
        sheet.show();
        QTest::keyClicks(sheet.nameField(), QStringLiteral("nothing"));
        // With its only column removed, the create fails and the sheet stays open, showing the
        // error with Create enabled again.
        QTest::mouseClick(sheet.rows().first()->deleteButton(), Qt::LeftButton);
        QTest::mouseClick(sheet.createButton(), Qt::LeftButton);
        QTRY_VERIFY(sheet.saveError().has_value());
        QVERIFY(sheet.errorLabel()->isVisible());
        QVERIFY(sheet.isVisible());
        QVERIFY(sheet.createButton()->isEnabled());

        // Two key columns: the server refuses; the old error goes first.
        QTest::mouseClick(sheet.addColumnButton(), Qt::LeftButton);
        QTest::mouseClick(sheet.addColumnButton(), Qt::LeftButton);
        QTest::keyClicks(sheet.rows().at(0)->nameField(), QStringLiteral("a"));
        QTest::keyClicks(sheet.rows().at(1)->nameField(), QStringLiteral("b"));
        toggle(sheet.rows().at(0)->primaryKeyBox());
        toggle(sheet.rows().at(1)->primaryKeyBox());
        // The first error is kept so that the wait below can tell when a different message has
        // replaced it.
        const QString firstError = *sheet.saveError();
        QTest::mouseClick(sheet.createButton(), Qt::LeftButton);
        QTRY_VERIFY(sheet.saveError().has_value() && *sheet.saveError() != firstError);
        QCOMPARE(created, 0);
        // The failed create keeps the name and both column rows for another try.
        QCOMPARE(sheet.nameField()->text(), QStringLiteral("nothing"));
        QCOMPARE(sheet.columns().size(), 2);
    }

    void aSecondCreateClearsTheOldErrorFirst()
    {
        auto fake = std::make_shared<FakeAdapter>();
        // The first create is told to fail. It is then switched to succeed and held, so the second
        // attempt can be watched halfway.
        fake->fail(FakeAdapter::Op::createTable, DatabaseError::queryFailed(QStringLiteral("first")));
        int created = 0;
        CreateTableSheet sheet(BrowserContext::fixed(fake), [&created] { return count(&created); });
        sheet.show();
        QTest::keyClicks(sheet.nameField(), QStringLiteral("t"));
        QTest::mouseClick(sheet.createButton(), Qt::LeftButton);
        QTRY_COMPARE(sheet.saveError(), QStringLiteral("Query failed: first"));
        fake->succeed(FakeAdapter::Op::createTable);
        fake->hold(FakeAdapter::Op::createTable);
        QTest::mouseClick(sheet.createButton(), Qt::LeftButton);
        // The old error is cleared as soon as the second create starts, before the held call
        // finishes.
        QCOMPARE(sheet.saveError(), std::nullopt);
        QVERIFY(!sheet.errorLabel()->isVisible());
        QVERIFY(!sheet.createButton()->isEnabled());
        QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton); // closing does not stop the create
        QVERIFY(!sheet.isVisible());
        fake->release(FakeAdapter::Op::createTable);
        QTRY_COMPARE(created, 1);
        // The fake saw two create calls: the failed one and the released one.
        QCOMPARE(fake->callsOf(FakeAdapter::Op::createTable).size(), 2);
    }

    // A failed create's or insert's error reads whole, wrapped over as many
    // lines as it needs, at the sheet's smallest size.
    void sheetErrorsReadWhole_data()
    {
        // One row checks the create sheet and the other the add-row sheet, against the same long
        // message.
        QTest::addColumn<bool>("create");
        QTest::newRow("create table") << true;
        QTest::newRow("add row") << false;
    }

    void sheetErrorsReadWhole()
    {
        QFETCH(bool, create);
        // A sentence of about 120 characters repeated three times, long enough to wrap over
        // several lines at the minimum width.
        const QString message = QStringLiteral("the server refused this for a reason that takes a good many words "
                                               "to tell, over more than two lines of a narrow sheet: ")
                                    .repeated(3);
        auto fake = std::make_shared<FakeAdapter>();
        fake->fail(create ? FakeAdapter::Op::createTable : FakeAdapter::Op::insertRow,
                   DatabaseError::queryFailed(message));
        const TableSchema table{QStringLiteral("t"),
                                {ColumnSchema{QStringLiteral("note"), QStringLiteral("text"), false, true, {}, {}}}};
        // The base-class pointer owns either sheet, while the error label is taken from the
        // concrete type.
        std::unique_ptr<DatabaseSheet> sheet;
        QLabel *error = nullptr;
        if (create) {
            auto *createSheet = new CreateTableSheet(BrowserContext::fixed(fake), {});
            sheet.reset(createSheet);
            error = createSheet->errorLabel();
            QTest::keyClicks(createSheet->nameField(), QStringLiteral("t"));
            sheet->show();
            QTest::mouseClick(createSheet->createButton(), Qt::LeftButton);
        } else {
            auto *addSheet = new AddRowSheet(BrowserContext::fixed(fake), table, {});
            sheet.reset(addSheet);
            error = addSheet->errorLabel();
            sheet->show();
            QTest::mouseClick(addSheet->insertButton(), Qt::LeftButton);
        }
        QTRY_VERIFY(sheet->saveError().has_value());
        sheet->resize(sheet->minimumSize());
        QTRY_COMPARE(sheet->size(), sheet->minimumSize());
        QCoreApplication::processEvents();
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), *sheet->saveError());
        QVERIFY(error->wordWrap());
        // A height at least heightForWidth means no wrapped line is cut off.
        QVERIFY2(error->height() >= error->heightForWidth(error->width()),
                 qPrintable(QStringLiteral("%1 of %2").arg(error->height()).arg(error->heightForWidth(error->width()))));
        // The whole label lies inside the sheet's rectangle.
        QVERIFY(sheet->rect().contains(QRect(error->mapTo(sheet.get(), QPoint(0, 0)), error->size())));
    }

    void createWithoutConnectionDoesNothing()
    {
        // A null adapter: the create click neither closes the sheet nor sets an error. Escape
        // still closes it.
        CreateTableSheet sheet(BrowserContext::fixed(nullptr), {});
        sheet.show();
        QTest::keyClicks(sheet.nameField(), QStringLiteral("t"));
        QTest::mouseClick(sheet.createButton(), Qt::LeftButton);
        QVERIFY(sheet.isVisible());
        QCOMPARE(sheet.saveError(), std::nullopt);
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QVERIFY(!sheet.isVisible());
    }

    void addRowFields()
    {
        const TableSchema table = m_db.table(QStringLiteral("target"));
        AddRowSheet sheet(m_db.context(), table, {});
        sheet.show();
        // Six columns: the required name starts as an empty string and every other field as null.
        QCOMPARE(sheet.values(), (RowValues{std::nullopt, QString(), std::nullopt, std::nullopt, std::nullopt,
                                            std::nullopt}));
        // Cast to AddFieldRow to reach its line edit, text edit and detail label.
        const auto row = [&sheet](int i) { return static_cast<AddFieldRow *>(sheet.fieldRows().at(i)); };
        QCOMPARE(row(0)->lineEdit()->placeholderText(), QStringLiteral("leave blank to use default"));
        // The serial id shows its nextval default in the tooltip and asks to be left blank.
        QVERIFY(row(0)->detailLabel()->toolTip().startsWith(QStringLiteral("default: nextval(")));
        QCOMPARE(row(1)->lineEdit()->placeholderText(), QStringLiteral("Required"));
        QCOMPARE(row(2)->lineEdit()->placeholderText(), QStringLiteral("NULL"));
        QCOMPARE(row(2)->detailLabel()->toolTip(), QStringLiteral("text"));
        // The jsonb column gets a multi-line text box instead of a line edit.
        QVERIFY(row(4)->textEdit());
        QVERIFY(!row(4)->lineEdit());
        QVERIFY(!sheet.errorBar()->isVisible());

        // Erasing a nullable field to empty gives null, while typed spaces are kept as they stand.
        QTest::keyClicks(row(2)->lineEdit(), QStringLiteral("ab"));
        QCOMPARE(sheet.values().at(2), QStringLiteral("ab"));
        QTest::keyClick(row(2)->lineEdit(), Qt::Key_Backspace);
        QTest::keyClick(row(2)->lineEdit(), Qt::Key_Backspace);
        QCOMPARE(sheet.values().at(2), std::nullopt);
        QTest::keyClicks(row(2)->lineEdit(), QStringLiteral("  "));
        QCOMPARE(sheet.values().at(2), QStringLiteral("  "));

        // The JSON box hands over its text as it stands.
        const QString doc = QStringLiteral("{\"s\": \"a\u00a0b\u2028c\"}");
        row(4)->textEdit()->setPlainText(doc);
        QCOMPARE(sheet.values().at(4), doc);
    }

    void addRowInsertsALongValueWhole()
    {
        const QString body = longValue();
        int inserted = 0;
        AddRowSheet sheet(m_db.context(), m_db.table(QStringLiteral("long_rows")), [&inserted] { return count(&inserted); });
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        auto *id = static_cast<AddFieldRow *>(sheet.fieldRows().at(0));
        QTest::keyClicks(id->lineEdit(), QStringLiteral("1"));
        auto *field = static_cast<AddFieldRow *>(sheet.fieldRows().at(1));
        // The value goes in through the clipboard and Ctrl+V, so the paste path must keep all of
        // it.
        QGuiApplication::clipboard()->setText(body);
        field->lineEdit()->setFocus();
        QTest::keyClick(field->lineEdit(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->lineEdit()->text(), body);
        QCOMPARE(sheet.values().at(1), body);
        QTest::mouseClick(sheet.insertButton(), Qt::LeftButton);
        QTRY_COMPARE(inserted, 1);
        QCOMPARE(sheet.saveError(), std::nullopt);
        QVERIFY(holdsLongValue(m_db, QStringLiteral("long_rows"), QStringLiteral("body")));
    }

    void addRowGeneratedColumnTakesNoValue()
    {
        // The server computes a generated column; nothing typed there could be stored.
        int inserted = 0;
        AddRowSheet sheet(m_db.context(), m_db.table(QStringLiteral("gen_target")), [&inserted] { return count(&inserted); });
        sheet.show();
        const auto row = [&sheet](int i) { return static_cast<AddFieldRow *>(sheet.fieldRows().at(i)); };
        // The generated column's tooltip shows its expression, and its field is read-only.
        QVERIFY(row(2)->detailLabel()->toolTip().startsWith(QStringLiteral("default: GENERATED ALWAYS AS (")));
        QVERIFY(row(2)->lineEdit()->isReadOnly());
        QTest::keyClicks(row(0)->lineEdit(), QStringLiteral("1"));
        QTest::keyClicks(row(1)->lineEdit(), QStringLiteral("3"));
        row(2)->lineEdit()->setFocus();
        // Typing into the read-only field changes nothing, and the value sent for it stays null.
        QTest::keyClicks(row(2)->lineEdit(), QStringLiteral("99"));
        QCOMPARE(row(2)->lineEdit()->text(), QString());
        QCOMPARE(sheet.values().at(2), std::nullopt);
        QTest::mouseClick(sheet.insertButton(), Qt::LeftButton);
        QTRY_COMPARE(inserted, 1);
        // The server computes twice as 3 × 2 = 6.
        QCOMPARE(m_db.query(QStringLiteral("SELECT twice FROM gen_target")), QStringList({"6"}));
    }

    void addRowRequiredBlankThenInsert()
    {
        const TableSchema table = m_db.table(QStringLiteral("target"));
        int inserted = 0;
        AddRowSheet sheet(m_db.context(), table, [&inserted] { return count(&inserted); });
        sheet.show();
        // Inserting with the required name blank shows the error bar, keeps the sheet open and
        // adds no row.
        QTest::mouseClick(sheet.insertButton(), Qt::LeftButton);
        QTRY_VERIFY(sheet.errorBar()->isVisible());
        QVERIFY(sheet.insertButton()->isEnabled());
        QVERIFY(sheet.isVisible());
        QCOMPARE(inserted, 0);
        QCOMPARE(m_db.query(QStringLiteral("SELECT count(*) FROM target")), QStringList({"0"}));

        auto *name = static_cast<AddFieldRow *>(sheet.fieldRows().at(1));
        // The name holds an apostrophe, a backslash and double quotes.
        QTest::keyClicks(name->lineEdit(), QStringLiteral("it's \\ \"fine\""));
        auto *doc = static_cast<AddFieldRow *>(sheet.fieldRows().at(4));
        // The number has a trailing zero and more digits than a double keeps; jsonb reads it back
        // as typed.
        QTest::keyClicks(doc->textEdit(), QStringLiteral("{\"n\": 12345678901234567890.50}"));
        QTest::mouseClick(sheet.insertButton(), Qt::LeftButton);
        QVERIFY(!sheet.errorBar()->isVisible());
        QTRY_COMPARE(inserted, 1);
        QTRY_VERIFY(!sheet.isVisible());
        // created IS NOT NULL shows that the column's default filled the date that was left blank.
        QCOMPARE(m_db.query(QStringLiteral("SELECT name || '|' || doc::text || '|' || (created IS NOT NULL) FROM target")),
                 QStringList({"it's \\ \"fine\"|{\"n\": 12345678901234567890.50}|true"}));
    }
};

QTEST_MAIN(TestSheets)
#include "tst_sheets.moc"
