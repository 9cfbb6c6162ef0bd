#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QString;
class QWidget;

// Fonts and colours shared by the table browser's views.
namespace BrowserStyle {

// The monospaced system font at `pointSize`.
QFont monospaced(qreal pointSize);
// Captions: the application font a little smaller.
QFont caption(qreal delta = -1.5);
// Faint text such as the NULL marker.
QColor tertiary(const QPalette &palette);
QColor orange();
QColor red();
QColor blue();
// A label that shows a name, value or error: plain text only.
QLabel *plainLabel(const QString &text = {}, QWidget *parent = nullptr);
// A one-line editor of a value. It holds text of any length: a plain
// QLineEdit cuts what it is given at 32,767 characters.
QLineEdit *valueLineEdit(QWidget *parent = nullptr);
// A hairline divider (horizontal unless `vertical`).
QWidget *divider(bool vertical = false, QWidget *parent = nullptr);
// The divider under one row of a list of fields: indented on the left.
QWidget *indentedDivider();
// Gives `widget` the text colour `color`.
void setTextColor(QWidget *widget, const QColor &color);
// An error message: caption font, red, wrapped.
void styleAsError(QLabel *label);
// A frameless area that scrolls `content` vertically, its bar always shown.
QScrollArea *verticalScrollArea(QWidget *content);
// A tooltip that shows `text` as it is, never as markup.
QString plainToolTip(const QString &text);
// The text of a multi-line JSON editor exactly as it stands: only line
// breaks between lines are written as "\n", and a paragraph break inside a
// JSON string as the escape "\u2029" (a raw line break is not JSON).
// (QPlainTextEdit::toPlainText also turns no-break spaces and line separators
// into other characters, which would change a value the user did not touch.)
QString editorText(const QPlainTextEdit *editor);

} // namespace BrowserStyle
