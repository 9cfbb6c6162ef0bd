/*
 * Builds a sheet's header row into the caller's vertical layout: the bold title, a stretch, then
 * the given cancel and submit buttons, followed by a divider. The buttons are only placed here and
 * have auto-default switched off.
 */
#include "browser/SheetHeader.h"

#include "browser/BrowserStyle.h"
#include "ui/LayoutMetrics.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace SheetHeader {

void addTo(QVBoxLayout *layout, const QString &title, QPushButton *cancel, QPushButton *submit)
{
    const int inset = qRound(LayoutMetrics::contentPadding);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(inset, 12, inset, 12);
    QLabel *titleLabel = BrowserStyle::plainLabel(title);
    // The label's own font is copied so that only the weight changes.
    QFont headline = titleLabel->font();
    headline.setBold(true);
    titleLabel->setFont(headline);
    header->addWidget(titleLabel);
    header->addStretch(1);
    // Return in a field must not submit the sheet: no button is a default button.
    cancel->setAutoDefault(false);
    submit->setAutoDefault(false);
    header->addWidget(cancel);
    header->addWidget(submit);
    layout->addLayout(header);
    layout->addWidget(BrowserStyle::divider());
}

} // namespace SheetHeader
