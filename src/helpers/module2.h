#pragma once
// Pure helpers of Brevitool: text and number rules with no widget or file in sight.

#include <QString>
#include <QStringList>
#include <optional>

// The name part of a path: the text after its last native separator, without the space
// characters at its start and end (tabs and line breaks stay).
QString FileNamePart(const QString &text);

// Puts names into case-insensitive order; names that differ only in case keep a fixed order.
void SortByNameIgnoringCase(QStringList &names);

// The folder with exactly one native separator at its end ("/" and "C:\" stay as they are).
QString WithTrailingSeparator(const QString &folder);

// The reply of the limit dialog as a 16-bit signed limit: blanks around it, an optional sign,
// an optional fraction after a point, rounded half to even. Nothing for an empty reply, a text
// that is no number, or a number outside -32768..32767.
std::optional<qint16> ParseNameLimit(const QString &reply);

// Whether a mounted volume is one a person would pick as a drive, rather than a kernel
// pseudo file system, a sandbox overlay or a system mount.
bool IsUserVolume(const QString &rootPath, const QByteArray &fileSystemType);
