/*
 * Builds a fixed row: an ellipsis symbol in a 14-pixel column, then a label in the palette's
 * secondary text colour, pushed left by a trailing stretch. It has no signals of its own, so a
 * click on it has to be handled by whatever view hosts it.
 */
#include "shell/BrowseDatabasesEntry.h"

#include "ui/SymbolView.h"
#include "ui/TextColors.h"

#include <QHBoxLayout>
#include <QLabel>

BrowseDatabasesEntry::BrowseDatabasesEntry(QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 1, 0, 1);
    row->setSpacing(6);
    auto *symbol = new SymbolView(QStringLiteral("ellipsis.circle"), 11, this);
    symbol->setFixedWidth(14);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    auto *label = new QLabel(tr("Browse Databases…"), this);
    // Plain text keeps a translation of the label from being read as markup.
    label->setTextFormat(Qt::PlainText);
    QPalette labelPalette = label->palette();
    labelPalette.setColor(QPalette::WindowText, TextColors::secondary(palette()));
    label->setPalette(labelPalette);
    row->addWidget(label);
    row->addStretch(1);
}
