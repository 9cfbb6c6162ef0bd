#pragma once

#include "ui/CompactingBar.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class Spinner;
class TableDataState;

// The bar under the grid while cell edits are pending: how many rows have
// unsaved changes, the first error of the last save, "Discard" and
// "Save Changes".
class PendingEditsBar : public CompactingBar {
    Q_OBJECT
public:
    explicit PendingEditsBar(TableDataState *state, QWidget *parent = nullptr);

    void refresh();

    QLabel *countLabel() const { return m_count; }
    QLabel *errorLabel() const { return m_error; }
    QPushButton *discardButton() const { return m_discard; }
    QPushButton *saveButton() const { return m_save; }

    // The bar's height follows its error at the width it has, through its
    // least height: the layout above asks a height-for-width item at no
    // less than its least width, which a small window may not give it.
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<TableDataState> m_state;
    QLabel *m_count;
    QLabel *m_error;
    QPushButton *m_discard;
    QPushButton *m_save;
    Spinner *m_spinner;
};
