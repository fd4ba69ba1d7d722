#include "nativenames.h"

#include "names.h"

#include <QDir>

#include <unicode/ustring.h>

#include <algorithm>
#include <numeric>
#include <type_traits>

using platform::NativeString;
using platform::NativeStringView;

namespace {
// Bytes on Linux, UTF-16 units on Windows: each form of native string converts its own way.
constexpr bool inBytes = sizeof(NativeString::value_type) == 1;

// Bytes that are not UTF-8 become one U+FFFD for each maximal subpart of a sequence, as the
// Unicode Standard recommends (and ICU does): a sequence cut off at the end of a name is one.
QString decodedUtf8(std::string_view name)
{
    static_assert(sizeof(UChar) == sizeof(QChar));
    // UTF-16 never takes more units than UTF-8 takes bytes.
    QString text(qsizetype(name.size()), Qt::Uninitialized);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar *>(text.data()), int32_t(text.size()), &length,
                         name.data(), int32_t(name.size()), 0xfffd, nullptr, &status);
    Q_ASSERT(U_SUCCESS(status));
    text.resize(length);
    return text;
}

template <typename Char> QString decoded(std::basic_string_view<Char> name)
{
    if constexpr (sizeof(Char) == 1)
        return decodedUtf8(name);
    else
        return QString::fromWCharArray(name.data(), qsizetype(name.size()));
}

template <typename Char> void encode(const QString &text, std::basic_string<Char> &name)
{
    if constexpr (sizeof(Char) == 1)
        name = text.toStdString();
    else
        name = text.toStdWString();
}

// A name all in ASCII shows as it is, one character a byte.
bool isAscii(NativeStringView name)
{
    return inBytes && isAsciiText(name);
}

NativeString::value_type separator()
{
    return NativeString::value_type(QDir::separator().unicode());
}

// The form in which names that differ only in case are equal, as UTF-8 bytes.
void appendFoldedKey(NativeStringView name, std::string &keys)
{
    if (isAscii(name)) {
        for (auto c : name)
            keys += char(asciiFolded(c));
    } else {
        keys += foldedName(name).toStdString();
    }
}
}

QString foldedName(NativeStringView name)
{
    if (isAscii(name)) {
        QString folded(qsizetype(name.size()), Qt::Uninitialized);
        std::transform(name.begin(), name.end(), folded.begin(), [](auto c) { return QChar(char16_t(asciiFolded(c))); });
        return folded;
    }
    return caseFolded(displayName(name));
}

QString displayName(NativeStringView name)
{
    return decoded(name);
}

qsizetype displayLength(NativeStringView name)
{
    if (!inBytes || isAscii(name))
        return qsizetype(name.size());
    return decoded(name).size();
}

NativeString nativeName(const QString &name)
{
    NativeString native;
    encode(name, native);
    return native;
}

bool appendNativeName(NativeString &folder, NativeStringView name)
{
    const bool separated = folder.empty() || folder.back() != separator();
    if (separated)
        folder += separator();
    folder += name;
    return separated;
}

NativeString nativeJoined(const NativeString &folder, NativeStringView name)
{
    NativeString joined = folder;
    appendNativeName(joined, name);
    return joined;
}

NativeStringView nativeNamePart(NativeStringView path)
{
    const std::size_t last = path.rfind(separator());
    return last == NativeStringView::npos ? path : path.substr(last + 1);
}

std::vector<NativeString> foldersFromRoot(const NativeString &folder)
{
    // The root ends in its separator; every folder below it is cut before one.
    std::size_t cut = folder.find(separator());
    if (cut == NativeString::npos)
        return {folder};
    std::vector<NativeString> chain{folder.substr(0, cut + 1)};
    for (std::size_t from = cut + 1; from < folder.size(); from = cut + 1) {
        cut = std::min(folder.find(separator(), from), folder.size());
        if (cut > from)
            chain.push_back(folder.substr(0, cut));
    }
    return chain;
}

NativeStringView NativeNames::at(qsizetype position) const
{
    return appended(order.empty() ? std::size_t(position) : order[position]);
}

NativeStringView NativeNames::appended(std::size_t index) const
{
    const std::size_t begin = index == 0 ? 0 : ends[index - 1];
    return NativeStringView(chars).substr(begin, ends[index] - begin);
}

void NativeNames::append(NativeStringView name)
{
    if (!order.empty())
        order.push_back(quint32(ends.size()));
    chars += name;
    ends.push_back(chars.size());
}

void NativeNames::sortIgnoringCase()
{
    // Folding each name once, into one buffer, is far cheaper than folding both sides of
    // every comparison, and than a string of its own for each key.
    std::string keys;
    keys.reserve(chars.size() * sizeof(chars[0])); // folding keeps the size of most names
    std::vector<std::size_t> keyEnds;
    keyEnds.reserve(ends.size());
    for (std::size_t i = 0; i < ends.size(); ++i) {
        appendFoldedKey(appended(i), keys);
        keyEnds.push_back(keys.size());
    }
    const auto key = [&](quint32 i) {
        const std::size_t begin = i == 0 ? 0 : keyEnds[i - 1];
        return std::string_view(keys).substr(begin, keyEnds[i] - begin);
    };
    std::vector<quint32> sorted(ends.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    std::sort(sorted.begin(), sorted.end(), [&](quint32 a, quint32 b) {
        const int byKey = key(a).compare(key(b));
        return byKey != 0 ? byKey < 0 : appended(a) < appended(b);
    });
    order = std::move(sorted);
}
