#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <QPointer>

class TableDataState;

// The rows of the loaded page as a table model. Cells are converted only
// when the view asks for them (the visible ones); a pending edit shows in
// place of the loaded value on an orange ground, SQL NULL as a faint
// italic "NULL". Setting a cell's edit value records a pending edit.
class RowGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The loaded value of a cell: a null QVariant for SQL NULL.
    static constexpr int originalValueRole = Qt::UserRole + 1;
    // Longest text drawn in one cell; the rest is cut off with "…".
    static constexpr int displayLimit = 1000;

    explicit RowGridModel(TableDataState *state, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    void reset();
    void refreshAll();
    void refreshRow(int row);

    QPointer<TableDataState> m_state;
    QFont m_font;
    QFont m_nullFont;
    int m_rows = 0;
    int m_columns = 0;
};
