// Preferences written off the interface thread (saved filter sets, diagram
// layouts, the database cache): a write the preferences file refuses is said
// in the window, as a refused write of the saved connections is, and what
// was written stays for the session and reaches the file with the next
// write that succeeds.

#include "FakeAdapterFactory.h"
#include "TestSettings.h"
#include "browser/RowFilter.h"
#include "browser/SavedFilter.h"
#include "browser/SavedFilterStore.h"
#include "database/AppState.h"
#include "database/ConnectionManager.h"
#include "database/MemorySecretStore.h"
#include "database/PreferencesWriter.h"
#include "diagram/ERDiagramViewModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestUnsavedPreferences : public QObject
{
    Q_OBJECT

    TestSettings m_settings;
    // Its function() is what AppState is built with below; no connection is opened through it.
    FakeAdapterFactory m_factory;

    // One table "orders" in database "shop" gives the diagram a node to move when its layout is
    // saved.
    static DatabaseSchema schema()
    {
        TableSchema table;
        table.name = QStringLiteral("orders");
        table.columns = {ColumnSchema{QStringLiteral("id"), QStringLiteral("integer"), true, false, {}, {}}};
        DatabaseSchema schema;
        schema.databaseName = QStringLiteral("shop");
        schema.tables = {table};
        return schema;
    }

private slots:
    void init()
    {
        // Every data row begins from fresh settings, so a file broken or a path moved by an
        // earlier row does not carry over.
        m_settings.reset();
    }

    void refusedWriteIsShown_data()
    {
        QTest::addColumn<QString>("preference");
        QTest::addColumn<bool>("directoryInPlace");
        // Three preferences times two ways of breaking the file make six rows.
        for (const char *preference : {"saved filter set", "diagram layout", "database cache"}) {
            QTest::addRow("%s, a directory in the file's place", preference) << QString::fromLatin1(preference) << true;
            QTest::addRow("%s, the profile below a regular file", preference) << QString::fromLatin1(preference)
                                                                               << false;
        }
    }

    // Made to fail in ways that hold for root too (no permission bits).
    void refusedWriteIsShown()
    {
        QFETCH(QString, preference);
        QFETCH(bool, directoryInPlace);
        AppState state(std::make_shared<MemorySecretStore>(), m_factory.function());
        const QUuid connectionId = QUuid::createUuid();
        ERDiagramViewModel diagram(schema(), connectionId, QStringLiteral("shop"));
        // Flushing before the file is broken sends any write pending from construction to the good
        // file, so no earlier write is blamed on the broken one; the next line checks none failed.
        PreferencesWriter::instance().flush();
        QVERIFY(!state.connectionError());

        const QString goodFile = QSettings().fileName();
        QDir profileRoot = QFileInfo(goodFile).absoluteDir();
        // The directory above the settings file's own; repair restores the user-scope INI path to
        // it.
        profileRoot.cdUp();
        QTemporaryDir scratch;
        if (directoryInPlace) {
            // A directory in place of the settings file cannot be opened for writing, whatever the
            // permissions.
            QFile::remove(goodFile);
            QVERIFY(QDir().mkpath(goodFile));
        } else {
            const QString blocker = scratch.filePath(QStringLiteral("blocker"));
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            // A profile path below a regular file means its directory can never be created.
            QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, blocker + QStringLiteral("/profile"));
        }
        // The name the error text is expected to quote.
        const QString brokenFile = QSettings().fileName();
        // Undoes whichever breakage the row made; the scope guard runs it if a check returns
        // early, so later tests see a working path.
        const auto repair = [&] {
            if (directoryInPlace)
                QDir(goodFile).removeRecursively();
            else
                QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profileRoot.path());
        };
        auto repaired = qScopeGuard(repair);

        const QString filterKey =
            SavedFilterStore::key(connectionId, QStringLiteral("shop"), QStringLiteral("orders"));
        SavedFilter open;
        open.name = QStringLiteral("Open");
        open.filters = {RowFilter{QUuid::createUuid(), QStringLiteral("id"), FilterOperator::equals, QStringLiteral("1")}};
        QString key;
        QVariant written;
        if (preference == "saved filter set") {
            SavedFilterStore::store(filterKey, {open});
            key = filterKey;
        } else if (preference == "diagram layout") {
            diagram.moveNode(QStringLiteral("orders"), QPointF(480, 320));
            diagram.saveLayout();
            key = diagram.layoutKey();
        } else {
            state.connectionManager()->cacheDatabases({QStringLiteral("shop")}, connectionId);
            key = QStringLiteral("tarnel_saved_connections_db_cache");
        }
        // Read from the writer's held copy, not the file, so it is valid even though the file
        // write is refused.
        written = PreferencesWriter::instance().value(key);
        QVERIFY(written.isValid());
        // Retried because the refusal happens off the interface thread and reaches the state
        // later.
        QTRY_COMPARE(state.connectionError(), ConnectionManager::writeFailedText(brokenFile));
        // Kept for the session.
        QCOMPARE(PreferencesWriter::instance().value(key), written);

        // Once the file can be written again, the next write takes it along.
        repaired.dismiss();
        // Dismissed first so the repair runs only once.
        repair();
        state.setConnectionError(std::nullopt);
        // An unrelated change; once flushed, the file also holds the earlier refused value, as the
        // next check shows.
        PreferencesWriter::instance().write(QStringLiteral("a later change"), 1);
        PreferencesWriter::instance().flush();
        QCOMPARE(QSettings().value(key), written);
        // Lets any queued error report arrive before checking that none came.
        QCoreApplication::processEvents();
        QVERIFY(!state.connectionError());
    }
};

QTEST_MAIN(TestUnsavedPreferences)
#include "tst_unsavedpreferences.moc"
