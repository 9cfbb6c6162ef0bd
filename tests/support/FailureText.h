#pragma once

#include "TaskWait.h"
#include "database/UserFacingError.h"

#include <QString>
#include <exception>

// The text a user would see for the task's error, or "<no error>" when it
// succeeded.
template <typename T>
QString failureText(QCoro::Task<T> task)
{
    try {
        TaskWait::wait(std::move(task));
    } catch (const std::exception &error) {
        return userFacingDescription(error);
    }
    return QStringLiteral("<no error>");
}
