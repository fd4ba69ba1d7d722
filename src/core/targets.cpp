#include "targets.h"

#include <algorithm>

const QList<DiscTarget> &discTargets()
{
    // Joliet names have at most 64 units; the longer form takes 103, as many as fit in a
    // directory record. xorriso refuses a Joliet path whose UCS-2 form, its leading separator
    // included, takes more than 240 bytes: 119 units inside the disc. With -joliet-long it
    // sets no limit, and genisoimage none at all.
    static const QList<DiscTarget> targets{
        {DiscTarget::Joliet, u"joliet", 64, true, 7, 119},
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

bool isMappedCharacter(QChar c)
{
    switch (c.unicode()) {
    case u'*': case u'/': case u':': case u';': case u'?': case u'\\': case 0x7f:
        return true;
    default:
        return c.unicode() < 0x20;
    }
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
    QString onDisc;
    onDisc.reserve(std::min<qsizetype>(name.size(), target.nameLimit));
    for (qsizetype at = 0; at < name.size() && onDisc.size() < target.nameLimit; ++at) {
        const QChar c = name[at];
        if (c.isHighSurrogate() && at + 1 < name.size() && name[at + 1].isLowSurrogate())
            ++at; // a pair is one character, and becomes one "_"
        const bool replaced = isMappedCharacter(c) || (target.ucs2Only && c.isSurrogate());
        onDisc += replaced ? QChar(u'_') : c;
    }
    return onDisc;
}

bool canHoldName(const DiscTarget &target, QStringView name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    return name.size() <= target.nameLimit && !holdsMappedCharacter(name)
           && !(target.ucs2Only && holdsCharacterOutsideUcs2(name));
}

bool canHoldDepth(const DiscTarget &target, int names)
{
    return names <= target.depthLimit;
}

bool canHoldPathLength(const DiscTarget &target, qsizetype units)
{
    return units <= target.pathLimit;
}
