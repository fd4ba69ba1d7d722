// SPDX-License-Identifier: MIT
#pragma once
// How a name or path given as bytes is shown in the tree checker's output, where every byte
// must be told apart and none may move a terminal's cursor.

#include <optional>
#include <string>
#include <string_view>

// Whether the bytes are all printable ASCII but the backslash: such a name is shown as it is.
bool isPlainName(std::string_view bytes);

// The bytes in the form the checker shows, as UTF-8: valid UTF-8 as it is, but each byte
// that is not, and each byte of a control character (U+0000 to U+001F, U+007F to U+009F),
// written \xNN, and a backslash written twice. Two different byte strings never look alike,
// and nothing shown can move a terminal's cursor.
std::string shownName(std::string_view bytes);

// Whether the bytes are valid UTF-8.
bool isUtf8(std::string_view bytes);

// The bytes that shownName() shows as this text, for a name a person typed or edited in that
// form: a backslash must be written twice or begin \xNN. Nothing when the text is not valid
// UTF-8 or has a backslash that begins neither.
std::optional<std::string> nameFromShown(std::string_view shown);
