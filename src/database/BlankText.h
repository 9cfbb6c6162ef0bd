#pragma once

#include <QString>

// "Blank" in this application means empty after trimming horizontal white
// space (spaces, tabs and the other Unicode space separators) at both ends.
// Line breaks are not trimmed, unlike QString::trimmed().
namespace BlankText {

bool isHorizontalSpace(QChar c);
QString trimmed(const QString &text);
bool isBlank(const QString &text);

} // namespace BlankText
