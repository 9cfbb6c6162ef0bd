#pragma once

#include "database/ConnectionChange.h"

#include <QList>
#include <QString>
#include <optional>

class QSettings;

// The preference entry that holds the saved connections: a JSON array of
// connection settings as byte data. Several instances of the application
// may share one profile, so a write reads the entry as it is now, applies
// this instance's changes to it and writes the result, under a lock file
// beside the preferences file. An entry that cannot be read is never
// overwritten: its value is first kept under another key.
class SavedConnectionsEntry {
public:
    explicit SavedConnectionsEntry(QString key);

    struct Loaded {
        QList<ConnectionConfig> connections;
        // The entry is there but could not be read (one bad record rejects
        // the whole list): `connections` is empty.
        bool unreadable = false;
    };
    Loaded load(const QSettings &settings) const;

    struct Written {
        // The list as written (or as it would have been).
        QList<ConnectionConfig> connections;
        bool written = false;
        // An entry that could not be read was kept under another key.
        bool keptUnreadable = false;
        QString fileName;
    };
    // Applies `changes` to the stored list; when there is no stored list, or
    // it cannot be read, writes `current` instead. When another instance
    // keeps the lock past a long wait, nothing is written (`written` false,
    // `connections` is `current`): the changes are left for the next write.
    Written write(const QList<ConnectionChange> &changes, const QList<ConnectionConfig> &current) const;

    // The key an unreadable entry is kept under: the first of key +
    // "_unreadable", "_unreadable_2", ... that is free or holds that value.
    QString keptUnreadableKey(const QSettings &settings, const QVariant &value) const;

    // The lock file that every instance holds from its read of the list to
    // its write, beside the preferences file of `settings`.
    QString lockFileName(const QSettings &settings) const;

private:
    static std::optional<QList<ConnectionConfig>> decode(const QVariant &value);

    QString m_key;
};
