/*
 * Stores a page of result rows as one UTF-8 byte buffer plus a list of cumulative end offsets, one
 * per cell, with a high bit of each offset marking SQL NULL. A page is built by appending cells
 * row by row; appendEnd counts a row each time a full row width of offsets has arrived. Reads go
 * through boundsOf, which turns a row and column into a byte range, and decode only the range
 * asked for. Rows replaced after building get their text appended to the buffer and their ranges
 * kept in m_replaced, which boundsOf checks before the offset list.
 */
#include "database/RowPage.h"

#include "database/ServerText.h"

#include <algorithm>

// A negative column count is clamped to zero; the row width starts equal to it and stays fixed
// when dropLastColumn later lowers the column count.
RowPage::RowPage(int columnCount) : m_columnCount(std::max(0, columnCount)), m_rowWidth(m_columnCount) {}

RowPage RowPage::fromRows(const RowList &rows, int columnCount)
{
    RowPage page(columnCount);
    for (const RowValues &row : rows) {
        for (int c = 0; c < page.m_columnCount; ++c) {
            // Missing or absent cells both become NULL, and cells past `columnCount` are never
            // read.
            if (c < row.size() && row.at(c)) {
                const QByteArray text = row.at(c)->toUtf8();
                page.appendCell(text.constData(), text.size());
            } else {
                page.appendNull();
            }
        }
    }
    return page;
}

RowPage::Bounds RowPage::boundsOf(qsizetype row, int column) const
{
    // Out of range yields a default Bounds: empty and NULL.
    if (row < 0 || row >= m_rowCount || column < 0 || column >= m_columnCount)
        return {};
    if (!m_replaced.isEmpty()) {
        const auto replaced = m_replaced.constFind(row);
        if (replaced != m_replaced.constEnd()) {
            // A replaced row keeps two offsets per column, start then end, with the NULL flag on
            // the end.
            const qsizetype end = replaced->at(2 * column + 1);
            return {replaced->at(2 * column), end & ~nullFlag, bool(end & nullFlag)};
        }
    }
    // The index uses the row width, not the column count, so offsets stay right after
    // dropLastColumn; e.g. width 3, row 2, column 1 gives index 7, starting where index 6 ended,
    // with its flag masked off.
    const qsizetype index = row * m_rowWidth + column;
    const qsizetype end = m_ends.at(index);
    return {index == 0 ? 0 : m_ends.at(index - 1) & ~nullFlag, end & ~nullFlag, bool(end & nullFlag)};
}

bool RowPage::isNull(qsizetype row, int column) const
{
    return boundsOf(row, column).isNull;
}

QByteArrayView RowPage::bytes(qsizetype row, int column) const
{
    const Bounds bounds = boundsOf(row, column);
    return QByteArrayView(m_bytes.constData() + bounds.start, bounds.end - bounds.start);
}

CellValue RowPage::cell(qsizetype row, int column) const
{
    const Bounds bounds = boundsOf(row, column);
    if (bounds.isNull)
        return std::nullopt;
    return ServerText::decode(m_bytes.constData() + bounds.start, bounds.end - bounds.start);
}

QString RowPage::textPrefix(qsizetype row, int column, qsizetype limit) const
{
    const Bounds bounds = boundsOf(row, column);
    if (bounds.isNull || limit <= 0)
        return QString();
    // A UTF-16 unit takes at most three bytes (a four-byte character gives
    // two units), so 3 * limit + 3 bytes hold the first `limit` units whole
    // even when the cut splits a character.
    const qsizetype take = std::min<qsizetype>(bounds.end - bounds.start, 3 * limit + 3);
    // With limit 10 at most 33 bytes are decoded, then cut back to 10 units.
    QString decoded = ServerText::decode(m_bytes.constData() + bounds.start, take);
    if (decoded.size() > limit)
        decoded.truncate(limit);
    return decoded;
}

const RowValues RowPage::row(qsizetype row) const
{
    if (row < 0 || row >= m_rowCount)
        return {};
    RowValues values;
    values.reserve(m_columnCount);
    for (int c = 0; c < m_columnCount; ++c)
        values.append(cell(row, c));
    return values;
}

RowList RowPage::toRows() const
{
    RowList rows;
    rows.reserve(m_rowCount);
    for (qsizetype r = 0; r < m_rowCount; ++r)
        rows.append(row(r));
    return rows;
}

qint64 RowPage::heldBytes() const
{
    // Counts capacity, not size, so spare room left before squeeze is included.
    qint64 held = m_bytes.capacity() + m_ends.capacity() * qint64(sizeof(qsizetype));
    for (const QList<qsizetype> &bounds : m_replaced)
        held += bounds.capacity() * qint64(sizeof(qsizetype));
    return held;
}

void RowPage::appendEnd(qsizetype end)
{
    m_ends.append(end);
    // With a row width of zero no row is ever counted.
    if (m_rowWidth > 0 && m_ends.size() % m_rowWidth == 0)
        ++m_rowCount;
}

namespace {

// The room to make for `needed` when `capacity` is too small: by half as
// much again, so that a page of a gigabyte is not copied over and over as
// it grows cell by cell, yet its spare room stays within a third of what it
// holds (doubling would ask for twice a large page, and fail for memory the
// page never uses).
qsizetype grownCapacity(qsizetype capacity, qsizetype needed)
{
    // E.g. capacity 100 and needed 120 give 150; needed 200 gives 200.
    return std::max(needed, capacity + capacity / 2);
}

} // namespace

void RowPage::reserveBytes(qsizetype more)
{
    const qsizetype needed = m_bytes.size() + more;
    if (needed > m_bytes.capacity())
        m_bytes.reserve(grownCapacity(m_bytes.capacity(), needed));
}

void RowPage::reserveRows(qsizetype rows, qsizetype bytes)
{
    reserveBytes(bytes);
    // Offsets are counted by row width, including dropped columns still stored per row.
    const qsizetype ends = m_ends.size() + rows * m_rowWidth;
    if (ends > m_ends.capacity())
        m_ends.reserve(grownCapacity(m_ends.capacity(), ends));
}

void RowPage::appendCell(const char *data, qsizetype size)
{
    // An empty cell still gets an end offset equal to its start, without the flag, so it reads as
    // empty text rather than NULL.
    if (size > 0) {
        reserveBytes(size);
        m_bytes.append(data, size);
    }
    appendEnd(m_bytes.size());
}

void RowPage::appendNull()
{
    // A NULL takes no bytes: the next cell starts at this offset with the flag masked off.
    appendEnd(m_bytes.size() | nullFlag);
}

void RowPage::squeeze()
{
    m_bytes.squeeze();
    m_ends.squeeze();
}

void RowPage::truncate(qsizetype rows)
{
    // Keeping as many rows as the page holds, or more, changes nothing.
    if (rows < 0 || rows >= m_rowCount)
        return;
    m_rowCount = rows;
    m_ends.resize(rows * m_rowWidth);
    m_replaced.removeIf([rows](const auto &entry) { return entry.key() >= rows; });
    // Text of a kept replaced row lies after the last built cell, so the buffer is cut only when
    // no replaced row remains.
    if (m_replaced.isEmpty())
        m_bytes.truncate(m_ends.isEmpty() ? 0 : m_ends.last() & ~nullFlag);
}

void RowPage::dropLastColumn()
{
    // Only the count shrinks; the offsets keep the old row width, so the dropped cells are
    // skipped, not moved.
    if (m_columnCount > 0)
        --m_columnCount;
}

void RowPage::replaceRow(qsizetype row, const RowValues &values)
{
    if (row < 0 || row >= m_rowCount)
        return;
    QList<qsizetype> bounds;
    bounds.reserve(2 * m_columnCount);
    for (int c = 0; c < m_columnCount; ++c) {
        const qsizetype start = m_bytes.size();
        const bool isNull = c >= values.size() || !values.at(c);
        if (!isNull)
            m_bytes.append(values.at(c)->toUtf8());
        // The old cell text stays in the buffer unused, so every replacement makes the buffer
        // bigger.
        bounds << start << (isNull ? m_bytes.size() | nullFlag : m_bytes.size());
    }
    m_replaced.insert(row, bounds);
}
