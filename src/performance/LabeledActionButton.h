#pragma once

#include "ui/ActionButton.h"


// An ActionButton whose label is a small symbol followed by a text.
class LabeledActionButton : public ActionButton {
    Q_OBJECT
public:
    LabeledActionButton(const QString &symbol, const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbolName;
};
