#pragma once

#include <QStyledItemDelegate>

// The items of the sidebar's list: their rows are widgets of their own, so
// the delegate draws only what lies under them (the selection) and the
// ring of the current row. The items' texts serve type-to-find and
// assistive tools, not the eye.
class SidebarItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
