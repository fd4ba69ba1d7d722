// SPDX-License-Identifier: MIT
#pragma once
// Rules for file names, shared by the window and the tree checker: pure text, no widget or
// file in sight.

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

// Whether every character of the text (bytes, UTF-16 units or QChars) is ASCII, for which
// decoding is copying and case folding is lowering.
template <typename Text> bool isAsciiText(const Text &text)
{
    if constexpr (sizeof(*std::data(text)) == 1) {
        // Bytes eight at a time, with no branch for each: far quicker on names of tens of bytes.
        constexpr quint64 highBits = 0x8080808080808080;
        const auto *bytes = std::data(text);
        const std::size_t size = std::size(text);
        quint64 high = 0;
        std::size_t at = 0;
        for (quint64 word; at + sizeof word <= size; at += sizeof word) {
            std::memcpy(&word, bytes + at, sizeof word);
            high |= word;
        }
        for (; at < size; ++at)
            high |= static_cast<unsigned char>(bytes[at]);
        return (high & highBits) == 0;
    } else {
        return std::all_of(std::begin(text), std::end(text), [](auto c) {
            if constexpr (std::is_same_v<decltype(c), QChar>)
                return c.unicode() < 0x80;
            else
                return std::make_unsigned_t<decltype(c)>(c) < 0x80;
        });
    }
}

// An ASCII character with its letter case folded: A to Z become a to z.
template <typename Char> constexpr Char asciiFolded(Char c)
{
    return c >= Char('A') && c <= Char('Z') ? Char(c - Char('A') + Char('a')) : c;
}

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

// Whether a name holds a character that a Joliet disc cannot record as it stands: U+0000 to
// U+001F, U+007F and the characters * / : ; ? and backslash (see isMappedCharacter()).
bool holdsCharacterDiscCannotRecord(QStringView name);
