// SPDX-License-Identifier: MIT
#include "targets.h"

#include <algorithm>
#include <array>

const QList<DiscTarget> &discTargets()
{
    // Joliet names have at most 64 units; the longer form takes 103, as many as fit in a
    // directory record. xorriso refuses a Joliet path whose UCS-2 form, its leading separator
    // included, takes more than 240 bytes: 119 units inside the disc. With -joliet-long it
    // sets no limit, and genisoimage none at all.
    static const QList<DiscTarget> targets{
        {DiscTarget::Joliet, u"joliet", defaultNameLimit, true, 7, 119},
        {DiscTarget::JolietLong, u"joliet-long", 103, true, 7, noPathLimit},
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

QString mappedCharacters(QStringView name)
{
    QString found;
    for (QChar c : name) {
        if (isMappedCharacter(c) && !found.contains(c))
            found += c;
    }
    return found;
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

NameFit nameFit(const DiscTarget &target, QStringView name)
{
    NameFit fit;
    fit.tooLong = name.size() > target.nameLimit;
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

bool canHoldName(const DiscTarget &target, QStringView name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    return nameFit(target, name).fits();
}

bool canHoldDepth(const DiscTarget &target, int names)
{
    return names <= target.depthLimit;
}

bool canHoldPathLength(const DiscTarget &target, qsizetype units)
{
    return units <= target.pathLimit;
}
