#pragma once

#include <QWidget>

class QLabel;

// The empty state of a view: a large symbol, a title and an optional
// description, centred.
class StatsPlaceholder : public QWidget {
    Q_OBJECT
public:
    StatsPlaceholder(const QString &symbol, const QString &title, const QString &description = QString(),
                     QWidget *parent = nullptr);

    QString title() const;
    QString description() const;

private:
    QLabel *m_title;
    QLabel *m_description;
};
