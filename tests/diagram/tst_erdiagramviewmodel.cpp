/*
 * Exercises ERDiagramViewModel, built from a schema, a connection id and a database name. The
 * constructor either loads a layout stored under that pair or makes a grid layout and stores it.
 * The tests also cover how edges follow foreign keys, how node heights and edge endpoints are
 * derived, and how zoom, offset and fit-to-view are clamped and refuse non-finite input. Every
 * test shares the preferences store through QSettings, and init() resets it first. The helpers
 * flush PreferencesWriter before they touch QSettings directly, so writes the model has queued are
 * on disk before a value is read or stored.
 */
#include "database/PreferencesWriter.h"
#include "diagram/ERDiagramViewModel.h"

#include "TestSettings.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Fixed connection id. layoutKeyFor writes it without braces and in upper case, as the expected
// key in layoutKeyEscapesSeparators shows.
const QUuid connectionId("{6f1c2a5e-0b7d-4a57-9a8e-3c1f2d4b5a69}");

// Every column is integer-typed and not a primary key (the third field, as nameColor in the
// node-view tests shows). Only a foreign key is added per column.
ColumnSchema column(const QString &name, std::optional<ForeignKeyRef> foreignKey = std::nullopt)
{
    return ColumnSchema{name, QStringLiteral("integer"), false, true, std::nullopt, foreignKey};
}

// Only the column count matters to node geometry, so columns are just named c0, c1, ….
TableSchema table(const QString &name, int columns)
{
    TableSchema t{name, {}};
    for (int i = 0; i < columns; ++i)
        t.columns.append(column(QStringLiteral("c%1").arg(i)));
    return t;
}

DatabaseSchema schemaOf(QList<TableSchema> tables)
{
    return DatabaseSchema{QStringLiteral("db"), std::move(tables)};
}

// customers(id, name) ← orders(id, customer_id → customers.id, note)
DatabaseSchema shop()
{
    TableSchema customers{QStringLiteral("customers"), {column(QStringLiteral("id")), column(QStringLiteral("name"))}};
    // orders.customer_id is the schema's one foreign key, so shop() yields exactly one edge.
    TableSchema orders{QStringLiteral("orders"),
                       {column(QStringLiteral("id")),
                        column(QStringLiteral("customer_id"), ForeignKeyRef{QStringLiteral("customers"), QStringLiteral("id")}),
                        column(QStringLiteral("note"))}};
    return schemaOf({customers, orders});
}

// Flushes first so that anything the writer still holds reaches the file before this value, not
// after it. sync() puts the value on disk before a model is built.
void store(const QString &key, const QVariant &value)
{
    PreferencesWriter::instance().flush();
    QSettings settings;
    settings.setValue(key, value);
    settings.sync();
}

// Flushes so that values the model saved through PreferencesWriter are visible to a fresh
// QSettings.
QVariant stored(const QString &key)
{
    PreferencesWriter::instance().flush();
    return QSettings().value(key);
}

QVariantMap xy(const QVariant &x, const QVariant &y)
{
    return {{QStringLiteral("x"), x}, {QStringLiteral("y"), y}};
}

QPointF positionOf(const ERDiagramViewModel &model, const QString &name)
{
    for (const ERNode &node : model.nodes()) {
        if (node.tableName == name)
            return node.position;
    }
    // A NaN point never compares equal, so a missing node fails any position comparison instead of
    // matching the origin.
    return QPointF(qQNaN(), qQNaN());
}

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

class TestERDiagramViewModel : public QObject {
    Q_OBJECT

private slots:
    // Each test starts with empty preferences, so no stored layout leaks from one test into the
    // next.
    void init() { m_settings.reset(); }

    void nodeHeight_data();
    void nodeHeight();
    void edgesFollowForeignKeys();
    void layoutKeyEscapesSeparators_data();
    void layoutKeyEscapesSeparators();
    void gridLayout_data();
    void gridLayout();
    void gridLayoutKeepsSchemaOrderAndUsesRunningHeights();
    void gridNameOrder_data();
    void gridNameOrder();
    void emptySchema();
    void storedLayout_data();
    void storedLayout();
    void saveReplacesWholeLayout();
    void layoutUnchangedByResetIsNotWritten();
    void fitToView();
    void fitToViewIgnoresUnusableSizes_data();
    void fitToViewIgnoresUnusableSizes();
    void fitNeverProducesNonFiniteValues();
    void autoLayoutFitsKnownViewport();
    void zoom_data();
    void zoom();
    void zoomKeepsAnchorInPlace();
    void nonFiniteInputsAreIgnored();
    void moveNode();
    void edgeEndpoints_data();
    void edgeEndpoints();

private:
    TestSettings m_settings;
};

void TestERDiagramViewModel::nodeHeight_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<qreal>("height");
    // The numbers fit max(60, 38 + 26 n): 38 + 26 = 64 and 38 + 260 = 298, while 0 columns is
    // raised to 60.
    QTest::newRow("no columns") << 0 << qreal(60);
    QTest::newRow("one column") << 1 << qreal(64);
    QTest::newRow("ten columns") << 10 << qreal(298);
}

void TestERDiagramViewModel::nodeHeight()
{
    QFETCH(int, columns);
    QFETCH(qreal, height);
    const ERNode node{QStringLiteral("t"), QPointF(5, 7), columns};
    QCOMPARE(node.height(), height);
    // The node's rectangle sits at its position and is always 240 wide.
    QCOMPARE(node.rect(), QRectF(5, 7, 240, height));
}

void TestERDiagramViewModel::edgesFollowForeignKeys()
{
    TableSchema self{QStringLiteral("nodes"),
                     {column(QStringLiteral("id")),
                      column(QStringLiteral("parent"), ForeignKeyRef{QStringLiteral("nodes"), QStringLiteral("id")})}};
    DatabaseSchema schema = shop();
    schema.tables.append(self);
    // Edges come in schema order, one per foreign key, and a table referencing itself still gets
    // one.
    ERDiagramViewModel model(schema, connectionId, QStringLiteral("db"));
    QCOMPARE(model.edges().size(), 2);
    const EREdge first = model.edges().at(0);
    QCOMPARE(first, (EREdge{QStringLiteral("orders"), QStringLiteral("customer_id"), QStringLiteral("customers"),
                            QStringLiteral("id")}));
    // The id joins source table.column and target table.column with an arrow, U+2192.
    QCOMPARE(first.id(), QStringLiteral("orders.customer_id\u2192customers.id"));
    QCOMPARE(model.edges().at(1).id(), QStringLiteral("nodes.parent\u2192nodes.id"));
}

void TestERDiagramViewModel::layoutKeyEscapesSeparators_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("ordinary") << QStringLiteral("shop_db") << QStringLiteral("shop_db");
    QTest::newRow("spaces and unicode") << QStringLiteral("Läden 2") << QStringLiteral("Läden 2");
    // Slash and backslash are escaped, so the key stays one top-level QSettings entry instead of
    // opening groups.
    QTest::newRow("slash") << QStringLiteral("a/b") << QStringLiteral("a%2Fb");
    QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("a%5Cb");
    QTest::newRow("percent") << QStringLiteral("100%") << QStringLiteral("100%25");
    // Percent is escaped as well, so a name that already looks escaped keeps a key of its own.
    QTest::newRow("escaped-looking name") << QStringLiteral("a%2Fb") << QStringLiteral("a%252Fb");
}

void TestERDiagramViewModel::layoutKeyEscapesSeparators()
{
    QFETCH(QString, database);
    QFETCH(QString, suffix);
    const QString key = ERDiagramViewModel::layoutKeyFor(connectionId, database);
    QCOMPARE(key, QStringLiteral("tarnel_layout_6F1C2A5E-0B7D-4A57-9A8E-3C1F2D4B5A69_") + suffix);

    // The key reaches the store as one top-level entry and reads back.
    ERDiagramViewModel model(shop(), connectionId, database);
    QCOMPARE(model.layoutKey(), key);
    PreferencesWriter::instance().flush();
    // childKeys lists only top-level keys, so this proves that no separator in the name split the
    // key into groups.
    QVERIFY(QSettings().childKeys().contains(key));
    ERDiagramViewModel again(shop(), connectionId, database);
    // A second model with the same key reads back the layout the first one stored on creation.
    QCOMPARE(again.nodes(), model.nodes());
}

void TestERDiagramViewModel::gridLayout_data()
{
    QTest::addColumn<int>("tables");
    QTest::addColumn<int>("columns");
    // These counts match sqrt(n) rounded to the nearest integer. For example, 7 tables give 2.65,
    // so 3 columns, and 21 tables give 4.58, so 5.
    const int expected[] = {0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5};
    for (int n = 0; n <= 21; ++n)
        QTest::addRow("%d tables", n) << n << expected[n];
}

void TestERDiagramViewModel::gridLayout()
{
    QFETCH(int, tables);
    QFETCH(int, columns);
    // Tables of equal height fill the columns row by row, lowest column first.
    QList<TableSchema> list;
    // Tables are added in reverse so the test shows that gridPositions orders by name, not by list
    // order.
    for (int i = tables - 1; i >= 0; --i)
        list.append(table(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')), 2));
    const auto positions = ERDiagramViewModel::gridPositions(list);
    QCOMPARE(positions.size(), tables);
    for (int i = 0; i < tables; ++i) {
        const QString name = QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0'));
        // Two columns give height 38 + 52 = 90, plus a gap of 40 per row. Columns step by 300. For
        // example, 7 tables make 3 columns and put t05 at (600, 130).
        QCOMPARE(positions.value(name), QPointF(300.0 * (i % columns), (90.0 + 40) * (i / columns)));
    }
}

void TestERDiagramViewModel::gridLayoutKeepsSchemaOrderAndUsesRunningHeights()
{
    // Sorted by name this is a (height 90), b (64), c (60), and 3 tables make 2 columns. Each
    // table goes to the column whose running height is lowest.
    ERDiagramViewModel model(schemaOf({table(QStringLiteral("b"), 1), table(QStringLiteral("a"), 2),
                                       table(QStringLiteral("c"), 0)}),
                             connectionId, QStringLiteral("db"));
    QCOMPARE(model.nodes().size(), 3);
    QCOMPARE(model.nodes().at(0), (ERNode{QStringLiteral("b"), QPointF(300, 0), 1}));
    QCOMPARE(model.nodes().at(1), (ERNode{QStringLiteral("a"), QPointF(0, 0), 2}));
    // a fills column 0 to 90 + 40 = 130 and b fills column 1 to 64 + 40 = 104. c therefore lands
    // in column 1 at y 104, while nodes() keeps schema order b, a, c.
    QCOMPARE(model.nodes().at(2), (ERNode{QStringLiteral("c"), QPointF(300, 104), 0}));
    // Created without a stored layout: the automatic layout was stored at once.
    const QVariantMap layout = stored(model.layoutKey()).toMap();
    QCOMPARE(layout.value(QStringLiteral("c")).toMap(), xy(300.0, 104.0));
    QCOMPARE(layout.size(), 3);
}

void TestERDiagramViewModel::gridNameOrder_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // Names are compared by code point: 'Z' (U+005A) comes before 'a' (U+0061).
    QTest::newRow("upper case before lower case") << QStringLiteral("Zebra") << QStringLiteral("apple");
    QTest::newRow("prefix before its extension") << QStringLiteral("order") << QStringLiteral("order_items");
    // Decomposed é composes to U+00E9, which follows f.
    QTest::newRow("canonical composition") << QStringLiteral("f") << QStringLiteral("e\u0301t\u00e9");
    // By scalar value, not by UTF-16 unit: U+FF21 comes before U+1F600.
    QTest::newRow("scalar values") << QStringLiteral("\uFF21") << QString::fromUcs4(U"\U0001F600");
}

void TestERDiagramViewModel::gridNameOrder()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    // Two tables share one column: the first in name order sits at the top.
    const auto positions = ERDiagramViewModel::gridPositions({table(second, 1), table(first, 1)});
    QCOMPARE(positions.value(first), QPointF(0, 0));
    // 104 is the first table's height, 38 + 26 = 64, plus the 40 gap.
    QCOMPARE(positions.value(second), QPointF(0, 104));
}

void TestERDiagramViewModel::emptySchema()
{
    ERDiagramViewModel model(schemaOf({}), connectionId, QStringLiteral("db"));
    QVERIFY(model.nodes().isEmpty());
    QVERIFY(model.edges().isEmpty());
    // Even with no tables, the constructor stores an empty map rather than leaving the key unset.
    QCOMPARE(stored(model.layoutKey()).typeId(), QMetaType::QVariantMap);
    QVERIFY(stored(model.layoutKey()).toMap().isEmpty());
    // An empty stored map counts as nothing usable to load.
    QVERIFY(!model.loadSavedPositions());
    QSignalSpy saves(&model, &ERDiagramViewModel::layoutSaved);
    // loadLayout falls back to the automatic layout and saves it, which emits layoutSaved once.
    model.loadLayout();
    QCOMPARE(saves.size(), 1);
}

void TestERDiagramViewModel::storedLayout_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QPointF>("customers");
    QTest::addColumn<QPointF>("orders");

    // Rows marked with this point never compare it: storedLayout checks the grid positions
    // instead.
    const QPointF grid(-1, -1); // marker: the automatic layout replaced the value
    QTest::newRow("doubles") << QVariant(QVariantMap{{"customers", xy(10.5, 20.25)}, {"orders", xy(-300.0, 7.0)}})
                             << true << QPointF(10.5, 20.25) << QPointF(-300, 7);
    // Integer and qlonglong coordinates are read as numbers, and keys other than x and y are
    // ignored.
    QTest::newRow("integers and extra keys")
        << QVariant(QVariantMap{{"customers", QVariantMap{{"x", 4}, {"y", qlonglong(8)}, {"w", 1.5}}},
                                {"orders", xy(1.0, 2.0)}})
        << true << QPointF(4, 8) << QPointF(1, 2);
    // One incomplete entry only sends that table to the origin, because orders still holds a
    // usable entry.
    QTest::newRow("entry without y goes to the origin")
        << QVariant(QVariantMap{{"customers", QVariantMap{{"x", 50.0}}}, {"orders", xy(1.0, 2.0)}}) << true
        << QPointF(0, 0) << QPointF(1, 2);
    QTest::newRow("table not mentioned goes to the origin")
        << QVariant(QVariantMap{{"orders", xy(1.0, 2.0)}, {"dropped_table", xy(9.0, 9.0)}}) << true << QPointF(0, 0)
        << QPointF(1, 2);
    // A string or boolean coordinate rejects the whole stored layout, not just its entry, so both
    // tables fall back to the grid.
    QTest::newRow("text value") << QVariant(QVariantMap{{"customers", xy(QStringLiteral("10"), 20.0)},
                                                        {"orders", xy(1.0, 2.0)}})
                                << false << grid << grid;
    QTest::newRow("boolean value") << QVariant(QVariantMap{{"customers", xy(true, 20.0)}, {"orders", xy(1.0, 2.0)}})
                                   << false << grid << grid;
    QTest::newRow("inner value not a dictionary")
        << QVariant(QVariantMap{{"customers", 5.0}, {"orders", xy(1.0, 2.0)}}) << false << grid << grid;
    QTest::newRow("not a dictionary") << QVariant(QStringLiteral("{\"customers\":{}}")) << false << grid << grid;
    // The layout's only entry lacks y, so nothing in it is usable and the grid replaces it.
    QTest::newRow("no usable entry") << QVariant(QVariantMap{{"customers", QVariantMap{{"x", 1.0}}}}) << false << grid
                                     << grid;
    QTest::newRow("empty dictionary") << QVariant(QVariantMap{}) << false << grid << grid;
    QTest::newRow("NaN coordinate") << QVariant(QVariantMap{{"customers", xy(notANumber, 1.0)}, {"orders", xy(1.0, 2.0)}})
                                    << false << grid << grid;
    QTest::newRow("infinite coordinate")
        << QVariant(QVariantMap{{"customers", xy(1.0, -infinity)}, {"orders", xy(1.0, 2.0)}}) << false << grid << grid;
}

void TestERDiagramViewModel::storedLayout()
{
    QFETCH(QVariant, value);
    QFETCH(bool, usable);
    QFETCH(QPointF, customers);
    QFETCH(QPointF, orders);
    const QString key = ERDiagramViewModel::layoutKeyFor(connectionId, QStringLiteral("db"));
    store(key, value);

    // Nodes follow schema order whatever the stored map holds, including keys for tables the
    // schema lacks.
    ERDiagramViewModel model(shop(), connectionId, QStringLiteral("db"));
    QCOMPARE(model.nodes().size(), 2);
    QCOMPARE(model.nodes().at(0).tableName, QStringLiteral("customers"));
    QCOMPARE(model.nodes().at(1).columnCount, 3);
    // A usable layout is read as it stands: the stored map, extra keys and dropped tables
    // included, stays byte for byte the same.
    if (usable) {
        QCOMPARE(positionOf(model, QStringLiteral("customers")), customers);
        QCOMPARE(positionOf(model, QStringLiteral("orders")), orders);
        // Loading writes nothing.
        QCOMPARE(stored(key), value);
    } else {
        QCOMPARE(positionOf(model, QStringLiteral("customers")), QPointF(0, 0));
        // The grid puts one column of 2 tables: customers (height 38 + 52 = 90) at y 0, and orders
        // at 90 + 40 = 130. This grid is written back over the rejected value.
        QCOMPARE(positionOf(model, QStringLiteral("orders")), QPointF(0, 130));
        QCOMPARE(stored(key).toMap(),
                 (QVariantMap{{"customers", xy(0.0, 0.0)}, {"orders", xy(0.0, 130.0)}}));
    }
    QCOMPARE(model.scale(), 1.0);
    QCOMPARE(model.offset(), QPointF(0, 0));
}

void TestERDiagramViewModel::saveReplacesWholeLayout()
{
    const QString key = ERDiagramViewModel::layoutKeyFor(connectionId, QStringLiteral("db"));
    store(key, QVariantMap{{"customers", xy(1.0, 2.0)}, {"gone", xy(3.0, 4.0)}});
    ERDiagramViewModel model(shop(), connectionId, QStringLiteral("db"));
    QSignalSpy saves(&model, &ERDiagramViewModel::layoutSaved);
    // Moving a node changes the model only and emits no save.
    model.moveNode(QStringLiteral("orders"), QPointF(0.125, -7.5));
    QCOMPARE(saves.size(), 0);
    model.saveLayout();
    QCOMPARE(saves.size(), 1);
    // The save writes a map of the current nodes only, so the stale "gone" entry disappears and
    // customers keeps its loaded (1, 2).
    QCOMPARE(stored(key).toMap(), (QVariantMap{{"customers", xy(1.0, 2.0)}, {"orders", xy(0.125, -7.5)}}));
    // Another connection or database keeps its own layout.
    QVERIFY(!stored(ERDiagramViewModel::layoutKeyFor(connectionId, QStringLiteral("db2"))).isValid());
}

void TestERDiagramViewModel::layoutUnchangedByResetIsNotWritten()
{
    // A comment line in the preferences file survives only while nothing
    // rewrites the file.
    const auto marked = [] {
        QFile file(QSettings().fileName());
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("; untouched");
    };
    ERDiagramViewModel model(shop(), connectionId, QStringLiteral("db"));
    // Flushes the layout the constructor queued before the marker is added, so no later flush
    // rewrites the file for that reason.
    PreferencesWriter::instance().flush();
    {
        QFile file(QSettings().fileName());
        QVERIFY(file.open(QIODevice::Append));
        file.write("; untouched\n");
    }
    QSignalSpy saves(&model, &ERDiagramViewModel::layoutSaved);
    // The reset still emits layoutSaved, but the grid equals what is stored, so the file must not
    // be rewritten.
    model.autoLayout(); // "Reset Layout" on the layout already stored
    QCOMPARE(saves.size(), 1);
    PreferencesWriter::instance().flush();
    QVERIFY(marked());

    // A real change does rewrite the file, which drops the marker, so marked() detects a rewrite.
    model.moveNode(QStringLiteral("orders"), QPointF(10, 20));
    model.saveLayout();
    QCOMPARE(stored(model.layoutKey()).toMap().value(QStringLiteral("orders")).toMap(), xy(10.0, 20.0));
    QVERIFY(!marked());
}

void TestERDiagramViewModel::fitToView()
{
    const QString key = ERDiagramViewModel::layoutKeyFor(connectionId, QStringLiteral("db"));
    // A node with 0 columns is 240 × 60.
    store(key, QVariantMap{{"lonely", xy(30.0, -40.0)}});
    ERDiagramViewModel model(schemaOf({table(QStringLiteral("lonely"), 0)}), connectionId, QStringLiteral("db"));
    model.fitToView(QSizeF(1000, 800));
    QCOMPARE(model.scale(), 1.0);
    // At scale 1 the box is centred: ((1000 - 240) / 2 - 30, (800 - 60) / 2 + 40). The scale stays
    // 1 even though the box would fit larger.
    QCOMPARE(model.offset(), QPointF(380 - 30, 370 + 40));

    // Two nodes side by side in a small viewport: the box is scaled to fit.
    store(key, QVariantMap{{"a", xy(0.0, 0.0)}, {"b", xy(760.0, 0.0)}});
    ERDiagramViewModel wide(schemaOf({table(QStringLiteral("a"), 0), table(QStringLiteral("b"), 0)}), connectionId,
                            QStringLiteral("db"));
    wide.fitToView(QSizeF(620, 400));
    // The box runs from x 0 to 760 + 240 = 1000. At 0.5 it takes 500 of the 620, leaving 60 on
    // each side.
    QCOMPARE(wide.scale(), 0.5);
    QCOMPARE(wide.offset(), QPointF((620 - 1000 * 0.5) / 2, (400 - 60 * 0.5) / 2));

    // Narrower than the margins: the smallest scale.
    wide.fitToView(QSizeF(100, 400));
    // The fit scale is clamped to the same 0.15 floor that zoom uses.
    QCOMPARE(wide.scale(), 0.15);
}

void TestERDiagramViewModel::fitToViewIgnoresUnusableSizes_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::newRow("zero width") << QSizeF(0, 500);
    QTest::newRow("negative height") << QSizeF(500, -1);
    QTest::newRow("NaN") << QSizeF(notANumber, 500);
    QTest::newRow("infinite") << QSizeF(infinity, infinity);
}

void TestERDiagramViewModel::fitToViewIgnoresUnusableSizes()
{
    QFETCH(QSizeF, size);
    ERDiagramViewModel model(shop(), connectionId, QStringLiteral("db"));
    // The view is moved away from its defaults first, so an unchanged result proves that fitToView
    // did nothing.
    model.zoom(2, QPointF(10, 10));
    const qreal scale = model.scale();
    const QPointF offset = model.offset();
    model.fitToView(size);
    QCOMPARE(model.scale(), scale);
    QCOMPARE(model.offset(), offset);

    // A separate database name gives a separate key. With no nodes there is no box to fit, so the
    // view stays at scale 1 and offset 0.
    ERDiagramViewModel empty(schemaOf({}), connectionId, QStringLiteral("empty"));
    empty.fitToView(QSizeF(800, 600));
    QCOMPARE(empty.scale(), 1.0);
    QCOMPARE(empty.offset(), QPointF(0, 0));
}

void TestERDiagramViewModel::fitNeverProducesNonFiniteValues()
{
    // Finite stored coordinates whose span overflows a double.
    const QString key = ERDiagramViewModel::layoutKeyFor(connectionId, QStringLiteral("db"));
    // The span 3.4e308 is beyond the largest double, about 1.8e308, so the box width computes as
    // infinity.
    store(key, QVariantMap{{"customers", xy(-1.7e308, 0.0)}, {"orders", xy(1.7e308, 1.7e308)}});
    ERDiagramViewModel model(shop(), connectionId, QStringLiteral("db"));
    model.fitToView(QSizeF(800, 600));
    QVERIFY(std::isfinite(model.scale()));
    QVERIFY(std::isfinite(model.offset().x()) && std::isfinite(model.offset().y()));
}

void TestERDiagramViewModel::autoLayoutFitsKnownViewport()
{
    ERDiagramViewModel model(shop(), connectionId, QStringLiteral("db"));
    model.moveNode(QStringLiteral("customers"), QPointF(999, 999));
    // autoLayout restores the grid, but without a known viewport size it leaves scale and offset
    // alone.
    model.autoLayout();
    QCOMPARE(model.scale(), 1.0); // no viewport known yet: not fitted
    QCOMPARE(model.offset(), QPointF(0, 0));

    // Once a viewport size is known, autoLayout also fits the view to it.
    model.setLastViewportSize(QSizeF(1000, 800));
    QSignalSpy saves(&model, &ERDiagramViewModel::layoutSaved);
    model.autoLayout();
    QCOMPARE(saves.size(), 1);
    // orders has 3 columns, so its height is 38 + 78 = 116, under customers' 90 + 40.
    QCOMPARE(positionOf(model, QStringLiteral("customers")), QPointF(0, 0));
    // Box 240 × (90 + 40 + 116) centred in the viewport at scale 1.
    QCOMPARE(model.offset(), QPointF((1000 - 240) / 2.0, (800 - 246) / 2.0));
}

void TestERDiagramViewModel::zoom_data()
{
    QTest::addColumn<qreal>("start");
    QTest::addColumn<qreal>("factor");
    QTest::addColumn<qreal>("scale");
    // The factor multiplies the current scale and the result is clamped to [0.15, 3]. A zero or
    // negative product goes to the floor.
    QTest::newRow("capped at 3") << 1.0 << 10.0 << 3.0;
    QTest::newRow("floored at 0.15") << 1.0 << 0.01 << 0.15;
    QTest::newRow("zero factor") << 1.0 << 0.0 << 0.15;
    QTest::newRow("negative factor") << 1.0 << -2.0 << 0.15;
    QTest::newRow("within range") << 1.0 << 1.25 << 1.25;
    QTest::newRow("at the cap") << 3.0 << 1.5 << 3.0;
    QTest::newRow("at the floor") << 0.15 << 0.5 << 0.15;
}

void TestERDiagramViewModel::zoom()
{
    QFETCH(qreal, start);
    QFETCH(qreal, factor);
    QFETCH(qreal, scale);
    ERDiagramViewModel model(shop(), connectionId, QStringLiteral("db"));
    // Zooming by start from scale 1 sets the starting scale. The anchor at the origin matters only
    // before setOffset replaces the offset.
    model.zoom(start, QPointF(0, 0));
    model.setOffset(QPointF(0.1, -33.3));
    QSignalSpy offsets(&model, &ERDiagramViewModel::offsetChanged);
    model.zoom(factor, QPointF(0.3, 517.25));
    QCOMPARE(model.scale(), scale);
    // When clamping leaves the scale where it was, the offset must not move and offsetChanged must
    // not fire.
    if (scale == start) {
        QCOMPARE(model.offset(), QPointF(0.1, -33.3));
        QCOMPARE(offsets.size(), 0);
    }
}

void TestERDiagramViewModel::zoomKeepsAnchorInPlace()
{
    ERDiagramViewModel model(shop(), connectionId, QStringLiteral("db"));
    model.setOffset(QPointF(40, -20));
    const QPointF anchor(300, 200);
    // The diagram point under the anchor is (300 - 40, 200 + 20) / 1 = (260, 220).
    const QPointF diagramPoint = (anchor - model.offset()) / model.scale();
    model.zoom(1.7, anchor);
    // The offset becomes anchor − 1.7 × point = (300 − 442, 200 − 374) = (−142, −174).
    QCOMPARE(model.scale(), 1.7);
    QCOMPARE(diagramPoint * model.scale() + model.offset(), anchor);
    // The offset is derived from the clamped scale 3, giving (300 − 780, 200 − 660), so the anchor
    // still maps to (300, 200).
    model.zoom(10, anchor); // limited to 3: the anchor still holds
    QCOMPARE(model.scale(), 3.0);
    QCOMPARE(diagramPoint * model.scale() + model.offset(), anchor);
}

void TestERDiagramViewModel::nonFiniteInputsAreIgnored()
{
    ERDiagramViewModel model(shop(), connectionId, QStringLiteral("db"));
    model.setOffset(QPointF(5, 6));
    const QList<ERNode> nodes = model.nodes();
    // Each setter refuses a NaN or infinite value entirely and leaves scale, offset and nodes as
    // they were.
    for (const qreal bad : {notANumber, infinity, -infinity}) {
        model.zoom(bad, QPointF(10, 10));
        model.zoom(2, QPointF(bad, 10));
        model.setOffset(QPointF(1, bad));
        model.moveNode(QStringLiteral("orders"), QPointF(bad, 0));
        QCOMPARE(model.scale(), 1.0);
        QCOMPARE(model.offset(), QPointF(5, 6));
        QCOMPARE(model.nodes(), nodes);
    }
    // A zoom whose offset would overflow keeps the last good view.
    model.setOffset(QPointF(1e308, 0));
    // The span (−1e308 − 1e308) overflows, so the new offset would not be finite, and the zoom is
    // refused as a whole.
    model.zoom(3, QPointF(-1e308, 0));
    QCOMPARE(model.scale(), 1.0);
    QCOMPARE(model.offset(), QPointF(1e308, 0));
}

void TestERDiagramViewModel::moveNode()
{
    ERDiagramViewModel model(shop(), connectionId, QStringLiteral("db"));
    QSignalSpy changes(&model, &ERDiagramViewModel::nodesChanged);
    // One move emits nodesChanged once.
    model.moveNode(QStringLiteral("orders"), QPointF(-12.5, 400));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(positionOf(model, QStringLiteral("orders")), QPointF(-12.5, 400));
    const QList<ERNode> nodes = model.nodes();
    // A name not in the model is ignored.
    model.moveNode(QStringLiteral("missing"), QPointF(1, 1));
    QCOMPARE(model.nodes(), nodes);
}

void TestERDiagramViewModel::edgeEndpoints_data()
{
    QTest::addColumn<QPointF>("customersAt");
    QTest::addColumn<QPointF>("ordersAt");
    QTest::addColumn<QString>("toColumn");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    // orders.customer_id is row 1 of orders; customers.id is row 0 of customers.
    QTest::newRow("target to the right") << QPointF(500, 0) << QPointF(0, 100) << QStringLiteral("id") << true
                                         << QPointF(240, 100 + 38 + 26 + 13) << QPointF(500, 38 + 13);
    // The target is to the left: the edge leaves orders' left edge at x 500, y 100 + 38 + 26 + 13
    // = 177, and enters customers' right edge at 0 + 240.
    QTest::newRow("target to the left") << QPointF(0, 0) << QPointF(500, 100) << QStringLiteral("id") << true
                                        << QPointF(500, 100 + 77) << QPointF(240, 51);
    // With equal x, the edge leaves orders' right edge (10 + 240 = 250) and enters customers' left
    // edge (10), as when the target is to the right.
    QTest::newRow("same x counts as left") << QPointF(10, 0) << QPointF(10, 300) << QStringLiteral("id") << true
                                           << QPointF(250, 377) << QPointF(10, 51);
    // name is row 1 of customers, so its centre is 38 + 26 + 13 = 77, as is customer_id's in
    // orders placed at y 0.
    QTest::newRow("second column of the target") << QPointF(500, 0) << QPointF(0, 0) << QStringLiteral("name")
                                                 << true << QPointF(240, 77) << QPointF(500, 77);
    // A referenced column that the target does not have gives no endpoints.
    QTest::newRow("referenced column missing") << QPointF(500, 0) << QPointF(0, 0) << QStringLiteral("nope")
                                               << false << QPointF() << QPointF();
}

void TestERDiagramViewModel::edgeEndpoints()
{
    QFETCH(QPointF, customersAt);
    QFETCH(QPointF, ordersAt);
    QFETCH(QString, toColumn);
    QFETCH(bool, found);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    DatabaseSchema schema = shop();
    // Edits orders.customer_id's foreign key before the model is built, so the edge refers to
    // toColumn.
    schema.tables[1].columns[1].foreignKey->referencedColumn = toColumn;
    ERDiagramViewModel model(schema, connectionId, QStringLiteral("db"));
    model.moveNode(QStringLiteral("customers"), customersAt);
    model.moveNode(QStringLiteral("orders"), ordersAt);
    // Looking up by edge and by edge index must agree, including on a missing result.
    const auto endpoints = model.edgeEndpoints(model.edges().first());
    const auto indexed = model.edgeEndpointsAt(0);
    QCOMPARE(bool(endpoints), found);
    QCOMPARE(bool(indexed), found);
    if (found) {
        QCOMPARE(endpoints->first, from);
        QCOMPARE(endpoints->second, to);
        QCOMPARE(*indexed, *endpoints);
    }
}

QTEST_MAIN(TestERDiagramViewModel)
#include "tst_erdiagramviewmodel.moc"
