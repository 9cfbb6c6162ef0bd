#pragma once

#include "browser/SavedFilter.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// The saved filter sets of one table in the preferences store, under
// "saved_filters_<connection id>_<database>_<table>". A missing connection
// or database is written "unknown". Database and table names are escaped
// (percent-encoded "%", "_", "/" and "\") so that a name can neither open a
// settings group nor run into the next part of the key: two tables never
// share a key.
namespace SavedFilterStore {

QString escapeKeyPart(const QString &name);
QString key(const std::optional<QUuid> &connectionId, const std::optional<QString> &database,
            const QString &table);

// An empty list when nothing is stored or the stored value does not read.
QList<SavedFilter> load(const QString &key);
void store(const QString &key, const QList<SavedFilter> &sets);

} // namespace SavedFilterStore
