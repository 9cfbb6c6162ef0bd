/*
 * Centres a regular-size spinner above a plain "Loading…" label, with stretches above and below
 * keeping the pair in the middle.
 */
#include "performance/StatsLoadingView.h"

#include "ui/Spinner.h"

#include <QLabel>
#include <QVBoxLayout>

StatsLoadingView::StatsLoadingView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addStretch();
    layout->addWidget(new Spinner(Spinner::Size::regular, this), 0, Qt::AlignHCenter);
    auto *label = new QLabel(QStringLiteral("Loading\u2026"), this);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    layout->addStretch();
}
