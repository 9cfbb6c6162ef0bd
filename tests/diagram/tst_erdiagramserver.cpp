/*
 * Integration test that creates three tables on a live PostgreSQL server, reads their schema back
 * through the adapter and checks the entity-relationship diagram built from it. The adapter
 * connects, fetches and disconnects before the view exists, so the diagram works only from the
 * fetched schema. The test checks node and edge counts, the name-ordered grid and the fit into the
 * canvas. It then drags one card and confirms that the new layout is saved separately for each
 * connection and database.
 */
#include "diagram/ERCanvasView.h"
#include "diagram/ERDiagramView.h"
#include "diagram/ERDiagramViewModel.h"

#include "TaskWait.h"
#include "TestServer.h"
#include "TestSettings.h"
#include "database/PostgreSQLAdapter.h"

#include <QCoroTask>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The diagram of a schema as the adapter reads it from a real server.
class TestERDiagramServer : public QObject {
    Q_OBJECT

private slots:
    void diagramOfFetchedSchema();

private:
    TestSettings m_settings;
};

void TestERDiagramServer::diagramOfFetchedSchema()
{
    TARNEL_REQUIRE_SERVER();
    const QString database = TestServer::createDatabase(QStringLiteral("diagram"));
    // Only orders.customer_id references another table, so exactly one edge is expected; "Audit"
    // is quoted to keep its upper case, which sorts before the lower-case names.
    TestServer::exec(database, QStringLiteral(
        "CREATE TABLE customers (id serial PRIMARY KEY, name character varying(40), joined timestamp with time zone);"
        "CREATE TABLE orders (id bigserial PRIMARY KEY, customer_id integer REFERENCES customers (id),"
        " note text);"
        "CREATE TABLE \"Audit\" (entry integer);"));

    const ConnectionConfig config = TestServer::config(database);
    auto adapter = std::make_shared<PostgreSQLAdapter>(config);
    TaskWait::wait(adapter->connect(TestServer::password()));
    const DatabaseSchema schema = TaskWait::wait(adapter->fetchSchema(database));
    TaskWait::wait(adapter->disconnect());

    ERDiagramView view(schema, config.id, database);
    view.resize(1000, 700);
    view.show();
    // Waiting for the window to be exposed gives the canvas its real size, which the centring
    // check below depends on.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    ERDiagramViewModel *model = view.viewModel();
    QCOMPARE(model->nodes().size(), 3);
    QCOMPARE(model->edges().size(), 1);
    QCOMPARE(model->edges().first().id(), QStringLiteral("orders.customer_id\u2192customers.id"));
    QVERIFY(model->edgeEndpointsAt(0));
    // Grid by name: "Audit" (upper case) first, then customers, then orders.
    QHash<QString, QPointF> positions;
    for (const ERNode &node : model->nodes())
        positions.insert(node.tableName, node.position);
    QCOMPARE(positions.value(QStringLiteral("Audit")), QPointF(0, 0));
    QCOMPARE(positions.value(QStringLiteral("customers")), QPointF(300, 0));
    // The third card wraps to a second row, below the first.
    QCOMPARE(positions.value(QStringLiteral("orders")), QPointF(0, 64 + 40));
    // Fitted into the canvas: the grid (540 × 220) is small enough for scale
    // 1 and lies in the middle of the canvas.
    ERCanvasView *canvas = view.canvas();
    QCOMPARE(model->scale(), 1.0);
    // For example, a canvas 1000 wide would give an x offset of (1000 − 540) / 2 = 230.
    QCOMPARE(model->offset(), QPointF((canvas->width() - 540) / 2.0, (canvas->height() - 220) / 2.0));

    // Drag the orders card; the position is stored for this connection and database.
    const ERNode orders = model->nodes().at(
        std::find_if(model->nodes().cbegin(), model->nodes().cend(),
                     [](const ERNode &n) { return n.tableName == QStringLiteral("orders"); })
        - model->nodes().cbegin());
    // Grabbing at the card's centre makes the press land on the card rather than on empty canvas.
    const QPoint grab = canvas->cardRect(orders)->center().toPoint();
    QSignalSpy saves(model, &ERDiagramViewModel::layoutSaved);
    QTest::mousePress(canvas, Qt::LeftButton, {}, grab);
    QTest::mouseMove(canvas, grab + QPoint(30, 30));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, grab + QPoint(30, 30));
    // A whole press, move and release should save the layout exactly once.
    QCOMPARE(saves.size(), 1);

    // A fresh model for the same connection and database reloads the dragged position, while
    // another database name keeps its own layout.
    ERDiagramViewModel reopened(schema, config.id, database);
    QCOMPARE(reopened.nodes(), model->nodes());
    QVERIFY(reopened.nodes() != ERDiagramViewModel(schema, config.id, database + QStringLiteral("_other")).nodes());
}

QTEST_MAIN(TestERDiagramServer)
#include "tst_erdiagramserver.moc"
