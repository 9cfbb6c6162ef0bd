#include "database/SqlText.h"

#include "database/DatabaseError.h"

namespace SqlText {

QString quoteIdentifier(const QString &name)
{
    if (name.contains(QChar(0)))
        throw DatabaseError::queryFailed(QStringLiteral("A name contains a NUL character, which PostgreSQL names cannot hold."));
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString quoteLiteral(const QString &value)
{
    if (value.contains(QChar(0)))
        throw DatabaseError::queryFailed(QStringLiteral("A value contains a NUL character, which PostgreSQL text cannot hold."));
    QString quoted = value;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    if (quoted.contains(QLatin1Char('\\'))) {
        quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        return QLatin1String("E'") + quoted + QLatin1Char('\'');
    }
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace SqlText
