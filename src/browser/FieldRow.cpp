/*
 * Builds one row of a row inspector: a header with the column's name and type and a hidden
 * "Pending" badge, above one value widget picked from the column. JSON and JSONB columns get a
 * multi-line box. Other editable columns get a single-line field, and other read-only columns get
 * a selectable label, so exactly one of m_text, m_line and m_label is set. setValue loads a value
 * while m_updating is raised, so the load is not reported as an edit. Typing goes through
 * userEdited, which turns the text into a CellValue, stores it and emits valueEdited. setPending
 * only shows or hides the badge.
 */
#include "browser/FieldRow.h"

#include "browser/Badge.h"
#include "browser/BrowserStyle.h"
#include "browser/ColumnLayout.h"
#include "browser/FieldHeader.h"
#include "ui/LayoutMetrics.h"
#include "ui/TextColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

FieldRow::FieldRow(const ColumnSchema &column, bool editable, QWidget *parent)
    : QWidget(parent)
    , m_column(column)
    , m_editable(editable)
{
    auto *layout = new QVBoxLayout(this);
    // The horizontal inset follows the shared content padding, rounded to whole pixels; the
    // vertical inset is a fixed 10.
    const int inset = qRound(LayoutMetrics::contentPadding);
    layout->setContentsMargins(inset, 10, inset, 10);
    layout->setSpacing(6);

    QHBoxLayout *header = FieldHeader::create(column, BrowserStyle::plainLabel(column.dataType), 0);
    // After the name's badges, before the stretch and the type.
    m_pendingBadge = new Badge(QStringLiteral("Pending"), BrowserStyle::orange());
    m_pendingBadge->setToolTip(QStringLiteral("Edited in the grid and not saved yet"));
    m_pendingBadge->hide();
    // The offset of two assumes the header from FieldHeader::create ends with exactly those two
    // items; another trailing item would move the badge.
    header->insertWidget(header->count() - 2, m_pendingBadge);
    layout->addLayout(header);

    const bool json = isJsonColumn(column);
    if (json) {
        m_text = new QPlainTextEdit;
        m_text->setFont(BrowserStyle::monospaced(11));
        m_text->setMinimumHeight(180);
        m_text->setMaximumHeight(400);
        // A read-only JSON column still gets the text box, so a long document scrolls inside its
        // 180 to 400 pixel height rather than stretching the row.
        m_text->setReadOnly(!editable);
        if (!editable)
            m_text->setToolTip(ColumnLayout::readOnlyNote(column));
        m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        layout->addWidget(m_text);
        if (editable) {
            connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
                // textChanged also fires for setPlainText in setValue, so without this guard
                // loading a value would come back as a user edit. QLineEdit::textEdited, used
                // below, fires only for typing and needs no guard.
                if (!m_updating)
                    userEdited(BrowserStyle::editorText(m_text));
            });
        }
    } else if (editable) {
        m_line = BrowserStyle::valueLineEdit();
        m_line->setFont(BrowserStyle::monospaced(12));
        // The placeholder tells what an empty field means: userEdited turns empty text into NULL
        // for a nullable column and keeps it as an empty string otherwise.
        m_line->setPlaceholderText(column.isNullable ? QStringLiteral("NULL") : QStringLiteral("Required"));
        layout->addWidget(m_line);
        connect(m_line, &QLineEdit::textEdited, this, &FieldRow::userEdited);
    } else {
        m_label = BrowserStyle::plainLabel();
        m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_label->setWordWrap(true);
        m_label->setFont(BrowserStyle::monospaced(12));
        m_label->setToolTip(ColumnLayout::readOnlyNote(column));
        layout->addWidget(m_label);
    }
}

bool FieldRow::isJsonColumn(const ColumnSchema &column)
{
    return column.dataType == QLatin1String("json") || column.dataType == QLatin1String("jsonb");
}

void FieldRow::setValue(const CellValue &value)
{
    m_value = value;
    m_updating = true;
    // An editable widget shows NULL as empty text, so the "NULL" placeholder appears. A read-only
    // one writes the word, and the italic, dimmed styling below tells it apart from a stored
    // string "NULL".
    const QString shown = m_editable ? value.value_or(QString()) : value.value_or(QStringLiteral("NULL"));
    // A value is shown from its start: QLineEdit::setText leaves the
    // cursor, and so the view, at the end of a long value.
    if (m_line && m_line->text() != shown) {
        // The text is replaced only when it differs, so a value that already matches the field
        // leaves the user's cursor where it is.
        m_line->setText(shown);
        m_line->setCursorPosition(0);
    }
    if (m_text && BrowserStyle::editorText(m_text) != shown) {
        m_text->setPlainText(shown);
        m_text->moveCursor(QTextCursor::Start);
    }
    if (m_label)
        m_label->setText(shown);
    if (!m_editable) {
        // m_line exists only when editable, so a read-only row styles either its label or its JSON
        // box.
        QWidget *target = m_label ? static_cast<QWidget *>(m_label) : m_text;
        QFont font = target->font();
        font.setItalic(!value);
        target->setFont(font);
        QPalette palette = target->palette();
        // Both WindowText, used by QLabel, and Text, used by QPlainTextEdit, are set, so either
        // kind of target picks up the colour.
        palette.setColor(QPalette::WindowText, value ? TextColors::primary(palette) : BrowserStyle::tertiary(palette));
        palette.setColor(QPalette::Text, value ? TextColors::primary(palette) : BrowserStyle::tertiary(palette));
        target->setPalette(palette);
    }
    m_updating = false;
}

void FieldRow::setPending(bool pending)
{
    m_pending = pending;
    // Only the badge changes; the stored and shown value stay as they are.
    m_pendingBadge->setVisible(pending);
}

void FieldRow::userEdited(const QString &text)
{
    // Clearing the field of a nullable column gives NULL, while clearing a required column gives
    // an empty string. Typing "NULL" gives the four-letter string, not NULL.
    m_value = (text.isEmpty() && m_column.isNullable) ? CellValue() : CellValue(text);
    emit valueEdited(m_value);
}
