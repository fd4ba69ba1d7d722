#include "namerules.h"

#include "core/names.h"
#include "core/nativenames.h"
#include "core/shownname.h"

#include <QHashFunctions>

#include <algorithm>

namespace {
// Decodes a name into a string that is used again and again: a plain ASCII name, for which
// decoding is copying, takes the room that string has already.
void decodeInto(QString &decoded, std::string_view name)
{
    if (!isAsciiText(name)) {
        decoded = displayName(name);
        return;
    }
    decoded.resize(qsizetype(name.size()));
    std::copy(name.begin(), name.end(), decoded.begin());
}

// Characters, each once, with spaces between them, as UTF-8.
std::string spaced(const QString &characters)
{
    QString text;
    for (qsizetype at = 0; at < characters.size(); ++at) {
        if (!text.isEmpty())
            text += u' ';
        text += characters[at];
        if (characters[at].isHighSurrogate() && at + 1 < characters.size())
            text += characters[++at];
    }
    return text.toStdString();
}

QString charactersOutsideUcs2(const QString &name)
{
    QString found;
    for (qsizetype at = 0; at < name.size(); ++at) {
        if (!name[at].isSurrogate())
            continue;
        const qsizetype size = name[at].isHighSurrogate() && at + 1 < name.size() ? 2 : 1;
        if (!found.contains(name.mid(at, size)))
            found += name.mid(at, size);
        at += size - 1;
    }
    return found;
}

// The others of a clash group, at most three of them named: "b/c/d and 8188 others".
std::string othersOf(const std::vector<std::string_view> &group, std::size_t member)
{
    constexpr std::size_t named = 3;
    std::string others;
    std::size_t listed = 0;
    for (std::size_t i = 0; i < group.size() && listed < named; ++i) {
        if (i == member)
            continue;
        if (!others.empty())
            others += '/';
        others += group[i];
        ++listed;
    }
    const std::size_t rest = group.size() - 1 - listed;
    if (rest > 0)
        others += " and " + std::to_string(rest) + (rest == 1 ? " other" : " others");
    return others;
}
}

std::string_view NameRules::keep(std::string_view text)
{
    if (text.empty())
        return {};
    char *const copy = static_cast<char *>(kept->allocate(text.size(), 1));
    std::copy(text.begin(), text.end(), copy);
    return {copy, text.size()};
}

void NameRules::add(const FolderRef &folder, std::string_view keptName, FindingKind kind,
                    int length, std::string_view detail)
{
    findings.push_back({folder, keptName, kind, length, keep(detail)});
}

QString NameRules::keyOf(std::string_view name, Key key)
{
    if (key == Key::Folded)
        return foldedName(name);
    decodeInto(decoded, name);
    return caseFolded(discName(*rules.target, decoded));
}

PathMeasure NameRules::entry(const FolderRef &folder, std::string_view name, bool isFolder)
{
    decodeInto(decoded, name);
    const DiscTarget &target = *rules.target;
    const auto units = std::uint32_t(decoded.size());
    const auto discUnits = std::min(units, std::uint32_t(target.nameLimit));
    const PathMeasure above = folder->measure;
    const bool top = folder->depth == 0;
    const PathMeasure measure{top ? units : above.units + 1 + units,
                              top ? discUnits : above.discUnits + 1 + discUnits};
    const int depth = folder->depth + 1;

    const bool longName = rules.limit ? int(units) >= *rules.limit : int(units) > target.nameLimit;
    // A path the target cannot hold is refused with everything in it: its first entry says so.
    const bool longPath = rules.paths
        ? measure.units >= std::uint32_t(rules.limit.value_or(defaultNameLimit))
        : !canHoldPathLength(target, measure.discUnits) && canHoldPathLength(target, above.discUnits);
    const bool tooDeep = depth == target.depthLimit + 1;
    const bool mapped = holdsMappedCharacter(decoded);
    const bool notUcs2 = target.ucs2Only && holdsCharacterOutsideUcs2(decoded);
    const bool undecodable = !isAsciiText(name) && !isUtf8(name);

    const QString folded = foldedName(name);
    const QString onDisc = canHoldName(target, decoded) ? QString() : caseFolded(discName(target, decoded));
    const std::size_t foldedHash = qHash(folded);
    names.push_back({nameBytes.size(), name.size(), foldedHash, onDisc.isNull() ? foldedHash : qHash(onDisc)});
    nameBytes += name;

    if (longName || longPath || tooDeep || mapped || notUcs2 || undecodable) {
        const std::string_view keptName = keep(name);
        if (longName)
            add(folder, keptName, FindingKind::LongName, int(units));
        if (longPath)
            add(folder, keptName, FindingKind::LongPath, int(rules.paths ? measure.units : measure.discUnits));
        if (tooDeep)
            add(folder, keptName, FindingKind::TooDeep, depth);
        if (mapped)
            add(folder, keptName, FindingKind::BadCharacter, -1, spaced(mappedCharacters(decoded)));
        if (notUcs2)
            add(folder, keptName, FindingKind::NotUcs2, -1, spaced(charactersOutsideUcs2(decoded)));
        if (undecodable)
            add(folder, keptName, FindingKind::Undecodable, -1, decoded.toStdString());
    }
    return isFolder ? measure : PathMeasure{};
}

void NameRules::unreadable(const FolderRef &folder, std::string_view problem)
{
    add(folder, {}, FindingKind::Unreadable, -1, problem);
}

// Calls group() for each set of two or more names of the folder whose keys are equal, with
// their keys and names sorted, so that each member names the others in one order.
template <typename Group> void NameRules::forEachGroup(Key key, const Group &group)
{
    const auto hashOf = [key](const Named &n) { return key == Key::Folded ? n.foldedHash : n.discHash; };
    // Names with equal keys come together when sorted by the keys' hashes, which is quick.
    std::sort(names.begin(), names.end(), [&](const Named &a, const Named &b) { return hashOf(a) < hashOf(b); });
    std::vector<std::pair<QString, std::string_view>> sameHash;
    for (auto first = names.begin(); first != names.end();) {
        const auto end = std::find_if(first, names.end(), [&](const Named &n) { return hashOf(n) != hashOf(*first); });
        if (end - first > 1) {
            sameHash.clear();
            for (auto n = first; n != end; ++n) {
                const std::string_view name = std::string_view(nameBytes).substr(n->offset, n->size);
                sameHash.emplace_back(keyOf(name, key), name);
            }
            std::sort(sameHash.begin(), sameHash.end());
            for (auto from = sameHash.begin(); from != sameHash.end();) {
                const auto to = std::find_if(from, sameHash.end(), [&](const auto &n) { return n.first != from->first; });
                if (to - from > 1) {
                    std::vector<std::string_view> members;
                    for (auto m = from; m != to; ++m)
                        members.push_back(m->second);
                    group(members);
                }
                from = to;
            }
        }
        first = end;
    }
}

void NameRules::checkClashes(const FolderRef &folder)
{
    forEachGroup(Key::Folded, [&](const std::vector<std::string_view> &members) {
        for (std::size_t m = 0; m < members.size(); ++m)
            add(folder, keep(members[m]), FindingKind::Clash, -1, othersOf(members, m));
    });
    // Names that the disc makes equal, though they differ even when case is ignored; those
    // equal already clash above, and are no others to each other here.
    forEachGroup(Key::OnDisc, [&](const std::vector<std::string_view> &members) {
        std::vector<QString> folded;
        for (std::string_view name : members)
            folded.push_back(foldedName(name));
        for (std::size_t m = 0; m < members.size(); ++m) {
            std::vector<std::string_view> others{members[m]};
            for (std::size_t o = 0; o < members.size(); ++o) {
                if (folded[o] != folded[m])
                    others.push_back(members[o]);
            }
            if (others.size() > 1)
                add(folder, keep(members[m]), FindingKind::MappedClash, -1, othersOf(others, 0));
        }
    });
}

void NameRules::folderRead(const FolderRef &folder)
{
    checkClashes(folder);
    names.clear();
    nameBytes.clear();
    found += findings.size() - findingsBefore;
    findingsBefore = findings.size();
}
