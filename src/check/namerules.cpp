// SPDX-License-Identifier: MIT
// The visitor: a folder's names shared out over threads, then its clashes, and the findings
// that several targets make alike kept once, naming them.
#include "namerulesparts.h"

#include <algorithm>
#include <thread>
#include <tuple>

namespace {
// Whether two targets take the same names for one, and so share their names' hashes.
bool sameCaseRule(const DiscTarget &a, const DiscTarget &b)
{
    return a.caseRule == b.caseRule && a.upcaseKeeps == b.upcaseKeeps;
}
}

NameRules::NameRules(const CheckRules &rules, std::atomic<std::uint64_t> &found)
    : rules(rules), targets(rules.targets), found(found), own(std::make_unique<Share>())
{
    // After this there is at least one target, and a lone one takes the shorter way through
    // keepFound().
    if (targets.empty())
        targets.push_back(rules.target);
    std::vector<const DiscTarget *> ruleOf;
    // Targets that take the same names for one share their hashes.
    for (const DiscTarget *target : targets) {
        const auto same = std::find_if(ruleOf.begin(), ruleOf.end(),
                                       [&](const DiscTarget *other) { return sameCaseRule(*target, *other); });
        // The place is taken before push_back(): where no rule matched, it equals the size of
        // ruleOf, which is just where the new rule goes. Three targets of which the first and
        // third share a case rule give 0, 1, 0.
        hashesOf.push_back(std::size_t(same - ruleOf.begin()));
        if (same == ruleOf.end())
            ruleOf.push_back(target);
    }
    hashRules = ruleOf;
    for (const DiscTarget *target : targets)
        targetNames.push_back(target->name.toString().toStdString());
    hashes.resize(ruleOf.size());
    own->written.resize(targets.size());
}

// Defined here, where Share is a complete type, as destroying the unique_ptrs to it requires.
NameRules::~NameRules() = default;

void NameRules::takeFindings(FindingList &all)
{
    const auto takeFrom = [&](Share &share) {
        // The sort has to come before take(), which keeps no order. Only the findings move: the
        // shares stay behind, since they hold the names and details that the findings point to.
        share.findings.sortFrom(share.folderFindings);
        all.take(std::move(share.findings));
    };
    takeFrom(*own);
    for (const std::unique_ptr<Share> &share : helped)
        takeFrom(*share);
}

void NameRules::foldAlike(std::vector<Found> &found)
{
    // Each finding is compared with those before it, and targets of 0 marks one already folded
    // away. Two alike with targets 1 and 4 become one with 5 and one with 0, which keepFound()
    // then skips.
    for (std::size_t at = 0; at < found.size(); ++at) {
        for (std::size_t before = 0; before < at; ++before) {
            Found &first = found[before];
            if (first.targets != 0 && std::tie(first.entry, first.kind, first.length, first.detail)
                    == std::tie(found[at].entry, found[at].kind, found[at].length, found[at].detail)) {
                first.targets |= found[at].targets;
                found[at].targets = 0;
                break;
            }
        }
    }
}

std::string_view NameRules::keptWithTargets(Share &share, std::uint32_t concerned, std::string_view detail) const
{
    // The names of the targets of each set, made once.
    share.targetsNamed.resize(std::size_t(1) << targets.size());
    // The set of targets is itself the index, hence a slot for each possible set: three targets
    // make 8 slots, and set 5 names the first and the third. An empty slot is one not yet made.
    std::string &named = share.targetsNamed[concerned];
    if (named.empty()) {
        for (std::size_t t = 0; t < targets.size(); ++t) {
            if (concerned & 1u << t)
                named += (named.empty() ? "" : ",") + targetNames[t];
        }
    }
    return detail.empty() ? share.keep(named) : share.keep({named, ": ", detail});
}

void NameRules::keepFound(Share &share, const FolderRef &folder, std::string_view name)
{
    // A name without findings returns here, so that only names some finding points to take up room
    // in the share.
    if (share.ofEntry.empty())
        return;
    const std::string_view keptName = share.keep(name);
    if (targets.size() > 1)
        foldAlike(share.ofEntry);
    for (const Found &each : share.ofEntry) {
        // With one target the detail stays as it was found. With several, keptWithTargets() has
        // already stored the whole text in the share, so it goes through addKept().
        if (targets.size() == 1)
            share.add(folder, keptName, each.kind, each.length, each.detail);
        else if (each.targets != 0)
            share.addKept(folder, keptName, each.kind, each.length, keptWithTargets(share, each.targets, each.detail));
    }
    // The list is used again for the next entry, whose findings must not mix with these.
    share.ofEntry.clear();
}

void NameRules::keepClashes(const FolderRef &folder, const FolderEntries &entries, std::vector<Found> &clashes)
{
    // Clashes arrive group by group and target by target, so one entry's may lie far apart. The
    // loop below needs them side by side: entries 7, 2, 7 become 2, 7, 7 and make two runs.
    std::sort(clashes.begin(), clashes.end(), [](const Found &a, const Found &b) {
        return std::tie(a.entry, a.kind, a.detail) < std::tie(b.entry, b.kind, b.detail);
    });
    for (std::size_t from = 0; from < clashes.size();) {
        std::size_t to = from + 1;
        while (to < clashes.size() && clashes[to].entry == clashes[from].entry)
            ++to;
        own->ofEntry.assign(std::make_move_iterator(clashes.begin() + std::ptrdiff_t(from)),
                            std::make_move_iterator(clashes.begin() + std::ptrdiff_t(to)));
        keepFound(*own, folder, entries.name(clashes[from].entry));
        from = to;
    }
}

// Runs after the helpers are joined, so nothing here needs a lock. The shares come in the order of
// their parts, and what they wrote is appended to `own` in that order, where the clash checks look
// at the folder as a whole.
void NameRules::mergeHelped(std::vector<std::unique_ptr<Share>> &shares)
{
    for (std::unique_ptr<Share> &share : shares) {
        for (std::size_t t = 0; t < targets.size(); ++t) {
            own->written[t].writersDiffer = own->written[t].writersDiffer || share->written[t].writersDiffer;
            for (int writer = 0; writer < discWriterCount; ++writer) {
                auto &changed = own->written[t].changed[size_t(writer)];
                auto &refused = own->written[t].refused[size_t(writer)];
                auto &theirs = share->written[t];
                changed.insert(changed.end(), theirs.changed[size_t(writer)].begin(), theirs.changed[size_t(writer)].end());
                refused.insert(refused.end(), theirs.refused[size_t(writer)].begin(), theirs.refused[size_t(writer)].end());
            }
        }
        share->written = {};
        // The folder counts as ASCII only if every part of it does.
        own->ascii = own->ascii && share->ascii;
        // Its findings stay in the share, with their names and details, until they are taken:
        // moved into one vector here, a large folder's would need room for them twice.
        found += share->findings.size();
        // The share is handed over whole, and takeFindings() empties it at the end.
        helped.push_back(std::move(share));
    }
}

void NameRules::visit(const FolderRef &folder, FolderEntries &entries)
{
    // The findings in `own` pile up over all folders, so the count at the start tells this
    // folder's apart.
    const std::size_t before = own->findings.size();
    own->ascii = true;
    // Room for every entry is made before a helper starts, so the arrays need not grow while
    // several threads run.
    for (std::vector<std::uint64_t> &ofRule : hashes)
        ofRule.resize(entries.size());
    // The names of a large folder are shared out over threads once it is read.
    constexpr std::size_t namesAThread = 1 << 16;
    // 200000 entries give 3 threads where jobs allows it, and fewer than 131072 give 1, so no
    // helper starts. rules.jobs must be at least 1, or the bounds of std::clamp would be the wrong
    // way round.
    const std::size_t threads = std::clamp<std::size_t>(entries.size() / namesAThread, 1, std::size_t(rules.jobs));
    std::vector<std::unique_ptr<Share>> shares;
    std::vector<std::thread> helpers;
    for (std::size_t part = 1; part < threads; ++part) {
        shares.push_back(std::make_unique<Share>());
        shares.back()->written.resize(targets.size());
        // A part ends by the same formula by which the next begins, so none overlap or leave a
        // gap: 200000 names in 3 parts split at 66666 and 133333. Each share is its own
        // allocation, so a helper's reference holds while the vector of shares grows.
        helpers.emplace_back(&NameRules::checkEntries, this, std::ref(*shares.back()), std::cref(folder),
                             std::ref(entries), entries.size() * part / threads, entries.size() * (part + 1) / threads);
    }
    checkEntries(*own, folder, entries, 0, entries.size() / threads);
    // The helpers use this call's shares and entries, so all must end before the merge reads them.
    for (std::thread &helper : helpers)
        helper.join();
    mergeHelped(shares);
    std::vector<Found> clashes;
    // Clashes can lie between names of different parts, so they are sought only once the whole
    // folder is merged.
    for (std::uint32_t concerned : clashGroups(own->ascii))
        checkClashes(concerned, entries, clashes);
    for (std::size_t t = 0; t < targets.size(); ++t)
        checkMadeEqual(t, entries, clashes);
    keepClashes(folder, entries, clashes);
    // Clearing keeps the memory for the next folder.
    for (std::vector<std::uint64_t> &ofRule : hashes)
        ofRule.clear();
    // Adds only what `own` gained, as mergeHelped() has already counted the helpers' findings.
    found += own->findings.size() - before;
}

void NameRules::unreadable(const FolderRef &folder, std::string_view problem)
{
    // The empty name makes this a finding of the folder itself. It is counted here because visit()
    // counts only what is added during its own run.
    own->add(folder, {}, FindingKind::Unreadable, -1, problem);
    ++found;
}
