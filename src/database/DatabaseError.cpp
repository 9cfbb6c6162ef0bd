/*
 * Turns a DatabaseError into the text the user sees: three kinds put a label before their payload,
 * and the other two give a fixed sentence without it.
 */
#include "database/DatabaseError.h"

QString DatabaseError::description() const
{
    switch (m_kind) {
    case Kind::connectionFailed: return QStringLiteral("Connection failed: ") + m_payload;
    case Kind::queryFailed: return QStringLiteral("Query failed: ") + m_payload;
    case Kind::invalidConfiguration: return QStringLiteral("Invalid configuration: ") + m_payload;
    case Kind::authenticationFailed: return QStringLiteral("Authentication failed. Check your username and password.");
    case Kind::notConnected: return QStringLiteral("Not connected to a database.");
    }
    // A Kind value outside the listed ones gives an empty text.
    return {};
}
