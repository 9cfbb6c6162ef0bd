#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Base of every error this application throws across an await: carries the
// text shown to the user.
class UserFacingError : public std::exception {
public:
    virtual QString description() const = 0;
    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};

// The text a view shows for any caught exception.
QString userFacingDescription(const std::exception &error);
