/*
 * Carries a database failure as a kind plus a payload text. The constructor is private, so the
 * static factories are the only way to build one. The authentication and not-connected factories
 * leave the payload empty, because their descriptions never show it.
 */
#pragma once

#include "database/UserFacingError.h"

#include <QString>

// The error of database access, with the texts the user sees.
class DatabaseError : public UserFacingError {
public:
    enum class Kind { connectionFailed, queryFailed, invalidConfiguration, authenticationFailed, notConnected };

    static DatabaseError connectionFailed(const QString &message) { return {Kind::connectionFailed, message}; }
    static DatabaseError queryFailed(const QString &message) { return {Kind::queryFailed, message}; }
    static DatabaseError invalidConfiguration(const QString &message) { return {Kind::invalidConfiguration, message}; }
    static DatabaseError authenticationFailed() { return {Kind::authenticationFailed, {}}; }
    static DatabaseError notConnected() { return {Kind::notConnected, {}}; }

    Kind kind() const { return m_kind; }
    QString payload() const { return m_payload; }
    QString description() const override;

    // Two errors are equal only when both kind and payload match, so two query failures with
    // different messages differ.
    friend bool operator==(const DatabaseError &a, const DatabaseError &b)
    {
        return a.m_kind == b.m_kind && a.m_payload == b.m_payload;
    }

private:
    DatabaseError(Kind kind, QString payload) : m_kind(kind), m_payload(std::move(payload)) {}

    Kind m_kind;
    QString m_payload;
};
