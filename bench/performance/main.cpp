// Query statistics tab benchmark: 100 statements of about 200 KB each (the
// most the tab lists), as generated SQL of many lines. Prints the time to
// build the tab, lay it out and paint a 1400×900 frame, then the same with
// a row selected (the detail panel shows one statement in full), each next
// to the same-run reference of a plain QTableView over a QStandardItemModel
// holding the full statement texts, as a ratio. Median of the runs.
//
// Usage: bench_performance [runs]   (default 15)

#include "performance/QueryStatsTab.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int statementCount = 100;
constexpr int statementBytes = 200 * 1000;
const QSize frameSize(1400, 900);

QList<QueryStat> statements()
{
    QList<QueryStat> stats;
    for (int s = 0; s < statementCount; ++s) {
        QString text = QStringLiteral("SELECT /* statement %1 */\n").arg(s);
        int column = 0;
        while (text.size() < statementBytes)
            text += QStringLiteral("    coalesce(t.column_%1, 0) + length(t.name_%1::text) AS value_%1,\n").arg(column++);
        text += QStringLiteral("    1\nFROM big_table t\nWHERE t.id = $1");
        stats.append(QueryStat{QUuid::createUuid(), text, 1000 + s, 1000.0 * s, double(s), 10, 99.5});
    }
    return stats;
}

void paint(QWidget &widget)
{
    widget.resize(frameSize);
    widget.show();
    QImage frame(frameSize, QImage::Format_ARGB32_Premultiplied);
    widget.render(&frame);
}

double medianMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void report(const char *what, double measured, double reference)
{
    std::printf("%-44s %9.2f ms   reference %9.2f ms   ratio %.3f\n", what, measured, reference, measured / reference);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    const QList<QueryStat> stats = statements();

    auto plainTable = [&stats](bool select) {
        QStandardItemModel model(int(stats.size()), 6);
        for (int row = 0; row < stats.size(); ++row) {
            model.setItem(row, 0, new QStandardItem(stats[row].query));
            model.setItem(row, 1, new QStandardItem(QString::number(stats[row].calls)));
            model.setItem(row, 2, new QStandardItem(stats[row].meanTimeText()));
            model.setItem(row, 3, new QStandardItem(stats[row].totalTimeText()));
            model.setItem(row, 4, new QStandardItem(QString::number(stats[row].rows)));
            model.setItem(row, 5, new QStandardItem(QStringLiteral("99.5%")));
        }
        QTableView view;
        view.setModel(&model);
        view.setWordWrap(true);
        view.horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        if (select)
            view.selectRow(0);
        paint(view);
    };
    auto queryTab = [&stats](bool select) {
        QueryStatsTab tab(stats, PerformanceService::StatStatementsStatus::installed);
        if (select)
            tab.table()->selectRow(0);
        paint(tab);
    };

    std::printf("%d statements of %d characters, %d runs\n", statementCount, statementBytes, runs);
    report("tab: build and first frame", medianMs(runs, [&] { queryTab(false); }),
           medianMs(runs, [&] { plainTable(false); }));
    report("tab with detail panel: build and first frame", medianMs(runs, [&] { queryTab(true); }),
           medianMs(runs, [&] { plainTable(true); }));
    return 0;
}
