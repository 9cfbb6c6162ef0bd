#pragma once

#include <QByteArray>
#include <QString>

// Text that crosses the wire to or from the server. Decoding keeps every
// character, a leading U+FEFF included (QString::fromUtf8 would drop it, and
// two keys or names that differ only by it would read as one).
namespace ServerText {

QString decode(const char *data, qsizetype size);
QString decode(const char *data);
inline QString decode(const QByteArray &bytes) { return decode(bytes.constData(), bytes.size()); }

// True when the text holds a UTF-16 surrogate without its partner, which
// has no UTF-8 form (QString::toUtf8 would write "?" in its place).
bool hasLoneSurrogate(QStringView text);

} // namespace ServerText
