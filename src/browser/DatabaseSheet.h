#pragma once

#include "browser/BrowserContext.h"

#include <QCoroTask>
#include <QDialog>
#include <functional>
#include <optional>

// The base of the sheets that send one change to the database. `submit`
// runs the change on the active adapter; when it goes through it awaits
// `onDone` (even when the sheet was closed meanwhile) and closes the sheet,
// when it fails the error stays in the sheet with all input kept.
class DatabaseSheet : public QDialog {
    Q_OBJECT
public:
    using Callback = std::function<QCoro::Task<void>()>;

    bool isSaving() const { return m_isSaving; }
    std::optional<QString> saveError() const { return m_saveError; }

protected:
    DatabaseSheet(BrowserContext context, Callback onDone, QWidget *parent);

    QCoro::Task<void> submit();
    // The statement or statements of this sheet's change.
    virtual QCoro::Task<void> sendChange(DatabaseAdapter &adapter) = 0;
    // Shows the saving state and the error.
    virtual void refresh() = 0;

private:
    BrowserContext m_context;
    Callback m_onDone;
    bool m_isSaving = false;
    std::optional<QString> m_saveError;
};
