// Display texts of the statistics records: time ladders, durations, bloat
// and vacuum thresholds, byte sizes, relative dates and timestamps.
#include "performance/ActiveConnection.h"
#include "performance/ByteSizeFormat.h"
#include "performance/QueryStat.h"
#include "performance/RelativeDateFormat.h"
#include "performance/SeqScanStat.h"
#include "performance/ServerTimestamp.h"
#include "performance/StatNumberFormat.h"
#include "performance/TableStat.h"

#include <QTest>
#include <clocale>

// Data-driven Qt tests: QTest runs each slot once per row that its _data slot adds with newRow,
// and the slot reads the row's columns by name with QFETCH.
class TestStatFormat : public QObject {
    Q_OBJECT

private slots:
    // The unit is chosen from the raw value before rounding, so 999.96 ms stays in milliseconds
    // and prints 1000.0ms, while exactly 1000 becomes 1.0s. The text has one decimal, rounded
    // printf-style from the binary value, with no grouping, and seconds never turn into minutes.
    void meanTimeText_data()
    {
        QTest::addColumn<double>("ms");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exactly one second") << 1000.0 << "1.0s";
        QTest::newRow("just below, rounds up in ms") << 999.96 << "1000.0ms";
        QTest::newRow("tiny") << 0.04 << "0.0ms";
        QTest::newRow("zero") << 0.0 << "0.0ms";
        QTest::newRow("half rounds as printf (binary 0.25 -> even)") << 0.25 << "0.2ms";
        QTest::newRow("0.35 lies below the half in binary") << 0.35 << "0.3ms";
        QTest::newRow("minutes stay in seconds") << 125000.0 << "125.0s";
        QTest::newRow("no grouping") << 12345678.0 << "12345.7s";
    }
    void meanTimeText()
    {
        QFETCH(double, ms);
        QFETCH(QString, expected);
        QueryStat stat;
        stat.meanTimeMs = ms;
        QCOMPARE(stat.meanTimeText(), expected);
    }

    // Below 60000 ms the text is in seconds, below 3600000 in minutes, otherwise in hours, each
    // with one decimal. The unit is chosen before rounding, so 59990 ms is 59.99 s and shows as
    // 60.0s, and 3599000 ms is 59.98 min and shows as 60.0m.
    void totalTimeText_data()
    {
        QTest::addColumn<double>("ms");
        QTest::addColumn<QString>("expected");
        QTest::newRow("half a second") << 500.0 << "0.5s";
        QTest::newRow("exactly a minute") << 60000.0 << "1.0m";
        QTest::newRow("just under a minute rounds up") << 59990.0 << "60.0s";
        QTest::newRow("exactly an hour") << 3600000.0 << "1.0h";
        QTest::newRow("just under an hour") << 3599000.0 << "60.0m";
        QTest::newRow("many hours") << 90000000.0 << "25.0h";
        QTest::newRow("zero") << 0.0 << "0.0s";
    }
    void totalTimeText()
    {
        QFETCH(double, ms);
        QFETCH(QString, expected);
        QueryStat stat;
        stat.totalTimeMs = ms;
        QCOMPARE(stat.totalTimeText(), expected);
    }

    // No start time gives an empty optional, not an empty string. Positive values climb from
    // seconds to minutes to hours. Negative ones never leave seconds, so -120 s prints -120.0s,
    // and -0.25 rounds to -0.2s.
    void durationText_data()
    {
        QTest::addColumn<std::optional<double>>("seconds");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("no start time") << std::optional<double>() << std::optional<QString>();
        QTest::newRow("seconds") << std::optional(12.34) << std::optional<QString>("12.3s");
        QTest::newRow("exactly a minute") << std::optional(60.0) << std::optional<QString>("1.0m");
        QTest::newRow("just under an hour rounds up") << std::optional(3599.0) << std::optional<QString>("60.0m");
        QTest::newRow("hours") << std::optional(5400.0) << std::optional<QString>("1.5h");
        QTest::newRow("negative stays in seconds") << std::optional(-0.25) << std::optional<QString>("-0.2s");
        QTest::newRow("large negative") << std::optional(-120.0) << std::optional<QString>("-120.0s");
    }
    void durationText()
    {
        QFETCH(std::optional<double>, seconds);
        QFETCH(std::optional<QString>, expected);
        ActiveConnection connection;
        connection.durationSeconds = seconds;
        QCOMPARE(connection.durationText(), expected);
    }

    // Under German Qt and C numeric locales the statistic time texts must keep a decimal point,
    // while the general number helpers switch to a comma and to '.' grouping. Both locales are set
    // back afterwards for the slots that follow.
    void germanLocaleKeepsFormats()
    {
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The C library's numeric locale too, where the system has it.
        const QByteArray previous = std::setlocale(LC_NUMERIC, nullptr);
        // previous is a copy because the string setlocale returns may be overwritten by this next
        // call. If de_DE.UTF-8 is not installed, the call fails and leaves LC_NUMERIC unchanged,
        // and the checks still run under Qt's German default.
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        QueryStat stat;
        stat.meanTimeMs = 1234.5;
        stat.totalTimeMs = 90000;
        ActiveConnection connection;
        connection.durationSeconds = 2.5;
        // 1234.5 ms crosses 1000, so it becomes 1.2345 s and shows as 1.2s; 90000 ms is 1.5
        // minutes.
        QCOMPARE(stat.meanTimeText(), QStringLiteral("1.2s"));
        QCOMPARE(stat.totalTimeText(), QStringLiteral("1.5m"));
        QCOMPARE(connection.durationText(), std::optional<QString>(QStringLiteral("2.5s")));
        // Texts the platform localises follow the locale.
        QCOMPARE(StatNumberFormat::localizedFixed(97.25, 1), QStringLiteral("97,2"));
        QCOMPARE(StatNumberFormat::groupedInteger(1234567), QStringLiteral("1.234.567"));
        // Called without a locale, fileSize follows the German default set above.
        QCOMPARE(ByteSizeFormat::fileSize(1500000), QStringLiteral("1,5 MB"));
        std::setlocale(LC_NUMERIC, previous.constData());
        QLocale::setDefault(saved);
    }

    // With a last vacuum time, only its age counts: more than 604800 seconds (seven days) before
    // now needs a vacuum, while exactly seven days or a time in the future does not, whatever the
    // row count. Without one, more than 10000 live rows needs a vacuum and 10000 does not.
    void needsVacuum_data()
    {
        QTest::addColumn<std::optional<qint64>>("vacuumedSecondsAgo");
        QTest::addColumn<qint64>("liveRows");
        QTest::addColumn<bool>("expected");
        QTest::newRow("exactly seven days") << std::optional<qint64>(604800) << qint64(0) << false;
        QTest::newRow("one second more") << std::optional<qint64>(604801) << qint64(0) << true;
        QTest::newRow("in the future") << std::optional<qint64>(-3600) << qint64(0) << false;
        QTest::newRow("recent, many rows") << std::optional<qint64>(60) << qint64(1000000) << false;
        QTest::newRow("never, 10000 rows") << std::optional<qint64>() << qint64(10000) << false;
        QTest::newRow("never, 10001 rows") << std::optional<qint64>() << qint64(10001) << true;
    }
    void needsVacuum()
    {
        QFETCH(std::optional<qint64>, vacuumedSecondsAgo);
        QFETCH(qint64, liveRows);
        QFETCH(bool, expected);
        // One clock reading serves both lastVacuum and the check, so the boundary rows are exact.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        TableStat stat;
        stat.liveRows = liveRows;
        stat.deadRows = 1000000; // plays no part
        if (vacuumedSecondsAgo)
            stat.lastVacuum = now.addSecs(-*vacuumedSecondsAgo);
        QCOMPARE(stat.needsVacuum(now), expected);
    }

    // Bloat is high when dead rows are more than 20 % of live plus dead: 20 of 100 is not, 21 of
    // 100 is. No live rows gives false even with 500 dead rows. In the last row the plain sum of
    // the two counts would not fit in qint64; true matches their 50 % share.
    void highBloat_data()
    {
        QTest::addColumn<qint64>("live");
        QTest::addColumn<qint64>("dead");
        QTest::addColumn<bool>("expected");
        QTest::newRow("exactly 20 %") << qint64(80) << qint64(20) << false;
        QTest::newRow("above 20 %") << qint64(79) << qint64(21) << true;
        QTest::newRow("no live rows") << qint64(0) << qint64(500) << false;
        QTest::newRow("no dead rows") << qint64(10) << qint64(0) << false;
        QTest::newRow("huge counts do not overflow")
            << std::numeric_limits<qint64>::max() << std::numeric_limits<qint64>::max() << true;
    }
    void highBloat()
    {
        QFETCH(qint64, live);
        QFETCH(qint64, dead);
        QFETCH(bool, expected);
        TableStat stat;
        stat.liveRows = live;
        stat.deadRows = dead;
        QCOMPARE(stat.hasHighBloat(), expected);
    }

    // Sequential scans over all scans: 300 of 400 is 0.75, 150 with no index scans is 1.0, and no
    // scans at all is 0.0 instead of a division by zero.
    void seqRatio_data()
    {
        QTest::addColumn<qint64>("seq");
        QTest::addColumn<qint64>("idx");
        QTest::addColumn<double>("expected");
        QTest::newRow("three quarters") << qint64(300) << qint64(100) << 0.75;
        QTest::newRow("no index scans") << qint64(150) << qint64(0) << 1.0;
        QTest::newRow("no scans") << qint64(0) << qint64(0) << 0.0;
    }
    void seqRatio()
    {
        QFETCH(qint64, seq);
        QFETCH(qint64, idx);
        QFETCH(double, expected);
        QCOMPARE(SeqScanStat({{}, {}, seq, idx}).seqRatio(), expected);
    }

    // Sizes step by 1000. Under 1000 the text is plain bytes, with a singular for 1. KB uses whole
    // numbers (8192 gives 8 KB), MB one decimal and GB two, with trailing zeros dropped (3.00 GB
    // gives 3 GB). 999999 rounds up into the next unit: 1 MB, not 1000 KB.
    void byteSizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "0 bytes";
        QTest::newRow("one") << qint64(1) << "1 byte";
        QTest::newRow("below a kilobyte") << qint64(999) << "999 bytes";
        QTest::newRow("decimal kilobyte") << qint64(1000) << "1 KB";
        QTest::newRow("a page") << qint64(8192) << "8 KB";
        QTest::newRow("rounds into megabytes") << qint64(999999) << "1 MB";
        QTest::newRow("megabytes one decimal") << qint64(1540000) << "1.5 MB";
        QTest::newRow("gigabytes two decimals") << qint64(2250000000) << "2.25 GB";
        QTest::newRow("trailing zero dropped") << qint64(3000000000) << "3 GB";
    }
    void byteSizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(ByteSizeFormat::fileSize(bytes, QLocale(QLocale::English, QLocale::UnitedStates)), expected);
    }

    // The text gives one whole count of the largest unit that fits: 150 s is 2 min., 65 days 2
    // mo., 800 days 2 yr. Six days still print as days, and eight as 1 wk. A time after now reads
    // in 2 hr. instead of ending in ago.
    void relativeDates_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("expected");
        QTest::newRow("seconds") << qint64(5) << "5 sec. ago";
        QTest::newRow("minutes") << qint64(150) << "2 min. ago";
        QTest::newRow("hours") << qint64(3 * 3600 + 5) << "3 hr. ago";
        QTest::newRow("one day") << qint64(86400) << "1 day ago";
        QTest::newRow("six days") << qint64(6 * 86400) << "6 days ago";
        QTest::newRow("eight days") << qint64(8 * 86400) << "1 wk. ago";
        QTest::newRow("months") << qint64(65 * 86400) << "2 mo. ago";
        QTest::newRow("years") << qint64(800 * 86400) << "2 yr. ago";
        QTest::newRow("future") << qint64(-7200) << "in 2 hr.";
    }
    void relativeDates()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, expected);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QCOMPARE(RelativeDateFormat::shortText(now.addSecs(-secondsAgo), now), expected);
    }

    // Every valid row except the zoneless one names the same instant. 15:05:09+01 and
    // 19:35:09+05:30 both come to 14:05:09 UTC, as does 11:05:09-03, which has no fraction. Digits
    // past the millisecond fall outside the comparison. A date that does not exist, free text and
    // infinity must all give no value.
    void serverTimestamps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime utc(QDate(2026, 3, 1), QTime(14, 5, 9, 123), Qt::UTC);
        QTest::newRow("ISO with fraction and hour offset")
            << "2026-03-01 15:05:09.123456+01" << utc;
        QTest::newRow("T and Z") << "2026-03-01T14:05:09.123Z" << utc;
        QTest::newRow("minute offset") << "2026-03-01 19:35:09.123+05:30" << utc;
        QTest::newRow("negative offset, no fraction")
            << "2026-03-01 11:05:09-03" << QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9), Qt::UTC);
        QTest::newRow("no zone is local time")
            << "2026-03-01 14:05:09" << QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9), Qt::LocalTime);
        QTest::newRow("garbage") << "yesterday" << QDateTime();
        QTest::newRow("invalid date") << "2026-02-30 10:00:00+00" << QDateTime();
        QTest::newRow("infinity") << "infinity" << QDateTime();
    }
    void serverTimestamps()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const std::optional<QDateTime> parsed = ServerTimestamp::parse(text);
        // An invalid expected value marks rows that must parse to an empty optional. Otherwise
        // instants are compared in milliseconds since the epoch, whatever time spec the result
        // carries.
        if (!expected.isValid()) {
            QVERIFY(!parsed);
            return;
        }
        QVERIFY(parsed);
        QCOMPARE(parsed->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    }
};

QTEST_GUILESS_MAIN(TestStatFormat)
#include "tst_statformat.moc"
