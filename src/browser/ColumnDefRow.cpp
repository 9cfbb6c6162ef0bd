/*
 * Builds one row of controls for a column definition and keeps a private copy of that definition
 * as its model. Each control's user-only signal writes into the copy and applies the nullable
 * rules, then changed() redraws every control from the copy and emits columnChanged. Redrawing by
 * code sends none of textEdited, activated or clicked, so it never re-enters the handlers.
 */
#include "browser/ColumnDefRow.h"

#include "browser/BrowserStyle.h"
#include "ui/ActionButton.h"
#include "ui/ActionIcon.h"
#include "ui/LayoutMetrics.h"
#include "ui/RingedCheckBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>

namespace {

bool isSerial(const QString &type)
{
    return type == QLatin1String("serial") || type == QLatin1String("bigserial");
}

// A check box with no label draws its box at its left edge: a cell of
// `width` keeps the box in the middle, under the centred heading.
QWidget *centredIn(QCheckBox *box, int width)
{
    auto *cell = new QWidget;
    cell->setFixedWidth(width);
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box, 0, Qt::AlignCenter);
    return cell;
}

} // namespace

QStringList ColumnDefRow::columnTypeChoices()
{
    return {QStringLiteral("bigserial"), QStringLiteral("serial"),       QStringLiteral("bigint"),
            QStringLiteral("integer"),   QStringLiteral("smallint"),     QStringLiteral("text"),
            QStringLiteral("varchar(255)"), QStringLiteral("boolean"),   QStringLiteral("numeric"),
            QStringLiteral("timestamp with time zone"), QStringLiteral("date"), QStringLiteral("uuid"),
            QStringLiteral("jsonb"),     QStringLiteral("json")};
}

ColumnDefRow::ColumnDefRow(const NewColumnDef &column, QWidget *parent)
    : QWidget(parent)
    , m_column(column)
    , m_name(new QLineEdit)
    , m_type(new QComboBox)
    , m_primaryKey(new RingedCheckBox)
    , m_nullable(new RingedCheckBox)
    , m_delete(makeActionIconButton(QStringLiteral("minus.circle.fill"), QStringLiteral("Delete Column")))
{
    auto *layout = new QHBoxLayout(this);
    const int inset = qRound(LayoutMetrics::contentPadding);
    layout->setContentsMargins(inset, 8, inset, 8);
    layout->setSpacing(8);

    m_name->setPlaceholderText(QStringLiteral("name"));
    m_name->setFont(BrowserStyle::monospaced(12));
    layout->addWidget(m_name, 1);
    m_type->addItems(columnTypeChoices());
    m_type->setFixedWidth(180);
    layout->addWidget(m_type);
    layout->addWidget(centredIn(m_primaryKey, 28));
    layout->addWidget(centredIn(m_nullable, 34));
    m_delete->setFixedWidth(22);
    layout->addWidget(m_delete);
    // Fills the controls from the starting definition before any signal is connected.
    showColumn();

    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_column.name = text;
        changed();
    });
    connect(m_type, &QComboBox::activated, this, [this](int index) {
        m_column.dataType = m_type->itemText(index);
        // Serial types are never nullable; the redraw in changed() then unticks and disables the
        // nullable box.
        if (isSerial(m_column.dataType))
            m_column.isNullable = false;
        changed();
    });
    connect(m_primaryKey, &QCheckBox::clicked, this, [this](bool checked) {
        m_column.isPrimaryKey = checked;
        // Unticking primary key leaves nullable as it was; the redraw only enables the box again,
        // unless the type is serial.
        if (checked)
            m_column.isNullable = false;
        changed();
    });
    connect(m_nullable, &QCheckBox::clicked, this, [this](bool checked) {
        m_column.isNullable = checked;
        changed();
    });
    connect(m_delete, &ActionButton::clicked, this, [this] { emit deleteRequested(m_column.id); });
}

void ColumnDefRow::showColumn()
{
    // Only on a difference: setText would otherwise move the cursor to the end while the user
    // types.
    if (m_name->text() != m_column.name)
        m_name->setText(m_column.name);
    // A type not in the picker's list gives -1, which leaves the picker with no selection.
    const int typeIndex = m_type->findText(m_column.dataType);
    m_type->setCurrentIndex(typeIndex);
    m_primaryKey->setChecked(m_column.isPrimaryKey);
    m_nullable->setChecked(m_column.isNullable);
    m_nullable->setEnabled(!m_column.isPrimaryKey && !isSerial(m_column.dataType));
}

void ColumnDefRow::changed()
{
    // Redraw first so the controls already show forced values, such as nullable unticked, when
    // listeners receive the definition.
    showColumn();
    emit columnChanged(m_column);
}
