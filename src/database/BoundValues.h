#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The values of one statement, bound to its placeholders instead of being
// written into its text: add() keeps a value and returns its placeholder
// ("$1", "$2", …). The server reads each value as the type its place calls
// for, just as it reads an untyped literal, and no value is ever quoted, so
// a value of many megabytes costs its length once. A value with a NUL
// character or a lone UTF-16 surrogate cannot be sent exactly: add() throws
// DatabaseError::queryFailed for it.
class BoundValues {
public:
    QString add(const QString &value);
    const QList<QByteArray> &values() const { return m_values; }

private:
    QList<QByteArray> m_values;
};
