// SPDX-License-Identifier: MIT
// The names of a folder that a target takes for one: equal when case is ignored as it ignores
// it, or made equal by what its programs write.
#include "namerulesparts.h"

#include "core/names.h"
#include "core/nativenames.h"

#include <QtAlgorithms>

#include <algorithm>
#include <tuple>

QString NameRules::clashKey(const DiscTarget &target, std::string_view name) const
{
    if (target.caseRule == DiscTarget::CaseRule::Exact)
        return distinctName(name);
    return target.windowsNames ? caseKey(target, displayName(name)) : foldedName(name);
}

std::uint64_t NameRules::hashOf(const DiscTarget &target, const QString &text) const
{
    // The same as a plain ASCII name's hash for every rule (see checkEntries()).
    if (target.caseRule == DiscTarget::CaseRule::Exact)
        return hashOfFolded(text);
    return target.windowsNames ? hashOfFolded(caseKey(target, text)) : foldedHash(text);
}

std::optional<QString> NameRules::keyOf(const DiscTarget &target, const FolderEntries &entries, std::uint32_t entry,
                                        int key) const
{
    const std::string_view name = entries.name(entry);
    if (key == 0)
        return clashKey(target, name);
    if (target.windowsNames)
        return caseKey(target, withoutTrailingDotsAndBlanks(displayName(name)));
    const std::optional<QString> written = writtenName(target, DiscWriter(key - 1), name, entries.isFolder(entry));
    if (!written)
        return std::nullopt;
    return target.caseRule == DiscTarget::CaseRule::Exact ? *written : caseFolded(*written);
}

namespace {
// The others of a clash group, at most three of them named: "b/c/d and 8188 others". The
// members from skipFrom to skipTo are the one reported, or those it is one with.
std::string othersOf(const std::vector<std::string_view> &group, std::size_t skipFrom, std::size_t skipTo)
{
    constexpr std::size_t named = 3;
    std::string others;
    std::size_t listed = 0;
    for (std::size_t i = 0; i < group.size() && listed < named; ++i) {
        if (i == skipFrom)
            i = skipTo;
        if (i >= group.size())
            break;
        if (!others.empty())
            others += '/';
        others += group[i];
        ++listed;
    }
    const std::size_t rest = group.size() - (skipTo - skipFrom) - listed;
    if (rest > 0)
        others += " and " + std::to_string(rest) + (rest == 1 ? " other" : " others");
    return others;
}

std::vector<std::string_view> namesOf(const FolderEntries &entries, const std::vector<std::uint32_t> &members)
{
    std::vector<std::string_view> names;
    for (std::uint32_t member : members)
        names.push_back(entries.name(member));
    return names;
}
}

// Calls group() for each set of two or more of the candidates whose keys are equal, with
// their entries sorted by key and name, so that each member names the others in one order.
// A candidate without a key is in no set.
template <typename Group>
void NameRules::forEachGroup(const DiscTarget &target, const FolderEntries &entries, int key,
                             std::vector<HashedIndex> &candidates, const Group &group) const
{
    std::vector<std::tuple<QString, std::string_view, std::uint32_t>> sameHash;
    forEachSharedHash(candidates, [&](auto first, auto end) {
        sameHash.clear();
        for (auto n = first; n != end; ++n) {
            if (std::optional<QString> nameKey = keyOf(target, entries, n->second, key))
                sameHash.emplace_back(std::move(*nameKey), entries.name(n->second), n->second);
        }
        std::sort(sameHash.begin(), sameHash.end());
        for (auto from = sameHash.begin(); from != sameHash.end();) {
            const auto to = std::find_if(from, sameHash.end(), [&](const auto &n) { return std::get<0>(n) != std::get<0>(*from); });
            if (to - from > 1) {
                std::vector<std::uint32_t> members;
                for (auto m = from; m != to; ++m)
                    members.push_back(std::get<2>(*m));
                group(members);
            }
            from = to;
        }
    });
}

std::vector<std::uint32_t> NameRules::clashGroups(bool ascii) const
{
    // Targets of one case rule take the same names for one, and so do all that ignore case
    // where every name is plain ASCII.
    std::vector<std::pair<std::size_t, std::uint32_t>> groups; // a rule, and its targets
    for (std::size_t t = 0; t < targets.size(); ++t) {
        const bool ignoresCase = targets[t]->caseRule != DiscTarget::CaseRule::Exact;
        const std::size_t rule = ascii && ignoresCase ? SIZE_MAX : hashesOf[t] * 2 + targets[t]->windowsNames;
        const auto same = std::find_if(groups.begin(), groups.end(), [&](const auto &group) { return group.first == rule; });
        if (same == groups.end())
            groups.emplace_back(rule, 1u << t);
        else
            same->second |= 1u << t;
    }
    std::vector<std::uint32_t> concerned;
    for (const auto &group : groups)
        concerned.push_back(group.second);
    return concerned;
}

void NameRules::checkClashes(std::uint32_t concerned, const FolderEntries &entries, std::vector<Found> &clashes)
{
    // The first target of those concerned stands for them all.
    const std::size_t t = std::size_t(qCountTrailingZeroBits(concerned));
    // Only the names whose hashes may be repeated may clash.
    const std::vector<std::uint64_t> &ofNames = hashes[hashesOf[t]];
    const HashSet twice = maybeRepeated(ofNames);
    std::vector<HashedIndex> candidates;
    for (std::size_t entry = 0; entry < ofNames.size() && !twice.isEmpty(); ++entry) {
        if (twice.contains(ofNames[entry]))
            candidates.emplace_back(ofNames[entry], std::uint32_t(entry));
    }
    forEachGroup(*targets[t], entries, 0, candidates, [&](const std::vector<std::uint32_t> &members) {
        const std::vector<std::string_view> names = namesOf(entries, members);
        for (std::size_t m = 0; m < names.size(); ++m)
            clashes.push_back({members[m], FindingKind::Clash, -1, othersOf(names, m, m + 1), concerned});
    });
}

namespace {
// A name that a program makes equal to others.
struct MadeEqual
{
    std::uint32_t entry;
    std::string others;
    int writer;
    bool operator<(const MadeEqual &other) const { return std::tie(entry, writer) < std::tie(other.entry, other.writer); }
};

// The names that a program changes, and those it keeps whose disc keys are the key of one it
// changes, that may be made equal: those whose keys' hashes may be repeated (the many long
// names of a large folder, each cut to a key of its own, are not sorted).
std::vector<HashedIndex> mayBeMadeEqual(std::vector<HashedIndex> &&changed, const std::vector<std::uint32_t> &refused,
                                        const std::vector<std::uint64_t> &ofNames)
{
    // Where the program changes or refuses every name, as plain ISO 9660 mostly does, none is kept.
    if (changed.size() + refused.size() < ofNames.size()) {
        std::vector<std::uint64_t> keys;
        std::vector<bool> isChanged(ofNames.size());
        for (const HashedIndex &name : changed) {
            keys.push_back(name.first);
            isChanged[name.second] = true;
        }
        for (std::uint32_t entry : refused)
            isChanged[entry] = true;
        const HashSet changedKeys(std::move(keys));
        for (std::size_t entry = 0; entry < ofNames.size(); ++entry) {
            if (!isChanged[entry] && changedKeys.contains(ofNames[entry]))
                changed.emplace_back(ofNames[entry], std::uint32_t(entry));
        }
    }
    std::vector<std::uint64_t> hashes;
    for (const HashedIndex &name : changed)
        hashes.push_back(name.first);
    const HashSet repeated = maybeRepeated(hashes);
    changed.erase(std::remove_if(changed.begin(), changed.end(),
                                 [&](const HashedIndex &name) { return !repeated.contains(name.first); }),
                  changed.end());
    return std::move(changed);
}
}

// Names that a program makes equal, though they differ even when case is ignored; those equal
// already clash, and are no others to each other here. Every member is one, the name the
// program keeps as it is too. Where a program keeps every name, it makes none equal.
void NameRules::checkMadeEqual(std::size_t t, const FolderEntries &entries, std::vector<Found> &clashes)
{
    const DiscTarget &target = *targets[t];
    Share::Written &written = own->written[t];
    // Where both programs wrote every name alike, the second makes equal what the first does.
    const bool writtenAlike = target.writers == 0b11 && !std::exchange(written.writersDiffer, false);
    std::vector<MadeEqual> madeEqual;
    for (int writer = 0; writer < discWriterCount; ++writer) {
        std::vector<HashedIndex> changed = std::exchange(written.changed[size_t(writer)], {});
        const std::vector<std::uint32_t> refused = std::exchange(written.refused[size_t(writer)], {});
        if (changed.empty())
            continue;
        if (writtenAlike && writer > 0) {
            const std::size_t byFirst = madeEqual.size();
            for (std::size_t at = 0; at < byFirst; ++at) {
                MadeEqual same = madeEqual[at];
                same.writer = writer;
                madeEqual.push_back(std::move(same));
            }
            continue;
        }
        changed = mayBeMadeEqual(std::move(changed), refused, hashes[hashesOf[t]]);
        forEachGroup(target, entries, writer + 1, changed, [&](const std::vector<std::uint32_t> &group) {
            // In runs of names that are equal when case is ignored.
            std::vector<std::pair<QString, std::uint32_t>> byFolded;
            for (std::uint32_t entry : group)
                byFolded.emplace_back(clashKey(target, entries.name(entry)), entry);
            std::sort(byFolded.begin(), byFolded.end());
            std::vector<std::uint32_t> members;
            for (const auto &member : byFolded)
                members.push_back(member.second);
            const std::vector<std::string_view> names = namesOf(entries, members);
            for (std::size_t from = 0; from < members.size();) {
                std::size_t to = from + 1;
                while (to < members.size() && byFolded[to].first == byFolded[from].first)
                    ++to;
                for (std::size_t m = from; m < to && to - from < members.size(); ++m)
                    madeEqual.push_back({members[m], othersOf(names, from, to), writer});
                from = to;
            }
        });
    }
    // One finding where both programs make a name equal to the same others, or where the
    // target has one program only; else one for each program that does, which it names.
    std::sort(madeEqual.begin(), madeEqual.end());
    for (std::size_t at = 0; at < madeEqual.size(); ++at) {
        const MadeEqual &made = madeEqual[at];
        const bool bothAlike = at + 1 < madeEqual.size() && madeEqual[at + 1].entry == made.entry
            && madeEqual[at + 1].others == made.others;
        std::string detail = made.others;
        if (!bothAlike && target.writers == 0b11)
            detail = std::string(discWriterName(DiscWriter(made.writer))) + ": " + made.others;
        clashes.push_back({made.entry, FindingKind::MappedClash, -1, std::move(detail), 1u << t});
        at += bothAlike ? 1 : 0;
    }
}
