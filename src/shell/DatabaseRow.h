#pragma once

#include <QWidget>

class QLabel;
class StatusMark;

// One database under a connection in the sidebar, with a mark in the accent
// colour for the database that is open.
class DatabaseRow : public QWidget
{
    Q_OBJECT
public:
    DatabaseRow(const QString &name, bool isSelected, QWidget *parent = nullptr);

    void setValues(const QString &name, bool isSelected);

    QString name() const { return m_databaseName; }
    bool isSelected() const { return m_isSelected; }
    QLabel *nameLabel() const { return m_name; }
    QColor markColor() const;
    QColor nameColor() const;

private:
    QString m_databaseName;
    bool m_isSelected = false;
    StatusMark *m_mark;
    QLabel *m_name;
};
