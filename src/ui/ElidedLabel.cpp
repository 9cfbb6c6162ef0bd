/*
 * Draws a label's text cut to its present width by the font's elision, and answers tooltip
 * requests with the whole text only when that cut has happened. paintEvent() and isElided() both
 * go through shownText(), so the tooltip appears exactly when the drawing is cut.
 */
#include "ui/ElidedLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

ElidedLabel::ElidedLabel(QWidget *parent)
    : QLabel(parent)
{
    // Elision measures text() as one line of characters, so the label neither reads markup nor
    // wraps.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    if (mode == m_elideMode)
        return;
    m_elideMode = mode;
    update();
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), m_elideMode, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const
{
    // As narrow as the ellipsis alone; as high as a line.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")), QLabel::minimumSizeHint().height()};
}

bool ElidedLabel::event(QEvent *event)
{
    // Handled here only when no tooltip of its own is set; a set one goes through QLabel as usual.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (isElided()) {
            QString tip = text();
            // Text that Qt might take for markup is escaped, so the tooltip shows it as written.
            if (Qt::mightBeRichText(tip))
                tip = Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal);
            QToolTip::showText(help->globalPos(), tip, this, rect());
        } else {
            // An uncut text needs no tooltip, and a tip still showing is hidden.
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(),
                          foregroundRole());
}
