#include "browser/InlineCellDelegate.h"

#include "browser/BrowserStyle.h"
#include "ui/ItemViewFocusLook.h"

#include <QLineEdit>
#include <QPainter>

void InlineCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A plain single-line painter: the grid shows many cells, and only the
    // visible ones are ever drawn or read.
    const bool selected = option.state & QStyle::State_Selected;
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.canConvert<QColor>())
        painter->fillRect(option.rect, background.value<QColor>());
    if (selected) {
        const QPalette::ColorGroup group = (option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
        QColor highlight = option.palette.color(group, QPalette::Highlight);
        if (background.isValid())
            highlight.setAlphaF(0.75);
        painter->fillRect(option.rect, highlight);
    }

    const QFont font = qvariant_cast<QFont>(index.data(Qt::FontRole));
    const QVariant foreground = index.data(Qt::ForegroundRole);
    QColor color = option.palette.color(QPalette::Text);
    if (selected)
        color = option.palette.color(QPalette::HighlightedText);
    else if (foreground.canConvert<QColor>())
        color = foreground.value<QColor>();

    const QRect textRect = option.rect.adjusted(4, 0, -4, 0);
    // No column is wider than a few hundred characters of text.
    QString text = index.data(Qt::DisplayRole).toString().left(std::max(0, textRect.width()) / 2 + 1);
    // A cell is one line: every character that breaks a line shows as a
    // space (line and paragraph separators, NEL, vertical tab, form feed).
    for (QChar &c : text) {
        const ushort code = c.unicode();
        if (code == '\n' || code == '\r' || code == '\t' || code == 0x0b || code == 0x0c || code == 0x85
            || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    // Clipped at the cell's edge rather than elided: one text layout a cell.
    painter->save();
    painter->setClipRect(textRect, Qt::IntersectClip);
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
    ItemViewFocusLook::paintCurrentCue(painter, option);
}

QWidget *InlineCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    QLineEdit *editor = BrowserStyle::valueLineEdit(parent);
    editor->setFrame(false);
    QFont font = index.data(Qt::FontRole).value<QFont>();
    font.setItalic(false);
    editor->setFont(font);
    return editor;
}

void InlineCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *field = static_cast<QLineEdit *>(editor);
    // Filled once when the editor opens; later model updates (other cells'
    // edits) leave the text being typed alone.
    if (field->property("filled").toBool())
        return;
    field->setProperty("filled", true);
    field->setText(index.data(Qt::EditRole).toString());
}

void InlineCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    model->setData(index, static_cast<QLineEdit *>(editor)->text(), Qt::EditRole);
}
