#pragma once

#include "browser/RowFilter.h"
#include "ui/CompactingBar.h"

#include <QStringList>

class ActionButton;
class QComboBox;
class QHBoxLayout;
class QLineEdit;

// One filter of the filter panel: column, operator and value, and a button
// that removes it. Every edit is reported at once through filterChanged;
// Return in the value asks for the filters to be applied.
//
// On one line while the row is wide enough to show the operator and the
// value whole; narrower, the value and the remove button take a second
// line under the column and the operator, and only the column's name may
// be cut short (it is in the box's tooltip).
class FilterRowView : public CompactingBar {
    Q_OBJECT
public:
    FilterRowView(const RowFilter &filter, const QStringList &columns, QWidget *parent = nullptr);

    const RowFilter &filter() const { return m_filter; }
    QComboBox *columnBox() const { return m_column; }
    QComboBox *operatorBox() const { return m_operator; }
    QLineEdit *valueField() const { return m_value; }
    ActionButton *removeButton() const { return m_remove; }

signals:
    void filterChanged(const RowFilter &filter);
    void removeRequested(const QUuid &id);
    void applyRequested();

private:
    void updateValueField();
    void placeValue(bool onSecondLine);

    RowFilter m_filter;
    QComboBox *m_column;
    QComboBox *m_operator;
    QLineEdit *m_value;
    QWidget *m_valueSpacer;
    ActionButton *m_remove;
    QHBoxLayout *m_firstLine;
    QHBoxLayout *m_secondLine;
};
