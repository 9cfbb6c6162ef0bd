/*
 * Edits one filter in a row of widgets: column box, operator box, value field with an
 * equal-stretch spacer, and remove button. The callback given to setForms lays the row out for the
 * compact form or not. The compact form moves the value, spacer and remove button to a second line
 * and lets the column box shrink to 56 pixels. Each edit updates the row's own copy of the filter
 * and emits the whole filter with filterChanged. Remove emits only the id, and Enter in the value
 * field emits applyRequested. Null tests hide the value field and show the spacer in its place.
 */
#include "browser/FilterRowView.h"

#include "browser/BrowserStyle.h"
#include "ui/ActionButton.h"
#include "ui/ActionIcon.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

namespace {
// The column box is at most 180 pixels wide; on one line it is at least its name's width up to
// 120, and on two lines at least 56.
constexpr int columnLeast = 120;
constexpr int columnMost = 180;
constexpr int columnCut = 56;
// The operator box is at least 110 pixels and its own hint, and at most 150 or that least,
// whichever is larger.
constexpr int operatorLeast = 110;
constexpr int operatorMost = 150;
constexpr int valueLeast = 120;

// The least width of the value field: what shows a value of a dozen
// characters.
int valueFieldMinimumWidth(const QLineEdit *field)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    // The style's size calculation needs some rectangle in the option; the result is taken from
    // the content size passed below.
    option.rect = QRect(0, 0, 100, 30);
    option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
    const QMargins margins = field->textMargins();
    // QLineEdit keeps two pixels free on either side of its text.
    const int text = field->fontMetrics().horizontalAdvance(QString(12, QLatin1Char('0'))) + 4
        + margins.left() + margins.right();
    // The style adds its frame and padding to the text width. Any total below 120 is raised to
    // 120.
    const QSize size = field->style()->sizeFromContents(QStyle::CT_LineEdit, &option,
                                                        QSize(text, field->fontMetrics().height()), field);
    return std::max(valueLeast, size.width());
}
} // namespace

FilterRowView::FilterRowView(const RowFilter &filter, const QStringList &columns, QWidget *parent)
    : CompactingBar(parent)
    , m_filter(filter)
    , m_column(new QComboBox)
    , m_operator(new QComboBox)
    , m_value(BrowserStyle::valueLineEdit())
    , m_valueSpacer(new QWidget)
    , m_remove(makeActionIconButton(QStringLiteral("minus.circle"), QStringLiteral("Remove Filter")))
    , m_firstLine(new QHBoxLayout)
    , m_secondLine(new QHBoxLayout)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(4);
    layout->addLayout(m_firstLine);
    layout->addLayout(m_secondLine);
    m_firstLine->setSpacing(6);
    m_secondLine->setSpacing(6);

    m_column->addItems(columns);
    // A column name missing from the list gives index -1, so the box shows no current item and its
    // tooltip is empty.
    m_column->setCurrentIndex(int(columns.indexOf(filter.columnName)));
    // Cut short only on two lines in a narrow panel, its name in the tooltip.
    m_column->setToolTip(m_column->currentText());
    m_column->setMaximumWidth(columnMost);
    m_firstLine->addWidget(m_column);

    for (FilterOperator op : FilterOperators::all())
        m_operator->addItem(FilterOperators::rawValue(op), int(op));
    // Each item's data holds the operator as an int, so the filter's operator is found by value.
    m_operator->setCurrentIndex(m_operator->findData(int(filter.op)));
    // Never narrower than its longest choice.
    const int operatorWidth = std::max(operatorLeast, m_operator->sizeHint().width());
    m_operator->setMinimumWidth(operatorWidth);
    // The maximum is never below the minimum.
    m_operator->setMaximumWidth(std::max(operatorMost, operatorWidth));
    m_firstLine->addWidget(m_operator);

    m_value->setPlaceholderText(QStringLiteral("value"));
    m_value->setText(filter.value);
    m_value->setFont(BrowserStyle::monospaced(12));
    m_value->setMinimumWidth(valueFieldMinimumWidth(m_value));
    // The spacer stretches like the value field, so when it takes the field's place the remove
    // button stays at the right end.
    m_valueSpacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_remove->setFixedSize(24, 24);

    setForms([this](bool compact) {
        // One line: the column box as wide as its name (up to the usual
        // least width) before the row breaks in two.
        m_column->setMinimumWidth(compact ? columnCut : std::min(columnLeast, m_column->sizeHint().width()));
        placeValue(compact);
        updateGeometry();
    });
    // Once the value field is in the row (shown before, it would be a window
    // of its own).
    updateValueField();

    // activated fires only for the user's choice, not for the setCurrentIndex above.
    connect(m_column, &QComboBox::activated, this, [this](int index) {
        m_filter.columnName = m_column->itemText(index);
        m_column->setToolTip(m_column->currentText());
        emit filterChanged(m_filter);
    });
    connect(m_operator, &QComboBox::activated, this, [this](int index) {
        // Turns the int stored with each item back into the operator.
        m_filter.op = FilterOperator(m_operator->itemData(index).toInt());
        updateValueField();
        emit filterChanged(m_filter);
    });
    connect(m_value, &QLineEdit::returnPressed, this, &FilterRowView::applyRequested);
    // textEdited fires for typing only, not for the setText that loaded the filter's value.
    connect(m_value, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_filter.value = text;
        emit filterChanged(m_filter);
    });
    // The row does not remove itself; whoever handles the signal decides.
    connect(m_remove, &ActionButton::clicked, this, [this] { emit removeRequested(m_filter.id); });
}

void FilterRowView::placeValue(bool onSecondLine)
{
    QHBoxLayout *line = onSecondLine ? m_secondLine : m_firstLine;
    for (QWidget *widget : {static_cast<QWidget *>(m_value), m_valueSpacer, static_cast<QWidget *>(m_remove)}) {
        // Removing from both lines works whichever line holds the widgets now, since removing a
        // widget a layout does not hold does nothing.
        m_firstLine->removeWidget(widget);
        m_secondLine->removeWidget(widget);
    }
    line->addWidget(m_value, 1);
    line->addWidget(m_valueSpacer, 1);
    line->addWidget(m_remove);
}

void FilterRowView::updateValueField()
{
    const bool nullTest = FilterOperators::isNullTest(m_filter.op);
    // The typed value stays in the field and in the filter while hidden, so switching back from a
    // null test restores it.
    m_value->setVisible(!nullTest);
    m_valueSpacer->setVisible(nullTest);
}
