/*
 * Sets up a read-only table view without a grid or row header, and manages its column widths.
 * setColumnWidths gives each listed column a mode and records the minimum of each stretching one.
 * fitColumnToContent widens a single column. Both then recompute the view's minimum width from
 * those records. viewportEvent shows the full text of a cut cell that has no tooltip of its own.
 */
#include "performance/StatsTableView.h"

#include "performance/ColumnTextWidth.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>

namespace {

// Tooltips render anything that looks like markup as rich text.
QString plainToolTip(const QString &text)
{
    // Text Qt would take for markup is converted into HTML that shows it as written. Other text
    // passes unchanged.
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace

StatsTableView::StatsTableView(QWidget *parent) : QTableView(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setAlternatingRowColors(true);
    // Tab leaves the table; the arrows move inside it.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
}

void StatsTableView::setColumnWidths(const QList<int> &widths)
{
    // Rebuilt on every call, so there is one entry per listed column. Columns past the list keep
    // their mode and add nothing to the minimum width.
    m_minimumWidths.clear();
    for (int column = 0; column < widths.size(); ++column) {
        const int width = widths[column];
        if (width < 0) {
            horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
            // For example, -140 makes a stretching column and records 140. A fixed column records
            // 0, meaning its current width counts.
            m_minimumWidths.append(-width);
        } else {
            horizontalHeader()->setSectionResizeMode(column, QHeaderView::Interactive);
            horizontalHeader()->resizeSection(column, width);
            m_minimumWidths.append(0);
        }
    }
    updateMinimumWidth();
}

void StatsTableView::fitColumnToContent(int column, int limit)
{
    if (!model())
        return;
    // Taking the maximum with the current width means the column never narrows.
    int width = std::max({columnWidth(column), horizontalHeader()->sectionSizeHint(column),
                          ColumnTextWidth::widest(this, column)});
    // The cap is never below the current width. For example, with width 80, limit 60 and content
    // 200, the result is min(200, 80) = 80.
    if (limit > 0)
        width = qMin(width, qMax(limit, columnWidth(column)));
    horizontalHeader()->resizeSection(column, width);
    updateMinimumWidth();
}

void StatsTableView::updateMinimumWidth()
{
    int minimum = 0;
    for (int column = 0; column < m_minimumWidths.size(); ++column)
        minimum += m_minimumWidths[column] > 0 ? m_minimumWidths[column] : columnWidth(column);
    setMinimumWidth(minimum + 2 * frameWidth());
}

bool StatsTableView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        // Only cells for which the model gives no tooltip are considered.
        if (index.isValid() && !index.data(Qt::ToolTipRole).isValid()) {
            const QString text = index.data(Qt::DisplayRole).toString();
            const QRect cell = visualRect(index);
            // The tooltip is shown only when the text is wider than the cell. Passing the cell
            // rectangle ties the tooltip to that cell. Returning true consumes the event; every
            // other case falls through to QTableView.
            if (!text.isEmpty() && ColumnTextWidth::ofCell(this, index) > cell.width()) {
                QToolTip::showText(help->globalPos(), plainToolTip(text), viewport(), cell);
                return true;
            }
        }
    }
    return QTableView::viewportEvent(event);
}
