#pragma once

#include "browser/FilterConnector.h"
#include "browser/RowFilter.h"
#include "browser/SavedFilter.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// The filters of the table shown and its saved filter sets: the rows of the
// filter panel, how they join, whether the rows shown were loaded through
// them, the WHERE clause they make, and the sets saved under the table's key
// in the preferences store (read on each table change, written at each
// change of the list).
//
// It never loads rows and never asks about pending edits: TableDataState
// decides when a change of filters reloads.
class TableFilters {
public:
    const QList<RowFilter> &filters() const { return m_filters; }
    void setFilters(const QList<RowFilter> &filters) { m_filters = filters; }
    FilterConnector connector() const { return m_connector; }
    void setConnector(FilterConnector connector) { m_connector = connector; }
    // The rows shown were loaded through the filters.
    bool applied() const { return m_applied; }
    void setApplied(bool applied) { m_applied = applied; }

    // A panel opened with no filter shows one, on `columnName`.
    void ensureOne(const QString &columnName);
    // No filters, none applied.
    void clear();
    // The filters and connector of a saved set.
    void take(const SavedFilter &set);

    // The filters that take part, and the WHERE clause they make (nothing
    // when none does). Throws when a value cannot go into a statement.
    QList<RowFilter> active() const { return RowFilter::activeFilters(m_filters); }
    std::optional<QString> whereClause() const { return RowFilter::whereClause(m_filters, m_connector); }

    const QList<SavedFilter> &savedSets() const { return m_savedSets; }
    void loadSavedSets(const QString &key);
    void storeSavedSets(const QString &key) const;
    // The filters as they stand, saved under `name`.
    void saveSet(const QString &name, const QString &key);
    void deleteSavedSet(const QUuid &id, const QString &key);

private:
    QList<RowFilter> m_filters;
    FilterConnector m_connector = FilterConnector::and_;
    bool m_applied = false;
    QList<SavedFilter> m_savedSets;
};
