#pragma once

#include <QWidget>

class QPushButton;

// Shown when pg_stat_statements is offered by the server but not created in
// the database: explains it and offers to install it.
class QueryInstallPanel : public QWidget {
    Q_OBJECT
public:
    explicit QueryInstallPanel(QWidget *parent = nullptr);

    QPushButton *installButton() const { return m_installButton; }

signals:
    void installRequested();

private:
    QPushButton *m_installButton;
};
