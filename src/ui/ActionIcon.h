#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class ActionButton;
class QWidget;

// The symbol ":/icons/<symbol>.svg" tinted in `color`, at its own size or at
// `size` when one is given. Its black ink takes the colour; white drawn over
// the ink (the inner mark of a filled symbol) stays transparent.
QPixmap tintedSymbol(const QString &symbol, const QColor &color, qreal devicePixelRatio = 1.0, QSize size = {});

// The label of icon buttons: the symbol centred in a square of
// LayoutMetrics::iconButtonSize, tinted in the secondary colour (primary when
// active, dimmed when disabled).
QIcon actionIcon(const QString &symbol);

// A 28 × 28 ActionButton showing `symbol`, its meaning given as a tooltip.
ActionButton *makeActionIconButton(const QString &symbol, const QString &toolTip, QWidget *parent = nullptr);
