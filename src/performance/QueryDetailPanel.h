#pragma once

#include "performance/QueryStat.h"

#include <QFrame>

class QPlainTextEdit;
class QAbstractButton;

// The full text of one statement under the statistics table, with a button
// that copies it.
class QueryDetailPanel : public QFrame {
    Q_OBJECT
public:
    explicit QueryDetailPanel(QueryStat stat, QWidget *parent = nullptr);

    const QueryStat &stat() const { return m_stat; }
    QAbstractButton *copyButton() const { return m_copyButton; }
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QueryStat m_stat;
    QAbstractButton *m_copyButton;
    QPlainTextEdit *m_text;
};
