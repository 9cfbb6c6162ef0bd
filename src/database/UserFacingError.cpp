/*
 * Turns an exception into text: a UserFacingError's description, or what() read as UTF-8 for any
 * other.
 */
#include "database/UserFacingError.h"

const char *UserFacingError::what() const noexcept
{
    // Kept in a member so the returned pointer outlives this call.
    m_what = description().toUtf8();
    return m_what.constData();
}

QString userFacingDescription(const std::exception &error)
{
    if (const auto *known = dynamic_cast<const UserFacingError *>(&error))
        return known->description();
    return QString::fromUtf8(error.what());
}
