#include "suggestion.h"

#include "names.h"
#include "nativenames.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <numeric>

namespace {
// An extension is kept when it is this short; a longer "extension" is more likely words.
constexpr qsizetype longestExtension = 8;
// A cut moves back to the word boundary before it when that loses at most this many units.
constexpr qsizetype wordBoundaryReach = 10;

bool isWordSeparator(QChar c)
{
    return c == u' ' || c == u'-' || c == u'_' || c == u'.';
}

// The name with each grapheme cluster that holds a character the room cannot record as "_".
QString recordable(const QString &name, const NameRoom &room)
{
    const auto recorded = [&](QStringView cluster) {
        const QList<uint> points = cluster.toUcs4();
        return std::all_of(points.begin(), points.end(),
                           [&](uint point) { return room.records(char32_t(point)); });
    };
    QString result;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, name);
    for (qsizetype start = 0; start < name.size();) {
        const qsizetype end = clusters.toNextBoundary();
        const QStringView cluster = QStringView(name).mid(start, end - start);
        if (recorded(cluster))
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
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, stem);
    clusters.setPosition(room);
    qsizetype cut = clusters.isAtBoundary() ? room : clusters.toPreviousBoundary();
    if (!isWordSeparator(stem.at(cut))) {
        for (qsizetype at = cut - 1; at > 0 && at >= cut - wordBoundaryReach; --at) {
            clusters.setPosition(at);
            if (isWordSeparator(stem.at(at)) && clusters.isAtBoundary()) {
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
    return dot;
}
}

NameRoom NameRoom::of(const DiscTarget &target)
{
    NameRoom room;
    room.mostUnits = target.nameLimit;
    room.records = [ucs2Only = target.ucs2Only](char32_t c) {
        return c > 0xffff ? !ucs2Only : !isMappedCharacter(QChar(char16_t(c)));
    };
    room.key = [&target](const QString &name) { return caseFolded(discName(target, name)); };
    return room;
}

NameRoom NameRoom::shorterThan(int limit)
{
    NameRoom room;
    room.mostUnits = limit - 1;
    room.records = [](char32_t c) { return c > 0xffff || !isMappedCharacter(QChar(char16_t(c))); };
    room.key = caseFolded;
    return room;
}

bool roomHolds(const NameRoom &room, const QString &name)
{
    if (name.size() > room.mostUnits)
        return false;
    const QList<uint> points = name.toUcs4();
    return std::all_of(points.begin(), points.end(), [&](uint c) { return room.records(char32_t(c)); });
}

QString suggestedName(const QString &name, const NameRoom &room, QSet<QString> &taken)
{
    if (room.mostUnits < 1)
        return {};
    const QString mapped = recordable(name, room);
    qsizetype split = extensionStart(mapped);
    // An extension that leaves no room for a numbered stem is dropped.
    if (room.mostUnits - (mapped.size() - split) < 6)
        split = mapped.size();
    const QString stem = mapped.left(split);
    const QString extension = mapped.mid(split);
    for (qsizetype number = 1; number <= taken.size() + 1; ++number) {
        const QString suffix = number == 1 ? QString() : QStringLiteral(" (%1)").arg(number);
        QString candidate = cutStem(stem, room.mostUnits - extension.size() - suffix.size());
        if (candidate.isEmpty() && suffix.isEmpty())
            candidate = QStringLiteral("_");
        if (candidate.isEmpty())
            return {};
        candidate += suffix + extension;
        const QString key = room.key(candidate);
        if (!taken.contains(key)) {
            taken.insert(key);
            return candidate;
        }
    }
    return {};
}

std::vector<QString> suggestedNames(const std::vector<platform::NativeStringView> &names,
                                    const NameRoom &room)
{
    std::vector<std::size_t> inOrder(names.size());
    std::iota(inOrder.begin(), inOrder.end(), 0);
    std::sort(inOrder.begin(), inOrder.end(),
              [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });

    // A name stays when the room holds it and no name before it in byte order that stays is
    // one with it on the disc. A suggestion takes no name that stays, nor one that is there now
    // with letter case ignored, so that it can be given on a folder that ignores case too.
    std::vector<QString> decoded(names.size());
    std::vector<bool> changes(names.size());
    QSet<QString> staying, taken;
    for (std::size_t index : inOrder) {
        QString &text = decoded[index];
        text = displayName(names[index]);
        const bool exact = nativeName(text) == names[index];
        taken.insert(caseFolded(text));
        if (!exact)
            text.replace(QChar::ReplacementCharacter, u'_');
        const QString key = room.key(text);
        changes[index] = !exact || !roomHolds(room, text) || staying.contains(key);
        if (!changes[index])
            staying.insert(key);
    }
    taken.unite(staying);
    std::vector<QString> suggestions(names.size());
    for (std::size_t index : inOrder) {
        if (changes[index])
            suggestions[index] = suggestedName(decoded[index], room, taken);
    }
    return suggestions;
}
