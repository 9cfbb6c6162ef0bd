/*
 * Builds a fixed-height panel that shows the full text of one statement, read-only but selectable,
 * under a small header with a Copy button. The panel keeps its own copy of the statistic, and the
 * button copies that copy's query. paintEvent adds a divider line along the top edge.
 */
#include "performance/QueryDetailPanel.h"

#include "performance/LabeledActionButton.h"
#include "performance/QueryText.h"
#include "performance/StatStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

QueryDetailPanel::QueryDetailPanel(QueryStat stat, QWidget *parent)
    : QFrame(parent), m_stat(std::move(stat))
{
    // The height is fixed at 130 pixels so that showing the panel does not resize the table above
    // by the length of the query; longer text scrolls inside the text box.
    setFixedHeight(130);
    setAutoFillBackground(true);
    QPalette panelPalette = palette();
    // The background is slightly darker than the window (darker(103), about 3%) to set the panel
    // apart from the table.
    panelPalette.setColor(QPalette::Window, palette().color(QPalette::Window).darker(103));
    setPalette(panelPalette);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(QStringLiteral("Query"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(StatStyle::captionBold());
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, StatStyle::secondary(palette()));
    title->setPalette(titlePalette);
    header->addWidget(title);
    header->addStretch();
    auto *copy = new LabeledActionButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy"), this);
    copy->setFont(StatStyle::caption());
    copy->setToolTip(QStringLiteral("Copy full query to clipboard"));
    // Copies the full m_stat.query, not the shortened text the table cell shows.
    connect(copy, &QAbstractButton::clicked, this, [this] { QueryText::copyToClipboard(m_stat.query); });
    m_copyButton = copy;
    header->addWidget(copy);
    layout->addLayout(header);

    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setFont(StatStyle::monospaced(11));
    // The scroll bar is always shown, so the text width stays the same whether or not the query
    // overflows.
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->document()->setDocumentMargin(8);
    QPalette textPalette = m_text->palette();
    textPalette.setColor(QPalette::Base, StatStyle::withAlpha(StatStyle::secondary(palette()), 0.06));
    m_text->setPalette(textPalette);
    m_text->setPlainText(m_stat.query);
    layout->addWidget(m_text, 1);
}

QString QueryDetailPanel::shownText() const
{
    return m_text->toPlainText();
}

void QueryDetailPanel::paintEvent(QPaintEvent *event)
{
    // Draws the default frame first, then a line in the Mid colour across the top as a divider
    // from the table.
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, width(), 0);
}
