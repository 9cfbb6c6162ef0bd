/*
 * Lays out one never-scanned index as a red-tinted row. The index name sits over its table name on
 * the left, and after a stretch come its size and a selectable DROP INDEX statement. The row keeps
 * its own copy of the IndexStat, and every label is built from it once in the constructor.
 */
#include "performance/IndexRow.h"

#include "database/SqlText.h"
#include "performance/ByteSizeFormat.h"
#include "performance/StatStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

IndexRow::IndexRow(IndexStat stat, QWidget *parent) : TintedRow(StatStyle::red(), parent), m_stat(std::move(stat))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);

    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *index = StatStyle::plainLabel(m_stat.indexName, StatStyle::monospaced(12), std::nullopt, this);
    index->setObjectName(QStringLiteral("indexName"));
    names->addWidget(index);
    auto *table = StatStyle::plainLabel(m_stat.tableName, StatStyle::caption(), StatStyle::secondary(palette()), this);
    table->setObjectName(QStringLiteral("tableName"));
    names->addWidget(table);
    layout->addLayout(names);
    layout->addStretch();

    auto *size = StatStyle::plainLabel(ByteSizeFormat::fileSize(m_stat.sizeBytes), StatStyle::monospaced(12),
                                       StatStyle::secondary(palette()), this);
    size->setObjectName(QStringLiteral("indexSize"));
    layout->addWidget(size);

    auto *drop = StatStyle::plainLabel(dropStatement(m_stat.schemaName, m_stat.indexName), StatStyle::monospaced(11),
                                       StatStyle::withAlpha(StatStyle::red(), 0.7), this);
    drop->setObjectName(QStringLiteral("dropStatement"));
    // Selectable by mouse and keyboard so the statement can be copied; nothing in the row runs it.
    drop->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(drop);
}

QString IndexRow::dropStatement(const QString &schemaName, const QString &indexName)
{
    // Qualifying with the schema makes the statement name this index even when another schema
    // holds an index of the same name. Each part is quoted on its own and joined by a bare dot.
    return QStringLiteral("DROP INDEX ") + SqlText::quoteIdentifier(schemaName) + QLatin1Char('.')
         + SqlText::quoteIdentifier(indexName) + QLatin1Char(';');
}
