#include "browser/TableDataView.h"

#include "browser/AddRowSheet.h"
#include "browser/BrowserStyle.h"
#include "browser/ColumnLayout.h"
#include "browser/FilterPanelView.h"
#include "browser/InlineCellDelegate.h"
#include "browser/PendingEditsBar.h"
#include "browser/RowGridModel.h"
#include "browser/RowInspectorView.h"
#include "browser/TableBottomBar.h"
#include "browser/TableDataState.h"
#include "browser/UnsavedEditsQuestion.h"
#include "database/AppState.h"
#include "database/UnsavedWork.h"
#include "ui/ActionButton.h"
#include "ui/ActionIcon.h"
#include "ui/ItemViewFocusLook.h"
#include "ui/ElidedLabel.h"
#include "ui/FocusKeeper.h"
#include "ui/Spinner.h"
#include "ui/SymbolView.h"
#include "ui/TextColors.h"
#include "ui/ThemeColors.h"
#include "ui/RingedPushButton.h"
#include "ui/WrappingLabel.h"

#include <QApplication>
#include <algorithm>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStyleHints>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QCoro::Task<void> nothingToDo()
{
    co_return;
}

QLabel *secondaryLabel(const QString &text = {})
{
    QLabel *label = BrowserStyle::plainLabel(text);
    BrowserStyle::setTextColor(label, TextColors::secondary(label->palette()));
    return label;
}

QWidget *centredPage(QVBoxLayout *&layout)
{
    auto *page = new QWidget;
    layout = new QVBoxLayout(page);
    layout->setSpacing(12);
    layout->addStretch(1);
    return page;
}

} // namespace

TableDataView::TableDataView(AppState *state, TableSchema table, QWidget *parent)
    : TableDataView(BrowserContext::fromAppState(state), std::move(table), parent)
{
    if (!state)
        return;
    // The application's own actions that would drop the edits ask first.
    QPointer<TableDataState> data(m_state);
    QPointer<TableDataView> self(this);
    state->unsavedWork()->setHolder(
        this,
        [self, data] {
            // Text still in a cell's editor counts as an edit too.
            if (self)
                self->commitOpenEditor();
            return data && data->hasUnsavedWork();
        },
        [data](std::function<void()> proceed, std::function<void()> cancelled) {
            if (data)
                data->whenEditsMayBeDropped(std::move(proceed), std::move(cancelled));
            else if (proceed)
                proceed();
        });
}

TableDataView::TableDataView(BrowserContext context, TableSchema table, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_state(new TableDataState(std::move(context), std::move(table), this))
{
    // The first page is asked for before the widgets are built, so that the
    // server reads it while they are. A load that ended at once (an answer
    // already there) has signalled no one: the end of this constructor shows
    // what the state holds.
    auto task = m_state->runTableTask();
    Q_UNUSED(task);
    build();
    m_state->setDiscardQuestion([this](std::function<void()> proceed, std::function<void()> cancelled) {
        askAboutPendingEdits(true, std::move(proceed), std::move(cancelled));
    });
    m_state->setRowChangeQuestion([this](std::function<void()> proceed, std::function<void()> cancelled) {
        askAboutPendingEdits(false, std::move(proceed), std::move(cancelled));
    });
    m_state->setInspectorChanges([this] { return inspectorChanges(); });
    connect(m_state, &TableDataState::stateChanged, this, &TableDataView::refresh);
    connect(m_state, &TableDataState::editsChanged, this, &TableDataView::refresh);
    connect(m_state, &TableDataState::rowsReset, this, [this] {
        applyColumnWidths();
        // A model reset clears the grid's selection silently; a page load
        // that keeps the selected row (after a save in the inspector) shows
        // it selected again.
        syncSelectionToGrid();
        refresh();
    });
    connect(m_state, &TableDataState::rowUpdated, this, &TableDataView::refreshInspector);
    connect(m_state, &TableDataState::columnWidthsChanged, this, &TableDataView::applyColumnWidths);
    connect(m_state, &TableDataState::selectionChanged, this, [this] {
        syncSelectionToGrid();
        refresh();
    });
    applyColumnWidths();
    syncSelectionToGrid();
    refresh();
}

TableDataView::~TableDataView()
{
    // Child widgets still signal while they are torn down; nothing of this
    // view may run by then.
    qApp->removeEventFilter(this);
    m_grid->selectionModel()->disconnect(this);
    m_grid->itemDelegate()->disconnect(this);
    m_state->disconnect(this);
    m_state->setDiscardQuestion({});
    m_state->setRowChangeQuestion({});
    m_state->setInspectorChanges({});
    // A question still open goes with this view; its Cancel would call back
    // into views that are being torn down.
    if (m_question)
        m_question->forgetAnswer();
}

void TableDataView::setTable(const TableSchema &table)
{
    const bool anotherTable = table.name != m_state->table().name;
    m_state->setTable(table);
    bindInspector();
    // Another table opens at its first column and its first row.
    if (anotherTable) {
        m_grid->horizontalScrollBar()->setValue(0);
        m_grid->verticalScrollBar()->setValue(0);
    }
}

void TableDataView::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Title strip: table name, row range, inspector button.
    auto *titleBar = new QWidget;
    auto *titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(12, 4, 6, 4);
    // A long name or status is cut short with an ellipsis rather than
    // widening the browser.
    m_title = new ElidedLabel;
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    titleLayout->addWidget(m_title);
    m_status = new ElidedLabel;
    BrowserStyle::setTextColor(m_status, TextColors::secondary(m_status->palette()));
    titleLayout->addWidget(m_status);
    titleLayout->addStretch(1);
    m_inspectorButton = makeActionIconButton(QStringLiteral("sidebar.right"), QStringLiteral("Hide Inspector"));
    titleLayout->addWidget(m_inspectorButton);
    outer->addWidget(titleBar);
    outer->addWidget(BrowserStyle::divider());
    connect(m_inspectorButton, &ActionButton::clicked, m_state, &TableDataState::toggleInspector);

    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->setChildrenCollapsible(false);
    outer->addWidget(m_splitter, 1);

    auto *mainColumn = m_mainColumn = new QWidget;
    auto *mainLayout = new QVBoxLayout(mainColumn);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    m_content = new QStackedWidget;
    // Shown whatever the browser shows: the keyboard waits on it while a
    // load hides the control that had it.
    m_focus = std::make_unique<FocusKeeper>(this, m_content);
    mainLayout->addWidget(m_content, 1);

    // Loading.
    QVBoxLayout *layout = nullptr;
    m_loadingPage = centredPage(layout);
    layout->addWidget(new Spinner(Spinner::Size::regular), 0, Qt::AlignHCenter);
    m_loadingLabel = secondaryLabel();
    m_loadingLabel->setWordWrap(true);
    m_loadingLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_loadingLabel);
    layout->addStretch(1);
    m_content->addWidget(m_loadingPage);

    // Error.
    m_errorPage = centredPage(layout);
    auto *warning = new SymbolView(QStringLiteral("exclamationmark.triangle"), 22);
    warning->setColor(BrowserStyle::red());
    layout->addWidget(warning, 0, Qt::AlignHCenter);
    m_errorLabel = new WrappingLabel;
    BrowserStyle::setTextColor(m_errorLabel, TextColors::secondary(m_errorLabel->palette()));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_errorLabel);
    m_retry = new RingedPushButton(QStringLiteral("Retry"));
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    m_content->addWidget(m_errorPage);
    connect(m_retry, &QPushButton::clicked, m_state, &TableDataState::requestReload);

    // Empty.
    m_emptyPage = centredPage(layout);
    layout->addWidget(new SymbolView(QStringLiteral("tray"), 28), 0, Qt::AlignHCenter);
    QLabel *noRows = BrowserStyle::plainLabel(QStringLiteral("No Rows"));
    QFont noRowsFont = noRows->font();
    noRowsFont.setBold(true);
    noRowsFont.setPointSizeF(noRowsFont.pointSizeF() * 1.3);
    noRows->setFont(noRowsFont);
    layout->addWidget(noRows, 0, Qt::AlignHCenter);
    m_emptyDescription = secondaryLabel();
    m_emptyDescription->setWordWrap(true);
    m_emptyDescription->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_emptyDescription);
    layout->addStretch(1);
    m_content->addWidget(m_emptyPage);
    // A page not shown takes no room, and a long table name or error in the
    // one shown wraps or is cut rather than widening the browser.
    for (QWidget *page : {m_loadingPage, m_errorPage, m_emptyPage})
        page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    // The grid.
    m_model = new RowGridModel(m_state, this);
    m_grid = new QTableView;
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(new InlineCellDelegate(m_grid));
    ItemViewFocusLook::install(m_grid);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Arrow keys walk the cells; Tab moves on to the next control.
    m_grid->setTabKeyNavigation(false);
    m_grid->setWordWrap(false);
    m_grid->setTextElideMode(Qt::ElideRight);
    m_grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_grid->setFont(BrowserStyle::monospaced(font().pointSizeF()));
    QHeaderView *rowHeader = m_grid->verticalHeader();
    rowHeader->hide();
    rowHeader->setSectionResizeMode(QHeaderView::Fixed);
    rowHeader->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    QHeaderView *header = m_grid->horizontalHeader();
    header->setFont(font());
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setMinimumSectionSize(ColumnLayout::minimumWidth);
    header->setMaximumSectionSize(ColumnLayout::maximumWidth);
    header->setDefaultSectionSize(ColumnLayout::defaultWidth);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    m_content->addWidget(m_grid);
    connect(header, &QHeaderView::sectionClicked, m_state, &TableDataState::sortByColumn);
    connect(m_grid, &QTableView::clicked, this, &TableDataView::cellClicked);
    m_grid->installEventFilter(this);
    // Watches where the second click of a double-click on a cell lands.
    qApp->installEventFilter(this);
    // The selected row follows the grid's selection, not its cursor: focusing
    // the grid (Tab, a header click) puts the cursor on the first cell
    // without selecting anything, and must not open the inspector.
    connect(m_grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_syncingSelection)
            return;
        const QModelIndexList rows = m_grid->selectionModel()->selectedRows();
        const std::optional<int> row = rows.isEmpty() ? std::nullopt : std::optional<int>(rows.first().row());
        m_state->requestSelectedRow(row);
        // While the inspector's changes are asked about, the grid shows the
        // row they belong to.
        if (m_state->selectedRowId() != row)
            QMetaObject::invokeMethod(this, &TableDataView::syncSelectionToGrid, Qt::QueuedConnection);
    });
    connect(m_grid->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget *, QAbstractItemDelegate::EndEditHint hint) {
                if (hint == QAbstractItemDelegate::RevertModelCache && m_state->editingCell())
                    m_state->cancelEditing();
            });

    m_pendingBar = new PendingEditsBar(m_state);
    mainLayout->addWidget(m_pendingBar);
    m_filterPanel = new FilterPanelView(m_state);
    mainLayout->addWidget(m_filterPanel);
    m_bottomBar = new TableBottomBar(m_state);
    mainLayout->addWidget(m_bottomBar);
    connect(m_bottomBar, &TableBottomBar::addRowRequested, this, &TableDataView::showAddRowSheet);

    m_splitter->addWidget(mainColumn);

    // Beside the grid while a row is selected and the inspector is on. It
    // is made without the table: refreshInspector() gives it the table, and
    // with it a field per column, when it first shows a row, so that opening
    // a table neither builds nor measures fields no one may look at.
    m_inspector = new RowInspectorView(m_context, TableSchema{}, {}, {}, {});
    bindInspector();
    connect(m_inspector, &RowInspectorView::busyEnded, this, &TableDataView::giveFocusBack);
    m_inspector->setMaximumWidth(420);
    m_inspector->hide();
    m_splitter->installEventFilter(this);
    m_splitter->addWidget(m_inspector);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    m_splitter->setSizes({700, 300});
}

void TableDataView::refresh()
{
    const QString name = m_state->table().name;
    setWindowTitle(name);
    m_title->setText(name);
    m_status->setText(m_state->statusText());

    const bool loading = m_state->isLoading();
    const auto error = m_state->loadError();
    QWidget *page = m_grid;
    if (loading)
        page = m_loadingPage;
    else if (error)
        page = m_errorPage;
    else if (m_state->rowData().isEmpty())
        page = m_emptyPage;
    const bool settled = !loading && !error;
    const bool showPending = settled && m_state->hasPendingEdits();
    // After a filtered load failed, the filters (and their Clear) stay
    // reachable: they may be what the server refused.
    const bool filtersReachable = settled || (!loading && m_state->loadErrorIsFiltered());
    const bool showFilters = filtersReachable && m_state->filterPanelVisible();
    const bool selected = m_state->selectedRowId().has_value();

    // The keyboard in a part about to go (a bar a load hides, the page of
    // the content shown before) waits in the browser meanwhile: handed on
    // by Qt it could land in another pane.
    QList<QWidget *> leaving;
    if (m_content->currentWidget() != page)
        leaving.append(m_content->currentWidget());
    if (!showPending)
        leaving.append(m_pendingBar);
    if (!showFilters)
        leaving.append(m_filterPanel);
    if (!settled)
        leaving.append(m_bottomBar);
    if (!selected)
        leaving.append(m_inspectorButton);
    m_focus->holdIfIn(leaving);

    if (loading) {
        m_loadingLabel->setText(QStringLiteral("Loading ") + name);
    } else if (error) {
        m_errorLabel->setText(m_state->loadErrorIsCausedByFilters()
                                  ? QStringLiteral("The filters could not be applied.\n\n") + *error
                                  : *error);
    } else if (page == m_emptyPage) {
        m_emptyDescription->setText(m_state->filtersApplied()
                                        ? QStringLiteral("No rows in ") + name + QStringLiteral(" match the filters.")
                                        : name + QStringLiteral(" contains no rows."));
    }
    m_content->setCurrentWidget(page);

    m_pendingBar->setVisible(showPending);
    m_pendingBar->refresh();
    m_filterPanel->setVisible(showFilters);
    m_filterPanel->refresh();
    m_bottomBar->setVisible(settled);
    m_bottomBar->refresh();

    m_inspectorButton->setEnabled(selected);
    m_inspectorButton->setToolTip(m_state->inspectorVisible() ? QStringLiteral("Hide Inspector")
                                                              : QStringLiteral("Show Inspector"));
    m_inspectorButton->setActiveColor(m_state->inspectorVisible() && selected
                                          ? std::optional<QColor>(ThemeColors::accent())
                                          : std::nullopt);

    QHeaderView *header = m_grid->horizontalHeader();
    const auto &sort = m_state->sortOrder();
    if (sort.isEmpty())
        header->setSortIndicator(-1, Qt::AscendingOrder);
    else
        header->setSortIndicator(sort.first().columnIndex, sort.first().order == ColumnSortComparator::Order::forward
                                                               ? Qt::AscendingOrder
                                                               : Qt::DescendingOrder);
    refreshInspector();
    giveFocusBack();
}

void TableDataView::refreshInspector()
{
    const std::optional<RowValues> values = m_state->selectedRowValues();
    if (values) {
        if (m_inspector->table() != m_state->table())
            m_inspector->setTable(m_state->table(), *values);
        else
            m_inspector->setOriginalValues(*values);
        // A cell edited in the grid shows its pending text here too.
        m_inspector->setPendingValues(m_state->selectedRowPendingEdits());
    }
    const bool show = m_state->inspectorVisible() && values.has_value();
    if (!show)
        m_focus->holdIfIn({m_inspector});
    m_inspector->setVisible(show);
}

// The inspector reports to the table shown now: a save or a delete that
// returns after another table was set changes nothing of that table.
void TableDataView::bindInspector()
{
    QPointer<TableDataState> state(m_state);
    const quint64 table = m_state->tableGeneration();
    m_inspector->setCallbacks(
        [state, table]() { return state ? state->rowSaved(table) : nothingToDo(); },
        [state, table](RowValues deleted) {
            return state ? state->rowDeleted(table, std::move(deleted)) : nothingToDo();
        },
        [state, table](const RowValues &loaded, const RowValues &written, const QMap<int, QString> &taken) {
            if (state)
                state->rowWritten(table, loaded, written, taken);
        });
}

bool TableDataView::isBusy() const
{
    return m_state->isLoading() || m_state->isSavingEdits() || m_inspector->isSaving() || m_inspector->isDeleting();
}

void TableDataView::giveFocusBack()
{
    const bool waiting = m_focus->isHolding();
    m_focus->giveBack(isBusy(), {m_grid, m_retry});
    if (waiting && !m_focus->isHolding() && window()->focusWidget() == m_grid)
        showGridCursor();
}

// The grid's current cell is where its keyboard shows; after a load it may
// lie outside the part of the grid the user has scrolled to. It moves to
// the first cell in view of its row (or of the first row in view), and the
// view stays where it is.
void TableDataView::showGridCursor()
{
    const QRect inView = m_grid->viewport()->rect();
    const QModelIndex current = m_grid->currentIndex();
    if (current.isValid() && inView.intersects(m_grid->visualRect(current)))
        return;
    const int column = m_grid->columnAt(0);
    int row = current.isValid() ? current.row() : -1;
    if (row < 0 || !inView.intersects(m_grid->visualRect(m_model->index(row, std::max(column, 0)))))
        row = m_grid->rowAt(0);
    if (row < 0 || column < 0)
        return;
    m_grid->selectionModel()->setCurrentIndex(m_model->index(row, column), QItemSelectionModel::NoUpdate);
}

void TableDataView::takeKeyboardToGrid()
{
    m_focus->handTo(m_grid);
    giveFocusBack();
}

// Qt moves the keyboard off a control of the browser that was disabled or
// hidden to the next widget in the window, wherever that is.
bool TableDataView::focusNextPrevChild(bool next)
{
    if (m_focus && m_focus->holdPushedFocus(isBusy()))
        return true;
    return QWidget::focusNextPrevChild(next);
}

void TableDataView::applyColumnWidths()
{
    QHeaderView *header = m_grid->horizontalHeader();
    const QMap<int, int> &widths = m_state->columnIdealWidths();
    for (int i = 0; i < m_model->columnCount(); ++i)
        header->resizeSection(i, ColumnLayout::clampedWidth(widths.value(i, ColumnLayout::defaultWidth)));
}

void TableDataView::syncSelectionToGrid()
{
    const std::optional<int> row = m_state->selectedRowId();
    QItemSelectionModel *selection = m_grid->selectionModel();
    const QModelIndexList selectedRows = selection->selectedRows();
    const std::optional<int> shown =
        selectedRows.isEmpty() ? std::nullopt : std::optional<int>(selectedRows.first().row());
    if (row == shown)
        return;
    m_syncingSelection = true;
    if (row && *row < m_model->rowCount()) {
        const QModelIndex index = m_model->index(*row, std::max(0, selection->currentIndex().column()));
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        selection->clearSelection();
    }
    m_syncingSelection = false;
}

void TableDataView::cellClicked(const QModelIndex &index)
{
    // The press that selected another row may have asked about the
    // inspector's changes; the click's release does nothing more.
    if (!index.isValid() || m_question)
        return;
    if (!m_state->isEditableColumn(index.column())) {
        m_state->requestSelectedRow(index.row());
        return;
    }
    editCell(index);
}

void TableDataView::editCell(const QModelIndex &index)
{
    // Editing a cell selects its row: with the inspector's changes to
    // another row, that is asked about first, and the cell is not opened.
    if (m_state->selectedRowId() != index.row() && m_state->hasInspectorChanges()) {
        m_state->requestSelectedRow(index.row());
        return;
    }
    m_state->startEditing(index.row(), index.column());
    m_grid->edit(index);
}

// The second click of a double-click belongs to the cell of its first press,
// wherever it lands: selecting the row may have shown the inspector and
// narrowed or scrolled the grid between the two clicks. It lands on that
// cell's editor when nothing moved; anywhere else in the window it is taken
// here, and the editor of the first cell is opened (or kept) instead.
bool TableDataView::takeSecondClick(QWidget *target, const QMouseEvent &mouse)
{
    if (!m_firstPress)
        return false;
    const FirstPress first = *m_firstPress;
    const QStyleHints *hints = QGuiApplication::styleHints();
    const bool inTime = mouse.timestamp() - first.timestamp <= ulong(hints->mouseDoubleClickInterval());
    const bool near = (mouse.globalPosition() - first.globalPosition).manhattanLength()
                      <= hints->mouseDoubleClickDistance();
    if (!inTime || !near || !first.index.isValid() || target->window() != window() || m_question) {
        m_firstPress.reset();
        return false;
    }
    const bool doubleClick = mouse.type() == QEvent::MouseButtonDblClick;
    if (doubleClick)
        m_firstPress.reset();
    QWidget *editor = m_grid->indexWidget(first.index);
    if (editor && (target == editor || editor->isAncestorOf(target)))
        return false;
    m_swallowRelease = true;
    if (!editor && m_grid->isVisible())
        cellClicked(first.index);
    if (QWidget *opened = m_grid->indexWidget(first.index))
        opened->setFocus(Qt::MouseFocusReason);
    return true;
}

// The inspector is 260 wide at least while the browser has the room; in a
// small window it narrows (down to what its bar needs) before the grid's
// column would have to cut its bars.
void TableDataView::fitInspector()
{
    constexpr int preferredLeast = 260;
    const int room = m_splitter->width() - m_splitter->handleWidth() - m_mainColumn->minimumSizeHint().width();
    const int least = std::clamp(room, std::min(m_inspector->minimumSizeHint().width(), preferredLeast), preferredLeast);
    if (m_inspector->minimumWidth() != least)
        m_inspector->setMinimumWidth(least);
}

// F2 or Return on the grid's current cell opens its editor, as a click does.
bool TableDataView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_splitter && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        fitInspector();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !watched->isWidgetType())
            break;
        if (takeSecondClick(static_cast<QWidget *>(watched), *mouse))
            return true;
        if (watched == m_grid->viewport() && event->type() == QEvent::MouseButtonPress && !m_firstPress) {
            const QModelIndex index = m_grid->indexAt(mouse->position().toPoint());
            if (index.isValid())
                m_firstPress = FirstPress{index, mouse->globalPosition(), mouse->timestamp()};
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (m_swallowRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_swallowRelease = false;
            return true;
        }
        break;
    default:
        break;
    }
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool editKey = key->key() == Qt::Key_F2 || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const QModelIndex index = m_grid->currentIndex();
        // While an editor is open its Return comes through here as well,
        // after the editor has seen it: that one ends the edit.
        if (editKey && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && index.isValid()
            && !m_state->editingCell()) {
            if (m_state->isEditableColumn(index.column()))
                editCell(index);
            else
                m_state->requestSelectedRow(index.row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

AddRowSheet *TableDataView::addRowSheet() const
{
    return m_addRowSheet;
}

void TableDataView::showAddRowSheet()
{
    if (m_addRowSheet || m_question)
        return;
    // A row added reloads the page and clears the selection: the
    // inspector's changes are asked about first.
    QPointer<TableDataView> self(this);
    m_state->whenSelectedRowMayChange([self] {
        if (self)
            self->openAddRowSheet();
    });
}

void TableDataView::openAddRowSheet()
{
    if (m_addRowSheet)
        return;
    QPointer<TableDataState> state(m_state);
    // The row goes into the table shown now; the report of an insert that
    // returns after another table was set changes nothing of that one.
    const quint64 table = m_state->tableGeneration();
    m_addRowSheet = new AddRowSheet(m_context, m_state->table(),
                                    [state, table]() { return state ? state->rowInserted(table) : nothingToDo(); },
                                    this);
    m_addRowSheet->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet's Insert is gone with it: the keyboard goes to the rows.
    connect(m_addRowSheet, &QDialog::accepted, this, [this] {
        // Only a keyboard that is the browser's: "+" takes none when
        // clicked, and the user's keyboard may be in another pane.
        QWidget *focus = window()->focusWidget();
        if (!focus || focus == this || isAncestorOf(focus))
            takeKeyboardToGrid();
    });
    m_addRowSheet->open();
}

UnsavedEditsQuestion *TableDataView::unsavedEditsQuestion() const
{
    return m_question;
}

void TableDataView::askAboutPendingEdits(bool gridEditsToo, std::function<void()> proceed,
                                         std::function<void()> cancelled)
{
    // One question at a time: an action started while it is open waits for
    // nothing and goes nowhere.
    if (m_question) {
        if (cancelled)
            cancelled();
        return;
    }
    QPointer<TableDataView> self(this);
    const auto answered = [self, gridEditsToo, proceed, cancelled](UnsavedEditsQuestion::Answer answer) {
        if (answer == UnsavedEditsQuestion::Answer::cancel || !self) {
            if (cancelled)
                cancelled();
            return;
        }
        if (answer == UnsavedEditsQuestion::Answer::discard) {
            if (self->inspectorChanges())
                self->m_inspector->revert();
            if (gridEditsToo)
                self->m_state->discardEdits();
            if (proceed)
                proceed();
            return;
        }
        auto task = self->saveThen(gridEditsToo, proceed, cancelled);
        Q_UNUSED(task);
    };
    m_question = new UnsavedEditsQuestion(m_state->table().name, m_state->unsavedWorkText(gridEditsToo), answered,
                                          this);
    m_question->open();
}

// The inspector's row first: saving the grid's edits of the same row would
// reload it under the inspector's typing. Goes on only when everything was
// written; a failure shows where it happened. What was typed while the
// saves ran is not covered by this answer: the question comes again.
QCoro::Task<void> TableDataView::saveThen(bool gridEditsToo, std::function<void()> proceed,
                                          std::function<void()> cancelled)
{
    QPointer<TableDataView> self(this);
    if (inspectorChanges()) {
        const bool saved = co_await m_inspector->saveChanges();
        if (!self)
            co_return;
        if (!saved) {
            if (cancelled)
                cancelled();
            co_return;
        }
    }
    if (gridEditsToo && m_state->hasPendingEdits()) {
        bool written = false;
        // Named, not temporaries: GCC 12 can destroy a temporary passed into
        // a coroutine's parameter twice.
        std::function<void()> onWritten = [&written] { written = true; };
        std::function<void()> onCancelled;
        co_await m_state->saveEditsThen(onWritten, onCancelled);
        if (!self)
            co_return;
        if (!written) {
            if (cancelled)
                cancelled();
            co_return;
        }
    }
    if (inspectorChanges() || (gridEditsToo && m_state->hasPendingEdits())) {
        askAboutPendingEdits(gridEditsToo, std::move(proceed), std::move(cancelled));
        co_return;
    }
    if (proceed)
        proceed();
}

std::optional<RowValues> TableDataView::inspectorChanges() const
{
    // Changes count while the inspector shows the selected row; what it
    // held for a row no longer selected is not shown anywhere.
    if (!m_inspector || !m_state->selectedRowValues() || !m_inspector->hasChanges())
        return std::nullopt;
    return m_inspector->originalValues();
}

// Takes what the open cell editor holds into the pending edits and closes
// it, as leaving the cell would.
void TableDataView::commitOpenEditor()
{
    if (!m_grid)
        return;
    const QModelIndex index = m_grid->currentIndex();
    QWidget *editor = m_grid->indexWidget(index);
    if (!editor)
        return;
    QAbstractItemDelegate *delegate = m_grid->itemDelegateForIndex(index);
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}
