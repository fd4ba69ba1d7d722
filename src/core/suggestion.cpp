// SPDX-License-Identifier: MIT
#include "suggestion.h"

#include "names.h"
#include "nativenames.h"
#include "shownname.h"
#include "foldedhash.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace {
// An extension is kept when it is this short; a longer "extension" is more likely words.
constexpr qsizetype longestExtension = 8;
// A cut moves back to the word boundary before it when that loses at most this many units.
constexpr qsizetype wordBoundaryReach = 10;

bool recorded(const NameRoom &room, char32_t c)
{
    return c < 0x80 ? room.recordsAscii[c] : room.records(c);
}

// Whether every grapheme cluster of the text is one unit: ASCII without a carriage return
// (which a line feed joins), as most names are.
bool clustersAreUnits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80 && c != u'\r'; });
}

NameRoom withAsciiTable(NameRoom room)
{
    for (char32_t c = 0; c < 0x80; ++c)
        room.recordsAscii[c] = room.records(c);
    return room;
}

bool isWordSeparator(QChar c)
{
    return c == u' ' || c == u'-' || c == u'_' || c == u'.';
}

// The name with each grapheme cluster that holds a character the room cannot record as "_".
QString recordable(const QString &name, const NameRoom &room)
{
    if (clustersAreUnits(name)) {
        // Shared, not copied, when every character is recorded, as for most names.
        QString result = name;
        for (qsizetype at = 0; at < result.size(); ++at) {
            if (!room.recordsAscii[result.at(at).unicode()])
                result[at] = u'_';
        }
        return result;
    }
    const auto recordedCluster = [&](QStringView cluster) {
        const QList<uint> points = cluster.toUcs4();
        return std::all_of(points.begin(), points.end(),
                           [&](uint point) { return recorded(room, char32_t(point)); });
    };
    QString result;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, name);
    for (qsizetype start = 0; start < name.size();) {
        const qsizetype end = clusters.toNextBoundary();
        const QStringView cluster = QStringView(name).mid(start, end - start);
        if (recordedCluster(cluster))
            result += cluster;
        else
            result += u'_';
        start = end;
    }
    return result;
}

// The stem cut to at most `room` units: at a grapheme boundary, moved back to a word
// boundary when that is near, without blanks and dots at its new end.
QString cutStem(const QString &stem, qsizetype room)
{
    if (stem.size() <= room)
        return stem;
    if (room <= 0)
        return {};
    // Most names need no search for their clusters' boundaries: every place is one.
    std::optional<QTextBoundaryFinder> clusters;
    if (!clustersAreUnits(stem))
        clusters.emplace(QTextBoundaryFinder::Grapheme, stem);
    const auto atBoundary = [&](qsizetype at) {
        if (!clusters)
            return true;
        clusters->setPosition(at);
        return clusters->isAtBoundary();
    };
    qsizetype cut = room;
    if (!atBoundary(cut))
        cut = clusters->toPreviousBoundary();
    if (!isWordSeparator(stem.at(cut))) {
        for (qsizetype at = cut - 1; at > 0 && at >= cut - wordBoundaryReach; --at) {
            if (isWordSeparator(stem.at(at)) && atBoundary(at)) {
                cut = at;
                break;
            }
        }
    }
    QString cutPart = stem.left(cut);
    while (!cutPart.isEmpty() && (cutPart.endsWith(u' ') || cutPart.endsWith(u'.')))
        cutPart.chop(1);
    return cutPart;
}

// The extension, with its dot, when it is short and something comes before it.
qsizetype extensionStart(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || name.size() - dot - 1 > longestExtension || dot == name.size() - 1)
        return name.size();
    const QStringView extension = QStringView(name).mid(dot + 1);
    if (std::any_of(extension.begin(), extension.end(), [](QChar c) { return c.isSpace(); }))
        return name.size();
    const QStringView stem = QStringView(name).left(dot);
    if (std::all_of(stem.begin(), stem.end(), [](QChar c) { return c == u' ' || c == u'.'; }))
        return name.size();
    // A compressed archive's two extensions go together: "x.tar.gz" stays an archive.
    constexpr QLatin1StringView archive(".tar");
    if (stem.size() > archive.size() && stem.endsWith(archive, Qt::CaseInsensitive))
        return dot - archive.size();
    return dot;
}
}

NameRoom NameRoom::of(const DiscTarget &target)
{
    NameRoom room;
    room.mostUnits = unitsHeld(target);
    room.records = [&target](char32_t c) { return recordsCharacter(target, c); };
    room.windowsNames = target.windowsNames;
    room.key = [&target](const QString &name) { return planKey(target, discName(target, name)); };
    room.folded = [&target](const QString &name) { return planKey(target, name); };
    return withAsciiTable(std::move(room));
}

NameRoom NameRoom::shorterThan(int limit)
{
    NameRoom room;
    room.mostUnits = limit - 1;
    room.records = [](char32_t c) { return c > 0xffff || !isMappedCharacter(QChar(char16_t(c))); };
    room.key = caseFolded;
    room.folded = caseFolded;
    return withAsciiTable(std::move(room));
}

bool roomHolds(const NameRoom &room, const QString &name)
{
    if (name.size() > room.mostUnits)
        return false;
    if (room.windowsNames && (isReservedDeviceName(name) || endsInDotOrBlank(name)))
        return false;
    if (std::all_of(name.begin(), name.end(), [&](QChar c) { return c.unicode() < 0x80 && room.recordsAscii[c.unicode()]; }))
        return true;
    const QList<uint> points = name.toUcs4();
    return std::all_of(points.begin(), points.end(), [&](uint c) { return recorded(room, char32_t(c)); });
}

namespace {
// Where names differ only in a number that the cut loses ("... Session 07999"), their cut stems
// are one: the last number of the stem after the cut, put after a shorter cut, tells them
// apart before a count does. Nothing when the stem has no such number, or no room for it.
QString withLostNumber(const QString &stem, qsizetype room, qsizetype cutAt)
{
    qsizetype end = stem.size();
    while (end > cutAt && !stem[end - 1].isDigit())
        --end;
    qsizetype begin = end;
    while (begin > cutAt && stem[begin - 1].isDigit())
        --begin;
    const qsizetype digits = end - begin;
    if (digits == 0 || begin == cutAt || digits > 20 || begin == 0)
        return {};
    const QString head = cutStem(stem.left(begin), room - digits - 1);
    if (head.size() < 6)
        return {};
    return head + u' ' + stem.mid(begin, digits);
}

// The name's stem and the extension, with its dot, that a suggestion keeps: none where it
// leaves no room for a numbered stem.
std::pair<QString, QString> stemAndExtension(const QString &mapped, const NameRoom &room)
{
    qsizetype split = extensionStart(mapped);
    if (room.mostUnits - (mapped.size() - split) < 6)
        split = mapped.size();
    QString stem = mapped.left(split);
    const QString extension = mapped.mid(split);
    if (room.windowsNames) {
        if (extension.isEmpty())
            stem = withoutTrailingDotsAndBlanks(stem).toString();
        // The device's name is the part before the first dot.
        if (stem.isEmpty() || isReservedDeviceName(stem + extension))
            stem.insert(stem.contains(u'.') ? stem.indexOf(u'.') : stem.size(), u'_');
    }
    return {stem, extension};
}

// The first of the suggestions for a name ("cut", "cut (2)", ...) whose key is not taken,
// out of at most `tries`; its key in *key. With `nextNumbers`, what was tried is remembered:
// the numbers of one width share a cut stem, and what is taken stays taken, so a name whose
// stem is cut to one that an earlier name was cut to (by key) begins where that one ended.
// Many names of one stem then cost a try or two each, not one for every name before them.
QString firstFree(const QString &name, const NameRoom &room, qsizetype tries,
                  const std::function<bool(const QString &key)> &taken, QString *key,
                  QHash<QString, qsizetype> *nextNumbers = nullptr)
{
    if (room.mostUnits < 1)
        return {};
    const auto [stem, extension] = stemAndExtension(recordable(name, room), room);
    const bool fitsUncut = !stem.isEmpty()
        && stem.size() + extension.size() + QString::number(tries).size() + 3 <= room.mostUnits;
    QString cut;
    qsizetype cutFor = -1; // the width of the suffix that `cut` leaves room for
    qsizetype *next = nullptr;
    bool triedLostNumber = false;
    for (qsizetype number = 1; number <= tries;) {
        if (number == 2 && !triedLostNumber) {
            triedLostNumber = true;
            QString candidate = withLostNumber(stem, room.mostUnits - extension.size(), cut.size());
            candidate += extension;
            *key = room.key(candidate);
            if (candidate.size() > extension.size() && !taken(*key))
                return candidate;
        }
        const QString suffix = number == 1 ? QString() : QStringLiteral(" (%1)").arg(number);
        // A stem that fits beside every suffix is never cut: all the numbers share it.
        const bool newWidth = suffix.size() != cutFor && (cutFor < 0 || !fitsUncut);
        if (newWidth) {
            cutFor = suffix.size();
            cut = cutStem(stem, room.mostUnits - extension.size() - suffix.size());
            if (cut.isEmpty() && suffix.isEmpty())
                cut = QStringLiteral("_");
            if (cut.isEmpty())
                return {};
        }
        // Most names are free at once; from the first number on, what was tried is remembered.
        if (nextNumbers && number >= 2 && (newWidth || !next)) {
            next = &(*nextNumbers)[room.key(cut) + QChar() + room.key(extension)
                                   + QChar() + QString::number(fitsUncut ? -1 : cutFor)];
            // The numbers of this width (2 to 9, 10 to 99, ...) up to the remembered one are taken.
            const qsizetype widthEnd = fitsUncut ? tries + 1 : number == 2 ? 10 : number * 10;
            if (*next > number) {
                number = std::min(*next, widthEnd);
                continue;
            }
        }
        QString candidate = cut + suffix;
        candidate += extension;
        *key = room.key(candidate);
        if (!taken(*key)) {
            if (next)
                *next = number + 1;
            return candidate;
        }
        ++number;
    }
    return {};
}

}

QString suggestedName(const QString &name, const NameRoom &room, QSet<QString> &taken)
{
    QString key;
    const QString suggestion = firstFree(name, room, taken.size() + 1,
                                         [&](const QString &key) { return taken.contains(key); }, &key);
    if (!suggestion.isEmpty())
        taken.insert(key);
    return suggestion;
}

namespace {
// A folder's names as the suggestions read them: each one's text where it is needed, its
// folded form (the key of a name the room holds), whether the room holds it, and its hash.
// A plain ASCII name the room holds, as most are, gets only a hash, and its folded form
// when it is asked for.
struct FolderNames
{
    const std::vector<platform::NativeStringView> &names;
    std::vector<QString> decoded, folded;
    std::vector<bool> holds;
    std::vector<HashedIndex> byHash; // sorted

    FolderNames(const std::vector<platform::NativeStringView> &names, const NameRoom &room);
    const QString &foldedOf(std::size_t index)
    {
        if (folded[index].isNull())
            folded[index] = caseFolded(QString::fromLatin1(names[index].data(), qsizetype(names[index].size())));
        return folded[index];
    }
    // Whether the key is one of the names', letter case ignored.
    bool holdsKey(const QString &key)
    {
        auto same = std::lower_bound(byHash.begin(), byHash.end(), HashedIndex{hashOfFolded(key), 0});
        for (; same != byHash.end() && same->first == hashOfFolded(key); ++same) {
            if (foldedOf(same->second) == key)
                return true;
        }
        return false;
    }
};

FolderNames::FolderNames(const std::vector<platform::NativeStringView> &names, const NameRoom &room)
    : names(names), decoded(names.size()), folded(names.size()), holds(names.size()), byHash(names.size())
{
    for (std::size_t index = 0; index < names.size(); ++index) {
        const std::string_view bytes = names[index];
        const bool plain = showsAsItIs(bytes);
        if (plain && bytes.size() <= std::size_t(std::max(room.mostUnits, 0))
            && std::all_of(bytes.begin(), bytes.end(), [&](char c) { return room.recordsAscii[size_t(c)]; })
            && !(room.windowsNames && !roomHolds(room, QString::fromLatin1(bytes.data(), qsizetype(bytes.size()))))) {
            holds[index] = true;
            byHash[index] = {asciiFoldedHash(bytes), std::uint32_t(index)};
            continue;
        }
        QString &text = decoded[index];
        text = plain ? QString::fromLatin1(bytes.data(), qsizetype(bytes.size())) : displayName(bytes);
        const bool exact = plain || nativeName(text) == bytes;
        folded[index] = room.folded(text);
        if (!exact)
            text.replace(QChar::ReplacementCharacter, u'_');
        holds[index] = exact && roomHolds(room, text);
        byHash[index] = {hashOfFolded(folded[index]), std::uint32_t(index)};
    }
}

// The names that change: those the room does not hold, and those whose key is that of a name
// before them in byte order that stays. Only names of one hash can be one, and only those few
// are put in byte order, not the whole folder. Sorts the names by hash.
std::vector<bool> changingNames(FolderNames &folder)
{
    std::vector<bool> changes(folder.names.size());
    for (std::size_t index = 0; index < changes.size(); ++index)
        changes[index] = !folder.holds[index];
    forEachSharedHash(folder.byHash, [&](auto group, auto end) {
        std::sort(group, end, [&](const HashedIndex &a, const HashedIndex &b) {
            return folder.names[a.second] < folder.names[b.second];
        });
        for (auto member = group + 1; member < end; ++member) {
            for (auto before = group; before != member && !changes[member->second]; ++before) {
                if (!changes[before->second] && folder.foldedOf(before->second) == folder.foldedOf(member->second))
                    changes[member->second] = true;
            }
        }
    });
    // Still in order of hash, as the search of a key needs.
    return changes;
}
}

std::vector<QString> suggestedNames(const std::vector<platform::NativeStringView> &names,
                                    const NameRoom &room)
{
    FolderNames folder(names, room);
    const std::vector<bool> changes = changingNames(folder);
    std::vector<QString> suggestions(names.size());
    std::vector<std::size_t> changing;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (changes[index])
            changing.push_back(index);
    }
    // A suggestion takes no name that is there now, letter case ignored, so that it can be
    // given on a folder that ignores case too, nor another suggestion.
    QSet<QString> suggested;
    const auto taken = [&](const QString &key) { return folder.holdsKey(key) || suggested.contains(key); };
    std::sort(changing.begin(), changing.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    suggested.reserve(qsizetype(changing.size()));
    QHash<QString, qsizetype> nextNumbers;
    for (std::size_t index : changing) {
        QString &text = folder.decoded[index];
        if (text.isNull())
            text = QString::fromLatin1(names[index].data(), qsizetype(names[index].size()));
        QString key;
        suggestions[index] = firstFree(text, room, qsizetype(names.size() + suggested.size()) + 1, taken, &key,
                                       &nextNumbers);
        if (!suggestions[index].isEmpty())
            suggested.insert(key);
    }
    return suggestions;
}
