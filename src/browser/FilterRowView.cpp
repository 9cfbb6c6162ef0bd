#include "browser/FilterRowView.h"

#include "browser/BrowserStyle.h"
#include "ui/ActionButton.h"
#include "ui/ActionIcon.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>

FilterRowView::FilterRowView(const RowFilter &filter, const QStringList &columns, QWidget *parent)
    : QWidget(parent)
    , m_filter(filter)
    , m_column(new QComboBox)
    , m_operator(new QComboBox)
    , m_value(BrowserStyle::valueLineEdit())
    , m_valueSpacer(new QWidget)
    , m_remove(makeActionIconButton(QStringLiteral("minus.circle"), QStringLiteral("Remove Filter")))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(6);

    m_column->addItems(columns);
    m_column->setCurrentIndex(int(columns.indexOf(filter.columnName)));
    // Narrower than their texts when the panel is (a small window, the
    // inspector open): the boxes show their choice cut short.
    m_column->setMinimumWidth(56);
    m_column->setMaximumWidth(180);
    layout->addWidget(m_column);

    for (FilterOperator op : FilterOperators::all())
        m_operator->addItem(FilterOperators::rawValue(op), int(op));
    m_operator->setCurrentIndex(m_operator->findData(int(filter.op)));
    m_operator->setMinimumWidth(56);
    m_operator->setMaximumWidth(150);
    layout->addWidget(m_operator);

    m_value->setPlaceholderText(QStringLiteral("value"));
    m_value->setText(filter.value);
    m_value->setFont(BrowserStyle::monospaced(12));
    m_value->setMinimumWidth(40);
    layout->addWidget(m_value, 1);
    m_valueSpacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(m_valueSpacer, 1);

    m_remove->setFixedSize(24, 24);
    layout->addWidget(m_remove);
    updateValueField();

    connect(m_column, &QComboBox::activated, this, [this](int index) {
        m_filter.columnName = m_column->itemText(index);
        emit filterChanged(m_filter);
    });
    connect(m_operator, &QComboBox::activated, this, [this](int index) {
        m_filter.op = FilterOperator(m_operator->itemData(index).toInt());
        updateValueField();
        emit filterChanged(m_filter);
    });
    connect(m_value, &QLineEdit::returnPressed, this, &FilterRowView::applyRequested);
    connect(m_value, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_filter.value = text;
        emit filterChanged(m_filter);
    });
    connect(m_remove, &ActionButton::clicked, this, [this] { emit removeRequested(m_filter.id); });
}

void FilterRowView::updateValueField()
{
    const bool nullTest = FilterOperators::isNullTest(m_filter.op);
    m_value->setVisible(!nullTest);
    m_valueSpacer->setVisible(nullTest);
}
