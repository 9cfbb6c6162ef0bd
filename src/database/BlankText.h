#pragma once

#include <QString>

// "Blank" in this application means empty after trimming spaces and tabs at
// both ends. Line breaks and every other character, the no-break space
// included, are kept: unlike QString::trimmed().
//
// The connection settings and the create-table sheet trim wider: every
// Unicode space separator (the no-break space, the ideographic space, …)
// and tabs, through the *SpaceSeparators forms.
namespace BlankText {

QString trimmed(const QString &text);
bool isBlank(const QString &text);

QString trimmedOfSpaceSeparators(const QString &text);
bool isBlankOfSpaceSeparators(const QString &text);

} // namespace BlankText
