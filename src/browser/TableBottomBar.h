#pragma once

#include "ui/CompactingBar.h"

#include <QPointer>

class ActionButton;
class QComboBox;
class QLabel;
class QPushButton;
class QSpacerItem;
class TableDataState;

// The bar under the table: add row, refresh, filters and page size on the
// left, then the pager ("Previous", the page label, "Next"). Too narrow for
// all of that (the inspector open in a small window), the pager's buttons
// show their arrows alone, the page label is cut short and the insets
// tighten.
class TableBottomBar : public CompactingBar {
    Q_OBJECT
public:
    explicit TableBottomBar(TableDataState *state, QWidget *parent = nullptr);

    void refresh();

    ActionButton *addRowButton() const { return m_addRow; }
    ActionButton *refreshButton() const { return m_refresh; }
    ActionButton *filtersButton() const { return m_filters; }
    QComboBox *pageSizeBox() const { return m_pageSize; }
    QPushButton *previousButton() const { return m_previous; }
    QPushButton *nextButton() const { return m_next; }
    QLabel *pageLabel() const { return m_pageLabel; }

signals:
    void addRowRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void balance();

    QSpacerItem *m_balance = nullptr;
    QPointer<TableDataState> m_state;
    ActionButton *m_addRow;
    ActionButton *m_refresh;
    ActionButton *m_filters;
    QComboBox *m_pageSize;
    QPushButton *m_previous;
    QLabel *m_pageLabel;
    QPushButton *m_next;
};
