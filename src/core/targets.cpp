// SPDX-License-Identifier: MIT
#include "targets.h"

#include "isonames.h"
#include "names.h"

#include <QMutex>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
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

namespace {
// Targets given together: the narrowest of each of their rules, and the targets themselves.
DiscTarget together(const QList<const DiscTarget *> &members, QStringView name)
{
    DiscTarget all = *members.first();
    all.name = name;
    all.members = members;
    all.lengthIn = DiscTarget::Length::Units;
    all.caseRule = DiscTarget::CaseRule::Folded;
    all.isoLevel = 0;
    all.writers = 0;
    all.upcaseKeeps = {};
    for (const DiscTarget *member : members) {
        all.nameLimit = std::min(all.nameLimit, unitsHeld(*member));
        all.ucs2Only = all.ucs2Only || member->ucs2Only;
        all.depthLimit = std::min(all.depthLimit, member->depthLimit);
        all.pathBytes = std::min(all.pathBytes, member->pathBytes);
        all.pathUnits = std::min(all.pathUnits, member->pathUnits);
        all.windowsNames = all.windowsNames || member->windowsNames;
    }
    return all;
}
}

const DiscTarget *discTarget(QStringView name)
{
    const QList<DiscTarget> &targets = discTargets();
    if (!name.contains(u',')) {
        const auto found = std::find_if(targets.begin(), targets.end(),
                                        [&](const DiscTarget &target) { return target.name == name; });
        return found == targets.end() ? nullptr : &*found;
    }
    QList<const DiscTarget *> members;
    for (QStringView each : name.split(u',')) {
        const DiscTarget *member = discTarget(each);
        if (!member || member->name != each || members.contains(member))
            return nullptr;
        members.append(member);
    }
    // Made once for each list of names, and kept as long as the program runs.
    static QMutex lock;
    static std::map<QString, std::pair<std::unique_ptr<QString>, std::unique_ptr<DiscTarget>>> made;
    const QMutexLocker locked(&lock);
    auto &[ownName, target] = made[name.toString()];
    if (!target) {
        ownName = std::make_unique<QString>(name.toString());
        target = std::make_unique<DiscTarget>(together(members, *ownName));
    }
    return target.get();
}

int unitsHeld(const DiscTarget &target)
{
    switch (target.lengthIn) {
    case DiscTarget::Length::Units:
        break;
    case DiscTarget::Length::Bytes:
        return target.nameLimit / 3; // three bytes a unit at most
    case DiscTarget::Length::DString:
        return target.nameLimit / 2;
    }
    return target.nameLimit;
}

bool recordsCharacter(const DiscTarget &target, char32_t c)
{
    if (!target.members.isEmpty())
        return std::all_of(target.members.begin(), target.members.end(),
                           [&](const DiscTarget *member) { return recordsCharacter(*member, c); });
    if (target.lengthIn == DiscTarget::Length::Bytes)
        return true;
    if (target.isoLevel != 0)
        return c < 0x80 && isIsoCharacter(QChar(char16_t(c)));
    if (c > 0xffff)
        return !target.ucs2Only;
    const QChar unit{char16_t(c)};
    return target.windowsNames ? !isRefusedOnWindows(unit) : !isMappedCharacter(unit);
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

QString planKey(const DiscTarget &target, const QString &name)
{
    QString key = name;
    const auto byTable = [&key](const DiscTarget &volume) {
        if (volume.windowsNames)
            key = caseKey(volume, key);
    };
    if (target.members.isEmpty())
        byTable(target);
    for (const DiscTarget *member : target.members)
        byTable(*member);
    return caseFolded(key);
}

WindowsNameFit windowsCharacterFit(QStringView name)
{
    WindowsNameFit fit;
    fit.refused = std::any_of(name.begin(), name.end(), isRefusedOnWindows);
    fit.reserved = isReservedDeviceName(name);
    fit.trailing = endsInDotOrBlank(name);
    return fit;
}

WindowsNameFit windowsNameFit(const DiscTarget &target, QStringView name, WindowsNameFit alike)
{
    alike.tooLong = name.size() > target.nameLimit;
    alike.outsideUcs2 = target.ucs2Only && holdsCharacterOutsideUcs2(name);
    return alike;
}

WindowsNameFit windowsNameFit(const DiscTarget &target, QStringView name)
{
    return windowsNameFit(target, name, windowsCharacterFit(name));
}

NameFit discCharacterFit(QStringView name)
{
    NameFit fit;
    for (QChar c : name) {
        if (c.unicode() < 0x80)
            fit.mapped = fit.mapped || mappedAscii[c.unicode()];
        else
            fit.outsideUcs2 = fit.outsideUcs2 || c.isSurrogate();
    }
    return fit;
}

NameFit nameFit(const DiscTarget &target, QStringView name, NameFit characters)
{
    NameFit fit;
    fit.tooLong = nameLength(target, name) > target.nameLimit;
    // Level 4 keeps every character as it is.
    if (target.lengthIn == DiscTarget::Length::Bytes)
        return fit;
    fit.mapped = characters.mapped;
    fit.outsideUcs2 = target.ucs2Only && characters.outsideUcs2;
    return fit;
}

NameFit nameFit(const DiscTarget &target, QStringView name, bool folder)
{
    if (target.isoLevel == 1 || target.isoLevel == 2)
        return isoNameFit(target, name, folder);
    return nameFit(target, name, discCharacterFit(name));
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
    if (!target.members.isEmpty())
        return std::all_of(target.members.begin(), target.members.end(),
                           [&](const DiscTarget *member) { return canHoldName(*member, name, folder); });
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
