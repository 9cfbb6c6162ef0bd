#pragma once

#include "database/RowValues.h"
#include "database/UnsavedWork.h"

#include <functional>
#include <optional>

// The questions the table browser asks before unsaved work would be thrown
// away, and what it knows of the row inspector's unsaved changes. Two
// questions are installed by the view: one about all unsaved work (before a
// reload, another sort, page size or filter), one about the inspector's
// changes alone (before another row or page is selected). An action with
// nothing to lose, or with no question installed, goes on at once.
//
// It holds no edits and changes no state: it only decides whether, and
// after which question, an action runs.
class UnsavedWorkGuard {
public:
    // Gives the loaded values of the row the inspector's unsaved changes
    // were typed on, or nothing while there are none.
    using InspectorChanges = std::function<std::optional<RowValues>()>;

    void setDiscardQuestion(UnsavedWork::Question question) { m_discardQuestion = std::move(question); }
    void setRowChangeQuestion(UnsavedWork::Question question) { m_rowChangeQuestion = std::move(question); }
    void setInspectorChanges(InspectorChanges changedRow) { m_inspectorChanges = std::move(changedRow); }

    std::optional<RowValues> inspectorChangedRow() const;
    bool hasInspectorChanges() const { return inspectorChangedRow().has_value(); }

    // Runs `proceed` at once when neither the grid (`gridEdits`) nor the
    // inspector holds unsaved work; otherwise asks the discard question.
    void whenWorkMayBeDropped(bool gridEdits, std::function<void()> proceed, std::function<void()> cancelled) const;
    // Runs `proceed` at once while the inspector holds no changes; otherwise
    // asks the row-change question.
    void whenInspectorMayLoseRow(std::function<void()> proceed, std::function<void()> cancelled) const;

private:
    UnsavedWork::Question m_discardQuestion;
    UnsavedWork::Question m_rowChangeQuestion;
    InspectorChanges m_inspectorChanges;
};
