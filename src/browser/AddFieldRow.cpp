/*
 * Builds one field of the add-row form: a header with the column's name and a detail label, then a
 * plain-text box for json columns or a one-line field for all others. Each edit is reported
 * through valueEdited, with empty text turned into an empty CellValue. A generated column gets a
 * read-only editor whose tooltip carries ColumnLayout's read-only note.
 */
#include "browser/AddFieldRow.h"

#include "browser/BrowserStyle.h"
#include "browser/ColumnLayout.h"
#include "browser/FieldHeader.h"
#include "browser/FieldRow.h"
#include "ui/ElidedLabel.h"
#include "ui/LayoutMetrics.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

AddFieldRow::AddFieldRow(const ColumnSchema &column, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    const int inset = qRound(LayoutMetrics::contentPadding);
    layout->setContentsMargins(inset, 10, inset, 10);
    layout->setSpacing(6);

    // The detail gives way to the name: cut in the middle, whole in its
    // tooltip.
    const QString detail = column.defaultValue ? QStringLiteral("default: ") + *column.defaultValue : column.dataType;
    auto *detailLabel = new ElidedLabel;
    detailLabel->setElideMode(Qt::ElideMiddle);
    detailLabel->setText(detail);
    detailLabel->setToolTip(BrowserStyle::plainToolTip(detail));
    // The ignored horizontal policy lets the label shrink below its text's width, which is what
    // gives the middle elision room to act.
    detailLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    detailLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_detail = detailLabel;
    layout->addLayout(FieldHeader::create(column, m_detail, 1));

    // One lambda serves both editors: empty text reports CellValue() and any other text reports a
    // text value.
    const auto report = [this](const QString &text) {
        emit valueEdited(text.isEmpty() ? CellValue() : CellValue(text));
    };
    if (FieldRow::isJsonColumn(column)) {
        m_text = new QPlainTextEdit;
        m_text->setFont(BrowserStyle::monospaced(11));
        m_text->setMinimumHeight(100);
        m_text->setMaximumHeight(200);
        layout->addWidget(m_text);
        connect(m_text, &QPlainTextEdit::textChanged, this,
                [this, report] { report(BrowserStyle::editorText(m_text)); });
    } else {
        m_line = BrowserStyle::valueLineEdit();
        m_line->setFont(BrowserStyle::monospaced(12));
        // A default takes precedence over nullability for the hint; a column with neither is
        // marked Required.
        if (column.defaultValue)
            m_line->setPlaceholderText(QStringLiteral("leave blank to use default"));
        else if (column.isNullable)
            m_line->setPlaceholderText(QStringLiteral("NULL"));
        else
            m_line->setPlaceholderText(QStringLiteral("Required"));
        layout->addWidget(m_line);
        // textEdited fires only for the user's edits, not for setText, so text set from code is
        // never reported.
        connect(m_line, &QLineEdit::textEdited, this, report);
    }
    // The server computes a generated column: nothing typed there could be
    // stored, so nothing can be typed.
    if (column.isGenerated()) {
        // Exactly one of m_line and m_text was created above, so editor is whichever one exists.
        QWidget *editor = m_line ? static_cast<QWidget *>(m_line) : m_text;
        if (m_line)
            m_line->setReadOnly(true);
        else
            m_text->setReadOnly(true);
        editor->setToolTip(ColumnLayout::readOnlyNote(column));
    }
}
