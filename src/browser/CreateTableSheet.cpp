#include "browser/CreateTableSheet.h"

#include "browser/BrowserStyle.h"
#include "browser/ColumnDefRow.h"
#include "database/BlankText.h"
#include "database/UserFacingError.h"
#include "ui/ActionButton.h"
#include "ui/ActionIcon.h"
#include "ui/LayoutMetrics.h"
#include "ui/SymbolView.h"
#include "ui/TextColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QLabel *captionLabel(const QString &text, int width, Qt::Alignment alignment)
{
    QLabel *label = BrowserStyle::plainLabel(text);
    label->setFont(BrowserStyle::caption());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, TextColors::secondary(palette));
    label->setPalette(palette);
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
    : QDialog(parent)
    , m_context(std::move(context))
    , m_onCreated(std::move(onCreated))
    , m_columns{startingColumn()}
    , m_name(new QLineEdit)
    , m_create(new QPushButton(QStringLiteral("Create")))
    , m_cancel(new QPushButton(QStringLiteral("Cancel")))
    , m_addColumn(makeActionIconButton(QStringLiteral("plus"), QStringLiteral("Add Column")))
    , m_rowsLayout(new QVBoxLayout)
    , m_errorSymbol(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 11))
    , m_errorLabel(BrowserStyle::plainLabel())
{
    setWindowTitle(QStringLiteral("Create Table"));
    setMinimumSize(540, 340);
    resize(580, 420);
    const int inset = qRound(LayoutMetrics::contentPadding);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(inset, 12, inset, 12);
    QLabel *title = BrowserStyle::plainLabel(QStringLiteral("Create Table"));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    header->addWidget(title);
    header->addStretch(1);
    // Return in a field must not create: no button is a default button.
    m_cancel->setAutoDefault(false);
    m_create->setAutoDefault(false);
    header->addWidget(m_cancel);
    header->addWidget(m_create);
    layout->addLayout(header);
    layout->addWidget(BrowserStyle::divider());

    auto *nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(inset, 12, inset, 12);
    nameRow->addWidget(captionLabel(QStringLiteral("Table Name"), 90, Qt::AlignRight));
    m_name->setPlaceholderText(QStringLiteral("e.g. users"));
    m_name->setFont(BrowserStyle::monospaced(12));
    nameRow->addWidget(m_name, 1);
    layout->addLayout(nameRow);
    layout->addWidget(BrowserStyle::divider());

    auto *columnHeader = new QHBoxLayout;
    columnHeader->setContentsMargins(inset, 6, inset, 6);
    columnHeader->setSpacing(8);
    columnHeader->addWidget(captionLabel(QStringLiteral("Column Name"), 0, Qt::AlignLeft), 1);
    columnHeader->addWidget(captionLabel(QStringLiteral("Type"), 180, Qt::AlignLeft));
    columnHeader->addWidget(captionLabel(QStringLiteral("PK"), 28, Qt::AlignHCenter));
    columnHeader->addWidget(captionLabel(QStringLiteral("Null"), 34, Qt::AlignHCenter));
    columnHeader->addSpacing(22);
    layout->addLayout(columnHeader);
    layout->addWidget(BrowserStyle::divider());

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    contentLayout->addLayout(m_rowsLayout);
    contentLayout->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    layout->addWidget(BrowserStyle::divider());
    auto *footer = new QWidget;
    footer->setFixedHeight(qRound(LayoutMetrics::barHeight));
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(8, 0, 8, 0);
    footerLayout->addWidget(m_addColumn);
    static_cast<SymbolView *>(m_errorSymbol)->setColor(BrowserStyle::red());
    footerLayout->addWidget(m_errorSymbol);
    m_errorLabel->setFont(BrowserStyle::caption());
    QPalette errorPalette = m_errorLabel->palette();
    errorPalette.setColor(QPalette::WindowText, BrowserStyle::red());
    m_errorLabel->setPalette(errorPalette);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setMaximumHeight(m_errorLabel->fontMetrics().lineSpacing() * 2 + 2);
    m_errorLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    footerLayout->addWidget(m_errorLabel, 1);
    layout->addWidget(footer);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_create, &QPushButton::clicked, this, [this] {
        auto task = create();
        Q_UNUSED(task);
    });
    connect(m_name, &QLineEdit::textChanged, this, &CreateTableSheet::refresh);
    connect(m_addColumn, &ActionButton::clicked, this, &CreateTableSheet::addColumn);
    rebuildRows();
    refresh();
}

QString CreateTableSheet::tableName() const
{
    return m_name->text();
}

void CreateTableSheet::addColumn()
{
    NewColumnDef column;
    column.dataType = QStringLiteral("text");
    column.isPrimaryKey = false;
    column.isNullable = true;
    m_columns.append(column);
    rebuildRows();
}

void CreateTableSheet::deleteColumn(const QUuid &id)
{
    m_columns.removeIf([&id](const NewColumnDef &column) { return column.id == id; });
    rebuildRows();
}

void CreateTableSheet::rebuildRows()
{
    // A row may be the sender of the change that got here.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_rows.clear();
    for (const NewColumnDef &column : std::as_const(m_columns)) {
        auto *row = new ColumnDefRow(column);
        connect(row, &ColumnDefRow::columnChanged, this, [this](const NewColumnDef &changed) {
            for (NewColumnDef &column : m_columns) {
                if (column.id == changed.id)
                    column = changed;
            }
        });
        connect(row, &ColumnDefRow::deleteRequested, this, &CreateTableSheet::deleteColumn);
        m_rowsLayout->addWidget(row);
        auto *divider = new QWidget;
        auto *dividerLayout = new QHBoxLayout(divider);
        dividerLayout->setContentsMargins(16, 0, 0, 0);
        dividerLayout->addWidget(BrowserStyle::divider());
        m_rowsLayout->addWidget(divider);
        m_rows.append(row);
    }
}

void CreateTableSheet::refresh()
{
    m_create->setEnabled(!m_isSaving && !BlankText::isBlank(m_name->text()));
    m_errorSymbol->setVisible(m_saveError.has_value());
    m_errorLabel->setVisible(m_saveError.has_value());
    m_errorLabel->setText(m_saveError.value_or(QString()));
    m_errorLabel->setToolTip(BrowserStyle::plainToolTip(m_saveError.value_or(QString())));
}

QCoro::Task<void> CreateTableSheet::create()
{
    const DatabaseAdapterPtr adapter = m_context.activeAdapter();
    if (!adapter)
        co_return;
    QPointer<CreateTableSheet> self(this);
    m_isSaving = true;
    m_saveError.reset();
    refresh();
    const Callback onCreated = m_onCreated;
    std::optional<QString> failure;
    try {
        co_await adapter->createTable(BlankText::trimmed(m_name->text()), m_columns);
    } catch (const std::exception &error) {
        failure = userFacingDescription(error);
    }
    if (!failure) {
        // Runs even when the sheet was closed meanwhile.
        if (onCreated)
            co_await onCreated();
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
