#include "browser/AddRowSheet.h"

#include "browser/AddFieldRow.h"
#include "browser/BrowserStyle.h"
#include "database/UserFacingError.h"
#include "ui/LayoutMetrics.h"
#include "ui/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

AddRowSheet::AddRowSheet(AppState *state, TableSchema table, Callback onInserted, QWidget *parent)
    : AddRowSheet(BrowserContext::fromAppState(state), std::move(table), std::move(onInserted), parent)
{
}

AddRowSheet::AddRowSheet(BrowserContext context, TableSchema table, Callback onInserted, QWidget *parent)
    : QDialog(parent)
    , m_context(std::move(context))
    , m_table(std::move(table))
    , m_onInserted(std::move(onInserted))
    , m_values(initialValues(m_table))
    , m_insert(new QPushButton(QStringLiteral("Insert")))
    , m_cancel(new QPushButton(QStringLiteral("Cancel")))
    , m_errorBar(new QWidget)
    , m_errorLabel(BrowserStyle::plainLabel())
{
    setWindowTitle(QStringLiteral("Add Row"));
    setMinimumSize(400, 300);
    resize(440, 420);
    const int inset = qRound(LayoutMetrics::contentPadding);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(inset, 12, inset, 12);
    QLabel *title = BrowserStyle::plainLabel(QStringLiteral("Add Row"));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    header->addWidget(title);
    header->addStretch(1);
    // Return in a field must not insert: no button is a default button.
    m_cancel->setAutoDefault(false);
    m_insert->setAutoDefault(false);
    header->addWidget(m_cancel);
    header->addWidget(m_insert);
    layout->addLayout(header);
    layout->addWidget(BrowserStyle::divider());

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int i = 0; i < m_table.columns.size(); ++i) {
        auto *row = new AddFieldRow(m_table.columns.at(i));
        connect(row, &AddFieldRow::valueEdited, this, [this, i](const CellValue &value) {
            if (i < m_values.size())
                m_values[i] = value;
        });
        rows->addWidget(row);
        auto *divider = new QWidget;
        auto *dividerLayout = new QHBoxLayout(divider);
        dividerLayout->setContentsMargins(16, 0, 0, 0);
        dividerLayout->addWidget(BrowserStyle::divider());
        rows->addWidget(divider);
        m_rows.append(row);
    }
    rows->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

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
    m_errorLabel->setFont(BrowserStyle::caption());
    QPalette errorPalette = m_errorLabel->palette();
    errorPalette.setColor(QPalette::WindowText, BrowserStyle::red());
    m_errorLabel->setPalette(errorPalette);
    m_errorLabel->setWordWrap(true);
    errorRow->addWidget(m_errorLabel, 1);
    errorLayout->addLayout(errorRow);
    layout->addWidget(m_errorBar);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_insert, &QPushButton::clicked, this, [this] {
        auto task = insertRow();
        Q_UNUSED(task);
    });
    refresh();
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
    m_insert->setEnabled(!m_isSaving);
    m_errorLabel->setText(m_saveError.value_or(QString()));
    m_errorBar->setVisible(m_saveError.has_value());
}

QCoro::Task<void> AddRowSheet::insertRow()
{
    const DatabaseAdapterPtr adapter = m_context.activeAdapter();
    if (!adapter)
        co_return;
    QPointer<AddRowSheet> self(this);
    m_isSaving = true;
    m_saveError.reset();
    refresh();
    const Callback onInserted = m_onInserted;
    std::optional<QString> failure;
    try {
        co_await adapter->insertRow(m_table.name, m_table.columns, m_values);
    } catch (const std::exception &error) {
        failure = userFacingDescription(error);
    }
    if (!failure) {
        // Runs even when the sheet was closed meanwhile.
        if (onInserted)
            co_await onInserted();
        if (!self)
            co_return;
        accept();
        m_isSaving = false;
        refresh();
        co_return;
    }
    if (!self)
        co_return;
    m_saveError = failure;
    m_isSaving = false;
    refresh();
}
