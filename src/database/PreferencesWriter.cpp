#include "database/PreferencesWriter.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>

#include <utility>

namespace {

PreferencesWriter *s_instance = nullptr;

} // namespace

PreferencesWriter &PreferencesWriter::instance()
{
    if (!s_instance) {
        s_instance = new PreferencesWriter;
        // Runs first thing in QCoreApplication's destructor: what is still
        // unwritten goes to the file, and the thread ends.
        qAddPostRoutine(&PreferencesWriter::destroyInstance);
    }
    return *s_instance;
}

void PreferencesWriter::destroyInstance()
{
    delete std::exchange(s_instance, nullptr);
}

PreferencesWriter::PreferencesWriter()
{
    m_thread = std::thread([this] { writeBatches(); });
}

PreferencesWriter::~PreferencesWriter()
{
    flush();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void PreferencesWriter::write(const QString &key, const QVariant &value)
{
    {
        std::lock_guard lock(m_mutex);
        m_unwritten.insert(key, {value, ++m_serial});
    }
    if (m_turnScheduled)
        return;
    m_turnScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_turnScheduled = false;
            requestBatch();
        },
        Qt::QueuedConnection);
}

QVariant PreferencesWriter::value(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    const auto unwritten = m_unwritten.constFind(key);
    if (unwritten != m_unwritten.cend())
        return unwritten->value;
    // Every QSettings of the process shares the file's lock, which a sync
    // holds until the file is on the disk: while the writer writes, the
    // entries are answered from what the file held when it began.
    if (m_writing)
        return m_storedWhileWriting.value(key);
    // Holding the mutex, no write can begin while the file is read.
    return QSettings().value(key);
}

void PreferencesWriter::flush()
{
    std::unique_lock lock(m_mutex);
    const quint64 target = ++m_requested;
    m_wake.notify_one();
    m_done.wait(lock, [this, target] { return m_written >= target; });
}

quint64 PreferencesWriter::requestBatch()
{
    std::lock_guard lock(m_mutex);
    const quint64 target = ++m_requested;
    m_wake.notify_one();
    return target;
}

// The writer's thread: one QSettings write and sync per batch.
void PreferencesWriter::writeBatches()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_requested > m_written; });
        if (m_requested == m_written)
            return; // stopping, with nothing left
        const quint64 target = m_requested;
        const QHash<QString, Unwritten> batch = m_unwritten;
        lock.unlock();

        bool changed = false;
        bool failed = false;
        QString fileName;
        {
            QSettings settings;
            QHash<QString, QVariant> stored;
            const QStringList keys = settings.allKeys();
            for (const QString &key : keys)
                stored.insert(key, settings.value(key));
            lock.lock();
            m_storedWhileWriting = std::move(stored);
            m_writing = true;
            lock.unlock();
            for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
                if (settings.value(it.key()) == it->value)
                    continue;
                settings.setValue(it.key(), it->value);
                changed = true;
            }
            if (changed) {
                settings.sync();
                failed = settings.status() != QSettings::NoError;
            }
            fileName = settings.fileName();
        }

        lock.lock();
        m_writing = false;
        m_storedWhileWriting.clear();
        if (!failed) {
            // Entries written again meanwhile stay for the next batch.
            for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
                const auto current = m_unwritten.constFind(it.key());
                if (current != m_unwritten.cend() && current->serial == it->serial)
                    m_unwritten.erase(current);
            }
        } else {
            const QStringList keys = batch.keys();
            QMetaObject::invokeMethod(
                this, [this, keys, fileName] { reportFailure(keys, fileName); }, Qt::QueuedConnection);
        }
        m_written = target;
        m_done.notify_all();
    }
}

void PreferencesWriter::reportFailure(const QStringList &keys, const QString &fileName)
{
    for (const QString &key : keys)
        emit writeFailed(key, fileName);
    emit writeNotDone(fileName);
}
