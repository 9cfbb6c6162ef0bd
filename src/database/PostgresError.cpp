#include "database/PostgresError.h"

#include "database/ServerErrorText.h"

QString PostgresError::description() const
{
    if (m_failure.message && !m_failure.message->isEmpty()) {
        if (m_failure.detail && !m_failure.detail->isEmpty())
            return *m_failure.message + QLatin1Char('\n') + *m_failure.detail;
        return *m_failure.message;
    }
    // Not reported by the server (a lost connection, the network): read as
    // on every other path.
    if (!m_failure.hasServerFields())
        return ServerErrorText::mapServerError(m_failure).description();
    const QString text = m_failure.clientText.trimmed();
    return text.isEmpty() ? QStringLiteral("The server returned an error.") : text;
}
