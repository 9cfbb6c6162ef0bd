/*
 * Runs one database change for a sheet and tracks its saving state and error, calling the
 * subclass's refresh at each step.
 */
#include "browser/DatabaseSheet.h"

#include "database/UserFacingError.h"

#include <QPointer>

DatabaseSheet::DatabaseSheet(BrowserContext context, Callback onDone, QWidget *parent)
    : QDialog(parent)
    , m_context(std::move(context))
    , m_onDone(std::move(onDone))
{
}

QCoro::Task<void> DatabaseSheet::submit()
{
    const DatabaseAdapterPtr adapter = m_context.activeAdapter();
    // No adapter: nothing is sent and the state stays as it was.
    if (!adapter)
        co_return;
    // Watches for the sheet being deleted while a step is awaited.
    QPointer<DatabaseSheet> self(this);
    m_isSaving = true;
    m_saveError.reset();
    refresh();
    // A copy, so the callback outlives a deleted sheet.
    const Callback onDone = m_onDone;
    std::optional<QString> failure;
    try {
        co_await sendChange(*adapter);
    } catch (const std::exception &error) {
        failure = userFacingDescription(error);
    }
    if (!failure) {
        // Runs even when the sheet was closed meanwhile.
        if (onDone)
            co_await onDone();
        if (!self)
            co_return;
        accept();
        m_isSaving = false;
        refresh();
        co_return;
    }
    if (!self)
        co_return;
    m_saveError = failure;
    m_isSaving = false;
    refresh();
}
