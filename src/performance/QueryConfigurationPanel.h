#pragma once

#include <QWidget>

// Shown when the server does not offer pg_stat_statements: the steps of
// loading it at server start. No actions.
class QueryConfigurationPanel : public QWidget {
    Q_OBJECT
public:
    explicit QueryConfigurationPanel(QWidget *parent = nullptr);
};
