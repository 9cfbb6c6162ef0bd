/*
 * Switches a bar between two forms through a caller-supplied function, taking the compact form
 * whenever its width falls below the least width of the full form. The least widths of both forms
 * are measured lazily by applying each form in turn and reading the layout's minimum. The results
 * are cached until the forms, font or style change; resizing and showing only re-run the choice.
 */
#include "ui/CompactingBar.h"

#include <QEvent>
#include <QLayout>

CompactingBar::CompactingBar(QWidget *parent)
    : QWidget(parent)
{
}

void CompactingBar::setForms(std::function<void(bool)> apply)
{
    m_apply = std::move(apply);
    // Reset so that the flag matches the full form applied just below.
    m_compact = false;
    if (m_apply)
        m_apply(false);
    formsChanged();
}

void CompactingBar::formsChanged()
{
    m_measured = false;
    updateGeometry();
    choose();
}

void CompactingBar::apply(bool compact)
{
    m_compact = compact;
    if (m_apply)
        m_apply(compact);
}

// Both forms are laid out once to read their least widths; the form shown
// is put back.
void CompactingBar::measure() const
{
    if (m_measured || !layout())
        return;
    auto *self = const_cast<CompactingBar *>(this);
    const bool shown = m_compact;
    const auto leastWidth = [this] {
        // Layouts nested in the bar's may have changed too.
        layout()->invalidate();
        return layout()->minimumSize().width();
    };
    // Measuring switches forms temporarily, calling the apply function three times, and ends by
    // putting back the form that was shown.
    self->apply(false);
    m_fullWidth = leastWidth();
    self->apply(true);
    // Clamped so that the compact form never claims more width than the full one.
    m_compactWidth = std::min(leastWidth(), m_fullWidth);
    self->apply(shown);
    m_measured = true;
}

void CompactingBar::choose()
{
    if (!m_apply)
        return;
    measure();
    // Example: with a full form needing 300 pixels, a width of 280 takes the compact form and a
    // width of 300 the full one.
    const bool compact = width() < m_fullWidth;
    if (compact != m_compact)
        apply(compact);
}

QSize CompactingBar::minimumSizeHint() const
{
    QSize least = QWidget::minimumSizeHint();
    if (m_apply) {
        measure();
        // Reports the compact width so that layouts may narrow the bar below what the full form
        // needs.
        least.setWidth(m_compactWidth);
    }
    return least;
}

bool CompactingBar::event(QEvent *event)
{
    // The base class handles the event first, so after a resize choose reads the new width.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
        m_measured = false;
        choose();
        break;
    case QEvent::Resize:
    case QEvent::Show:
        choose();
        break;
    default:
        break;
    }
    return handled;
}
