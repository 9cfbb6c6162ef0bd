#pragma once

#include <QWidget>

// The "Browse Databases…" entry at the end of a connection's database list.
class BrowseDatabasesEntry : public QWidget
{
    Q_OBJECT
public:
    explicit BrowseDatabasesEntry(QWidget *parent = nullptr);
};
