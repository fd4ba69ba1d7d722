// SPDX-License-Identifier: MIT
#pragma once
// How a name or path given as bytes is shown in the tree checker's output, where every byte
// must be told apart and none may move a terminal's cursor.

#include <optional>
#include <string>
#include <string_view>

// Whether the bytes are all printable ASCII but the backslash: such a name is shown as it is.
bool showsAsItIs(std::string_view bytes);

// The two forms in which a name is shown. Both show valid UTF-8 as it is, but for the bytes
// that are not and for control characters (U+0000 to U+001F, U+007F to U+009F), which would be
// invisible, break the line or move a terminal's cursor:
enum class ShownForm {
    // The checker's: each such byte written \xNN, and a backslash written twice, so that two
    // different byte strings never look alike.
    Escaped,
    // A message's: a control character as its picture (U+2400 to U+2421), one that has none
    // (U+0080 to U+009F) as its code point, such as <U+0085>, and bytes that are not UTF-8 as
    // U+FFFD.
    Pictured,
};

// The bytes in the given form, as UTF-8.
std::string shownName(std::string_view bytes, ShownForm form = ShownForm::Escaped);

// Whether the bytes are valid UTF-8.
bool isUtf8(std::string_view bytes);

// The bytes that shownName() shows as this text, for a name a person typed or edited in that
// form: a backslash must be written twice or begin \xNN. Nothing when the text is not valid
// UTF-8 or has a backslash that begins neither.
std::optional<std::string> nameFromShown(std::string_view shown);
