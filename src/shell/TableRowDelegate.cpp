/*
 * Paints each row of the table list in three layers: the style's own item background, then the
 * row's contents, then the focus cue of the current row. Inside an inset rectangle the contents
 * run left to right as an 18-pixel symbol slot, an 8-pixel gap, the elided table name, another
 * 8-pixel gap and the right-aligned column count. The count is measured first so that the name
 * gets whatever width is left.
 */
#include "shell/TableRowDelegate.h"

#include "ui/ActionIcon.h"
#include "ui/ItemViewFocusLook.h"
#include "ui/TextColors.h"
#include "ui/ThemeColors.h"

#include <QApplication>
#include <QPainter>

void TableRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Text, icon and the focus flag are stripped from a copy so the style paints only the
    // selection and hover background; the contents are drawn by hand below and focus by
    // ItemViewFocusLook at the end.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    background.state &= ~QStyle::State_HasFocus;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &palette = option.palette;
    // Insets the contents by 6 pixels on the left, 8 on the right and 2 above and below.
    const QRect row = option.rect.adjusted(6, 2, -8, -2);
    painter->save();

    const QPixmap glyph = tintedSymbol(QStringLiteral("tablecells"),
                                       selected ? palette.color(QPalette::HighlightedText) : ThemeColors::accent(),
                                       painter->device()->devicePixelRatioF(), {14, 14});
    const QSizeF glyphSize = glyph.deviceIndependentSize();
    // Centres the glyph in the 18-pixel slot: a 14-wide glyph starts 2 pixels in, and it is
    // centred vertically in the row.
    painter->drawPixmap(QPointF(row.left() + (18 - glyphSize.width()) / 2,
                                row.top() + (row.height() - glyphSize.height()) / 2),
                        glyph);

    QFont captionFont = option.font;
    // The count uses a caption font at 85% of the row font's point size.
    captionFont.setPointSizeF(option.font.pointSizeF() * 0.85);
    const QString count = QString::number(index.data(columnCountRole).toLongLong());
    const int countWidth = QFontMetrics(captionFont).horizontalAdvance(count);
    painter->setFont(captionFont);
    painter->setPen(selected ? palette.color(QPalette::HighlightedText) : TextColors::secondary(palette));
    painter->drawText(QRect(row.right() - countWidth, row.top(), countWidth, row.height()),
                      Qt::AlignVCenter | Qt::AlignRight, count);

    QFont nameFont = option.font;
    nameFont.setWeight(QFont::Medium);
    painter->setFont(nameFont);
    painter->setPen(selected ? palette.color(QPalette::HighlightedText) : TextColors::primary(palette));
    // The name gets the row width less the slot, both gaps and the count: a 200-wide row with a
    // 12-pixel count leaves 200 − 18 − 8 − 12 − 8 = 154 pixels.
    const QRect nameRect(row.left() + 18 + 8, row.top(), row.width() - 18 - 8 - countWidth - 8, row.height());
    const QString name = QFontMetrics(nameFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                            nameRect.width());
    painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, name);
    // The painter is restored before the focus cue so the cue is drawn with the caller's painter
    // state.
    painter->restore();
    ItemViewFocusLook::paintCurrentCue(painter, option);
}

QSize TableRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The height is the font height plus the 2 + 2 inset plus 6; the width of 140 is only a
    // nominal request.
    return {140, QFontMetrics(option.font).height() + 4 + 6};
}
