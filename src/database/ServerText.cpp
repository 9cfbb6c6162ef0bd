/*
 * Decodes server bytes as UTF-8 into QString and finds UTF-16 surrogates that have no partner.
 */
#include "database/ServerText.h"

#include <QStringDecoder>

namespace ServerText {

QString decode(const char *data, qsizetype size)
{
    if (!data || size <= 0)
        return QString();
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    // The size check comes first, so the three-byte mark test never reads past a shorter buffer.
    if (size < 3 || bytes[0] != 0xEF || bytes[1] != 0xBB || bytes[2] != 0xBF)
        return QString::fromUtf8(data, size);
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return decoder.decode(QByteArrayView(data, size));
}

QString decode(const char *data)
{
    // Null gives an empty string; qstrlen stops at the first NUL byte.
    return data ? decode(data, qsizetype(qstrlen(data))) : QString();
}

bool hasLoneSurrogate(QStringView text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (!c.isSurrogate())
            continue;
        // A high surrogate followed by a low one is a valid pair, so both are skipped. A low
        // surrogate on its own, or a high one at the end, counts as lone.
        if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

} // namespace ServerText
