#pragma once

#include <QString>
#include <stdexcept>

// Thrown by the strict JSON readers of stored records: a missing key, a
// value of the wrong type or a value that does not parse.
class JsonDecodeError : public std::runtime_error {
public:
    explicit JsonDecodeError(const QString &message)
        : std::runtime_error(message.toStdString()) {}
};
