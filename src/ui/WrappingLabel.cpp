/*
 * Draws plain text with its own QTextLayout instead of QLabel's painting, and adds mouse
 * selection. layOut builds the lines; heightForWidth, paintEvent and positionAt each lay the text
 * out afresh at their width, so size hints, drawing and hit-testing agree on where lines fall. A
 * selection is an anchor and a cursor indexing text(), tied to the text it was made in. The mouse,
 * double-click, key and context-menu handlers end in select or copySelection, and pass events on
 * to QWidget when they do not apply.
 */
#include "ui/WrappingLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>

WrappingLabel::WrappingLabel(const QString &text, QWidget *parent)
    : QLabel(parent)
{
    // Plain text keeps text() and the laid-out string the same length, which the selection indices
    // rely on.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
}

QString WrappingLabel::laidOutText() const
{
    QString shown = text();
    // QTextLayout breaks a line at QChar::LineSeparator; swapping one character for one keeps
    // every layout position equal to its index in text().
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return shown;
}

qreal WrappingLabel::layOut(QTextLayout &layout, qreal width) const
{
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(font());
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // At least 1, so margins wider than the label never give lines a zero or negative width.
        line.setLineWidth(std::max<qreal>(width, 1));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

QRect WrappingLabel::textRect() const
{
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

int WrappingLabel::heightForWidth(int width) const
{
    // QLabel's margin() comes on top of the widget's contents margins, on all four sides.
    const QMargins margins = contentsMargins() + QMargins(margin(), margin(), margin(), margin());
    if (text().isEmpty())
        return margins.top() + margins.bottom();
    QTextLayout layout(laidOutText());
    const qreal height = layOut(layout, width - margins.left() - margins.right());
    // Rounded up so a fractional last line is not clipped: three lines of 15.4 px need 47 px, plus
    // the margins.
    return int(std::ceil(height)) + margins.top() + margins.bottom();
}

QSize WrappingLabel::sizeHint() const
{
    const QMargins margins = contentsMargins() + QMargins(margin(), margin(), margin(), margin());
    // As wide as the longest line, up to some eighty characters.
    qreal natural = 0;
    for (const QString &line : text().split(QLatin1Char('\n')))
        natural = std::max(natural, fontMetrics().horizontalAdvance(line) + 1.0);
    // Capped at eighty average characters: at 7 px each the width stops at 560 px, past which the
    // text wraps and heightForWidth gives the height.
    const int width = int(std::ceil(std::min<qreal>(natural, fontMetrics().averageCharWidth() * 80)))
        + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const
{
    // A few characters wide (any word breaks to fit). As high as the text
    // needs at the width the label has, for a layout that squeezes it
    // below the height it asks for (one that gives it less width than its
    // least, and so asks at that width): up to a dozen lines, so that a
    // message of any length never grows the window past the screen.
    const QMargins margins = contentsMargins() + QMargins(margin(), margin(), margin(), margin());
    const int width = std::min(sizeHint().width(),
                               fontMetrics().horizontalAdvance(QStringLiteral("MMMM")) + margins.left() + margins.right());
    const int line = fontMetrics().height() + margins.top() + margins.bottom();
    // While hidden it asks for one line only, without laying out at its current width.
    if (!isVisible())
        return {width, line};
    const int most = fontMetrics().lineSpacing() * 12 + margins.top() + margins.bottom();
    // std::max keeps the upper bound no lower than the lower one, as std::clamp requires.
    return {width, std::clamp(heightForWidth(this->width()), line, std::max(line, most))};
}

void WrappingLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // The least height follows the width.
    if (event->oldSize().width() != width())
        updateGeometry();
}

QPointF WrappingLabel::textOrigin(qreal height) const
{
    const QRect area = textRect();
    qreal top = area.top();
    // QRect::bottom() is inclusive, hence the + 1: in an area from 0 to 99, text 40 high starts at
    // 60.
    if (alignment() & Qt::AlignBottom)
        top = area.bottom() + 1 - height;
    else if (!(alignment() & Qt::AlignTop))
        top = area.top() + (area.height() - height) / 2;
    // Text taller than the area starts at its top and runs off the bottom, never above it.
    return {qreal(area.left()), std::max<qreal>(top, area.top())};
}

void WrappingLabel::paintEvent(QPaintEvent *)
{
    if (text().isEmpty())
        return;
    QPainter painter(this);
    QTextLayout layout(laidOutText());
    const qreal height = layOut(layout, textRect().width());
    QList<QTextLayout::FormatRange> selections;
    if (hasSelection()) {
        QTextLayout::FormatRange range;
        range.start = std::min(m_anchor, m_cursor);
        range.length = std::abs(m_cursor - m_anchor);
        range.format.setBackground(palette().brush(QPalette::Highlight));
        range.format.setForeground(palette().brush(QPalette::HighlightedText));
        selections.append(range);
    }
    painter.setPen(palette().color(foregroundRole()));
    // The pen colours text outside the selection; the selected range takes its colours from its
    // format.
    layout.draw(&painter, textOrigin(height), selections);
}

int WrappingLabel::positionAt(const QPoint &point) const
{
    QTextLayout layout(laidOutText());
    const qreal height = layOut(layout, textRect().width());
    const QPointF at = QPointF(point) - textOrigin(height);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // A point below the last line hits the last line, and one above the first line hits the
        // first, since its y is less than that line's bottom.
        if (at.y() < line.y() + line.height() || i == layout.lineCount() - 1)
            return line.xToCursor(at.x());
    }
    return 0;
}

bool WrappingLabel::isSelectable() const
{
    return textInteractionFlags() & Qt::TextSelectableByMouse;
}

bool WrappingLabel::hasSelection() const
{
    // Valid only while the text is the one it was made in: setting a different text hides the
    // selection without clearing the fields.
    return m_anchor != m_cursor && m_selectionOf == text();
}

void WrappingLabel::select(int anchor, int cursor)
{
    m_selectionOf = text();
    // Clamped to 0..size, so the positions never index past the text.
    m_anchor = std::clamp(anchor, 0, int(text().size()));
    m_cursor = std::clamp(cursor, 0, int(text().size()));
    update();
}

QString WrappingLabel::selectedText() const
{
    if (!hasSelection())
        return {};
    return text().mid(std::min(m_anchor, m_cursor), std::abs(m_cursor - m_anchor));
}

void WrappingLabel::copySelection() const
{
    if (hasSelection())
        QApplication::clipboard()->setText(selectedText());
}

void WrappingLabel::mousePressEvent(QMouseEvent *event)
{
    if (!isSelectable() || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int position = positionAt(event->position().toPoint());
    // Shift extends from the old anchor only if it belongs to the current text; otherwise an empty
    // selection starts at the click.
    if (event->modifiers() & Qt::ShiftModifier && m_selectionOf == text())
        select(m_anchor, position);
    else
        select(position, position);
    m_dragging = true;
    event->accept();
}

void WrappingLabel::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    select(m_anchor, positionAt(event->position().toPoint()));
    event->accept();
}

void WrappingLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    // As on X11: what is selected goes to the selection clipboard too.
    if (hasSelection() && QApplication::clipboard()->supportsSelection())
        QApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
    event->accept();
}

void WrappingLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!isSelectable() || event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The word under the pointer.
    const int position = positionAt(event->position().toPoint());
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text());
    words.setPosition(position);
    // Start is the click position if a word starts there, else the boundary before it; end
    // likewise with the next boundary. In "foo bar", a click at 5 gives 4 and 7, selecting "bar".
    int start = words.isAtBoundary() && words.boundaryReasons() & QTextBoundaryFinder::StartOfItem
        ? position : int(words.toPreviousBoundary());
    words.setPosition(position);
    int end = words.isAtBoundary() && words.boundaryReasons() & QTextBoundaryFinder::EndOfItem
        ? position : int(words.toNextBoundary());
    // toPreviousBoundary and toNextBoundary return -1 when there is none; the text's start or end
    // is used instead.
    if (start < 0)
        start = 0;
    if (end < 0)
        end = int(text().size());
    select(start, end);
    event->accept();
}

void WrappingLabel::keyPressEvent(QKeyEvent *event)
{
    // Copy and Select All are taken only by a selectable label; other keys go on to QWidget.
    if (isSelectable() && event == QKeySequence::Copy) {
        copySelection();
        event->accept();
        return;
    }
    if (isSelectable() && event == QKeySequence::SelectAll) {
        select(0, int(text().size()));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WrappingLabel::contextMenuEvent(QContextMenuEvent *event)
{
    if (!isSelectable()) {
        QWidget::contextMenuEvent(event);
        return;
    }
    auto *menu = new QMenu(this);
    // Deletes itself once closed, so a menu per right-click does not pile up under the label.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copy = menu->addAction(tr("&Copy"), this, &WrappingLabel::copySelection);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(hasSelection());
    QAction *all = menu->addAction(tr("Select All"), this, [this] { select(0, int(text().size())); });
    all->setShortcut(QKeySequence::SelectAll);
    // Select All is offered with nothing selected, but not on empty text.
    all->setEnabled(!text().isEmpty());
    menu->popup(event->globalPos());
    event->accept();
}
