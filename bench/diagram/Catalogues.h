#pragma once

#include "database/DatabaseSchema.h"

#include <QString>

// The two catalogues the diagram benchmarks draw.
namespace Catalogues {

// 2,000 tables of 5 to 40 columns (pseudo-random, fixed seed), each with a
// foreign key to the table before it and one to a pseudo-random table, plus
// one table of 300 columns (wideTable) and one of 1,600 (tallTable).
DatabaseSchema mixed();
inline const QString wideTable = QStringLiteral("table_1000");
inline const QString tallTable = QStringLiteral("table_1001");

// The schema that bench/generate_catalogue.sql creates, as the adapter reads
// it: 2,000 tables bench_0001 … bench_2000 of 20 columns (id integer primary
// key, parent_id integer referencing the table before, c3 … c20 of six
// types), 1,999 foreign keys.
DatabaseSchema generated();

} // namespace Catalogues
