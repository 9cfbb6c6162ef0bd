#include "database/PreferencesWriter.h"

#include "TestSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

QVariantMap layoutOf(int tables)
{
    QVariantMap layout;
    for (int i = 0; i < tables; ++i)
        layout.insert(QStringLiteral("t%1").arg(i), QVariantMap{{"x", 300.0 * (i % 7)}, {"y", 104.5 * i}});
    return layout;
}

void storeDirectly(const QString &key, const QVariant &value)
{
    QSettings settings;
    settings.setValue(key, value);
    settings.sync();
}

// A comment line: QSettings ignores it when reading and drops it whenever it
// writes the file, so it shows whether the file was written since.
void markFile()
{
    QFile file(QSettings().fileName());
    QVERIFY(file.open(QIODevice::Append));
    file.write("; untouched\n");
}

bool fileIsMarked()
{
    QFile file(QSettings().fileName());
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("; untouched");
}

// Puts a directory where the preferences file is, so that writing it fails;
// the guard puts the file back.
auto breakFile()
{
    const QString fileName = QSettings().fileName();
    QFile::remove(fileName);
    QDir().mkpath(fileName);
    return qScopeGuard([fileName] { QDir(fileName).removeRecursively(); });
}

} // namespace

// Preferences are written off the interface thread, coalesced, and only
// when they changed; nothing written is lost to a reader or at quit.
class TestPreferencesWriter : public QObject {
    Q_OBJECT

    TestSettings m_settings;
    PreferencesWriter &writer() { return PreferencesWriter::instance(); }

private slots:
    void init() { m_settings.reset(); }

    void aWriteIsReadBackBeforeItReachesTheFile()
    {
        writer().write(QStringLiteral("entry"), QByteArray("new"));
        // Nothing was written on this thread, yet a reader sees the value.
        QVERIFY(!QSettings().contains(QStringLiteral("entry")));
        QCOMPARE(writer().value(QStringLiteral("entry")), QVariant(QByteArray("new")));
        // The next turn of the event loop sends it to the file.
        QTRY_COMPARE(QSettings().value(QStringLiteral("entry")), QVariant(QByteArray("new")));
        QCOMPARE(writer().value(QStringLiteral("entry")), QVariant(QByteArray("new")));
    }

    void anUnchangedValueLeavesTheFileAlone_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("changed");
        QTest::newRow("bytes") << QVariant(QByteArray(R"({"databases":{}})")) << QVariant(QByteArray("{}"));
        QTest::newRow("a layout of 2,000 tables") << QVariant(layoutOf(2000)) << QVariant([] {
            QVariantMap layout = layoutOf(2000);
            layout.insert(QStringLiteral("t1999"), QVariantMap{{"x", 0.0}, {"y", 0.25}});
            return layout;
        }());
    }

    void anUnchangedValueLeavesTheFileAlone()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, changed);
        storeDirectly(QStringLiteral("entry"), stored);
        markFile();

        writer().write(QStringLiteral("entry"), stored);
        writer().flush();
        QVERIFY(fileIsMarked());

        writer().write(QStringLiteral("entry"), changed);
        writer().flush();
        QVERIFY(!fileIsMarked());
        QCOMPARE(QSettings().value(QStringLiteral("entry")), changed);
    }

    // Writes of one turn go out together: each failed entry is reported
    // once, however often it was written in that turn.
    void writesOfOneTurnAreOneWrite()
    {
        auto repair = breakFile();
        QSignalSpy failures(&writer(), &PreferencesWriter::writeFailed);
        for (int i = 0; i < 3; ++i)
            writer().write(QStringLiteral("first"), i);
        writer().write(QStringLiteral("second"), QStringLiteral("b"));
        QTRY_COMPARE(failures.size(), 2);
        QTest::qWait(50);
        QCOMPARE(failures.size(), 2);
        QStringList keys{failures.at(0).at(0).toString(), failures.at(1).at(0).toString()};
        keys.sort();
        QCOMPARE(keys, (QStringList{"first", "second"}));
        QCOMPARE(failures.at(0).at(1).toString(), QSettings().fileName());
    }

    void whatIsUnwrittenAtQuitReachesTheFile()
    {
        QTemporaryDir folder;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TARNEL_WRITER_CHILD"), folder.path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        QSettings written(folder.filePath(QStringLiteral("TarnelSQLTests/TarnelSQLTests.ini")), QSettings::IniFormat);
        QCOMPARE(written.value(QStringLiteral("entry")), QVariant(QByteArray("written at quit")));
    }

    // A read never waits for the file to reach the disk: while the writer's
    // sync is held (a disk whose writeback is slow), entries read before
    // and entries never read yet both answer at once.
    void aReadDoesNotWaitForTheDisk()
    {
        QTemporaryDir folder;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TARNEL_WRITER_HELD_SYNC_CHILD"), folder.path());
        environment.insert(QStringLiteral("TARNEL_HELD_SYNC"), folder.filePath(QStringLiteral("gate")));
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TARNEL_HELD_SYNC_LIBRARY));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }

    // A failed entry stays with the writer, readable, and reaches the file
    // with a later write once the file can be written again.
    void aFailedWriteIsKeptAndWrittenLater()
    {
        {
            auto repair = breakFile();
            QSignalSpy failures(&writer(), &PreferencesWriter::writeFailed);
            writer().write(QStringLiteral("kept"), QStringLiteral("value"));
            QTRY_COMPARE(failures.size(), 1);
            QCOMPARE(writer().value(QStringLiteral("kept")), QVariant(QStringLiteral("value")));
        }
        writer().write(QStringLiteral("other"), 1);
        writer().flush();
        QCOMPARE(QSettings().value(QStringLiteral("kept")), QVariant(QStringLiteral("value")));
        QCOMPARE(QSettings().value(QStringLiteral("other")).toInt(), 1);
    }
};

// A child's preferences: a profile of the tests' own in `folder`.
void useProfileIn(const QString &folder)
{
    QCoreApplication::setOrganizationName(QStringLiteral("TarnelSQLTests"));
    QCoreApplication::setApplicationName(QStringLiteral("TarnelSQLTests"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

// With TARNEL_WRITER_CHILD set to a folder, the test program is an
// application that writes one entry into a profile in that folder and quits
// at once, before its event loop ever ran.
int writeAndQuit(int argc, char **argv, const QString &folder)
{
    QCoreApplication app(argc, argv);
    useProfileIn(folder);
    PreferencesWriter::instance().write(QStringLiteral("entry"), QByteArray("written at quit"));
    return 0;
}

// With TARNEL_WRITER_HELD_SYNC_CHILD set to a folder (and the disk syncs held
// while the file TARNEL_HELD_SYNC exists), the test program reads entries
// while the writer's sync is held. Exit code 0: every read answered while
// the sync was still held, with the stored value.
int readWhileSyncHeld(int argc, char **argv, const QString &folder)
{
    QCoreApplication app(argc, argv);
    useProfileIn(folder);
    const QString gate = qEnvironmentVariable("TARNEL_HELD_SYNC");
    storeDirectly(QStringLiteral("unread"), QStringLiteral("stored before"));
    PreferencesWriter &writer = PreferencesWriter::instance();
    writer.write(QStringLiteral("read"), QStringLiteral("written"));
    writer.flush();
    if (writer.value(QStringLiteral("read")) != QVariant(QStringLiteral("written")))
        return 3;

    QFile(gate).open(QIODevice::WriteOnly);
    writer.write(QStringLiteral("other"), 1);
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(gate + QStringLiteral(".entered"))) {
        if (waited.elapsed() > 60000)
            return 2;
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    // A reader that waits for the sync is let go after a while, so that the
    // child ends either way; that it had to be is the failure.
    std::atomic<bool> readsDone = false;
    std::atomic<bool> letGo = false;
    std::thread release([&] {
        for (int i = 0; i < 2000 && !readsDone; ++i)
            QThread::msleep(10);
        letGo = !readsDone;
        QFile::remove(gate);
    });
    const QVariant read = writer.value(QStringLiteral("read"));
    const QVariant unread = writer.value(QStringLiteral("unread"));
    readsDone = true;
    release.join();
    writer.flush();
    if (letGo) {
        std::fprintf(stderr, "a read waited for the held disk sync\n");
        return 1;
    }
    if (read != QVariant(QStringLiteral("written")) || unread != QVariant(QStringLiteral("stored before"))) {
        std::fprintf(stderr, "a read answered another value\n");
        return 4;
    }
    return 0;
}

int main(int argc, char **argv)
{
    const QString child = qEnvironmentVariable("TARNEL_WRITER_CHILD");
    if (!child.isEmpty())
        return writeAndQuit(argc, argv, child);
    const QString heldSyncChild = qEnvironmentVariable("TARNEL_WRITER_HELD_SYNC_CHILD");
    if (!heldSyncChild.isEmpty())
        return readWhileSyncHeld(argc, argv, heldSyncChild);
    QCoreApplication app(argc, argv);
    TestPreferencesWriter test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_preferenceswriter.moc"
