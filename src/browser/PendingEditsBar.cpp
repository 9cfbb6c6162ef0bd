#include "browser/PendingEditsBar.h"

#include "browser/BrowserStyle.h"
#include "browser/TableDataState.h"
#include "ui/LayoutMetrics.h"
#include "ui/ElidedLabel.h"
#include "ui/RingedPushButton.h"
#include "ui/Spinner.h"
#include "ui/SymbolView.h"
#include "ui/WrappingLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

PendingEditsBar::PendingEditsBar(TableDataState *state, QWidget *parent)
    : CompactingBar(parent)
    , m_state(state)
    // Cut short with an ellipsis when the bar is narrow, before a button is.
    , m_count(new ElidedLabel)
    , m_error(new WrappingLabel)
    , m_discard(new RingedPushButton(QStringLiteral("Discard")))
    , m_save(new RingedPushButton(QStringLiteral("Save Changes")))
    , m_spinner(new Spinner(Spinner::Size::small))
{
    // The row of controls has the bar's height; the error of a failed save
    // goes on its own lines under it, wrapped to the bar's width, so that it
    // reads whole however narrow the grid is.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *row = new QWidget;
    row->setFixedHeight(qRound(LayoutMetrics::barHeight));
    outer->addWidget(row);
    auto *layout = new QHBoxLayout(row);
    const int inset = qRound(LayoutMetrics::contentPadding);
    layout->setContentsMargins(inset, 0, inset, 0);
    layout->setSpacing(10);

    auto *symbol = new SymbolView(QStringLiteral("pencil.circle.fill"), 14);
    symbol->setColor(BrowserStyle::orange());
    layout->addWidget(symbol);
    layout->addWidget(m_count);
    layout->addStretch(1);

    BrowserStyle::styleAsError(m_error);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->setContentsMargins(inset, 0, inset, 8);
    outer->addWidget(m_error);

    m_discard->setFlat(true);
    layout->addWidget(m_discard);
    layout->addWidget(m_spinner);
    m_save->setDefault(true);
    // A click leaves an open cell editor open: the save sends what was
    // committed before, not the text still being typed. Tab reaches it like
    // any other button.
    m_save->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(m_save);

    // Narrow, the insets and the room between the controls tighten.
    setForms([row, layout, inset](bool compact) {
        layout->setContentsMargins(compact ? inset / 2 : inset, 0, compact ? inset / 2 : inset, 0);
        layout->setSpacing(compact ? 6 : 10);
        row->updateGeometry();
    });

    connect(m_discard, &QPushButton::clicked, this, [this] {
        if (m_state)
            m_state->discardEdits();
    });
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (m_state) {
            auto task = m_state->saveEdits();
            Q_UNUSED(task);
        }
    });
    refresh();
}

void PendingEditsBar::refresh()
{
    if (!m_state)
        return;
    m_count->setText(m_state->pendingEditsText());
    const auto error = m_state->saveEditError();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    m_save->setEnabled(!m_state->isSavingEdits());
    m_spinner->setVisible(m_state->isSavingEdits());
}

void PendingEditsBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor ground = BrowserStyle::orange();
    ground.setAlphaF(0.08);
    painter.fillRect(rect(), ground);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.15);
    painter.fillRect(QRect(0, 0, width(), 1), line);
    painter.fillRect(QRect(0, height() - 1, width(), 1), line);
}
