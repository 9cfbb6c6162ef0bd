/*
 * Keeps the table's filter rows and its saved sets; each change to the saved list is written back
 * under the caller's key at once.
 */
#include "browser/TableFilters.h"

#include "browser/SavedFilterStore.h"

void TableFilters::ensureOne(const QString &columnName)
{
    // A list that already holds filters is left as it stands.
    if (!m_filters.isEmpty())
        return;
    RowFilter filter;
    filter.columnName = columnName;
    m_filters.append(filter);
}

void TableFilters::clear()
{
    m_filters.clear();
    m_applied = false;
}

void TableFilters::take(const SavedFilter &set)
{
    m_filters = set.filters;
    m_connector = set.connector;
}

void TableFilters::loadSavedSets(const QString &key)
{
    m_savedSets = SavedFilterStore::load(key);
}

void TableFilters::storeSavedSets(const QString &key) const
{
    SavedFilterStore::store(key, m_savedSets);
}

void TableFilters::saveSet(const QString &name, const QString &key)
{
    SavedFilter set;
    set.name = name;
    set.connector = m_connector;
    set.filters = m_filters;
    m_savedSets.append(set);
    storeSavedSets(key);
}

void TableFilters::deleteSavedSet(const QUuid &id, const QString &key)
{
    // Every set with this id goes; an unknown id changes nothing, yet the list is still stored.
    m_savedSets.removeIf([&id](const SavedFilter &set) { return set.id == id; });
    storeSavedSets(key);
}
