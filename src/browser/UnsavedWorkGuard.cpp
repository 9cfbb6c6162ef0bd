/*
 * Decides whether an action runs at once or after one of two installed questions. The decision and
 * both callbacks go to UnsavedWork::askIf.
 */
#include "browser/UnsavedWorkGuard.h"

std::optional<RowValues> UnsavedWorkGuard::inspectorChangedRow() const
{
    // Without a provider installed there are never inspector changes.
    return m_inspectorChanges ? m_inspectorChanges() : std::nullopt;
}

void UnsavedWorkGuard::whenWorkMayBeDropped(bool gridEdits, std::function<void()> proceed,
                                            std::function<void()> cancelled) const
{
    // With no discard question installed, ask is false whatever the edits.
    const bool ask = m_discardQuestion && (gridEdits || hasInspectorChanges());
    UnsavedWork::askIf(ask, m_discardQuestion, std::move(proceed), std::move(cancelled));
}

void UnsavedWorkGuard::whenInspectorMayLoseRow(std::function<void()> proceed, std::function<void()> cancelled) const
{
    const bool ask = m_rowChangeQuestion && hasInspectorChanges();
    UnsavedWork::askIf(ask, m_rowChangeQuestion, std::move(proceed), std::move(cancelled));
}
