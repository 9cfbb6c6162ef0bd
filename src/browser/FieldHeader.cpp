/*
 * Assembles a field's header row from a column's schema and a caller-supplied detail label, which
 * it restyles and adds last.
 */
#include "browser/FieldHeader.h"

#include "browser/Badge.h"
#include "browser/BrowserStyle.h"
#include "database/ColumnSchema.h"
#include "ui/TextColors.h"

#include <QHBoxLayout>
#include <QLabel>

namespace FieldHeader {

QHBoxLayout *create(const ColumnSchema &column, QLabel *detail, int detailStretch)
{
    auto *header = new QHBoxLayout;
    header->setSpacing(5);
    QLabel *name = BrowserStyle::plainLabel(column.name);
    QFont nameFont = BrowserStyle::caption();
    nameFont.setWeight(QFont::Medium);
    name->setFont(nameFont);
    BrowserStyle::setTextColor(name, TextColors::secondary(name->palette()));
    header->addWidget(name);
    // Badges follow the name in a fixed order, PK before FK.
    if (column.isPrimaryKey)
        header->addWidget(new Badge(QStringLiteral("PK"), BrowserStyle::orange()));
    if (column.foreignKey)
        header->addWidget(new Badge(QStringLiteral("FK"), BrowserStyle::blue()));
    // The stretch pushes the detail label to the right edge.
    header->addStretch(1);
    // Any font or colour the caller gave the detail is replaced here.
    detail->setFont(BrowserStyle::caption(-2.5));
    BrowserStyle::setTextColor(detail, BrowserStyle::tertiary(detail->palette()));
    header->addWidget(detail, detailStretch);
    return header;
}

} // namespace FieldHeader
