#pragma once

#include "database/RowValues.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>

// A page of rows held close to the server's bytes: the UTF-8 text of every
// cell in one buffer, with one end offset per cell that also flags SQL NULL.
// A cell becomes a QString only when it is asked for (shown, measured,
// edited), so a page costs about what the server sent, not twice that in
// UTF-16 strings. Every row has columnCount() cells.
//
// Copies share their data until one of them changes (as QList does).
class RowPage {
public:
    RowPage() = default;
    explicit RowPage(int columnCount);
    // A page of plain values: rows shorter than `columnCount` are filled
    // with NULL, longer ones cut.
    static RowPage fromRows(const RowList &rows, int columnCount);

    int columnCount() const { return m_columnCount; }
    qsizetype rowCount() const { return m_rowCount; }
    qsizetype size() const { return m_rowCount; }
    bool isEmpty() const { return m_rowCount == 0; }

    // Cells outside the page read as NULL.
    bool isNull(qsizetype row, int column) const;
    // The cell's UTF-8 bytes; empty for NULL. Valid while the page lives
    // unchanged.
    QByteArrayView bytes(qsizetype row, int column) const;
    // The cell as text (ServerText::decode), absent for NULL.
    CellValue cell(qsizetype row, int column) const;
    // At least the first `limit` UTF-16 units of the cell's text (the whole
    // text when it is shorter), converting no more than that needs; the
    // empty text for NULL. For showing or measuring a cell that may be huge.
    QString textPrefix(qsizetype row, int column, qsizetype limit) const;
    // One row converted; an empty list outside the page. The copies are
    // const, so that writing into one (which would change only the copy,
    // not the page) does not compile: use replaceRow.
    const RowValues row(qsizetype row) const;
    const RowValues at(qsizetype row) const { return this->row(row); }
    const RowValues operator[](qsizetype row) const { return this->row(row); }
    const RowValues first() const { return row(0); }
    RowList toRows() const;

    // Bytes held for the cells: text and offsets.
    qint64 heldBytes() const;

    // Building, row by row: append exactly columnCount() cells per row.
    // reserveRows makes room for `rows` more rows holding `bytes` of text
    // (when a result's size is known before its cells are appended).
    void reserveRows(qsizetype rows, qsizetype bytes);
    void appendCell(const char *data, qsizetype size);
    void appendNull();
    // Gives back the spare room left by building.
    void squeeze();
    // Keeps the first `rows` rows and drops the rest.
    void truncate(qsizetype rows);
    // Leaves the last column out, once the page is built (a statement that
    // reports something beside the rows, in a column of its own). Its cells
    // stay in the buffer, unread: nothing is copied.
    void dropLastColumn();

    // Puts new values in place of a row (after it was saved); their text
    // is added to the buffer.
    void replaceRow(qsizetype row, const RowValues &values);

private:
    // A flag bit of an end offset: the cell is SQL NULL.
    static constexpr qsizetype nullFlag = qsizetype(1) << (sizeof(qsizetype) * 8 - 2);

    struct Bounds {
        qsizetype start = 0;
        qsizetype end = 0;
        bool isNull = true;
    };
    Bounds boundsOf(qsizetype row, int column) const;
    void appendEnd(qsizetype end);
    void reserveBytes(qsizetype more);

    int m_columnCount = 0;
    // The cells each row holds in m_ends: columnCount(), and the columns
    // dropped after building.
    int m_rowWidth = 0;
    qsizetype m_rowCount = 0;
    QByteArray m_bytes;
    // The end offset of every cell in m_bytes, row after row; a cell starts
    // where the one before it ends.
    QList<qsizetype> m_ends;
    // Rows replaced after the page was built: the start and end offset of
    // each of their cells, in text added to m_bytes.
    QMap<qsizetype, QList<qsizetype>> m_replaced;
};
