/*
 * Rewrites a view's highlight colours whenever the focus enters or leaves it, or its palette or
 * style changes, and draws the ring a delegate asks for round the current item. The object is a
 * child of the view and goes with it. apply() takes its colours from the desktop's palette each
 * time rather than from the view's, which it has itself overwritten, so a colour set earlier never
 * feeds the next one.
 */
#include "ui/ItemViewFocusLook.h"

#include "ui/FocusRing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QStyleOptionViewItem>

namespace {

QColor mixed(const QColor &a, const QColor &b, qreal share)
{
    // A blend of each channel: share 0 gives `a`, 1 gives `b`. With a white base, black text and
    // 0.18, each channel is 1 × 0.82 + 0 × 0.18 = 0.82, a light grey.
    return QColor::fromRgbF(float(a.redF() * (1 - share) + b.redF() * share),
                            float(a.greenF() * (1 - share) + b.greenF() * share),
                            float(a.blueF() * (1 - share) + b.blueF() * share));
}

} // namespace

ItemViewFocusLook::ItemViewFocusLook(QAbstractItemView *view)
    : QObject(view)
    , m_view(view)
{
    view->installEventFilter(this);
    // An editor open in the view holds the focus for it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        const auto inView = [this](QWidget *widget) {
            return widget && (widget == m_view || m_view->isAncestorOf(widget));
        };
        // Only focus moves that touch this view recolour it; focus passing between other widgets
        // is ignored.
        if (inView(old) || inView(now))
            apply();
    });
    apply();
}

void ItemViewFocusLook::install(QAbstractItemView *view)
{
    // The view is the parent and owns the object, so the caller keeps no pointer.
    new ItemViewFocusLook(view);
}

bool ItemViewFocusLook::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view
        && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::StyleChange))
        apply();
    return QObject::eventFilter(watched, event);
}

bool ItemViewFocusLook::holdsFocus() const
{
    QWidget *focus = QApplication::focusWidget();
    return focus && (focus == m_view || m_view->isAncestorOf(focus));
}

void ItemViewFocusLook::apply()
{
    // Turns away a call made while one is still running.
    if (m_applying)
        return;
    m_applying = true;
    const QPalette desktop = QApplication::palette(m_view);
    QPalette palette = m_view->palette();
    // The desktop's own colours while the view holds the focus; without it,
    // the desktop's inactive selection where it has a distinct one, else a
    // grey between the background and the text.
    QColor highlight = desktop.color(QPalette::Active, QPalette::Highlight);
    QColor highlightedText = desktop.color(QPalette::Active, QPalette::HighlightedText);
    QColor inactiveHighlight = desktop.color(QPalette::Inactive, QPalette::Highlight);
    QColor inactiveText = desktop.color(QPalette::Inactive, QPalette::HighlightedText);
    if (!holdsFocus()) {
        // A desktop whose inactive highlight equals its active one would show no change when the
        // focus leaves, so a grey between base and text is made instead.
        if (inactiveHighlight == highlight) {
            inactiveHighlight = mixed(desktop.color(QPalette::Active, QPalette::Base),
                                      desktop.color(QPalette::Active, QPalette::Text), 0.18);
            inactiveText = desktop.color(QPalette::Active, QPalette::Text);
        }
        highlight = inactiveHighlight;
        highlightedText = inactiveText;
    }
    palette.setColor(QPalette::Active, QPalette::Highlight, highlight);
    palette.setColor(QPalette::Active, QPalette::HighlightedText, highlightedText);
    // The inactive group is set too, so a view in an inactive window shows the same greyer
    // selection.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, inactiveHighlight);
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, inactiveText);
    m_view->setPalette(palette);
    // The items are painted on the viewport, so the viewport is the widget repainted.
    m_view->viewport()->update();
    m_applying = false;
}

void ItemViewFocusLook::paintCurrentCue(QPainter *painter, const QStyleOptionViewItem &option)
{
    if (!(option.state & QStyle::State_HasFocus))
        return;
    // On a selected item the ring takes the selection's text colour, so that
    // it shows on the highlight.
    const bool selected = option.state & QStyle::State_Selected;
    const QColor color = option.palette.color(QPalette::Active, selected ? QPalette::HighlightedText
                                                                        : QPalette::Highlight);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(color, FocusRing::width));
    painter->setBrush(Qt::NoBrush);
    const qreal inset = FocusRing::width / 2;
    // Inset by half the pen width, so that the whole stroke lies inside the item's rectangle.
    painter->drawRoundedRect(QRectF(option.rect).adjusted(inset, inset, -inset, -inset), 3, 3);
    painter->restore();
}
