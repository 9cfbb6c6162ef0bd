#pragma once

#include "database/ColumnSchema.h"
#include "database/RowValues.h"

#include <QWidget>

class Badge;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// One column of the row inspector: its name with "PK"/"FK" badges and its
// type, over an editor (or, when not editable, the value as selectable
// text). JSON columns get a multi-line box.
class FieldRow : public QWidget {
    Q_OBJECT
public:
    FieldRow(const ColumnSchema &column, bool editable, QWidget *parent = nullptr);

    static bool isJsonColumn(const ColumnSchema &column);

    const ColumnSchema &column() const { return m_column; }
    bool isEditable() const { return m_editable; }
    // Shows a value without reporting it as an edit.
    void setValue(const CellValue &value);
    CellValue value() const { return m_value; }
    // Marks the value shown as an edit made in the grid and not saved yet.
    void setPending(bool pending);
    bool isPending() const { return m_pending; }
    Badge *pendingBadge() const { return m_pendingBadge; }

    QLineEdit *lineEdit() const { return m_line; }
    QPlainTextEdit *textEdit() const { return m_text; }
    QLabel *valueLabel() const { return m_label; }

signals:
    // The user changed the text: an emptied field of a nullable column is
    // NULL, any other text is taken as typed.
    void valueEdited(const CellValue &value);

private:
    void userEdited(const QString &text);

    ColumnSchema m_column;
    bool m_editable;
    CellValue m_value;
    bool m_updating = false;
    bool m_pending = false;
    Badge *m_pendingBadge = nullptr;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QLabel *m_label = nullptr;
};
