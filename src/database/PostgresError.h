#pragma once

#include "database/PgOutcome.h"
#include "database/UserFacingError.h"

#include <QString>
#include <optional>

// A failure reported by libpq, passed on as it came: the server's SQLSTATE,
// message and detail when the server sent them, else libpq's own text.
class PostgresError : public UserFacingError {
public:
    explicit PostgresError(PgFailure failure) : m_failure(std::move(failure)) {}

    const PgFailure &failure() const { return m_failure; }
    std::optional<QString> sqlstate() const { return m_failure.sqlstate; }
    std::optional<QString> message() const { return m_failure.message; }
    std::optional<QString> detail() const { return m_failure.detail; }

    // The server's message followed by its detail on a line of its own; a
    // failure the server did not report reads as the adapter's other
    // failures do (ServerErrorText::mapServerError).
    QString description() const override;

private:
    PgFailure m_failure;
};
