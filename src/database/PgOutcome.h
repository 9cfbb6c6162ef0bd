#pragma once

#include "database/RowPage.h"
#include "database/RowValues.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <exception>
#include <optional>

// One statement with the values of its $1, $2, … placeholders, as UTF-8
// texts that the server reads in the type their place calls for.
struct PgStatement {
    QByteArray sql;
    QList<QByteArray> parameters;

    PgStatement(QByteArray text = {}, QList<QByteArray> values = {})
        : sql(std::move(text)), parameters(std::move(values))
    {
    }
};

// What libpq reported for a failed call: the server's error fields when the
// server sent an ErrorResponse, and libpq's own message in every case.
struct PgFailure {
    std::optional<QString> sqlstate;
    std::optional<QString> message;
    std::optional<QString> detail;
    QString clientText;

    bool hasServerFields() const { return sqlstate.has_value(); }
};

// How a statement's rows are handed back: converted into `rows`, or held
// as the server sent them in `page`.
enum class PgRowForm { values, page };

// The outcome of one job on a connection's worker: the rows of the last
// statement (in `rows` or `page`, as asked) and how many rows it touched,
// or the failure. A statement whose text could not be built was never
// sent: `refusal` holds what its builder threw; one whose builder had
// nothing to send has `sent` false.
struct PgOutcome {
    std::exception_ptr refusal;
    bool sent = true;
    std::optional<PgFailure> failure;
    RowList rows;
    RowPage page;
    qint64 affectedRows = 0;
    // Whether the connection is usable after the job: false once the server
    // or the network has ended it.
    bool connectionUp = true;
    // The connection had been lost and opening it again before the job
    // failed (`failure` tells why); the job itself did not run.
    bool reconnectFailed = false;

    bool ok() const { return !refusal && !failure.has_value(); }
};
