/*
 * Builds the create-table dialog and holds the list of column definitions it will send. The list
 * is the model: adding or deleting a column rebuilds every ColumnDefRow from it, while an edit in
 * a row is copied back into the list by id without a rebuild. Create starts DatabaseSheet::submit,
 * which calls refresh around the save and sendChange with the adapter; refresh enables Create from
 * the saving state and the name and shows the error left by a failed save. The sheet opens with
 * one column, id of type bigserial, primary key and not nullable.
 */
#include "browser/CreateTableSheet.h"

#include "browser/BrowserStyle.h"
#include "browser/ColumnDefRow.h"
#include "browser/SheetHeader.h"
#include "database/BlankText.h"
#include "ui/ActionButton.h"
#include "ui/ActionIcon.h"
#include "ui/LayoutMetrics.h"
#include "ui/SymbolView.h"
#include "ui/TextColors.h"
#include "ui/RingedPushButton.h"
#include "ui/WrappingLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// A width of 0 or less leaves the label free to stretch; any other width fixes it.
QLabel *captionLabel(const QString &text, int width, Qt::Alignment alignment)
{
    QLabel *label = BrowserStyle::plainLabel(text);
    label->setFont(BrowserStyle::caption());
    BrowserStyle::setTextColor(label, TextColors::secondary(label->palette()));
    if (width > 0)
        label->setFixedWidth(width);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

NewColumnDef startingColumn()
{
    NewColumnDef column;
    column.name = QStringLiteral("id");
    column.dataType = QStringLiteral("bigserial");
    column.isPrimaryKey = true;
    column.isNullable = false;
    return column;
}

} // namespace

CreateTableSheet::CreateTableSheet(AppState *state, Callback onCreated, QWidget *parent)
    : CreateTableSheet(BrowserContext::fromAppState(state), std::move(onCreated), parent)
{
}

CreateTableSheet::CreateTableSheet(BrowserContext context, Callback onCreated, QWidget *parent)
    : DatabaseSheet(std::move(context), std::move(onCreated), parent)
    , m_columns{startingColumn()}
    , m_name(new QLineEdit)
    , m_create(new RingedPushButton(QStringLiteral("Create")))
    , m_cancel(new RingedPushButton(QStringLiteral("Cancel")))
    , m_addColumn(makeActionIconButton(QStringLiteral("plus"), QStringLiteral("Add Column")))
    , m_rowsLayout(new QVBoxLayout)
    , m_errorSymbol(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 11))
    , m_errorLabel(new WrappingLabel)
{
    setWindowTitle(QStringLiteral("Create Table"));
    setMinimumSize(540, 340);
    resize(580, 420);
    const int inset = qRound(LayoutMetrics::contentPadding);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    SheetHeader::addTo(layout, QStringLiteral("Create Table"), m_cancel, m_create);

    auto *nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(inset, 12, inset, 12);
    nameRow->addWidget(captionLabel(QStringLiteral("Table Name"), 90, Qt::AlignRight));
    m_name->setPlaceholderText(QStringLiteral("e.g. users"));
    m_name->setFont(BrowserStyle::monospaced(12));
    nameRow->addWidget(m_name, 1);
    layout->addLayout(nameRow);
    layout->addWidget(BrowserStyle::divider());

    auto *content = new QWidget;
    // The scroll area takes `content`; the content's layout is filled further down.
    QScrollArea *scroll = BrowserStyle::verticalScrollArea(content);
    auto *columnHeader = new QHBoxLayout;
    // The rows below sit beside the list's scroll bar: the headings keep its
    // width free on the right, so each stands over its own control.
    columnHeader->setContentsMargins(inset, 6, inset + scroll->verticalScrollBar()->sizeHint().width(), 6);
    columnHeader->setSpacing(8);
    columnHeader->addWidget(captionLabel(QStringLiteral("Column Name"), 0, Qt::AlignLeft), 1);
    // The widths 180, 28, 34 and 22 here are the ones ColumnDefRow gives its type box, two
    // check-box cells and delete button, so each heading sits over its control.
    columnHeader->addWidget(captionLabel(QStringLiteral("Type"), 180, Qt::AlignLeft));
    columnHeader->addWidget(captionLabel(QStringLiteral("PK"), 28, Qt::AlignHCenter));
    columnHeader->addWidget(captionLabel(QStringLiteral("Null"), 34, Qt::AlignHCenter));
    // A blank widget, not a spacing: the layout leaves out the gap before a
    // spacing, and the slot must sit over the remove buttons.
    auto *removeSlot = new QWidget;
    removeSlot->setFixedWidth(22);
    columnHeader->addWidget(removeSlot);
    layout->addLayout(columnHeader);
    layout->addWidget(BrowserStyle::divider());

    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    contentLayout->addLayout(m_rowsLayout);
    contentLayout->addStretch(1);
    layout->addWidget(scroll, 1);

    layout->addWidget(BrowserStyle::divider());
    auto *footer = new QWidget;
    auto *footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(0);
    auto *footerBar = new QWidget;
    footerBar->setFixedHeight(qRound(LayoutMetrics::barHeight));
    auto *footerBarLayout = new QHBoxLayout(footerBar);
    footerBarLayout->setContentsMargins(8, 0, 8, 0);
    footerBarLayout->addWidget(m_addColumn);
    footerBarLayout->addStretch(1);
    footerLayout->addWidget(footerBar);
    // The error of a failed create goes under the bar, wrapped over as many
    // lines as it needs.
    auto *errorRow = new QHBoxLayout;
    errorRow->setContentsMargins(inset, 0, inset, 8);
    errorRow->setSpacing(6);
    // m_errorSymbol is held as a plain QWidget, so the cast is needed to reach the colour setter.
    static_cast<SymbolView *>(m_errorSymbol)->setColor(BrowserStyle::red());
    errorRow->addWidget(m_errorSymbol, 0, Qt::AlignTop);
    BrowserStyle::styleAsError(m_errorLabel);
    // Selectable so the message can be copied.
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorRow->addWidget(m_errorLabel, 1);
    footerLayout->addLayout(errorRow);
    layout->addWidget(footer);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_create, &QPushButton::clicked, this, [this] {
        // A QCoro task starts running when created, so the handle can be dropped here and the save
        // still goes on.
        auto task = create();
        Q_UNUSED(task);
    });
    // Every change to the name re-checks whether Create is enabled.
    connect(m_name, &QLineEdit::textChanged, this, &CreateTableSheet::refresh);
    connect(m_addColumn, &ActionButton::clicked, this, &CreateTableSheet::addColumn);
    // Needed once here because m_columns already holds the starting column when the sheet is
    // built.
    rebuildRows();
    refresh();
    // It opens ready for typing the table's name.
    m_name->setFocus(Qt::OtherFocusReason);
}

QString CreateTableSheet::tableName() const
{
    return m_name->text();
}

void CreateTableSheet::addColumn()
{
    // A new column is text, nullable and not a key.
    NewColumnDef column;
    column.dataType = QStringLiteral("text");
    column.isPrimaryKey = false;
    column.isNullable = true;
    m_columns.append(column);
    rebuildRows();
}

void CreateTableSheet::deleteColumn(const QUuid &id)
{
    // Every column with a matching id is removed; an unknown id removes nothing but still
    // rebuilds.
    m_columns.removeIf([&id](const NewColumnDef &column) { return column.id == id; });
    rebuildRows();
}

void CreateTableSheet::rebuildRows()
{
    // A row may be the sender of the change that got here.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Hidden at once so it leaves the sheet now, though deletion waits for the event loop.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // m_rows lists the rows in the order of m_columns, each followed in the layout by a divider.
    m_rows.clear();
    for (const NewColumnDef &column : std::as_const(m_columns)) {
        auto *row = new ColumnDefRow(column);
        // The row keeps its own copy; this writes it back into m_columns by id. No rebuild
        // follows, so the row being edited and its focus stay in place.
        connect(row, &ColumnDefRow::columnChanged, this, [this](const NewColumnDef &changed) {
            for (NewColumnDef &column : m_columns) {
                if (column.id == changed.id)
                    column = changed;
            }
        });
        connect(row, &ColumnDefRow::deleteRequested, this, &CreateTableSheet::deleteColumn);
        m_rowsLayout->addWidget(row);
        m_rowsLayout->addWidget(BrowserStyle::indentedDivider());
        m_rows.append(row);
    }
}

void CreateTableSheet::refresh()
{
    const std::optional<QString> error = saveError();
    // Blank means empty or made only of space separators; the same trim is applied to the name
    // that is sent.
    m_create->setEnabled(!isSaving() && !BlankText::isBlankOfSpaceSeparators(m_name->text()));
    m_errorSymbol->setVisible(error.has_value());
    m_errorLabel->setVisible(error.has_value());
    // With no error the label is cleared as well as hidden.
    m_errorLabel->setText(error.value_or(QString()));
}

QCoro::Task<void> CreateTableSheet::create()
{
    return submit();
}

QCoro::Task<void> CreateTableSheet::sendChange(DatabaseAdapter &adapter)
{
    // The name is trimmed of space separators here; the columns are sent as the list holds them.
    return adapter.createTable(BlankText::trimmedOfSpaceSeparators(m_name->text()), m_columns);
}
