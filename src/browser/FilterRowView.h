#pragma once

#include "browser/RowFilter.h"

#include <QStringList>
#include <QWidget>

class ActionButton;
class QComboBox;
class QLineEdit;

// One filter of the filter panel: column, operator and value, and a button
// that removes it. Every edit is reported at once through filterChanged;
// Return in the value asks for the filters to be applied.
class FilterRowView : public QWidget {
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

    RowFilter m_filter;
    QComboBox *m_column;
    QComboBox *m_operator;
    QLineEdit *m_value;
    QWidget *m_valueSpacer;
    ActionButton *m_remove;
};
