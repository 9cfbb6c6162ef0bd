/*
 * Builds the filter panel: a "Match AND/OR" header, which refresh shows only for two or more
 * filters, a scrolling list of FilterRowView rows, an action bar, and a popup for naming a saved
 * set. Every action writes through the TableDataState, which is held in a QPointer, so each
 * handler first checks that the state still exists. refresh brings the panel in line with the
 * state. It rebuilds the rows only when the filters or the table's column names differ from what
 * the rows show, and it rebuilds the saved-set menu only when set ids or names change. A row edit
 * copies the state's whole filter list, swaps in the filter with the same id and writes the list
 * back.
 */
#include "browser/FilterPanelView.h"

#include "browser/BrowserStyle.h"
#include "browser/FilterRowView.h"
#include "browser/TableDataState.h"
#include "database/BlankText.h"
#include "ui/ActionBar.h"
#include "ui/ActionButton.h"
#include "ui/ActionIcon.h"
#include "ui/ElidedLabel.h"
#include "ui/TextColors.h"
#include "ui/ThemeColors.h"
#include "ui/RingedPushButton.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Order matters: the result is compared as a whole with m_rowColumns, so reordered columns also
// rebuild the rows.
QStringList columnNames(const TableSchema &table)
{
    QStringList names;
    for (const ColumnSchema &column : table.columns)
        names.append(column.name);
    return names;
}

QLabel *captionLabel(const QString &text)
{
    QLabel *label = BrowserStyle::plainLabel(text);
    label->setFont(BrowserStyle::caption());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, TextColors::secondary(palette));
    label->setPalette(palette);
    return label;
}

bool sameFilter(const RowFilter &a, const RowFilter &b)
{
    // All four fields count, so a saved set reusing a filter's id with another value still
    // triggers a rebuild.
    return a.id == b.id && a.columnName == b.columnName && a.op == b.op && a.value == b.value;
}

// The filter rows: as high as they are up to a few rows, then they scroll;
// in a short window they give way down to one row.
class FilterRowsArea : public QScrollArea {
public:
    explicit FilterRowsArea(QWidget *rows)
    {
        setWidget(rows);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Tab goes to the rows' fields, which scroll themselves into view.
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        viewport()->setAutoFillBackground(false);
        rows->setAutoFillBackground(false);
    }

    QSize sizeHint() const override
    {
        const QSize rows = widget()->sizeHint();
        // The height is capped at six rows. For example, a 26-pixel row gives oneRow 30 and a cap
        // of 180. The scroll bar's width is added so that its appearance does not squeeze the
        // rows.
        return {rows.width() + verticalScrollBar()->sizeHint().width(), std::min(rows.height(), oneRow() * 6)};
    }

    QSize minimumSizeHint() const override
    {
        // One row is the least the area gives way to, or less when the rows ask for less, as with
        // no rows at all.
        return {verticalScrollBar()->sizeHint().width(), std::min(widget()->sizeHint().height(), oneRow())};
    }

protected:
    // Rows shown or hidden change what the area asks for, not only its
    // scroll range.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A LayoutRequest from the rows widget means rows appeared or vanished; updateGeometry
        // makes the parent layout ask for the new size hints.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    int oneRow() const
    {
        // Only the first direct child that is not hidden is measured. Retired rows are hidden
        // before deletion, so they are skipped. The 4 added matches the rows layout's spacing.
        const auto rows = widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *row : rows) {
            if (!row->isHidden())
                return row->sizeHint().height() + 4;
        }
        // Used when no row is visible.
        return 30;
    }
};

ActionButton *textActionButton(const QString &text)
{
    auto *button = new ActionButton(text);
    button->setFont(BrowserStyle::caption());
    return button;
}

} // namespace

FilterPanelView::FilterPanelView(TableDataState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_rowsLayout(new QVBoxLayout)
    , m_connectorHeader(new QWidget)
    , m_and(new RingedPushButton(QStringLiteral("AND")))
    , m_or(new RingedPushButton(QStringLiteral("OR")))
    , m_addFilter(makeActionIconButton(QStringLiteral("plus"), QStringLiteral("Add Filter")))
    , m_savedButton(makeActionIconButton(QStringLiteral("bookmark"), QStringLiteral("Saved Filters")))
    , m_savedMenu(new QMenu(this))
    , m_save(textActionButton(QStringLiteral("Save\u2026")))
    , m_clear(textActionButton(QStringLiteral("Clear")))
    , m_apply(new RingedPushButton(QStringLiteral("Apply")))
    , m_popover(new QFrame(this, Qt::Popup))
    , m_saveName(new QLineEdit)
    , m_popoverSave(new RingedPushButton(QStringLiteral("Save")))
    , m_popoverCancel(new RingedPushButton(QStringLiteral("Cancel")))
{
    // paintEvent draws only the top line, so the background comes from the palette fill.
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    // The one-pixel top margin keeps the separator drawn in paintEvent clear of the content.
    layout->setContentsMargins(0, 1, 0, 0);
    layout->setSpacing(0);

    // Connector header: Match [AND | OR] of the following.
    auto *header = new QHBoxLayout(m_connectorHeader);
    header->setContentsMargins(12, 8, 12, 0);
    header->addWidget(captionLabel(QStringLiteral("Match")));
    // A QButtonGroup is exclusive by default, so AND and OR act as a radio pair; refresh sets both
    // checked states from the state.
    auto *group = new QButtonGroup(m_connectorHeader);
    for (QPushButton *button : {m_and, m_or}) {
        button->setCheckable(true);
        group->addButton(button);
        header->addWidget(button);
    }
    header->setSpacing(4);
    // Cut short rather than widening the panel.
    auto *following = new ElidedLabel;
    following->setText(QStringLiteral("of the following"));
    following->setFont(BrowserStyle::caption());
    BrowserStyle::setTextColor(following, TextColors::secondary(following->palette()));
    header->addWidget(following, 1);
    header->addStretch(1);
    // A click only records the connector in the state; the panel's header comment names Apply,
    // Clear and loading a saved set as what reloads rows.
    connect(m_and, &QPushButton::clicked, this, [this] {
        if (m_state)
            m_state->setFilterConnector(FilterConnector::and_);
    });
    connect(m_or, &QPushButton::clicked, this, [this] {
        if (m_state)
            m_state->setFilterConnector(FilterConnector::or_);
    });

    auto *filterArea = new QWidget;
    auto *area = new QVBoxLayout(filterArea);
    area->setContentsMargins(0, 6, 0, 6);
    area->setSpacing(4);
    area->addWidget(m_connectorHeader);
    auto *rows = new QWidget;
    rows->setLayout(m_rowsLayout);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(4);
    m_rowsLayout->setAlignment(Qt::AlignTop);
    m_rowsArea = new FilterRowsArea(rows);
    area->addWidget(m_rowsArea, 1);
    layout->addWidget(filterArea, 1);

    auto *bar = new ActionBar(ActionBar::Separator::top);
    bar->addWidget(m_addFilter);
    bar->addWidget(m_savedButton);
    bar->addStretch();
    bar->addWidget(m_save);
    bar->addWidget(m_clear);
    bar->addWidget(m_apply);
    layout->addWidget(bar);

    connect(m_addFilter, &ActionButton::clicked, this, &FilterPanelView::addFilter);
    connect(m_savedButton, &ActionButton::clicked, this, [this] {
        // The menu opens under the button, aligned to its left edge.
        m_savedMenu->popup(m_savedButton->mapToGlobal(QPoint(0, m_savedButton->height())));
    });
    connect(m_save, &ActionButton::clicked, this, &FilterPanelView::showSavePopover);
    connect(m_clear, &ActionButton::clicked, this, [this] {
        if (m_state)
            m_state->clearFilters();
    });
    connect(m_apply, &QPushButton::clicked, this, [this] {
        if (m_state)
            m_state->applyFilters();
    });

    // The save popover.
    auto *popoverLayout = new QVBoxLayout(m_popover);
    popoverLayout->setContentsMargins(16, 16, 16, 16);
    popoverLayout->setSpacing(10);
    QLabel *title = BrowserStyle::plainLabel(QStringLiteral("Save Filter Set"));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    popoverLayout->addWidget(title);
    m_saveName->setPlaceholderText(QStringLiteral("Name"));
    m_saveName->setFixedWidth(220);
    popoverLayout->addWidget(m_saveName);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_popoverCancel);
    buttons->addStretch(1);
    m_popoverSave->setDefault(true);
    buttons->addWidget(m_popoverSave);
    popoverLayout->addLayout(buttons);
    m_popover->setFrameShape(QFrame::StyledPanel);
    // Enter bypasses the Save button's enabled state, so submitSaveName checks the name again
    // itself.
    connect(m_saveName, &QLineEdit::returnPressed, this, &FilterPanelView::submitSaveName);
    connect(m_saveName, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_popoverSave->setEnabled(!BlankText::isBlank(text)); });
    connect(m_popoverSave, &QPushButton::clicked, this, &FilterPanelView::submitSaveName);
    connect(m_popoverCancel, &QPushButton::clicked, this, &FilterPanelView::cancelSave);
    // The name field starts empty, so Save starts disabled.
    m_popoverSave->setEnabled(false);

    // Called last, once every widget it touches exists.
    refresh();
}

void FilterPanelView::refresh()
{
    if (!m_state)
        return;
    // Rows are rebuilt when they no longer show the filters as they are:
    // filters added, removed or replaced, also by a saved set holding the
    // same filters with other values.
    const QList<RowFilter> &filters = m_state->filters();
    // The rows' column boxes list the table's columns, so a changed column list also counts as a
    // mismatch.
    bool rowsShowFilters = filters.size() == m_rows.size() && columnNames(m_state->table()) == m_rowColumns;
    // The loop stops at the first filter that differs.
    for (qsizetype i = 0; rowsShowFilters && i < filters.size(); ++i)
        rowsShowFilters = sameFilter(m_rows.at(i)->filter(), filters.at(i));
    if (!rowsShowFilters)
        rebuildRows();

    m_connectorHeader->setVisible(m_state->filters().size() >= 2);
    m_and->setChecked(m_state->filterConnector() == FilterConnector::and_);
    m_or->setChecked(m_state->filterConnector() == FilterConnector::or_);
    // Saving needs at least one filter that RowFilter::activeFilters keeps.
    m_save->setEnabled(!RowFilter::activeFilters(m_state->filters()).isEmpty());
    // Called on every refresh; it returns early when the sets are unchanged.
    rebuildSavedMenu();
}

void FilterPanelView::rebuildRows()
{
    // A row may be the sender of the change that got here: retire the old
    // rows only once control is back in the event loop.
    for (FilterRowView *row : std::as_const(m_rows)) {
        // removeWidget alone leaves the widget on screen until deletion. Hiding it now also makes
        // the rows area's oneRow skip it.
        row->hide();
        m_rowsLayout->removeWidget(row);
        row->deleteLater();
    }
    m_rows.clear();
    // Recorded so the next refresh can tell whether the table's columns changed.
    m_rowColumns = columnNames(m_state->table());
    for (const RowFilter &filter : m_state->filters()) {
        auto *row = new FilterRowView(filter, m_rowColumns);
        // Filters are matched by id, so the edited filter keeps its place in the list. The state
        // stays the one owner of the filter list.
        connect(row, &FilterRowView::filterChanged, this, [this](const RowFilter &changed) {
            if (!m_state)
                return;
            QList<RowFilter> filters = m_state->filters();
            for (RowFilter &filter : filters) {
                if (filter.id == changed.id)
                    filter = changed;
            }
            m_state->setFilters(filters);
        });
        connect(row, &FilterRowView::removeRequested, this, &FilterPanelView::removeFilter);
        // Enter in a row's value field acts as a press of Apply.
        connect(row, &FilterRowView::applyRequested, m_apply, &QPushButton::click);
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
    }
    // Rows made after the panel's bar would come after it (and after the
    // rest of the window) in the Tab order: they go before the bar, as on
    // screen.
    QWidget *previous = m_addFilter->previousInFocusChain();
    while (previous != m_addFilter && previous->focusPolicy() == Qt::NoFocus)
        previous = previous->previousInFocusChain();
    for (FilterRowView *row : std::as_const(m_rows)) {
        for (QWidget *field : {static_cast<QWidget *>(row->columnBox()), static_cast<QWidget *>(row->operatorBox()),
                               static_cast<QWidget *>(row->valueField()), static_cast<QWidget *>(row->removeButton())}) {
            // Each setTabOrder puts the field right after the previous one, so the rows' fields
            // end up chained in screen order just ahead of the Add button.
            setTabOrder(previous, field);
            previous = field;
        }
    }
    // New rows change the area's size hint.
    m_rowsArea->updateGeometry();
}

void FilterPanelView::rebuildSavedMenu()
{
    const QList<SavedFilter> &sets = m_state->savedFilters();
    QList<std::pair<QUuid, QString>> shown;
    for (const SavedFilter &set : sets)
        shown.append({set.id, set.name});
    // m_menuBuilt forces the first build even when there are no sets and the empty list equals the
    // empty m_menuSets.
    if (m_menuBuilt && shown == m_menuSets)
        return;
    m_menuBuilt = true;
    m_menuSets = shown;
    // A filled, accent-coloured bookmark shows that the table has saved sets.
    m_savedButton->setSymbol(sets.isEmpty() ? QStringLiteral("bookmark") : QStringLiteral("bookmark.fill"));
    m_savedButton->setActiveColor(sets.isEmpty() ? std::nullopt : std::optional<QColor>(ThemeColors::accent()));
    m_savedMenu->clear();
    if (sets.isEmpty()) {
        QAction *none = m_savedMenu->addAction(QStringLiteral("No saved filters"));
        none->setEnabled(false);
        return;
    }
    // Menu texts treat "&" as a mnemonic marker: double it in names.
    const auto menuText = [](QString text) { return text.replace(QLatin1Char('&'), QLatin1String("&&")); };
    for (const SavedFilter &set : sets) {
        QAction *load = m_savedMenu->addAction(menuText(set.name));
        // Each action keeps its own copy of the set it loads.
        connect(load, &QAction::triggered, this, [this, set] {
            if (m_state)
                m_state->loadSavedFilter(set);
        });
    }
    m_savedMenu->addSeparator();
    for (const SavedFilter &set : sets) {
        // The name is quoted before doubling, so a set named A&B shows as Delete "A&B".
        QAction *remove = m_savedMenu->addAction(menuText(QStringLiteral("Delete \"%1\"").arg(set.name)));
        // Deleting needs only the id, so only the id is captured.
        const QUuid id = set.id;
        connect(remove, &QAction::triggered, this, [this, id] {
            if (m_state)
                m_state->deleteSavedFilter(id);
        });
    }
}

void FilterPanelView::scrollToRow(FilterRowView *row)
{
    // Zero margins scroll just far enough for the row's edges to meet the viewport's edges.
    m_rowsArea->ensureWidgetVisible(row, 0, 0);
}

void FilterPanelView::addFilter()
{
    if (!m_state)
        return;
    RowFilter filter;
    const TableSchema &table = m_state->table();
    // A new filter starts on the first column, or on an empty column name when the table has no
    // columns.
    filter.columnName = table.columns.isEmpty() ? QString() : table.columns.first().name;
    QList<RowFilter> filters = m_state->filters();
    filters.append(filter);
    m_state->setFilters(filters);
}

void FilterPanelView::removeFilter(const QUuid &id)
{
    if (!m_state)
        return;
    QList<RowFilter> filters = m_state->filters();
    // Every filter with that id is removed.
    filters.removeIf([&id](const RowFilter &filter) { return filter.id == id; });
    m_state->setFilters(filters);
}

void FilterPanelView::showSavePopover()
{
    // adjustSize runs first, so width and height are the popup's real size before it is placed.
    m_popover->adjustSize();
    const QPoint below = m_save->mapToGlobal(QPoint(0, 0));
    // The popup's bottom edge meets the top of the Save button, and its centre sits on the
    // button's left edge. For example, a 252-pixel popup over a button at x 600 spans 474 to 726.
    m_popover->move(below.x() - m_popover->width() / 2, below.y() - m_popover->height());
    m_popover->show();
    m_saveName->setFocus();
}

void FilterPanelView::submitSaveName()
{
    const QString name = BlankText::trimmed(m_saveName->text());
    // A blank name leaves the popup open and saves nothing.
    if (name.isEmpty() || !m_state)
        return;
    m_state->saveFilterSet(name);
    // Clearing the field empties it for the next opening, and through textChanged it disables Save
    // again.
    cancelSave();
}

void FilterPanelView::cancelSave()
{
    m_popover->hide();
    m_saveName->clear();
}

void FilterPanelView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.15);
    // A one-pixel line in the text colour at 15% opacity, drawn in the margin left free at the
    // top.
    painter.fillRect(QRect(0, 0, width(), 1), line);
}
