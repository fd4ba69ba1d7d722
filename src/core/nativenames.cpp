// SPDX-License-Identifier: MIT
#include "nativenames.h"

#include "names.h"
#include "shownname.h"

#include <QDir>

#include <unicode/ustring.h>

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <utility>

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

// Only bytes can fail to decode: a UTF-16 name keeps every unit as it is.
template <typename Char> QString distinct(std::basic_string_view<Char> name)
{
    if constexpr (sizeof(Char) == 1) {
        if (!isAsciiText(name) && !isUtf8(name))
            return QString::fromStdString(shownName(name, ShownForm::Escaped));
    }
    return decoded(name);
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

// The form in which names that differ only in case are equal, as UTF-8 bytes: the case-folded
// text, found without building it for a plain ASCII name.
void appendFoldedKey(NativeStringView name, std::string &keys)
{
    if (isAscii(name)) {
        const std::size_t at = keys.size();
        keys.resize(at + name.size());
        std::transform(name.begin(), name.end(), keys.begin() + std::ptrdiff_t(at),
                       [](auto c) { return char(asciiFolded(c)); });
    } else {
        keys += foldedName(name).toStdString();
    }
}

// A name being sorted: eight bytes of its key from the depth reached, the first the most
// significant, beside its index and which of the folded keys is its own.
struct SortedName
{
    quint64 head = 0;
    quint32 index = 0;
    quint32 foldedKey = 0;
};
using SortedNames = std::vector<SortedName>;
// The folded key of a name all in ASCII is not kept: it is the name, folded as it is read.
constexpr quint32 foldedAsRead = UINT32_MAX;

// A name's key as the sort reads it: bytes, and whether they are ASCII to be folded.
struct SortKey
{
    std::string_view bytes;
    bool folded;
};

// Eight ASCII bytes with their letters folded, all at once: a byte's top bit, free in ASCII,
// marks whether it lies from 'A' on and whether beyond 'Z'.
quint64 asciiFoldedHead(quint64 head)
{
    constexpr quint64 ones = 0x0101010101010101;
    const quint64 fromA = head + (0x80 - 'A') * ones;
    const quint64 beyondZ = head + (0x80 - 'Z' - 1) * ones;
    return head | ((fromA & ~beyondZ & 0x80 * ones) >> 2);
}

// The eight bytes of a key from depth on as one number, the first the most significant; a key
// that ends sooner has zeros after its end, which no key holds.
quint64 headOf(const SortKey &key, std::size_t depth)
{
    const std::string_view bytes = key.bytes;
    const std::size_t rest = depth < bytes.size() ? bytes.size() - depth : 0;
    quint64 head = 0;
    if (rest >= sizeof(quint64)) {
        head = qFromBigEndian<quint64>(bytes.data() + depth);
    } else {
        for (std::size_t b = 0; b < sizeof head; ++b)
            head = head << 8 | (b < rest ? static_cast<unsigned char>(bytes[depth + b]) : 0);
    }
    return key.folded ? asciiFoldedHead(head) : head;
}

// The bytes of a name for the sort to read; only names of bytes are ever read as they are.
std::string_view bytesOf(NativeStringView name)
{
    if constexpr (inBytes)
        return std::string_view(reinterpret_cast<const char *>(name.data()), name.size());
    else
        return {};
}

// Sorts names by their heads, a byte at a time from the least significant, each pass stable:
// names that begin alike have most bytes of their heads alike too, and those passes are left
// out. Few names go to std::sort, which is quicker for them. `spare` has room for them all.
void sortByHead(SortedNames::iterator first, SortedNames::iterator last, SortedNames::iterator spare)
{
    const std::ptrdiff_t count = last - first;
    if (count < 256) {
        std::sort(first, last, [](const SortedName &a, const SortedName &b) { return a.head < b.head; });
        return;
    }
    quint64 inAll = ~quint64(0), inAny = 0;
    for (auto name = first; name != last; ++name) {
        inAll &= name->head;
        inAny |= name->head;
    }
    auto from = first, to = spare;
    for (int shift = 0; shift < 64; shift += 8) {
        if ((((inAll ^ inAny) >> shift) & 0xff) == 0)
            continue;
        std::array<std::ptrdiff_t, 256> start{};
        for (auto name = from; name != from + count; ++name)
            ++start[(name->head >> shift) & 0xff];
        std::ptrdiff_t sum = 0;
        for (std::ptrdiff_t &at : start)
            sum += std::exchange(at, sum);
        for (auto name = from; name != from + count; ++name)
            to[start[(name->head >> shift) & 0xff]++] = *name;
        std::swap(from, to);
    }
    if (from != first)
        std::copy(from, from + count, first);
}

// Sorts names whose keys are equal in their first depth bytes: by the next eight bytes, each
// name's as one number, then each run of names alike in those by the eight after. Keys that
// begin alike ("IMG_0", "file 0") are so compared by integers, not read all over memory, and
// each byte of a long shared start is read once a name, not once a comparison.
template <typename Key, typename ByBytes>
void sortByKeyFrom(SortedNames::iterator first, SortedNames::iterator last, SortedNames::iterator spare,
                   std::size_t depth, const Key &key, const ByBytes &byBytes)
{
    for (auto name = first; name != last; ++name)
        name->head = headOf(key(*name), depth);
    sortByHead(first, last, spare);
    for (auto run = first; run != last;) {
        const auto runEnd = std::find_if(run, last, [&](const SortedName &name) {
            return name.head != run->head;
        });
        // No key holds a zero byte, so names alike in eight bytes have equal keys unless one of
        // them goes on beyond them; one that ends there then comes first, its next head zero.
        const auto goesOn = [&](const SortedName &name) {
            return key(name).bytes.size() > depth + sizeof(quint64);
        };
        if (runEnd - run > 1 && std::any_of(run, runEnd, goesOn)) {
            sortByKeyFrom(run, runEnd, spare, depth + sizeof(quint64), key, byBytes);
        } else if (runEnd - run > 1) {
            std::sort(run, runEnd, [&](const SortedName &a, const SortedName &b) {
                return byBytes(a.index, b.index);
            });
        }
        run = runEnd;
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

QString distinctName(NativeStringView name)
{
    return distinct(name);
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
    const std::size_t begin = position == 0 ? 0 : ends[position - 1];
    return NativeStringView(chars).substr(begin, ends[position] - begin);
}

void NativeNames::append(NativeStringView name)
{
    chars += name;
    ends.push_back(chars.size());
}

NativeNames &NativeNames::operator=(NativeNames &&other) noexcept
{
    const NativeNames replaced(std::move(*this));
    chars = std::move(other.chars);
    ends = std::move(other.ends);
    return *this;
}

void NativeNames::reserve(qsizetype names, std::size_t units)
{
    chars.reserve(units);
    ends.reserve(std::size_t(names));
}

void NativeNames::sortIgnoringCase()
{
    // Names beyond ASCII are folded once, into one buffer, which is far cheaper than folding
    // both sides of every comparison; names all in ASCII, most of them, are folded as read.
    std::string keys;
    std::vector<std::size_t> keyEnds;
    SortedNames sorted(ends.size());
    for (quint32 i = 0; i < ends.size(); ++i) {
        sorted[i].index = i;
        sorted[i].foldedKey = foldedAsRead;
        if (!isAscii(at(i))) {
            sorted[i].foldedKey = quint32(keyEnds.size());
            appendFoldedKey(at(i), keys);
            keyEnds.push_back(keys.size());
        }
    }
    const auto key = [&](const SortedName &name) -> SortKey {
        if (name.foldedKey == foldedAsRead)
            return {bytesOf(at(name.index)), true};
        const std::size_t begin = name.foldedKey == 0 ? 0 : keyEnds[name.foldedKey - 1];
        return {std::string_view(keys).substr(begin, keyEnds[name.foldedKey] - begin), false};
    };
    SortedNames spare(ends.size());
    sortByKeyFrom(sorted.begin(), sorted.end(), spare.begin(), 0, key,
                  [this](quint32 a, quint32 b) { return at(a) < at(b); });
    SortedNames().swap(spare);
    std::string().swap(keys);
    std::vector<std::size_t>().swap(keyEnds);

    // The names copied in their new order, each where its position says: the list is then
    // read from start to end, not all over memory, and takes no more room than its names.
    NativeString inOrder;
    inOrder.reserve(chars.size());
    std::vector<std::size_t> orderedEnds;
    orderedEnds.reserve(ends.size());
    for (const SortedName &name : sorted) {
        inOrder += at(name.index);
        orderedEnds.push_back(inOrder.size());
    }
    chars = std::move(inOrder);
    ends = std::move(orderedEnds);
}

QList<qsizetype> NativeNames::positionsFoldedAs(const QString &folded) const
{
    const std::string wanted = folded.toStdString();
    std::string key;
    const auto keyAt = [&](qsizetype position) -> const std::string & {
        key.clear();
        appendFoldedKey(at(position), key);
        return key;
    };
    // The first position whose key is not less than the wanted one, then the first whose key
    // is greater.
    qsizetype first = 0;
    for (qsizetype count = size(); count > 0;) {
        const qsizetype half = count / 2;
        if (keyAt(first + half) < wanted) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    QList<qsizetype> alike;
    // UTF-8 gives text that no name can show, such as a lone surrogate, the form of another
    // text; only names whose text folds to exactly the wanted one count.
    for (qsizetype position = first; position < size() && keyAt(position) == wanted; ++position) {
        if (caseFolded(displayName(at(position))) == folded)
            alike.append(position);
    }
    return alike;
}
