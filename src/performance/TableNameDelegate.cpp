/*
 * Paints the name cell. The base delegate draws the background. Then the name is drawn, elided, in
 * the 12-pixel monospaced font and, when the model gives a bloat note, an orange caption line
 * beneath it. sizeHint always reserves room for both lines.
 */
#include "performance/TableNameDelegate.h"

#include "performance/StatStyle.h"
#include "performance/TableStatsModel.h"

#include <QPainter>

void TableNameDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString note = index.data(TableStatsModel::bloatNoteRole).toString();
    paintBackground(painter, option, index);

    // The text is inset 4 pixels from the left and right edges.
    const QRect area = option.rect.adjusted(4, 0, -4, 0);
    const QFont nameFont = StatStyle::monospaced(12);
    const QFont noteFont = StatStyle::caption2();
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics noteMetrics(noteFont);
    // The block is the name line, plus a 1-pixel gap and the note line when there is a note. It is
    // centred vertically, so a name without a note sits in the middle of the row.
    const int height = nameMetrics.height() + (note.isEmpty() ? 0 : 1 + noteMetrics.height());
    int top = area.top() + (area.height() - height) / 2;

    // save and restore keep this delegate's font and pen changes from reaching later painting.
    painter->save();
    painter->setFont(nameFont);
    painter->setPen(StatStyle::primary(option.palette));
    painter->drawText(QRect(area.left(), top, area.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(index.data().toString(), Qt::ElideRight, area.width()));
    if (!note.isEmpty()) {
        top += nameMetrics.height() + 1;
        painter->setFont(noteFont);
        painter->setPen(StatStyle::orange());
        painter->drawText(QRect(area.left(), top, area.width(), noteMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          noteMetrics.elidedText(note, Qt::ElideRight, area.width()));
    }
    painter->restore();
}

QSize TableNameDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QFontMetrics nameMetrics(StatStyle::monospaced(12));
    const QFontMetrics noteMetrics(StatStyle::caption2());
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Both lines plus 7 pixels are reserved even for rows without a note. TableStatsTab uses this
    // height for every row, so all rows match.
    size.setHeight(qMax(size.height(), nameMetrics.height() + noteMetrics.height() + 7));
    return size;
}
