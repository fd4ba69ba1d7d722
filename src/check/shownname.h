#pragma once
// How the tree checker shows a name or path given as bytes.

#include <QString>

#include <string_view>

struct ShownName
{
    QString decoded; // as the window decodes it: U+FFFD for each sequence that is not UTF-8
    QString shown;   // always tells the bytes apart, see shownName()
    bool decodable;  // whether the bytes are valid UTF-8
};

// The bytes decoded as the window decodes them, and in the form the checker shows: valid
// UTF-8 as it is, but each byte that is not, and each control character (U+0000 to U+001F,
// U+007F), written \xNN, and a backslash written twice. Two different byte strings never
// look alike, and nothing shown can move a terminal's cursor.
ShownName showName(std::string_view bytes);
