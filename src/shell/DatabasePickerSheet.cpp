/*
 * Builds the panel for choosing a database: a header with a title and Cancel, a tinted filter row
 * with a clear button, and a stack that shows a spinner page while AppState lists no databases and
 * the list page otherwise. refresh rebuilds the list from AppState's available databases narrowed
 * by the filter text, and runs on every edit of the filter and every change of that list. Event
 * filters on the field and the list, together with focusNextPrevChild, keep the keyboard inside
 * the panel. pick and cancel end the panel through AppState.
 */
#include "shell/DatabasePickerSheet.h"

#include "shell/ConnectTasks.h"
#include "database/AppState.h"
#include "ui/ActionIcon.h"
#include "ui/Spinner.h"
#include "ui/SymbolView.h"
#include "ui/TextColors.h"
#include "ui/RingedPushButton.h"
#include "ui/RingedToolButton.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A one-pixel horizontal rule in the palette's primary text colour at 15 % alpha, so it reads as a
// faint line on both light and dark palettes.
QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette linePalette = line->palette();
    QColor colour = TextColors::primary(line->palette());
    colour.setAlphaF(0.15f);
    linePalette.setColor(QPalette::WindowText, colour);
    line->setPalette(linePalette);
    return line;
}

// The filter row, tinted with the text colour at 5 %.
class FilterRow : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Fills the whole row with the tint; the field and the clear button get transparent
    // backgrounds from their style sheets, so the tint shows behind them too.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor tint = TextColors::primary(palette());
        tint.setAlphaF(0.05f);
        painter.fillRect(rect(), tint);
    }
};

} // namespace

DatabasePickerSheet::DatabasePickerSheet(AppState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_filter(new QLineEdit(this))
    , m_clear(new RingedToolButton(this))
    , m_cancel(new RingedPushButton(tr("Cancel"), this))
    , m_content(new QStackedWidget(this))
    , m_list(new QListWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    auto *title = new QLabel(tr("Select a Database"), this);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_cancel);
    layout->addLayout(header);
    layout->addWidget(divider(this));

    auto *filterRow = new FilterRow(this);
    auto *filterLayout = new QHBoxLayout(filterRow);
    filterLayout->setContentsMargins(12, 8, 12, 8);
    filterLayout->setSpacing(8);
    filterLayout->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), 13, filterRow));
    // The field and the clear button are made with the sheet as parent, and are moved into the row
    // here before they are laid out in it.
    m_filter->setParent(filterRow);
    m_filter->setFrame(false);
    m_filter->setPlaceholderText(tr("Filter databases"));
    m_filter->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    filterLayout->addWidget(m_filter, 1);
    m_clear->setParent(filterRow);
    m_clear->setAutoRaise(true);
    m_clear->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    m_clear->setIcon(QIcon(
        tintedSymbol(QStringLiteral("xmark.circle.fill"), TextColors::secondary(palette()), 2.0, {13, 13})));
    m_clear->setIconSize({13, 13});
    m_clear->setToolTip(tr("Clear"));
    m_clear->setAccessibleName(tr("Clear"));
    // Hidden until refresh finds text in the field.
    m_clear->setVisible(false);
    filterLayout->addWidget(m_clear);
    layout->addWidget(filterRow);
    layout->addWidget(divider(this));

    // The loading page is added first and the list second: refresh and isShowingLoading count on
    // index 0 being the spinner and index 1 the list.
    auto *loading = new QWidget(this);
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(new Spinner(Spinner::Size::regular, loading), 0, Qt::AlignHCenter);
    auto *loadingLabel = new QLabel(tr("Loading databases…"), loading);
    loadingLabel->setTextFormat(Qt::PlainText);
    loadingLayout->addWidget(loadingLabel, 0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);
    m_content->addWidget(loading);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSpacing(3);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setIconSize({16, 16});
    // Every row is the same icon and a single line of text, so the list can size them all from one
    // row.
    m_list->setUniformItemSizes(true);
    m_content->addWidget(m_list);
    layout->addWidget(m_content, 1);

    connect(m_cancel, &QPushButton::clicked, this, &DatabasePickerSheet::cancel);
    connect(m_filter, &QLineEdit::textChanged, this, &DatabasePickerSheet::refresh);
    // Clearing the field emits textChanged, which runs refresh; that shows the whole list again
    // and hides this button.
    connect(m_clear, &QToolButton::clicked, m_filter, &QLineEdit::clear);
    // Each item carries the database name under Qt::UserRole, and pick reads it from there rather
    // than from the shown text.
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { pick(item->data(Qt::UserRole).toString()); });
    connect(m_state, &AppState::availableDatabasesChanged, this, &DatabasePickerSheet::refresh);
    m_list->installEventFilter(this);
    m_filter->installEventFilter(this);
    // Sets the page, the rows and the clear button to match the state when the sheet opens.
    refresh();
    m_filter->setFocus();
}

// Both the needle and each name are lower-cased with the same locale, and the order is kept. For
// example, {"Sales", "shop", "Archive"} with "S" gives the needle "s" and keeps {"Sales", "shop"}.
// Names that appear twice are kept twice.
QStringList DatabasePickerSheet::filter(const QStringList &databases, const QString &searchText)
{
    if (searchText.isEmpty())
        return databases;
    // A default-constructed QLocale is the application's default locale.
    const QLocale locale;
    const QString needle = locale.toLower(searchText);
    QStringList result;
    for (const QString &name : databases) {
        if (locale.toLower(name).contains(needle))
            result.append(name);
    }
    return result;
}

QStringList DatabasePickerSheet::filteredDatabases() const
{
    return filter(m_state->availableDatabases(), m_filter->text());
}

QString DatabasePickerSheet::searchText() const
{
    return m_filter->text();
}

bool DatabasePickerSheet::isShowingLoading() const
{
    return m_content->currentIndex() == 0;
}

void DatabasePickerSheet::refresh()
{
    // Recomputed on every refresh, including one set off by a change in the database list.
    m_clear->setVisible(!m_filter->text().isEmpty());
    // An empty list from the server shows the spinner whatever the filter is. A non-empty list
    // that the filter narrows to nothing shows the list page with no rows instead.
    if (m_state->availableDatabases().isEmpty()) {
        m_content->setCurrentIndex(0);
        m_list->clear();
        return;
    }
    m_content->setCurrentIndex(1);
    m_list->clear();
    // One icon is built per refresh and shared by every row.
    const QIcon icon(tintedSymbol(QStringLiteral("cylinder"), TextColors::primary(palette()), 2.0));
    for (const QString &name : filteredDatabases()) {
        auto *item = new QListWidgetItem(icon, name, m_list);
        item->setData(Qt::UserRole, name);
    }
}

void DatabasePickerSheet::pick(const QString &name)
{
    // Hiding the panel may delete it: keep what the task needs.
    AppState *state = m_state;
    state->setShowDatabasePicker(false);
    ConnectTasks::select(state, name);
}

// With a database already open, Cancel only closes the picker and leaves that database in place;
// with none chosen, the connection is dropped.
void DatabasePickerSheet::cancel()
{
    if (m_state->selectedDatabase())
        m_state->setShowDatabasePicker(false);
    else
        ConnectTasks::disconnect(m_state);
}

bool DatabasePickerSheet::eventFilter(QObject *watched, QEvent *event)
{
    // Down from the filter goes into the list, Up from its first row back.
    if (watched == m_filter && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down) {
        // Down is consumed even while loading or with no rows, so it never reaches the field. With
        // no current row, the first row becomes current; it is also selected so that the highlight
        // shows once the list has focus.
        if (!isShowingLoading() && m_list->count() > 0) {
            if (!m_list->currentItem())
                m_list->setCurrentRow(0);
            m_list->currentItem()->setSelected(true);
            m_list->setFocus(Qt::TabFocusReason);
        }
        return true;
    }
    // Up leaves the list only from its first row, or when no row is current (row -1); Up on any
    // other row moves within the list as usual.
    if (watched == m_list && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Up && m_list->currentRow() <= 0) {
        m_filter->setFocus(Qt::BacktabFocusReason);
        return true;
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        QListWidgetItem *current = m_list->currentItem();
        // Return or Enter with no current row falls through to normal handling.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && current) {
            pick(current->data(Qt::UserRole).toString());
            return true;
        }
    }
    // Every other event goes on to its target unchanged.
    return QWidget::eventFilter(watched, event);
}

bool DatabasePickerSheet::focusNextPrevChild(bool next)
{
    QList<QWidget *> chain;
    // Walks the focus chain from the sheet until it comes back round, keeping descendants that are
    // visible within the sheet, enabled, have no focus proxy and take Tab focus.
    for (QWidget *widget = nextInFocusChain(); widget && widget != this; widget = widget->nextInFocusChain()) {
        if (isAncestorOf(widget) && widget->isVisibleTo(this) && widget->isEnabled() && !widget->focusProxy()
            && (widget->focusPolicy() & Qt::TabFocus))
            chain.append(widget);
    }
    // Returning true in every case tells Qt the move was handled, so focus never passes to a
    // widget outside the sheet.
    if (chain.isEmpty())
        return true;
    // With three stops and focus on index 0, Shift+Tab gives (0 + 2) % 3 = 2, the last stop; Tab
    // from index 2 gives (2 + 1) % 3 = 0. Focus outside the chain (index -1) goes to the first
    // stop, or to the last for Shift+Tab.
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    qsizetype to;
    if (at < 0)
        to = next ? 0 : chain.size() - 1;
    else
        to = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void DatabasePickerSheet::keyPressEvent(QKeyEvent *event)
{
    // Escape does what the Cancel button does; other keys go to the base class.
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}
