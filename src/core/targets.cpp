// SPDX-License-Identifier: MIT
#include "targets.h"

#include "isonames.h"

#include <algorithm>
#include <array>
#include <numeric>

const QList<DiscTarget> &discTargets()
{
    // Joliet names have at most 64 units; the longer form takes 103, as many as fit in a
    // directory record. xorriso leaves out a Joliet path of more than 240 bytes; with
    // -joliet-long it sets no limit, and genisoimage none at all. A long name of FAT32 or NTFS
    // has up to 255 units, in folders of any depth; Explorer's paths have up to 259 units,
    // the drive's 3 among them. Plain ISO 9660 holds eight levels, as Joliet does, where
    // genisoimage leaves out what lies deeper (xorriso keeps it); level 4 holds any depth.
    // genisoimage alone writes level 4 and UDF, and keeps the case of their names.
    using Case = DiscTarget::CaseRule;
    using Length = DiscTarget::Length;
    static const QList<DiscTarget> targets{
        {DiscTarget::Joliet, u"joliet", defaultNameLimit, true, 7, 240, noPathLimit, false, Case::Folded},
        {DiscTarget::JolietLong, u"joliet-long", 103, true, 7, noPathLimit, noPathLimit, false, Case::Folded},
        {DiscTarget::Fat32, u"fat32", 255, true, noDepthLimit, noPathLimit, noPathLimit, true,
         Case::UpcaseOrLowercase, {}, 0, Length::Units, 0},
        {DiscTarget::Windows, u"windows", 255, false, noDepthLimit, noPathLimit, 259 - 3, true, Case::Upcase, {}, 0,
         Length::Units, 0},
        {DiscTarget::Exfat, u"exfat", 255, false, noDepthLimit, noPathLimit, noPathLimit, true, Case::Upcase,
         u"\u0131\u01c5", 0, Length::Units, 0},
        {DiscTarget::Iso9660, u"iso9660", 12, false, 7, noPathLimit, noPathLimit, false, Case::Folded, {}, 1},
        {DiscTarget::Iso9660Long, u"iso9660-2", 31, false, 7, noPathLimit, noPathLimit, false, Case::Folded, {}, 2},
        {DiscTarget::Iso9660v2, u"iso9660-1999", 207, false, noDepthLimit, noPathLimit, noPathLimit, false,
         Case::Exact, {}, 4, Length::Bytes, 0b01},
        {DiscTarget::Udf, u"udf", 254, true, 7, noPathLimit, noPathLimit, false, Case::Exact, {}, 0,
         Length::DString, 0b01},
    };
    return targets;
}

const DiscTarget *discTarget(QStringView name)
{
    const QList<DiscTarget> &targets = discTargets();
    const auto found = std::find_if(targets.begin(), targets.end(),
                                    [&](const DiscTarget &target) { return target.name == name; });
    return found == targets.end() ? nullptr : &*found;
}

const DiscTarget &discTarget(DiscTarget::Id id)
{
    return discTargets()[qsizetype(id)];
}

namespace {
// The ASCII characters the disc replaces, for a look-up in place of a test of each: a tree
// checker asks for every character of a million names.
constexpr std::array<bool, 128> mappedAscii = [] {
    std::array<bool, 128> mapped{};
    for (int c = 0; c < 0x20; ++c)
        mapped[size_t(c)] = true;
    for (char c : {'*', '/', ':', ';', '?', '\\', '\x7f'})
        mapped[size_t(c)] = true;
    return mapped;
}();
}

bool isMappedCharacter(QChar c)
{
    return c.unicode() < 0x80 && mappedAscii[c.unicode()];
}

bool holdsMappedCharacter(QStringView name)
{
    return std::any_of(name.begin(), name.end(), isMappedCharacter);
}

namespace {
// The characters of a name that pass the test, each once, in the order they first appear.
QString charactersWhere(QStringView name, bool (*test)(QChar))
{
    QString found;
    for (QChar c : name) {
        if (test(c) && !found.contains(c))
            found += c;
    }
    return found;
}
}

QString mappedCharacters(QStringView name)
{
    return charactersWhere(name, isMappedCharacter);
}

bool holdsCharacterOutsideUcs2(QStringView name)
{
    return std::any_of(name.begin(), name.end(), [](QChar c) { return c.isSurrogate(); });
}

QString discName(const DiscTarget &target, QStringView name)
{
    // Most names are ASCII that the disc records as it is, and need no look at each character.
    if (name.size() <= target.nameLimit
        && std::none_of(name.begin(), name.end(), [](QChar c) { return c.unicode() >= 0x80 || mappedAscii[c.unicode()]; }))
        return name.toString();
    QString onDisc(std::min<qsizetype>(name.size(), target.nameLimit), Qt::Uninitialized);
    QChar *out = onDisc.data();
    const QChar *const end = out + onDisc.size();
    for (qsizetype at = 0; at < name.size() && out != end; ++at) {
        const QChar c = name[at];
        const bool pair = c.isHighSurrogate() && at + 1 < name.size() && name[at + 1].isLowSurrogate();
        if (target.ucs2Only && c.isSurrogate()) {
            at += pair ? 1 : 0; // a pair is one character, and becomes one "_"
            *out++ = u'_';
        } else if (pair && end - out < 2) {
            break; // a pair is not split by the cut
        } else {
            *out++ = isMappedCharacter(c) ? QChar(u'_') : c;
            if (pair)
                *out++ = name[++at];
        }
    }
    onDisc.truncate(out - onDisc.constData());
    return onDisc;
}

namespace {
constexpr std::array<bool, 128> refusedAscii = [] {
    std::array<bool, 128> refused{};
    for (int c = 0; c < 0x20; ++c)
        refused[size_t(c)] = true;
    for (char c : {'"', '*', '/', ':', '<', '>', '?', '\\', '|'})
        refused[size_t(c)] = true;
    return refused;
}();
}

bool isRefusedOnWindows(QChar c)
{
    return c.unicode() < 0x80 && refusedAscii[c.unicode()];
}

QString refusedCharacters(QStringView name)
{
    return charactersWhere(name, isRefusedOnWindows);
}

bool isReservedDeviceName(QStringView name)
{
    // The part before the first dot, without the blanks at its end, names the device.
    QStringView device = name.left(name.indexOf(u'.'));
    while (device.endsWith(u' '))
        device.chop(1);
    if (device.size() == 3) {
        for (QStringView reserved : {u"CON", u"PRN", u"AUX", u"NUL"}) {
            if (device.compare(reserved, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
    return device.size() == 4 && (device.left(3).compare(u"COM", Qt::CaseInsensitive) == 0
                                  || device.left(3).compare(u"LPT", Qt::CaseInsensitive) == 0)
        && device[3] >= u'1' && device[3] <= u'9';
}

bool endsInDotOrBlank(QStringView name)
{
    return name.endsWith(u'.') || name.endsWith(u' ');
}

QStringView withoutTrailingDotsAndBlanks(QStringView name)
{
    while (endsInDotOrBlank(name))
        name.chop(1);
    return name;
}

QString caseKey(const DiscTarget &target, QStringView name)
{
    QString key(name.size(), Qt::Uninitialized);
    // A surrogate is no character of its own, and stays as it is.
    std::transform(name.begin(), name.end(), key.begin(), [&](QChar c) {
        return c.isSurrogate() || target.upcaseKeeps.contains(c) ? c : c.toUpper();
    });
    if (target.caseRule == DiscTarget::CaseRule::UpcaseOrLowercase) {
        // Qt keeps "İ" as it is, where the simple lowercase mapping makes it "i".
        for (QChar &c : key)
            c = c.isSurrogate() ? c : c == QChar(0x130) ? QChar(u'i') : c.toLower();
    }
    return key;
}

WindowsNameFit windowsNameFit(const DiscTarget &target, QStringView name)
{
    WindowsNameFit fit;
    fit.tooLong = name.size() > target.nameLimit;
    fit.refused = std::any_of(name.begin(), name.end(), isRefusedOnWindows);
    fit.reserved = isReservedDeviceName(name);
    fit.trailing = endsInDotOrBlank(name);
    fit.outsideUcs2 = target.ucs2Only && holdsCharacterOutsideUcs2(name);
    return fit;
}

NameFit nameFit(const DiscTarget &target, QStringView name, bool folder)
{
    if (target.isoLevel == 1 || target.isoLevel == 2)
        return isoNameFit(target, name, folder);
    NameFit fit;
    fit.tooLong = nameLength(target, name) > target.nameLimit;
    // Level 4 keeps every character as it is.
    if (target.lengthIn == DiscTarget::Length::Bytes)
        return fit;
    bool surrogate = false;
    for (QChar c : name) {
        if (c.unicode() < 0x80)
            fit.mapped = fit.mapped || mappedAscii[c.unicode()];
        else
            surrogate = surrogate || c.isSurrogate();
    }
    fit.outsideUcs2 = target.ucs2Only && surrogate;
    return fit;
}

int nameLength(const DiscTarget &target, QStringView name)
{
    switch (target.lengthIn) {
    case DiscTarget::Length::Units:
        break;
    case DiscTarget::Length::Bytes:
        // A surrogate pair's four bytes, two a unit.
        return int(std::accumulate(name.begin(), name.end(), qsizetype(0), [](qsizetype bytes, QChar c) {
            return bytes + (c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 || c.isSurrogate() ? 2 : 3);
        }));
    case DiscTarget::Length::DString:
        if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() > 0xff; }))
            return int(name.size() * 2);
        break;
    }
    return int(name.size());
}

bool canHoldName(const DiscTarget &target, QStringView name, bool folder)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    if (target.windowsNames)
        return windowsNameFit(target, name).fits();
    return nameFit(target, name, folder).fits();
}

bool canHoldPathUnits(const DiscTarget &target, qsizetype units)
{
    return target.pathUnits == noPathLimit || units <= target.pathUnits;
}

bool canHoldDepth(const DiscTarget &target, int names)
{
    return target.depthLimit == noDepthLimit || names <= target.depthLimit;
}

bool canHoldPathLength(const DiscTarget &target, qsizetype units, int names)
{
    return units <= mostPathUnits(target, names);
}

int mostPathUnits(const DiscTarget &target, int names)
{
    if (target.pathBytes == noPathLimit)
        return noPathLimit;
    // The root's byte and, for each name, its byte and two a unit: the units of the names
    // are the units of the path but for its separators, one fewer than its names. So
    // 1 + names + 2 * (units - (names - 1)) may be at most the target's bytes.
    return (target.pathBytes - 1 - names) / 2 + names - 1;
}

namespace {
// One step through a name's bytes: a character, or a byte that is not UTF-8.
struct Utf8Step
{
    char32_t character = 0;
    int bytes = 1;
    bool valid = false;
    bool unfinished = false; // the start of a character, cut off by the name's end
};

// The bounds of the second byte of a sequence depend on its first, so that every character
// has one form only and none is a surrogate.
Utf8Step stepAt(std::string_view name, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(name[at]);
    if (lead < 0x80)
        return {lead, 1, true, false};
    int length = 0;
    unsigned char low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : low;
        high = lead == 0xed ? 0x9f : high;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : low;
        high = lead == 0xf4 ? 0x8f : high;
    } else {
        return {};
    }
    char32_t character = lead & (0x7f >> length);
    int taken = 1;
    for (; taken < length && at + std::size_t(taken) < name.size(); ++taken) {
        const auto next = static_cast<unsigned char>(name[at + std::size_t(taken)]);
        if (next < (taken == 1 ? low : 0x80) || next > (taken == 1 ? high : 0xbf))
            return {};
        character = character << 6 | (next & 0x3f);
    }
    if (taken < length)
        return {0, 1, false, true};
    return {character, length, true, false};
}

// xorriso's cut of a file's name: the part before the last dot and the extension share the
// length, the extension keeping at least 3 units; a dot at the end is part of the name.
QString cutLikeXorriso(const QString &name, int limit, bool folder)
{
    if (name.size() <= limit)
        return name;
    const qsizetype dot = folder ? -1 : name.lastIndexOf(u'.');
    if (dot < 0 || dot == name.size() - 1)
        return name.left(limit);
    const qsizetype stem = dot, extension = name.size() - dot - 1;
    if (stem + extension <= limit)
        return name;
    const qsizetype keptExtension = std::min(extension, std::max<qsizetype>(limit - stem, 3));
    const qsizetype keptStem = std::min(stem, limit - keptExtension);
    return name.left(keptStem) + u'.' + name.mid(dot + 1, keptExtension);
}
}

std::optional<QString> writtenName(const DiscTarget &target, DiscWriter writer, std::string_view name, bool folder)
{
    if (target.isoLevel != 0)
        return writtenIsoName(target, writer, name, folder);
    const auto mapped = [writer](QChar c) {
        return c.unicode() < 0x80 && mappedAscii[c.unicode()] && (writer == DiscWriter::Genisoimage || c != QChar(0x7f));
    };
    QString written;
    // Most names are ASCII, which both programs take byte for byte.
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        written = QString::fromLatin1(name.data(), qsizetype(name.size()));
    for (std::size_t at = 0; !ascii && at < name.size();) {
        const Utf8Step step = stepAt(name, at);
        if (writer == DiscWriter::Genisoimage) {
            // A character cut off by the name's end is cut away.
            if (step.unfinished)
                break;
            if (step.valid && step.character > 0xffff) {
                if (written.isEmpty())
                    return std::nullopt;
                break;
            }
            if (!step.valid)
                return std::nullopt;
            written += QChar(char16_t(step.character));
        } else {
            written += !step.valid || step.character > 0xffff ? QChar(u'_') : QChar(char16_t(step.character));
        }
        at += std::size_t(step.bytes);
    }
    for (QChar &c : written) {
        if (mapped(c))
            c = u'_';
    }
    if (writer == DiscWriter::Genisoimage)
        return written.left(target.nameLimit);
    return cutLikeXorriso(written, target.nameLimit, folder);
}
