/*
 * Shows the loaded page of a TableDataState, with its pending edits, to a Qt view. Row and column
 * counts are cached and changed only in reset, between beginResetModel and endResetModel, so the
 * view never sees counts change outside a reset. Row updates and edit changes only emit
 * dataChanged within the cached bounds. data reads each cell on demand, and setData hands the new
 * text and the loaded value to commitEdit.
 */
#include "browser/RowGridModel.h"

#include "browser/BrowserStyle.h"
#include "browser/ColumnLayout.h"
#include "browser/TableDataState.h"

#include <QApplication>
#include <QPalette>

RowGridModel::RowGridModel(TableDataState *state, QObject *parent)
    : QAbstractTableModel(parent)
    , m_state(state)
{
    // The NULL font differs from the normal one only by italics.
    m_font = BrowserStyle::monospaced(QApplication::font().pointSizeF());
    m_nullFont = m_font;
    m_nullFont.setItalic(true);
    m_rows = int(state->rowData().size());
    m_columns = int(state->table().columns.size());
    connect(state, &TableDataState::rowsReset, this, &RowGridModel::reset);
    connect(state, &TableDataState::rowUpdated, this, &RowGridModel::refreshRow);
    connect(state, &TableDataState::editsChanged, this, &RowGridModel::refreshAll);
}

void RowGridModel::reset()
{
    beginResetModel();
    // m_state is a QPointer, so once the state object is gone both counts fall to zero.
    m_rows = m_state ? int(m_state->rowData().size()) : 0;
    m_columns = m_state ? int(m_state->table().columns.size()) : 0;
    endResetModel();
}

void RowGridModel::refreshAll()
{
    // With zero rows or columns the corner index would be invalid, so nothing is emitted.
    if (m_rows > 0 && m_columns > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
}

void RowGridModel::refreshRow(int row)
{
    // A row outside the cached range is ignored, for example row 5 when m_rows is 3.
    if (row >= 0 && row < m_rows && m_columns > 0)
        emit dataChanged(index(row, 0), index(row, m_columns - 1));
}

int RowGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int RowGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant RowGridModel::data(const QModelIndex &index, int role) const
{
    // Checked against the page's current size rather than m_rows, so a row the page no longer
    // holds yields an empty value.
    if (!m_state || !index.isValid() || index.row() >= m_state->rowData().size())
        return {};
    const RowPage &page = m_state->rowData();
    const int row = index.row();
    const int column = index.column();
    // Only the cell's NULL flag for most roles; its text is converted only
    // as far as it is drawn, or whole for an editor.
    const bool isNull = page.isNull(row, column);
    const std::optional<QString> pending = m_state->pendingValue(row, column);

    switch (role) {
    case Qt::DisplayRole: {
        if (!pending && isNull)
            return QStringLiteral("NULL");
        // One character beyond the limit is fetched so that longer text can be detected: a
        // 1500-character value gives 1001 characters, which are cut to 1000 plus an ellipsis,
        // while a 1000-character value is shown whole.
        const QString shown = pending ? *pending : page.textPrefix(row, column, displayLimit + 1);
        if (shown.size() > displayLimit)
            return shown.left(displayLimit) + QChar(0x2026);
        return shown;
    }
    case Qt::EditRole:
        // The editor gets the loaded value, not the pending text, and SQL NULL becomes an empty
        // string.
        return page.cell(row, column).value_or(QString());
    case originalValueRole: {
        const CellValue original = page.cell(row, column);
        return original ? QVariant(*original) : QVariant();
    }
    case Qt::FontRole:
        return (!pending && isNull) ? m_nullFont : m_font;
    case Qt::ForegroundRole:
        if (!pending && isNull)
            return BrowserStyle::tertiary(QApplication::palette());
        return {};
    case Qt::BackgroundRole:
        if (pending) {
            QColor color = BrowserStyle::orange();
            // Pending cells get orange at 18% opacity.
            color.setAlphaF(0.18);
            return color;
        }
        return {};
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeading | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant RowGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and out-of-range sections fall back to the base class.
    if (orientation != Qt::Horizontal || !m_state || section < 0 || section >= m_state->table().columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const ColumnSchema &column = m_state->table().columns.at(section);
    if (role == Qt::DisplayRole)
        return ColumnLayout::headerLabel(column);
    if (role == Qt::ToolTipRole && column.isGenerated())
        return ColumnLayout::readOnlyNote(column);
    return {};
}

Qt::ItemFlags RowGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Editability is decided per column by the state, whatever the row.
    if (m_state && m_state->isEditableColumn(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool RowGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_state || role != Qt::EditRole || !index.isValid() || !m_state->isEditableColumn(index.column()))
        return false;
    if (index.row() >= m_state->rowData().size())
        return false;
    // The loaded value is read before the commit so the state gets both. This method emits no
    // dataChanged, so repaints come only from the state's signals.
    const CellValue original = m_state->rowData().cell(index.row(), index.column());
    m_state->commitEdit(index.row(), index.column(), value.toString(), original);
    return true;
}
