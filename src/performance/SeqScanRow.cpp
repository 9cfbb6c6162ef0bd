#include "performance/SeqScanRow.h"

#include "performance/RatioBar.h"
#include "performance/StatNumberFormat.h"
#include "performance/StatStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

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

SeqScanRow::SeqScanRow(SeqScanStat stat, QWidget *parent) : QWidget(parent), m_stat(std::move(stat))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    auto *name = plainLabel(m_stat.tableName, StatStyle::monospaced(12), std::nullopt, this);
    name->setObjectName(QStringLiteral("tableName"));
    layout->addWidget(name);
    layout->addStretch();
    auto *seq = plainLabel(QStringLiteral("Seq: ") + StatNumberFormat::groupedInteger(m_stat.seqScans),
                           StatStyle::caption(), StatStyle::orange(), this);
    seq->setObjectName(QStringLiteral("seqScans"));
    layout->addWidget(seq);
    auto *idx = plainLabel(QStringLiteral("Idx: ") + StatNumberFormat::groupedInteger(m_stat.indexScans),
                           StatStyle::caption(), StatStyle::secondary(palette()), this);
    idx->setObjectName(QStringLiteral("indexScans"));
    layout->addWidget(idx);
    m_bar = new RatioBar(m_stat.seqRatio(), StatStyle::withAlpha(StatStyle::orange(), 0.6), this);
    m_bar->setFixedWidth(60);
    layout->addWidget(m_bar);
}

void SeqScanRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(path, StatStyle::withAlpha(StatStyle::orange(), 0.04));
}
