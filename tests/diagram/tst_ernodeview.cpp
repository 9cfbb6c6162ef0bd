#include "diagram/ERNodeView.h"

#include <QTest>

class TestERNodeView : public QObject {
    Q_OBJECT

private slots:
    void typeAbbreviation_data();
    void typeAbbreviation();
    void nameColor_data();
    void nameColor();
    void size_data();
    void size();
};

void TestERNodeView::typeAbbreviation_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("shown");
    QTest::newRow("character varying") << "character varying" << "varchar";
    QTest::newRow("integer") << "integer" << "int";
    QTest::newRow("bigint") << "bigint" << "int8";
    QTest::newRow("smallint") << "smallint" << "int2";
    QTest::newRow("boolean") << "boolean" << "bool";
    QTest::newRow("timestamp") << "timestamp without time zone" << "timestamp";
    QTest::newRow("timestamptz") << "timestamp with time zone" << "timestamptz";
    QTest::newRow("double precision") << "double precision" << "float8";
    QTest::newRow("text unchanged") << "text" << "text";
    QTest::newRow("user-defined unchanged") << "USER-DEFINED" << "USER-DEFINED";
    QTest::newRow("empty unchanged") << "" << "";
    QTest::newRow("case matters") << "Integer" << "Integer";
}

void TestERNodeView::typeAbbreviation()
{
    QFETCH(QString, type);
    QFETCH(QString, shown);
    QCOMPARE(ERNodeView::typeAbbreviation(type), shown);
}

void TestERNodeView::nameColor_data()
{
    QTest::addColumn<bool>("primaryKey");
    QTest::addColumn<bool>("foreignKey");
    QTest::addColumn<QColor>("color");
    const QColor orange(255, 149, 0);
    QTest::newRow("plain") << false << false << QColor::fromRgbF(0.867f, 0.878f, 0.941f);
    QTest::newRow("foreign key") << false << true << QColor::fromRgbF(0.702f, 0.529f, 0.98f);
    QTest::newRow("primary key") << true << false << orange;
    QTest::newRow("primary and foreign key") << true << true << orange;
}

void TestERNodeView::nameColor()
{
    QFETCH(bool, primaryKey);
    QFETCH(bool, foreignKey);
    QFETCH(QColor, color);
    ColumnSchema column{QStringLiteral("c"), QStringLiteral("integer"), primaryKey, true, std::nullopt, std::nullopt};
    if (foreignKey)
        column.foreignKey = ForeignKeyRef{QStringLiteral("t"), QStringLiteral("id")};
    QCOMPARE(ERNodeView::nameColor(column), color);
}

void TestERNodeView::size_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QSizeF>("size");
    // Row lines lie inside the rows: 38 + 26 n, times the scale, for any n.
    QTest::newRow("no columns at 1") << 0 << 1.0 << QSizeF(240, 38);
    QTest::newRow("three columns at 0.5") << 3 << 0.5 << QSizeF(120, 58);
    QTest::newRow("twenty columns at 3") << 20 << 3.0 << QSizeF(720, 1674);
    QTest::newRow("smallest scale") << 1 << 0.15 << QSizeF(36, 9.6);
}

void TestERNodeView::size()
{
    QFETCH(int, columns);
    QFETCH(qreal, scale);
    QFETCH(QSizeF, size);
    TableSchema table{QStringLiteral("t"), {}};
    for (int i = 0; i < columns; ++i)
        table.columns.append({QStringLiteral("c%1").arg(i), QStringLiteral("text"), false, true, std::nullopt,
                              std::nullopt});
    const ERNodeView view(table, scale);
    QCOMPARE(view.size(), size);
}

QTEST_MAIN(TestERNodeView)
#include "tst_ernodeview.moc"
