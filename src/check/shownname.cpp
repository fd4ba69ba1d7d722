/*
 * Gives a name both its decoded and its shown form: printable ASCII without a backslash serves as
 * both unchanged, while other input is walked code point by code point to build the escaped form.
 */
#include "shownname.h"

#include <unicode/utf8.h>

#include <algorithm>

namespace {
bool isPlain(char byte)
{
    // Bytes from 0x80 up fail one of the bounds whether char is signed or not.
    return byte >= 0x20 && byte < 0x7f && byte != '\\';
}

void appendEscaped(QString &shown, unsigned char byte)
{
    shown += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
}
}

ShownName showName(std::string_view bytes)
{
    // Most names are plain ASCII: they are shown as they are.
    if (std::all_of(bytes.begin(), bytes.end(), isPlain)) {
        const QString name = QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
        return {name, name, true};
    }
    ShownName name{QString::fromUtf8(bytes.data(), qsizetype(bytes.size())), QString(), true};
    const auto *text = reinterpret_cast<const uint8_t *>(bytes.data());
    const int32_t length = int32_t(bytes.size());
    for (int32_t at = 0; at < length;) {
        const int32_t start = at;
        UChar32 c;
        U8_NEXT(text, at, length, c);
        // U8_NEXT has moved `at` past the ill-formed sequence, so start to `at` spans its bytes.
        if (c < 0) {
            name.decodable = false;
            for (int32_t i = start; i < at; ++i)
                appendEscaped(name.shown, text[i]);
        } else if (c < 0x20 || c == 0x7f) {
            appendEscaped(name.shown, uchar(c));
        } else if (c == '\\') {
            // A name holding the four characters \x41 thus shows as \\x41, unlike an escaped byte.
            name.shown += QLatin1String("\\\\");
        } else {
            name.shown += QStringView(QChar::fromUcs4(char32_t(c)));
        }
    }
    return name;
}
