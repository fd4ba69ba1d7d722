// SPDX-License-Identifier: MIT
// The suggested names for a disc of plain ISO 9660 of levels 1 and 2: upper case, "_" for
// every other character, one dot before a short extension, cut to the level's lengths and
// numbered "_2", "_3", ... at the end of the stem where names would be one.
#include "suggestion.h"

#include "isonames.h"
#include "names.h"
#include "nativenames.h"

#include <QHash>

#include <algorithm>

namespace {
// An extension is kept when it is this short; a longer "extension" is more likely words.
constexpr qsizetype longestIsoExtension = 8;

// A name as the disc can record it, before any cut: its stem and its extension, without the dot.
struct IsoParts
{
    QString stem, extension;
};

// The dot before the extension of a file's name: the last, with something before it and a
// short extension of no blanks after it; -1 where there is none.
qsizetype isoSeparator(const QString &name, bool folder)
{
    const qsizetype dot = folder ? -1 : name.lastIndexOf(u'.');
    if (dot <= 0 || dot + 1 == name.size() || name.size() - dot - 1 > longestIsoExtension)
        return -1;
    return name.indexOf(u' ', dot) < 0 ? dot : -1;
}

// The name's characters as the disc records them: letters upper case, any other character
// (a pair of surrogates being one) and every dot but the separator "_". A folder has no
// extension, as the programs write a folder's name with no dot.
IsoParts isoParts(const QString &name, bool folder)
{
    const qsizetype separator = isoSeparator(name, folder);
    IsoParts parts;
    QString *into = &parts.stem;
    for (qsizetype at = 0; at < name.size(); ++at) {
        const QChar c = name[at];
        if (at == separator) {
            into = &parts.extension;
            continue;
        }
        if (c.isHighSurrogate() && at + 1 < name.size() && name[at + 1].isLowSurrogate())
            ++at;
        if (c >= u'a' && c <= u'z')
            *into += QChar(c.unicode() - u'a' + u'A');
        else
            *into += isIsoCharacter(c) ? c : QChar(u'_');
    }
    // ".tar.gz" says more as ".TGZ", as genisoimage writes it, than cut to ".GZ" at level 1.
    if (parts.extension == u"GZ" && parts.stem.size() > 4 && parts.stem.endsWith(u"_TAR")) {
        parts.stem.chop(4);
        parts.extension = QStringLiteral("TGZ");
    }
    return parts;
}

// The most characters the stem may have beside the extension: 8 at level 1; at level 2, 31
// with the extension and its dot, 29 without, as a file's name (a folder's may have 30, but
// a plan's new names are held to a file's rules); and no more than the room leaves.
qsizetype stemRoom(const IsoParts &parts, int level, int mostUnits)
{
    const qsizetype dotted = parts.extension.isEmpty() ? 0 : parts.extension.size() + 1;
    const qsizetype levelRoom = level == 1 ? 8 : dotted ? 31 - dotted : 29;
    return std::min<qsizetype>(levelRoom, mostUnits - dotted);
}

// The stem cut to `room`, without the "_" at the new end.
QString cutIsoStem(const QString &stem, qsizetype room)
{
    if (room <= 0)
        return {};
    QString cut = stem.left(room);
    while (cut.size() > 1 && cut.size() < stem.size() && cut.endsWith(u'_'))
        cut.chop(1);
    return cut;
}

// The stem with the last number that the cut to `room` loses put after a shorter cut
// ("SESSION_07999" in 8: "SES07999"); empty where the cut loses no number or leaves no room.
QString isoStemWithLostNumber(const QString &stem, qsizetype room)
{
    qsizetype end = stem.size();
    while (end > room && !stem[end - 1].isDigit())
        --end;
    qsizetype begin = end;
    while (begin > 0 && stem[begin - 1].isDigit())
        --begin;
    const qsizetype digits = end - begin;
    if (digits == 0 || end <= room || begin == 0 || digits >= room)
        return {};
    return cutIsoStem(stem.left(begin), room - digits) + stem.mid(begin, digits);
}

// The first number with more digits than this one: 10 for 2, 100 for 10.
qsizetype firstOfNextWidth(qsizetype number)
{
    qsizetype end = 10;
    while (end <= number)
        end *= 10;
    return end;
}

QString joined(const QString &stem, const QString &extension)
{
    return extension.isEmpty() ? stem : stem + u'.' + extension;
}

// What the suggestions of one folder have to leave free: the folded names of the folder, each
// counted, and the folded suggestions; a name may take the folded form of its own.
struct IsoFolder
{
    const DiscTarget &target;
    const int level, mostUnits;
    QHash<QString, int> namesFolded;
    QSet<QString> suggested;
    QHash<QString, qsizetype> nextNumbers; // by cut stem and extension: the first number untried

    bool free(const QString &candidate, const QString &ownFolded) const
    {
        const QString folded = caseFolded(candidate);
        return !suggested.contains(folded) && namesFolded.value(folded) - int(folded == ownFolded) <= 0;
    }
    QString firstFree(const QString &name, bool folder, qsizetype tries);
};

// The first of the candidates for a name ("CUT", "CUT_2", ...) that is free, out of at most
// `tries`; empty where the room is too small for any.
QString IsoFolder::firstFree(const QString &name, bool folder, qsizetype tries)
{
    IsoParts parts = isoParts(name, folder);
    if (level == 1)
        parts.extension.truncate(3);
    const qsizetype room = stemRoom(parts, level, mostUnits);
    const QString ownFolded = caseFolded(name);
    QString candidate = cutIsoStem(parts.stem, room);
    // Windows keeps the device names: "CON" becomes "CON_".
    if (target.windowsNames && isReservedDeviceName(joined(candidate, parts.extension)) && candidate.size() < room)
        candidate += u'_';
    if (!candidate.isEmpty() && free(joined(candidate, parts.extension), ownFolded))
        return joined(candidate, parts.extension);
    if (const QString lost = isoStemWithLostNumber(parts.stem, room);
        !lost.isEmpty() && free(joined(lost, parts.extension), ownFolded))
        return joined(lost, parts.extension);
    for (qsizetype number = 2; number <= tries; ++number) {
        const QString suffix = u'_' + QString::number(number);
        const QString cut = cutIsoStem(parts.stem, room - suffix.size());
        if (cut.isEmpty())
            return {};
        // The numbers of one cut up to the remembered one were taken, and stay taken.
        qsizetype &next = nextNumbers[cut + u'.' + parts.extension + u'.' + QString::number(suffix.size())];
        if (next > number) {
            number = std::min(next, firstOfNextWidth(number)) - 1;
            continue;
        }
        if (free(joined(cut + suffix, parts.extension), ownFolded)) {
            next = number + 1;
            return joined(cut + suffix, parts.extension);
        }
    }
    return {};
}
}

int isoNamesLevel(const DiscTarget &target)
{
    if (target.members.isEmpty())
        return target.isoLevel == 1 || target.isoLevel == 2 ? target.isoLevel : 0;
    int level = 0;
    for (const DiscTarget *member : target.members) {
        const int own = isoNamesLevel(*member);
        level = own && (!level || own < level) ? own : level;
    }
    return level;
}

std::vector<QString> suggestedIsoNames(const std::vector<platform::NativeStringView> &names,
                                       const std::vector<bool> &folders, const DiscTarget &target, int mostUnits)
{
    IsoFolder folder{target, isoNamesLevel(target), mostUnits, {}, {}, {}};
    std::vector<QString> texts(names.size());
    std::vector<std::size_t> changing;
    for (std::size_t index = 0; index < names.size(); ++index) {
        texts[index] = displayName(names[index]);
        ++folder.namesFolded[caseFolded(texts[index])];
        const bool exact = nativeName(texts[index]) == names[index];
        if (!exact || texts[index].size() > mostUnits || !canHoldName(target, texts[index], folders[index]))
            changing.push_back(index);
    }
    std::sort(changing.begin(), changing.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    std::vector<QString> suggestions(names.size());
    for (std::size_t index : changing) {
        const qsizetype tries = qsizetype(names.size() + std::size_t(folder.suggested.size())) + 1;
        suggestions[index] = folder.firstFree(texts[index], folders[index], tries);
        if (!suggestions[index].isEmpty())
            folder.suggested.insert(caseFolded(suggestions[index]));
    }
    return suggestions;
}
