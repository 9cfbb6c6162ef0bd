/*
 * Formats the duration through the shared seconds formatter; absent without a duration.
 */
#include "performance/ActiveConnection.h"

#include "performance/StatNumberFormat.h"

std::optional<QString> ActiveConnection::durationText() const
{
    if (!durationSeconds)
        return std::nullopt;
    return StatNumberFormat::secondsText(*durationSeconds);
}
