#pragma once
// Rules for file names, shared by the window and the tree checker: pure text, no widget or
// file in sight.

#include <QString>
#include <QStringList>

// The name part of a path: the text after its last native separator, without the space
// characters at its start and end (tabs and line breaks stay).
QString fileNamePart(const QString &text);

// The folder with exactly one native separator at its end ("/" and "C:\" stay as they are).
QString withTrailingSeparator(const QString &folder);

// The form in which two names that differ only in letter case are equal: full Unicode case
// folding, so "Straße" and "STRASSE" are equal too.
QString caseFolded(const QString &name);

// Whether a name holds a control character (below U+0020, U+007F to U+009F) or a line or
// paragraph separator (U+2028, U+2029): all break a line, or hide, where a name is shown.
bool holdsControlCharacter(QStringView name);

// Whether a name ends in a dot, which Windows and the FAT, exFAT and NTFS drivers drop, so that
// the name is taken for its twin without it. "." and "..", the folder and its parent, are not
// such names.
bool endsInDot(QStringView name);

// Whether a name holds a character that a Joliet disc cannot record: U+0000 to U+001F and
// the characters * / : ; ? and backslash.
bool holdsCharacterDiscCannotRecord(QStringView name);
