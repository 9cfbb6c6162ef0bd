#pragma once

#include <QHashFunctions>

// One grid cell: the row's position on the loaded page and the column index.
struct CellID {
    int row = 0;
    int col = 0;

    friend bool operator==(const CellID &, const CellID &) = default;
};

inline size_t qHash(const CellID &cell, size_t seed = 0)
{
    return qHashMulti(seed, cell.row, cell.col);
}
