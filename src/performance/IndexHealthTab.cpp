/*
 * Builds the index health tab as a scrolling column of two sections. Each section is a title with
 * a count capsule, followed by its rows or by a short empty-state text. The unused-index section
 * lists only the candidates zeroScanIndexes keeps, one IndexRow each, and its count is of those.
 * The sequential-scan section lists every SeqScanStat given, one SeqScanRow each. A divider
 * separates the sections, and a trailing stretch holds them at the top when they are shorter than
 * the view.
 */
#include "performance/IndexHealthTab.h"

#include "performance/IndexRow.h"
#include "performance/SeqScanRow.h"
#include "performance/StatStyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
// The count of a section on a capsule.
class CountBadge : public QLabel {
public:
    CountBadge(qsizetype count, QWidget *parent) : QLabel(QString::number(count), parent)
    {
        setTextFormat(Qt::PlainText);
        setFont(StatStyle::caption());
        setContentsMargins(6, 2, 6, 2);
    }

protected:
    // The radius is half the height, so the short ends become half circles. The painter is ended
    // before QLabel::paintEvent because the base class opens its own painter on this widget, and
    // Qt allows only one active painter per device.
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        const qreal radius = height() / 2.0;
        capsule.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(capsule, StatStyle::withAlpha(StatStyle::secondary(palette()), 0.2));
        painter.end();
        QLabel::paintEvent(event);
    }
};
} // namespace

IndexHealthTab::IndexHealthTab(QList<IndexStat> unusedIndexes, QList<SeqScanStat> seqScanTables, QWidget *parent)
    : QScrollArea(parent)
{
    // Lets the content widget take the view's width, so rows stretch across it and only the height
    // scrolls.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // An always-shown scroll bar keeps the content width the same whether or not the sections
    // overflow.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget(this);
    m_layout = new QVBoxLayout(content);
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(20);

    // The header's count is of this filtered list, not of every candidate passed in.
    const QList<IndexStat> zeroScan = zeroScanIndexes(unusedIndexes);
    m_layout->addWidget(sectionHeader(QStringLiteral("Unused Indexes"), zeroScan.size(),
                                      QStringLiteral("unusedIndexesHeader")));
    if (zeroScan.isEmpty())
        m_layout->addWidget(emptyText(QStringLiteral("No unused indexes found.")));
    for (const IndexStat &stat : zeroScan)
        m_layout->addWidget(new IndexRow(stat, content));

    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    m_layout->addWidget(divider);

    m_layout->addWidget(sectionHeader(QStringLiteral("High Sequential Scans"), seqScanTables.size(),
                                      QStringLiteral("seqScanHeader")));
    if (seqScanTables.isEmpty())
        m_layout->addWidget(emptyText(QStringLiteral("No tables with high sequential scan rates.")));
    for (const SeqScanStat &stat : seqScanTables)
        m_layout->addWidget(new SeqScanRow(stat, content));
    m_layout->addStretch();
    setWidget(content);
}

QList<IndexStat> IndexHealthTab::zeroScanIndexes(const QList<IndexStat> &unusedIndexes)
{
    QList<IndexStat> zeroScan;
    for (const IndexStat &stat : unusedIndexes) {
        if (stat.scans == 0)
            zeroScan.append(stat);
    }
    return zeroScan;
}

QWidget *IndexHealthTab::sectionHeader(const QString &title, qsizetype count, const QString &name)
{
    // Made without a parent; it takes one when the caller adds it to m_layout.
    auto *header = new QWidget;
    // The object names let the header, its "title" and its "count" be found with findChild.
    header->setObjectName(name);
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *titleLabel = new QLabel(title, header);
    titleLabel->setObjectName(QStringLiteral("title"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(StatStyle::headline());
    layout->addWidget(titleLabel);
    auto *badge = new CountBadge(count, header);
    badge->setObjectName(QStringLiteral("count"));
    layout->addWidget(badge);
    layout->addStretch();
    return header;
}

QWidget *IndexHealthTab::emptyText(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(StatStyle::caption());
    label->setContentsMargins(4, 0, 0, 0);
    // The label's own palette is copied and only WindowText is changed, so the secondary colour is
    // derived from the label's current palette.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, StatStyle::secondary(palette));
    label->setPalette(palette);
    return label;
}
