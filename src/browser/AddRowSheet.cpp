/*
 * The add-row dialog builds one AddFieldRow per column inside a scroll area and keeps m_values in
 * column order, updated by each row's valueEdited. Insert calls submit(), which reaches the
 * sendChange() override that passes the table name, columns and values to the adapter. The
 * refresh() override mirrors the sheet's saving state and save error onto the Insert button and
 * the error bar at the bottom.
 */
#include "browser/AddRowSheet.h"

#include "browser/AddFieldRow.h"
#include "browser/BrowserStyle.h"
#include "browser/SheetHeader.h"
#include "ui/LayoutMetrics.h"
#include "ui/SymbolView.h"
#include "ui/RingedPushButton.h"
#include "ui/WrappingLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// This form wraps the state in a context whose getters read the active adapter and database at
// each call.
AddRowSheet::AddRowSheet(AppState *state, TableSchema table, Callback onInserted, QWidget *parent)
    : AddRowSheet(BrowserContext::fromAppState(state), std::move(table), std::move(onInserted), parent)
{
}

AddRowSheet::AddRowSheet(BrowserContext context, TableSchema table, Callback onInserted, QWidget *parent)
    : DatabaseSheet(std::move(context), std::move(onInserted), parent)
    , m_table(std::move(table))
    , m_values(initialValues(m_table))
    , m_insert(new RingedPushButton(QStringLiteral("Insert")))
    , m_cancel(new RingedPushButton(QStringLiteral("Cancel")))
    , m_errorBar(new QWidget)
    , m_errorLabel(new WrappingLabel)
{
    setWindowTitle(QStringLiteral("Add Row"));
    setMinimumSize(400, 300);
    resize(440, 420);
    const int inset = qRound(LayoutMetrics::contentPadding);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    SheetHeader::addTo(layout, QStringLiteral("Add Row"), m_cancel, m_insert);

    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int i = 0; i < m_table.columns.size(); ++i) {
        auto *row = new AddFieldRow(m_table.columns.at(i));
        // Each row writes only its own column's slot, by the index captured when the row was
        // built.
        connect(row, &AddFieldRow::valueEdited, this, [this, i](const CellValue &value) {
            if (i < m_values.size())
                m_values[i] = value;
        });
        rows->addWidget(row);
        rows->addWidget(BrowserStyle::indentedDivider());
        m_rows.append(row);
    }
    rows->addStretch(1);
    layout->addWidget(BrowserStyle::verticalScrollArea(content), 1);
    // Called after the loop because it walks m_rows, which is only complete once every row is
    // added.
    focusFirstField();

    auto *errorLayout = new QVBoxLayout(m_errorBar);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(0);
    errorLayout->addWidget(BrowserStyle::divider());
    auto *errorRow = new QHBoxLayout;
    errorRow->setContentsMargins(inset, 8, inset, 8);
    errorRow->setSpacing(6);
    auto *symbol = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 11);
    symbol->setColor(BrowserStyle::red());
    errorRow->addWidget(symbol);
    BrowserStyle::styleAsError(m_errorLabel);
    errorRow->addWidget(m_errorLabel, 1);
    errorLayout->addLayout(errorRow);
    layout->addWidget(m_errorBar);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_insert, &QPushButton::clicked, this, [this] {
        auto task = insertRow();
        Q_UNUSED(task);
    });
    // Run once at construction, so the sheet opens with the error bar hidden and Insert enabled
    // unless a save is already in progress.
    refresh();
}

// The sheet opens ready for typing into its first field that takes text.
void AddRowSheet::focusFirstField()
{
    for (QWidget *widget : std::as_const(m_rows)) {
        auto *row = qobject_cast<AddFieldRow *>(widget);
        if (!row)
            continue;
        QLineEdit *line = row->lineEdit();
        QPlainTextEdit *text = row->textEdit();
        QWidget *editor = nullptr;
        if (line && !line->isReadOnly())
            editor = line;
        else if (text && !text->isReadOnly())
            editor = text;
        // Disabled editors and those that take no focus are passed over; when no row qualifies,
        // focus is left where it was.
        if (editor && editor->isEnabled() && editor->focusPolicy() != Qt::NoFocus) {
            editor->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

RowValues AddRowSheet::initialValues(const TableSchema &table)
{
    RowValues values;
    for (const ColumnSchema &column : table.columns)
        values.append(!column.defaultValue && !column.isNullable ? CellValue(QString()) : CellValue());
    return values;
}

void AddRowSheet::refresh()
{
    // Insert is disabled while a save runs, so a second click cannot start another insert.
    m_insert->setEnabled(!isSaving());
    m_errorLabel->setText(saveError().value_or(QString()));
    // The bar's visibility follows whether an error exists, not its text, so an empty error
    // message still shows the bar.
    m_errorBar->setVisible(saveError().has_value());
}

QCoro::Task<void> AddRowSheet::insertRow()
{
    return submit();
}

QCoro::Task<void> AddRowSheet::sendChange(DatabaseAdapter &adapter)
{
    return adapter.insertRow(m_table.name, m_table.columns, m_values);
}
