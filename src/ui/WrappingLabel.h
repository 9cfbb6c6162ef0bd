#pragma once

#include <QLabel>

class QTextLayout;

// A plain-text label that shows all of its text at any width: the text
// wraps at spaces where it can, and a word longer than a line (a long
// constraint or table name) breaks inside, so that nothing is cut off. It
// asks for the height its text needs at its width (heightForWidth). With
// Qt::TextSelectableByMouse the text can be selected with the mouse and
// copied (Ctrl+C, or the context menu).
//
// For the messages the server sends back: QLabel's own word wrap lets a
// word longer than the line run past the edge, where it is cut.
class WrappingLabel : public QLabel
{
    Q_OBJECT
public:
    explicit WrappingLabel(const QString &text = QString(), QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The part of the text selected with the mouse; empty when none is.
    QString selectedText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // The text as laid out: line feeds become line separators, one for one.
    QString laidOutText() const;
    // Lays the text out in lines `width` wide, the first at the top; returns
    // the height the lines take.
    qreal layOut(QTextLayout &layout, qreal width) const;
    QRect textRect() const;
    // Where the lines of `height` start inside textRect(), as aligned.
    QPointF textOrigin(qreal height) const;
    // The position in the text nearest to `point`.
    int positionAt(const QPoint &point) const;

    bool isSelectable() const;
    bool hasSelection() const;
    void select(int anchor, int cursor);
    void copySelection() const;

    QString m_selectionOf; // the text the selection was made in
    int m_anchor = 0;
    int m_cursor = 0;
    bool m_dragging = false;
};
