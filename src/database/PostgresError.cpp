#include "database/PostgresError.h"

QString PostgresError::description() const
{
    if (m_failure.message && !m_failure.message->isEmpty()) {
        if (m_failure.detail && !m_failure.detail->isEmpty())
            return *m_failure.message + QLatin1Char('\n') + *m_failure.detail;
        return *m_failure.message;
    }
    const QString text = m_failure.clientText.trimmed();
    return text.isEmpty() ? QStringLiteral("The server returned an error.") : text;
}
