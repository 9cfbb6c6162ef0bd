#pragma once

#include "database/NewColumnDef.h"

#include <QStringList>
#include <QWidget>

class ActionButton;
class QCheckBox;
class QComboBox;
class QLineEdit;

// The editor row of one column of the create-table sheet: name, type,
// primary key and nullable, and a delete button. Every edit is reported at
// once with the column's new definition. Choosing serial or bigserial, or
// ticking primary key, unticks nullable; nullable is disabled while either
// holds.
class ColumnDefRow : public QWidget {
    Q_OBJECT
public:
    explicit ColumnDefRow(const NewColumnDef &column, QWidget *parent = nullptr);

    // The type texts the type picker offers, in order.
    static QStringList columnTypeChoices();

    const NewColumnDef &column() const { return m_column; }
    QLineEdit *nameField() const { return m_name; }
    QComboBox *typeBox() const { return m_type; }
    QCheckBox *primaryKeyBox() const { return m_primaryKey; }
    QCheckBox *nullableBox() const { return m_nullable; }
    ActionButton *deleteButton() const { return m_delete; }

signals:
    void columnChanged(const NewColumnDef &column);
    void deleteRequested(const QUuid &id);

private:
    void showColumn();
    void changed();

    NewColumnDef m_column;
    QLineEdit *m_name;
    QComboBox *m_type;
    QCheckBox *m_primaryKey;
    QCheckBox *m_nullable;
    ActionButton *m_delete;
};
