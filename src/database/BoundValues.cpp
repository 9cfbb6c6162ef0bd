/*
 * Stores each checked value as UTF-8 and numbers its placeholder by the list size after appending,
 * so the first add() returns "$1" and the third "$3".
 */
#include "database/BoundValues.h"

#include "database/SqlText.h"

QString BoundValues::add(const QString &value)
{
    SqlText::requireSendableValue(value);
    m_values.append(value.toUtf8());
    return QLatin1Char('$') + QString::number(m_values.size());
}
