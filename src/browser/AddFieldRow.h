#pragma once

#include "database/ColumnSchema.h"
#include "database/RowValues.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

// One column of the add-row sheet: name, badges and the default or type,
// over a one-line field (a multi-line box for json and jsonb).
class AddFieldRow : public QWidget {
    Q_OBJECT
public:
    explicit AddFieldRow(const ColumnSchema &column, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_line; }
    QPlainTextEdit *textEdit() const { return m_text; }
    QLabel *detailLabel() const { return m_detail; }

signals:
    // An emptied editor is "nothing typed"; any other text is taken as typed.
    void valueEdited(const CellValue &value);

private:
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QLabel *m_detail = nullptr;
};
