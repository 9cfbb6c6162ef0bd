#include "browser/BrowserStyle.h"

#include "ui/TextColors.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextDocument>
#include <limits>

namespace BrowserStyle {

QFont monospaced(qreal pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(pointSize);
    return font;
}

QFont caption(qreal delta)
{
    QFont font = QApplication::font();
    font.setPointSizeF(std::max(6.0, font.pointSizeF() + delta));
    return font;
}

QColor tertiary(const QPalette &palette)
{
    // NULL and type names carry meaning: no fainter than the secondary text,
    // the faintest that still reads at 4.5:1.
    return TextColors::secondary(palette);
}

QColor orange()
{
    return QColor(255, 149, 0);
}

QColor red()
{
    return QColor(255, 59, 48);
}

QColor blue()
{
    return QColor(0, 122, 255);
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QLineEdit *valueLineEdit(QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setMaxLength(std::numeric_limits<int>::max());
    return field;
}

QWidget *divider(bool vertical, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.15);
    palette.setColor(QPalette::WindowText, color);
    line->setPalette(palette);
    return line;
}

QWidget *indentedDivider()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 0, 0);
    layout->addWidget(divider());
    return row;
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

void styleAsError(QLabel *label)
{
    label->setFont(caption());
    setTextColor(label, red());
    label->setWordWrap(true);
}

QScrollArea *verticalScrollArea(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidget(content);
    // The pane draws no focus of its own: Tab goes to the fields inside,
    // and the field with the focus is scrolled into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    return scroll;
}

QString plainToolTip(const QString &text)
{
    // Tooltips render anything that looks like markup as rich text.
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString editorText(const QPlainTextEdit *editor)
{
    // The document ends a paragraph with U+2029 wherever the text had a
    // line feed, a carriage return, U+2029, U+FDD0 or U+FDD1. Between JSON
    // tokens that is a line break; inside a string, where JSON allows no
    // raw line break, it stays the character the document holds, escaped.
    const QString raw = editor->document()->toRawText();
    QString text;
    text.reserve(raw.size());
    bool inString = false;
    bool escaped = false;
    for (const QChar c : raw) {
        if (c == QChar::ParagraphSeparator) {
            text += inString ? QStringLiteral("\\u2029") : QStringLiteral("\n");
            escaped = false;
            continue;
        }
        text += c;
        if (escaped)
            escaped = false;
        else if (inString && c == QLatin1Char('\\'))
            escaped = true;
        else if (c == QLatin1Char('"'))
            inString = !inString;
    }
    return text;
}

} // namespace BrowserStyle
