/*
 * Builds a static, centred column that tells the user how to make pg_stat_statements load at
 * server start: an icon, a headline, an explanation, then three numbered steps with the
 * configuration line to copy. Stretches above and below hold the block in the vertical middle, and
 * the steps widget, the explanation and each step label get fixed widths drawn from one column
 * width. Wrapped labels are sized up front through fixWrappedSize, so the column does not depend
 * on how nested box layouts share out height.
 */
#include "performance/QueryConfigurationPanel.h"

#include "performance/StatStyle.h"
#include "ui/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Width of the text column; step labels take the symbol and its gap off it, 420 − 12 − 6 = 402
// pixels.
constexpr int columnWidth = 420;
constexpr int stepSymbolSize = 12;
constexpr int stepSpacing = 6;

// Wrapped labels get their height from their width up front: box layouts
// with height-for-width items nested in them hand out too little height.
void fixWrappedSize(QLabel *label, int width)
{
    // Word wrap is set before asking for the height; without it the label does not report a height
    // that follows the width.
    label->setWordWrap(true);
    label->setFixedWidth(width);
    label->setFixedHeight(label->heightForWidth(width));
}

// One step row: a small symbol pinned to the top beside a bold wrapped label, so a label that runs
// to two lines keeps its symbol level with the first line. `secondary` dims the label's text
// colour.
QWidget *stepLabel(const QString &symbol, const QString &text, bool secondary, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(stepSpacing);
    layout->addWidget(new SymbolView(symbol, stepSymbolSize, row), 0, Qt::AlignTop);
    auto *label = new QLabel(text, row);
    label->setTextFormat(Qt::PlainText);
    label->setFont(StatStyle::captionBold());
    // The label gets what is left of the column after the symbol and the gap, so the whole row
    // fits the 420-pixel steps widget.
    fixWrappedSize(label, columnWidth - stepSymbolSize - stepSpacing);
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, StatStyle::secondary(palette));
        label->setPalette(palette);
    }
    layout->addWidget(label, 1);
    return row;
}
} // namespace

QueryConfigurationPanel::QueryConfigurationPanel(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    // This stretch and the one at the end hold the block in the vertical middle of the panel.
    layout->addStretch();
    layout->addWidget(new SymbolView(QStringLiteral("gearshape.2"), 40, this), 0, Qt::AlignHCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *title = new QLabel(QStringLiteral("Server configuration required"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(StatStyle::headline());
    texts->addWidget(title, 0, Qt::AlignHCenter);
    auto *explanation = new QLabel(QStringLiteral("pg_stat_statements must be loaded at server startup. Add the "
                                                  "following line to postgresql.conf, then restart PostgreSQL and "
                                                  "return here."),
                                   this);
    explanation->setTextFormat(Qt::PlainText);
    explanation->setFont(StatStyle::callout());
    explanation->setAlignment(Qt::AlignCenter);
    fixWrappedSize(explanation, columnWidth);
    QPalette secondary = explanation->palette();
    // The secondary colour comes from the panel's palette and is set on a copy of the label's
    // palette, so only this label changes.
    secondary.setColor(QPalette::WindowText, StatStyle::secondary(palette()));
    explanation->setPalette(secondary);
    texts->addWidget(explanation, 0, Qt::AlignHCenter);
    layout->addLayout(texts);

    auto *steps = new QWidget(this);
    steps->setFixedWidth(columnWidth);
    auto *stepsLayout = new QVBoxLayout(steps);
    stepsLayout->setContentsMargins(0, 0, 0, 0);
    stepsLayout->setSpacing(8);
    stepsLayout->addWidget(stepLabel(QStringLiteral("1.circle"),
                                     QStringLiteral("Step 1 \u2014 Edit postgresql.conf"), false, steps));
    // The exact line to add. It can be selected by mouse and keyboard so it can be copied, and
    // plain text format keeps the quotes literal.
    auto *line = new QLabel(QStringLiteral("shared_preload_libraries = 'pg_stat_statements'"), steps);
    line->setTextFormat(Qt::PlainText);
    line->setFont(StatStyle::monospaced(12));
    line->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    line->setContentsMargins(8, 8, 8, 8);
    line->setAutoFillBackground(true);
    // The height hint is taken after the 8-pixel margins are set, so the padding is included, and
    // fixing it stops the box from stretching in the vertical layout.
    line->setFixedHeight(line->sizeHint().height());
    QPalette linePalette = line->palette();
    // A faint background, the secondary colour at 0.1 alpha, sets the line apart as code.
    linePalette.setColor(QPalette::Window, StatStyle::withAlpha(StatStyle::secondary(palette()), 0.1));
    line->setPalette(linePalette);
    stepsLayout->addWidget(line);
    stepsLayout->addWidget(stepLabel(QStringLiteral("2.circle"),
                                     QStringLiteral("Step 2 \u2014 Restart PostgreSQL"), false, steps));
    // The last step is dimmed (`secondary` is true) because the user does not carry it out here.
    stepsLayout->addWidget(stepLabel(
        QStringLiteral("3.circle"),
        QStringLiteral("Step 3 \u2014 Create the extension (Tarnel will offer this once the server restarts)"), true,
        steps));
    layout->addWidget(steps, 0, Qt::AlignHCenter);
    layout->addStretch();
}
