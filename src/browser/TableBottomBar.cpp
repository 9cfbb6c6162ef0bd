/*
 * Builds the bar under the table grid and keeps it in step with a TableDataState. The buttons and
 * the page-size box forward clicks to the state. refresh reads the state back into enablement,
 * icons, tooltips, the selected page size and the page label. Every handler and refresh first
 * checks that the state still exists, since it is held by a QPointer. balance runs after each form
 * switch and resize, and shrinks the centring spacer to the room left.
 */
#include "browser/TableBottomBar.h"

#include "browser/BrowserStyle.h"
#include "browser/TableDataState.h"
#include "ui/ActionButton.h"
#include "ui/ActionIcon.h"
#include "ui/ElidedLabel.h"
#include "ui/LayoutMetrics.h"
#include "ui/TextColors.h"
#include "ui/RingedPushButton.h"

#include <QComboBox>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

// As wide as the toolbar and its divider.
constexpr int balanceWidth = 8 + 1 + 8 + 154;

// Each entry pairs the text shown with the limit stored as item data. refresh finds the current
// limit by that data.
const QList<std::pair<QString, int>> pageSizes{
    {QStringLiteral("100"), 100},
    {QStringLiteral("500"), 500},
    {QStringLiteral("1,000"), 1000},
    {QStringLiteral("5,000"), 5000},
};

QPushButton *pagerButton(const QString &text, const QString &symbol, bool symbolFirst)
{
    auto *button = new RingedPushButton(text);
    button->setFlat(true);
    button->setIcon(actionIcon(symbol));
    button->setIconSize(QSize(16, 16));
    // RightToLeft puts the icon after the text, so "Next" reads as text then chevron.
    if (!symbolFirst)
        button->setLayoutDirection(Qt::RightToLeft);
    return button;
}

} // namespace

TableBottomBar::TableBottomBar(TableDataState *state, QWidget *parent)
    : CompactingBar(parent)
    , m_state(state)
    , m_addRow(makeActionIconButton(QStringLiteral("plus"), QStringLiteral("Add Row")))
    , m_refresh(makeActionIconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh")))
    , m_filters(makeActionIconButton(QStringLiteral("line.3.horizontal.decrease"), QStringLiteral("Show Filters")))
    , m_pageSize(new QComboBox)
    , m_previous(pagerButton(QStringLiteral("Previous"), QStringLiteral("chevron.left"), true))
    , m_pageLabel(new ElidedLabel)
    , m_next(pagerButton(QStringLiteral("Next"), QStringLiteral("chevron.right"), false))
{
    setFixedHeight(qRound(LayoutMetrics::barHeight));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(0);

    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(8, 0, 0, 0);
    toolbar->setSpacing(2);
    toolbar->addWidget(m_addRow);
    toolbar->addWidget(m_refresh);
    toolbar->addWidget(m_filters);
    for (const auto &[label, size] : pageSizes)
        m_pageSize->addItem(label, size);
    m_pageSize->setToolTip(QStringLiteral("Row limit per page"));
    m_pageSize->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Never narrower than its longest choice: squeezed, it shows only its arrow.
    m_pageSize->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    toolbar->addWidget(m_pageSize);
    layout->addLayout(toolbar);

    // Kept as pointers so the compact form can narrow the gaps around the divider from 8 to 4
    // pixels.
    auto *beforeLine = new QSpacerItem(8, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    layout->addSpacerItem(beforeLine);
    QWidget *line = BrowserStyle::divider(true);
    // The divider is 12 pixels shorter than the bar, leaving room above and below it.
    line->setFixedHeight(qRound(LayoutMetrics::barHeight) - 12);
    layout->addWidget(line);
    auto *afterLine = new QSpacerItem(8, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    layout->addSpacerItem(afterLine);
    layout->addWidget(m_previous);
    layout->addStretch(1);
    m_pageLabel->setFont(BrowserStyle::caption());
    QPalette labelPalette = m_pageLabel->palette();
    labelPalette.setColor(QPalette::WindowText, TextColors::secondary(labelPalette));
    m_pageLabel->setPalette(labelPalette);
    layout->addWidget(m_pageLabel);
    layout->addStretch(1);
    layout->addWidget(m_next);
    // Empty room as wide as the toolbar and its divider, which keeps the page
    // label in the middle of the bar. It is the first to give way when the
    // bar is narrow (the inspector open beside the grid), before any control
    // or text.
    m_balance = new QSpacerItem(balanceWidth, 28, QSizePolicy::Maximum, QSizePolicy::Fixed);
    layout->addSpacerItem(m_balance);

    // A form switch sets texts, tooltips, the label's minimum width and the insets. It then
    // invalidates the layout so its size hint reflects them before balance measures it.
    setForms([this, layout, toolbar, beforeLine, afterLine](bool compact) {
        m_previous->setText(compact ? QString() : QStringLiteral("Previous"));
        m_next->setText(compact ? QString() : QStringLiteral("Next"));
        m_previous->setToolTip(compact ? QStringLiteral("Previous") : QString());
        m_next->setToolTip(compact ? QStringLiteral("Next") : QString());
        // The page label is cut short only in the compact form.
        m_pageLabel->setMinimumWidth(compact ? 0 : m_pageLabel->fontMetrics().horizontalAdvance(m_pageLabel->text()));
        const int inset = compact ? 4 : 8;
        layout->setContentsMargins(inset, 0, inset, 0);
        toolbar->setContentsMargins(compact ? 0 : 8, 0, 0, 0);
        beforeLine->changeSize(inset, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        afterLine->changeSize(inset, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        layout->invalidate();
        balance();
    });

    connect(m_addRow, &ActionButton::clicked, this, &TableBottomBar::addRowRequested);
    connect(m_refresh, &ActionButton::clicked, this, [this] {
        if (m_state)
            m_state->requestReload();
    });
    connect(m_filters, &ActionButton::clicked, this, [this] {
        if (m_state)
            m_state->toggleFilterPanel();
    });
    // activated fires only on a user's choice, not on setCurrentIndex in refresh, so refresh never
    // feeds a limit back into the state.
    connect(m_pageSize, &QComboBox::activated, this, [this](int index) {
        if (m_state)
            m_state->setPageLimit(m_pageSize->itemData(index).toInt());
    });
    connect(m_previous, &QPushButton::clicked, this, [this] {
        if (m_state)
            m_state->previousPage();
    });
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (m_state)
            m_state->nextPage();
    });
    refresh();
}

void TableBottomBar::refresh()
{
    if (!m_state)
        return;
    // While a load runs, refresh and both pager buttons are disabled.
    const bool loading = m_state->isLoading();
    m_refresh->setEnabled(!loading);

    const bool applied = m_state->filtersApplied();
    m_filters->setSymbol(applied ? QStringLiteral("line.3.horizontal.decrease.circle.fill")
                                 : QStringLiteral("line.3.horizontal.decrease"));
    m_filters->setActiveColor(applied ? std::optional<QColor>(BrowserStyle::red()) : std::nullopt);
    m_filters->setToolTip(m_state->filterPanelVisible() ? QStringLiteral("Hide Filters")
                                                        : QStringLiteral("Show Filters"));

    // findData returns -1 for a limit not in the list, and the box then keeps its current item.
    const int index = m_pageSize->findData(m_state->pageLimit());
    if (index >= 0)
        m_pageSize->setCurrentIndex(index);

    // Previous needs a page before the current one, with pages counted from 0. Next needs the
    // state not to report the last page.
    m_previous->setEnabled(m_state->currentPage() > 0 && !loading);
    m_next->setEnabled(!m_state->isLastPage() && !loading);
    // Only a change of label text calls formsChanged, since the full form's minimum width depends
    // on that text.
    if (m_pageLabel->text() != m_state->pageLabel()) {
        m_pageLabel->setText(m_state->pageLabel());
        formsChanged();
    }
}

// The room that keeps the page label centred takes only what the controls
// leave: the page label is never cut short for it.
void TableBottomBar::balance()
{
    // others is the layout's preferred width without the spacer. For example, a 600-pixel bar
    // whose other items want 500 gives clamp(100, 0, 171) = 100. At 450 pixels it gives 0.
    const int others = layout()->sizeHint().width() - m_balance->sizeHint().width();
    const int wanted = std::clamp(width() - others, 0, balanceWidth);
    // Resizing only on a difference avoids invalidating the layout on every resize.
    if (wanted != m_balance->sizeHint().width()) {
        m_balance->changeSize(wanted, 28, QSizePolicy::Maximum, QSizePolicy::Fixed);
        layout()->invalidate();
    }
}

void TableBottomBar::resizeEvent(QResizeEvent *event)
{
    CompactingBar::resizeEvent(event);
    // balance runs after the base handler, using the new width().
    balance();
}

// Draws only a 1-pixel hairline along the top edge, in the text colour at 15% opacity.
void TableBottomBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.15);
    painter.fillRect(QRect(0, 0, width(), 1), line);
}
