#include "performance/IndexRow.h"

#include "database/SqlText.h"
#include "performance/ByteSizeFormat.h"
#include "performance/StatStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
QLabel *plainLabel(const QString &text, const QFont &font, std::optional<QColor> color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    if (color) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, *color);
        label->setPalette(palette);
    }
    return label;
}
} // namespace

IndexRow::IndexRow(IndexStat stat, QWidget *parent) : QWidget(parent), m_stat(std::move(stat))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);

    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *index = plainLabel(m_stat.indexName, StatStyle::monospaced(12), std::nullopt, this);
    index->setObjectName(QStringLiteral("indexName"));
    names->addWidget(index);
    auto *table = plainLabel(m_stat.tableName, StatStyle::caption(), StatStyle::secondary(palette()), this);
    table->setObjectName(QStringLiteral("tableName"));
    names->addWidget(table);
    layout->addLayout(names);
    layout->addStretch();

    auto *size = plainLabel(ByteSizeFormat::fileSize(m_stat.sizeBytes), StatStyle::monospaced(12),
                            StatStyle::secondary(palette()), this);
    size->setObjectName(QStringLiteral("indexSize"));
    layout->addWidget(size);

    auto *drop = plainLabel(dropStatement(m_stat.indexName), StatStyle::monospaced(11),
                            StatStyle::withAlpha(StatStyle::red(), 0.7), this);
    drop->setObjectName(QStringLiteral("dropStatement"));
    drop->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(drop);
}

QString IndexRow::dropStatement(const QString &indexName)
{
    return QStringLiteral("DROP INDEX ") + SqlText::quoteIdentifier(indexName) + QLatin1Char(';');
}

void IndexRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(path, StatStyle::withAlpha(StatStyle::red(), 0.04));
}
