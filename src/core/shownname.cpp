// SPDX-License-Identifier: MIT
#include "shownname.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

// Turns a name's bytes into text fit for a terminal, and escaped text back into bytes. shownName()
// returns plain ASCII whole and otherwise walks the bytes one UTF-8 character at a time, rewriting
// what must not appear raw. nameFromShown() walks text the same way to undo the Escaped form;
// Pictured cannot be undone, since U+FFFD stands for differing bytes.
bool showsAsItIs(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char byte) { return byte >= 0x20 && byte < 0x7f && byte != '\\'; });
}

namespace {
void appendEscaped(std::string &shown, uint8_t byte)
{
    // Holds the backslash, the x, two digits and the closing null: 0x0a gives \x0a.
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    shown += escape;
}
}

std::string shownName(std::string_view bytes, ShownForm form)
{
    if (showsAsItIs(bytes))
        return std::string(bytes);
    std::string shown;
    const auto *text = reinterpret_cast<const uint8_t *>(bytes.data());
    const int32_t length = int32_t(bytes.size());
    for (int32_t at = 0; at < length;) {
        const int32_t start = at;
        UChar32 c;
        // Moves `at` past one character, or past ill-formed bytes with c negative, so start to at
        // is what this round shows.
        U8_NEXT(text, at, length, c);
        // Bytes that are no UTF-8 (c < 0) and control characters of both sets are never shown
        // as they are: a terminal takes U+009B as it takes ESC [.
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
            if (form == ShownForm::Escaped) {
                // Goes by bytes, not code point: U+0085 is stored as C2 85 and becomes \xc2\x85.
                for (int32_t i = start; i < at; ++i)
                    appendEscaped(shown, text[i]);
            } else if (c >= 0x80) {
                char code[9];
                std::snprintf(code, sizeof code, "<U+%04X>", unsigned(c));
                shown += code;
            } else {
                // A negative c also gets here, hence the c >= 0 test: a line feed becomes U+240A,
                // ill-formed bytes U+FFFD.
                const UChar32 picture = c >= 0 && c < 0x20 ? 0x2400 + c : c == 0x7f ? 0x2421 : 0xfffd;
                uint8_t encoded[U8_MAX_LENGTH];
                int32_t size = 0;
                U8_APPEND_UNSAFE(encoded, size, picture);
                shown.append(reinterpret_cast<const char *>(encoded), size_t(size));
            }
        } else if (c == '\\' && form == ShownForm::Escaped) {
            shown += "\\\\";
        } else {
            shown.append(bytes.substr(size_t(start), size_t(at - start)));
        }
    }
    return shown;
}

bool isUtf8(std::string_view bytes)
{
    const auto *text = reinterpret_cast<const uint8_t *>(bytes.data());
    const int32_t length = int32_t(bytes.size());
    for (int32_t at = 0; at < length;) {
        UChar32 c;
        U8_NEXT(text, at, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

std::optional<std::string> nameFromShown(std::string_view shown)
{
    const auto *text = reinterpret_cast<const uint8_t *>(shown.data());
    const int32_t length = int32_t(shown.size());
    const auto isHex = [&](int32_t at) {
        // The bound comes first, so callers may ask past the end.
        return at < length && std::isxdigit(static_cast<unsigned char>(shown[size_t(at)]));
    };
    std::string bytes;
    for (int32_t at = 0; at < length;) {
        const int32_t start = at;
        UChar32 c;
        U8_NEXT(text, at, length, c);
        if (c < 0)
            return std::nullopt;
        if (c != '\\') {
            bytes.append(shown.substr(size_t(start), size_t(at - start)));
        } else if (at < length && shown[size_t(at)] == '\\') {
            bytes += '\\';
            ++at;
        } else if (at < length && shown[size_t(at)] == 'x' && isHex(at + 1) && isHex(at + 2)) {
            // `at` is on the x, so 3 skips it and both digits. Any byte value is accepted, so the
            // result need not be UTF-8: \xff gives the lone byte 0xff.
            bytes += char(std::stoi(std::string(shown.substr(size_t(at) + 1, 2)), nullptr, 16));
            at += 3;
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}
