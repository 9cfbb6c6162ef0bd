/*
 * Shows one of three stacked pages, loading, placeholder or content, chosen from the app state's
 * schema-loading flag, schema, active config and selected database. The content page holds one
 * detail view for the current mode: a diagram, a table browser or a performance view. Changes in
 * the app state only schedule a queued rebuild, which merges a burst of signals into one pass. A
 * rebuild makes the view again only when mode, config id or database changes, or when a schema was
 * assigned since the last rebuild; otherwise it keeps the table browser and re-syncs it. Table
 * selection, creating and dropping go through the unsaved-work check, and a `FocusKeeper` holds
 * the keyboard while views are replaced and hands it back afterwards.
 */
#include "shell/TableListView.h"

#include "shell/DetailModeControl.h"
#include "shell/DetailViewFactory.h"
#include "ui/FocusKeeper.h"
#include "shell/TableRowDelegate.h"
#include "database/UnsavedWork.h"
#include "database/UserFacingError.h"
#include "ui/ActionBar.h"
#include "ui/ActionButton.h"
#include "ui/ActionIcon.h"
#include "ui/ConfirmationBox.h"
#include "ui/ItemViewFocusLook.h"
#include "ui/Spinner.h"
#include "ui/SymbolView.h"
#include "ui/TextColors.h"

#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace {

// Plain text, so table and database names containing markup are shown literally.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void useSecondaryColour(QLabel *label)
{
    QPalette palette = label->palette();
    // Derives the secondary colour from the label's own palette, so it follows the current theme.
    palette.setColor(QPalette::WindowText, TextColors::secondary(palette));
    label->setPalette(palette);
}

QWidget *makeLoadingPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(new Spinner(Spinner::Size::regular, page), 0, Qt::AlignHCenter);
    QLabel *text = plainLabel(QObject::tr("Loading schema…"), page);
    useSecondaryColour(text);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

// `titleScale` multiplies the inherited point size: at 13 pt, 1.55 gives about 20 pt.
QWidget *makeStatePage(const QString &symbol, int symbolSize, const QString &title, qreal titleScale,
                       const QString &description, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    layout->setSpacing(16);
    layout->addStretch(1);
    layout->addWidget(new SymbolView(symbol, symbolSize, page), 0, Qt::AlignHCenter);
    QLabel *heading = plainLabel(title, page);
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * titleScale);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    QLabel *text = plainLabel(description, page);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    useSecondaryColour(text);
    layout->addWidget(text);
    layout->addStretch(1);
    return page;
}

// Wraps `loadSchema` in a `Task<void>`, the form the create-table sheet's reload callback returns.
QCoro::Task<void> reloadSchema(AppState *state)
{
    co_await state->loadSchema();
}

// Returns the first table whose name matches exactly, or nothing when there is no schema or no
// match; the caller uses the nothing case to fall back to the placeholder.
std::optional<TableSchema> tableNamed(const std::optional<DatabaseSchema> &schema, const QString &name)
{
    if (!schema)
        return std::nullopt;
    for (const TableSchema &table : schema->tables) {
        if (table.name == name)
            return table;
    }
    return std::nullopt;
}

} // namespace

TableListView::TableListView(AppState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_pages(new QStackedWidget(this))
    , m_keyboard(std::make_unique<FocusKeeper>(this, m_pages))
    , m_contentPage(new QWidget(this))
    , m_modeControl(new DetailModeControl(state))
    , m_lastMode(state->detailMode())
    , m_lastDatabase(state->selectedDatabase())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    // Pages are added in the order loading, placeholder, content; `rebuild` and `page` use the
    // `Page` values as indexes, so this order must match them.
    m_pages->addWidget(makeLoadingPage(m_pages));
    m_pages->addWidget(makeStatePage(QStringLiteral("network.slash"), 48, tr("No Connection"), 1.55,
                                     tr("Select a saved connection in the sidebar to get started."), m_pages));
    auto *contentLayout = new QVBoxLayout(m_contentPage);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(m_contentPage);
    // Only the page shown asks for room: a table browser kept behind the
    // placeholder never holds the window wider than the placeholder needs.
    const auto onlyShownPageCounts = [pages = m_pages](int shown) {
        for (int i = 0; i < pages->count(); ++i) {
            const auto policy = i == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored;
            pages->widget(i)->setSizePolicy(policy, policy);
        }
    };
    connect(m_pages, &QStackedWidget::currentChanged, this, onlyShownPageCounts);
    // Applied once for the starting page, because `currentChanged` fires only on a change.
    onlyShownPageCounts(m_pages->currentIndex());
    // The toolbar item belongs to whoever places it; it lives with this view.
    connect(this, &QObject::destroyed, m_modeControl, [control = QPointer<DetailModeControl>(m_modeControl)] {
        // Deleted only if nothing has taken ownership by parenting it; the guarded pointer also
        // skips a control that has already been destroyed.
        if (control && !control->parent())
            delete control;
    });

    connect(m_state, &AppState::isLoadingSchemaChanged, this, &TableListView::scheduleRebuild);
    connect(m_state, &AppState::currentSchemaChanged, this, [this] {
        // A new schema forces the next rebuild to make the view again, even with an unchanged key,
        // because the old view was built from the old schema.
        m_schemaAssigned = true;
        m_modeControl->setInert(!m_state->currentSchema());
        scheduleRebuild();
    });
    connect(m_state, &AppState::activeConfigChanged, this, &TableListView::scheduleRebuild);
    connect(m_state, &AppState::selectedDatabaseChanged, this, &TableListView::selectedDatabaseChanged);
    connect(m_state, &AppState::detailModeChanged, this, &TableListView::detailModeChanged);
    m_modeControl->setInert(!m_state->currentSchema());
    // Built directly rather than scheduled, so the right page is in place before the widget is
    // first shown.
    rebuild();
}

TableListView::~TableListView() = default;

// Keeping the selection consistent

void TableListView::detailModeChanged()
{
    const AppState::DetailMode mode = m_state->detailMode();
    const bool changed = mode != m_lastMode;
    m_lastMode = mode;
    // Entering the table list with nothing selected picks the first table; a repeated signal for
    // the same mode, or an empty schema, leaves the selection as it is.
    if (changed && mode == AppState::DetailMode::tableList && !m_selectedTableName) {
        const auto schema = m_state->currentSchema();
        if (schema && !schema->tables.isEmpty())
            m_selectedTableName = schema->tables.first().name;
    }
    scheduleRebuild();
}

void TableListView::selectedDatabaseChanged()
{
    const auto database = m_state->selectedDatabase();
    // Table names belong to one database, so only a real database change clears the selection; the
    // same database signalled again keeps it.
    if (database != m_lastDatabase) {
        m_lastDatabase = database;
        m_selectedTableName.reset();
    }
    scheduleRebuild();
}

void TableListView::setSelectedTableName(std::optional<QString> name)
{
    m_selectedTableName = std::move(name);
    // Re-syncs the list first, with its change handler muted, so this path never goes through the
    // unsaved-work check.
    syncListSelection();
    updateRightPane();
}

// Choosing the content

TableListView::Page TableListView::page() const
{
    return Page(m_pages->currentIndex());
}

void TableListView::scheduleRebuild()
{
    // Merges requests: activeConfigChanged and currentSchemaChanged arriving in the same
    // event-loop turn lead to a single rebuild.
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    QMetaObject::invokeMethod(this, &TableListView::rebuild, Qt::QueuedConnection);
}

void TableListView::rebuildNow()
{
    // Runs a pending rebuild at once; without one pending it does nothing.
    if (m_rebuildScheduled)
        rebuild();
}

void TableListView::rebuild()
{
    // Cleared first, so a signal raised during this pass schedules a fresh rebuild instead of
    // being lost.
    m_rebuildScheduled = false;
    const auto schema = m_state->currentSchema();
    const auto config = m_state->activeConfig();
    const auto database = m_state->selectedDatabase();

    Page next = Page::placeholder;
    // Loading takes priority; the content page needs a schema, a config and a database all at
    // once.
    if (m_state->isLoadingSchema())
        next = Page::loading;
    else if (schema && config && database)
        next = Page::content;

    if (next != Page::content) {
        // Forgetting the key makes the next content rebuild always make a fresh view.
        m_contentKey.reset();
        // The keeper takes the keyboard before the view that may hold it is deleted.
        m_keyboard->holdIfIn({m_detailView});
        delete m_detailView;
        m_pages->setCurrentIndex(int(next));
        setWindowTitleFor(false);
        emit rebuilt();
        return;
    }

    const ContentKey key{m_state->detailMode(), config->id, *database};
    // Example: the same mode with another database gives a new key, and so a new view; the same
    // key with no new schema keeps the view.
    const bool rebuildView = !m_detailView || !m_contentKey || !(*m_contentKey == key) || m_schemaAssigned;
    // Cleared in either branch, so one schema assignment forces at most one remake.
    m_schemaAssigned = false;
    if (rebuildView) {
        m_keyboard->holdIfIn({m_detailView});
        delete m_detailView;
        m_contentKey = key;
        QWidget *view = nullptr;
        switch (key.mode) {
        case AppState::DetailMode::diagram:
            view = DetailViewFactory::makeDiagramView(*schema, config->id, *database, m_contentPage);
            break;
        case AppState::DetailMode::tableList:
            view = buildTableBrowser();
            break;
        case AppState::DetailMode::performance:
            view = DetailViewFactory::makePerformanceView(m_state, m_contentPage);
            break;
        }
        m_detailView = view;
        m_contentPage->layout()->addWidget(view);
    } else if (key.mode == AppState::DetailMode::tableList) {
        // A kept table browser still needs its list and pane to follow a selection changed by the
        // mode or database handlers.
        syncListSelection();
        updateRightPane();
    }
    m_pages->setCurrentIndex(int(Page::content));
    // Runs after the page is shown, so the keyboard can land on a visible widget.
    handKeyboardToView();
    setWindowTitleFor(true);
    emit rebuilt();
}

// A button of the area disabled under the keyboard (Drop Table, once its
// table is gone) keeps it in the area rather than handing it to the next
// pane.
bool TableListView::focusNextPrevChild(bool next)
{
    QWidget *focus = window()->focusWidget();
    const bool tableButton = focus && (focus == m_dropButton || focus == m_createButton);
    // If the keeper takes the focus pushed off a disabled button, the Tab press is used up here.
    if (tableButton && m_keyboard->holdPushedFocus(true))
        return true;
    return QWidget::focusNextPrevChild(next);
}

void TableListView::handKeyboardToView()
{
    // Acts only while the keeper holds the keyboard from an earlier view swap.
    if (!m_keyboard->isHolding())
        return;
    const bool dataShown = m_dataView && m_rightPane && m_rightPane->currentWidget() == m_dataView;
    // The data view gets the keyboard only when it is the pane showing and the held focus still
    // sits on the page stack; otherwise it goes back to the table list.
    if (dataShown && window()->focusWidget() == m_pages) {
        m_keyboard->stopHolding();
        DetailViewFactory::takeKeyboardToDataView(m_dataView);
        return;
    }
    m_keyboard->giveBack(false, {m_tableList});
}

void TableListView::setWindowTitleFor(bool content)
{
    QWidget *top = window();
    // Skipped when this view is itself the top-level window, so it does not retitle itself.
    if (!top || top == this)
        return;
    if (content)
        top->setWindowTitle(QStringLiteral("TarnelSQL — ") + m_state->selectedDatabase().value_or(QString()));
    else
        top->setWindowTitle(QStringLiteral("TarnelSQL"));
}

qreal TableListView::idealListWidth(const QList<TableSchema> &tables)
{
    qsizetype longest = 0;
    for (const TableSchema &table : tables) {
        // Counts grapheme clusters, so a letter with a combining mark counts as one character.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, table.name);
        qsizetype characters = 0;
        while (finder.toNextBoundary() != -1)
            ++characters;
        longest = std::max(longest, characters);
    }
    if (tables.isEmpty())
        return 140;
    // Example: a longest name of 20 characters gives 20 × 7.5 + 70 = 220; 30 characters give 295,
    // which is clamped to 260; names with no characters give 70, which is raised to 140.
    return std::clamp(qreal(longest) * 7.5 + 70, 140.0, 260.0);
}

// The table browser

QWidget *TableListView::buildTableBrowser()
{
    // Called only from `rebuild` in table-list mode, where the schema is known to be present, so
    // it is dereferenced without a check.
    const auto schema = m_state->currentSchema();
    auto *splitter = new QSplitter(Qt::Horizontal, m_contentPage);
    splitter->setChildrenCollapsible(false);

    auto *left = new QWidget(splitter);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    m_tableList = new QListWidget(left);
    m_tableList->setFrameShape(QFrame::NoFrame);
    m_tableList->setItemDelegate(new TableRowDelegate(m_tableList));
    ItemViewFocusLook::install(m_tableList);
    m_tableList->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const TableSchema &table : schema->tables) {
        auto *item = new QListWidgetItem(table.name, m_tableList);
        item->setData(TableRowDelegate::columnCountRole, qint64(table.columns.size()));
        // The name is also kept under `Qt::UserRole`, and selection matching reads it from there.
        item->setData(Qt::UserRole, table.name);
    }
    leftLayout->addWidget(m_tableList, 1);

    auto *bar = new ActionBar(ActionBar::Separator::top, left);
    m_createButton = makeActionIconButton(QStringLiteral("plus"), tr("Create Table"), bar);
    m_dropButton = makeActionIconButton(QStringLiteral("minus"), tr("Drop Table"), bar);
    bar->addWidget(m_createButton);
    bar->addWidget(m_dropButton);
    bar->addStretch();
    leftLayout->addWidget(bar);
    left->setMinimumWidth(140);
    // The 140 to 280 range contains every width `idealListWidth` can return.
    left->setMaximumWidth(280);

    m_rightPane = new QStackedWidget(splitter);
    m_rightPane->addWidget(makeStatePage(QStringLiteral("tablecells"), 32, tr("Select a Table"), 1.2,
                                         tr("Choose a table from the list to view its rows."), m_rightPane));
    // No data view yet; `updateRightPane` makes one when a table is selected.
    m_dataView = nullptr;

    splitter->addWidget(left);
    splitter->addWidget(m_rightPane);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    const int ideal = qRound(idealListWidth(schema->tables));
    // The right side gets the rest, at least 1: at width 800 with an ideal of 220 it gets 580.
    splitter->setSizes({ideal, qMax(1, width() - ideal)});

    connect(m_createButton, &ActionButton::clicked, this, &TableListView::showCreateTableSheet);
    connect(m_dropButton, &ActionButton::clicked, this, &TableListView::confirmDrop);
    connect(m_tableList, &QListWidget::itemSelectionChanged, this, [this] {
        // Ignores the selection changes that `syncListSelection` makes itself.
        if (m_syncingList)
            return;
        const auto items = m_tableList->selectedItems();
        const std::optional<QString> chosen =
            items.isEmpty() ? std::nullopt : std::optional<QString>(items.first()->data(Qt::UserRole).toString());
        // A re-emitted selection of the same table does nothing and asks nothing.
        if (chosen == m_selectedTableName)
            return;
        // Another table drops the edits pending on this one: ask first, and
        // show the table that stays when the user keeps them.
        QPointer<TableListView> self(this);
        // The first callback runs once the pending edits are resolved and the switch goes ahead;
        // the second runs when the user keeps them. Each goes through a guarded pointer because
        // the view may be gone by the time the answer comes.
        m_state->unsavedWork()->resolveThen(
            [self, chosen] {
                if (!self)
                    return;
                self->m_selectedTableName = chosen;
                self->updateRightPane();
            },
            [self] {
                if (self)
                    self->syncListSelection();
            });
    });

    syncListSelection();
    updateRightPane();
    return splitter;
}

void TableListView::syncListSelection()
{
    // Drop is enabled only while a table name is selected, even when no list exists.
    if (m_dropButton)
        m_dropButton->setEnabled(m_selectedTableName.has_value());
    if (!m_tableList)
        return;
    m_syncingList = true;
    m_tableList->clearSelection();
    if (m_selectedTableName) {
        for (int i = 0; i < m_tableList->count(); ++i) {
            QListWidgetItem *item = m_tableList->item(i);
            if (item->data(Qt::UserRole).toString() == *m_selectedTableName) {
                item->setSelected(true);
                // Moves the current row without touching the selection just set. A name missing
                // from the list leaves it with no selection while the name itself is kept.
                m_tableList->setCurrentItem(item, QItemSelectionModel::NoUpdate);
                break;
            }
        }
    }
    m_syncingList = false;
}

void TableListView::updateRightPane()
{
    if (m_dropButton)
        m_dropButton->setEnabled(m_selectedTableName.has_value());
    if (!m_rightPane)
        return;
    // A selected name that is no longer in the schema, for example after a drop, is handled the
    // same as no selection.
    const auto table = m_selectedTableName ? tableNamed(m_state->currentSchema(), *m_selectedTableName)
                                           : std::nullopt;
    if (!table) {
        delete m_dataView;
        m_rightPane->setCurrentIndex(0);
        return;
    }
    if (m_dataView) {
        // An existing data view is reused and pointed at the new table instead of being made
        // again.
        DetailViewFactory::setTableOfDataView(m_dataView, *table);
    } else {
        m_dataView = DetailViewFactory::makeTableDataView(m_state, *table, m_rightPane);
        m_rightPane->addWidget(m_dataView);
    }
    m_rightPane->setCurrentWidget(m_dataView);
}

// Creating and dropping tables

void TableListView::showCreateTableSheet()
{
    // Only one create sheet at a time.
    if (m_createSheet)
        return;
    // A new table reloads the schema, which rebuilds the table browser and
    // drops its pending edits: ask first.
    QPointer<TableListView> self(this);
    m_state->unsavedWork()->resolveThen([self] {
        if (self)
            self->openCreateTableSheet();
    });
}

void TableListView::openCreateTableSheet()
{
    if (m_createSheet)
        return;
    // The reload callback captures only the state, not this view, so it still works if the view is
    // rebuilt while the sheet is open.
    AppState *state = m_state;
    QDialog *sheet = DetailViewFactory::makeCreateTableSheet(
        state, [state] { return reloadSchema(state); }, this);
    // Deleted when closed; `open` shows it window-modal without blocking.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_createSheet = sheet;
    sheet->open();
}

void TableListView::confirmDrop()
{
    if (m_dropConfirmation)
        return;
    // The title reads "Drop orders?", or "Drop this table?" with no selection.
    auto *box = new ConfirmationBox(tr("Drop ") + m_selectedTableName.value_or(tr("this table")) + QStringLiteral("?"),
                                    tr("All data in this table will be permanently deleted."), tr("Drop Table"),
                                    this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    m_dropConfirmation = box;
    connect(box, &QMessageBox::finished, this, [this, box] {
        // Drops the table selected when the box closes, not the one selected when it opened.
        if (box->isConfirmed())
            dropSelectedTable();
    });
    box->open();
}

void TableListView::dropSelectedTable()
{
    if (!m_selectedTableName)
        return;
    dropTable(*m_selectedTableName);
}

QCoro::Task<void> TableListView::dropTable(QString name)
{
    // Only the guarded pointer is used after the await, because the view may be destroyed while
    // the drop runs.
    QPointer<TableListView> self(this);
    AppState *state = m_state;
    const DatabaseAdapterPtr adapter = state->activeAdapter();
    if (!adapter)
        co_return;
    bool dropped = false;
    try {
        co_await adapter->dropTable(name);
        dropped = true;
    } catch (const std::exception &error) {
        // A failed drop is reported as the connection error, and the schema is not reloaded.
        state->setConnectionError(userFacingDescription(error));
    }
    if (!dropped)
        co_return;
    // Clears the selection before reloading, so the right pane does not show the dropped table.
    if (self)
        self->setSelectedTableName(std::nullopt);
    // The reload runs through the state alone, so it still happens if this view is already gone.
    co_await state->loadSchema();
}
