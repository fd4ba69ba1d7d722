// SPDX-License-Identifier: MIT
#pragma once
// A name's bytes read one character at a time, as the programs that write discs read them:
// each byte that is not part of a character of UTF-8 is a step of its own.

#include <string_view>

// One step through a name's bytes: a character, or a byte that is not UTF-8.
struct Utf8Step
{
    char32_t character = 0;
    int bytes = 1;
    bool valid = false;
    bool unfinished = false; // the start of a character, cut off by the name's end
};

// The step that starts at `at`.
Utf8Step utf8StepAt(std::string_view name, std::size_t at);
