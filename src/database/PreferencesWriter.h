#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <condition_variable>
#include <mutex>
#include <thread>

// Writes entries of the preferences store (QSettings) off the interface
// thread. Writes made during one turn of the event loop go out together on
// the next turn, as one file write on a thread of the writer's own; an entry
// whose value equals what is stored is not written at all, and when nothing
// changed the file is not touched.
//
// Until an entry is on disk, value() answers with the value written, so a
// reader never sees an older one; and it never waits for a write to reach
// the disk. An entry whose write failed stays
// unwritten (and readable here) and goes out again with the next write;
// every failed write is reported on the interface thread through
// writeFailed() and writeNotDone(), for the user.
//
// One writer per process, reached through instance() on the interface
// thread. It writes whatever is unwritten when the application quits, and
// its thread ends with it.
class PreferencesWriter : public QObject {
    Q_OBJECT
public:
    static PreferencesWriter &instance();

    // Stores `value` under `key`; the file is written on the next turn of
    // the event loop.
    void write(const QString &key, const QVariant &value);
    // The value last written under `key`, or the stored one.
    QVariant value(const QString &key) const;
    // Writes everything unwritten now and waits until it is done (at quit;
    // in tests, before reading the file).
    void flush();

signals:
    // The entry `key` could not be written to the file `fileName`.
    void writeFailed(const QString &key, const QString &fileName);
    // A write to the file `fileName` failed: once per failed write, after
    // writeFailed() for each entry it held.
    void writeNotDone(const QString &fileName);

private:
    struct Unwritten {
        QVariant value;
        quint64 serial = 0;
    };

    PreferencesWriter();
    ~PreferencesWriter() override;
    static void destroyInstance();

    quint64 requestBatch();
    void writeBatches();
    void reportFailure(const QStringList &keys, const QString &fileName);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    // Guarded by m_mutex.
    QHash<QString, Unwritten> m_unwritten;
    quint64 m_serial = 0;
    quint64 m_requested = 0; // batches asked for
    quint64 m_written = 0;   // batches finished
    bool m_stopping = false;
    // While a batch is being written: the entries the file held when the
    // batch began, which readers are answered from.
    bool m_writing = false;
    QHash<QString, QVariant> m_storedWhileWriting;

    bool m_turnScheduled = false; // interface thread only
    std::thread m_thread;
};
