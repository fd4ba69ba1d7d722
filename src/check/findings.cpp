// SPDX-License-Identifier: MIT
#include "findings.h"

#include <algorithm>
#include <numeric>
#include <thread>
#include <tuple>
#include <unordered_map>

QString kindName(FindingKind kind)
{
    switch (kind) {
    case FindingKind::LongName:
        return QStringLiteral("long-name");
    case FindingKind::LongPath:
        return QStringLiteral("long-path");
    case FindingKind::TooDeep:
        return QStringLiteral("too-deep");
    case FindingKind::LeftOut:
        return QStringLiteral("left-out");
    case FindingKind::Clash:
        return QStringLiteral("clash");
    case FindingKind::MappedClash:
        return QStringLiteral("mapped-clash");
    case FindingKind::BadCharacter:
        return QStringLiteral("bad-character");
    case FindingKind::ReservedName:
        return QStringLiteral("reserved-name");
    case FindingKind::TrailingDot:
        return QStringLiteral("trailing-dot");
    case FindingKind::NotUcs2:
        return QStringLiteral("not-ucs2");
    case FindingKind::Undecodable:
        return QStringLiteral("undecodable");
    case FindingKind::Unreadable:
        return QStringLiteral("unreadable");
    }
    Q_UNREACHABLE();
}

namespace {
// Whether a finding comes before another of the same folder: by name, kind, length and detail.
// The findings of one entry mostly share their name's bytes, which need no comparing then.
bool findingBefore(const Finding &x, const Finding &y)
{
    if (x.name.data() != y.name.data() || x.name.size() != y.name.size()) {
        const int byName = x.name.compare(y.name);
        if (byName != 0)
            return byName < 0;
    }
    return std::tie(x.kind, x.length, x.detail) < std::tie(y.kind, y.length, y.detail);
}

// The first bytes of a name as one number, which orders names as their bytes do wherever the
// numbers differ: a name that ends sooner counts as if zeros followed.
std::uint64_t leadingBytes(std::string_view name)
{
    std::uint64_t lead = 0;
    for (std::size_t at = 0; at < 8; ++at)
        lead = lead << 8 | (at < name.size() ? static_cast<unsigned char>(name[at]) : 0u);
    return lead;
}
}

void FindingList::take(FindingList &&other)
{
    if (empty()) {
        std::swap(blocks, other.blocks);
        std::swap(count, other.count);
        return;
    }
    if (other.empty())
        return;
    // The other's full blocks go before this list's last, which may not be full, and the
    // findings of the other's last block after them.
    std::vector<Finding> otherLast = std::move(other.blocks.back());
    other.blocks.pop_back();
    blocks.insert(blocks.end() - 1, std::make_move_iterator(other.blocks.begin()),
                  std::make_move_iterator(other.blocks.end()));
    count += other.blocks.size() * blockSize;
    for (const Finding &finding : otherLast)
        push_back(finding);
    other.blocks.clear();
    other.count = 0;
}

void FindingList::sortFrom(std::size_t first)
{
    // By the leading bytes of the names first, where most of them differ, then put back in
    // that order.
    struct Keyed
    {
        std::uint64_t lead;
        const Finding *finding;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(count - std::min(first, count));
    for (std::size_t at = first; at < count; ++at)
        keyed.push_back({leadingBytes((*this)[at].name), &(*this)[at]});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &x, const Keyed &y) {
        return x.lead != y.lead ? x.lead < y.lead : findingBefore(*x.finding, *y.finding);
    });
    std::vector<Finding> sorted;
    sorted.reserve(keyed.size());
    for (const Keyed &each : keyed)
        sorted.push_back(*each.finding);
    for (std::size_t at = first; at < count; ++at)
        blocks[at >> blockBits][at & (blockSize - 1)] = sorted[at - first];
}

namespace {
// A folder on the way to some finding, with the folders below it that lead to others.
struct Branch
{
    const WalkedFolder *folder = nullptr;
    std::vector<std::uint32_t> below;
    std::size_t findingCount = 0, runCount = 0;
    // Its findings in order: one run in the list from `first` on, as the check mostly leaves
    // them, or else at the places `sorted` gives.
    std::size_t first = 0;
    std::vector<std::uint32_t> sorted;
    std::uint32_t finding(std::size_t at) const { return sorted.empty() ? std::uint32_t(first + at) : sorted[at]; }
};

// Byte order of whole paths, found from one folder's names alone: below a folder, an entry
// comes at its name and everything inside a subfolder at the subfolder's name followed by the
// separator, so "a.b" comes before "a/x" and "a" before both.
bool entryBeforeBranch(std::string_view entry, std::string_view branch)
{
    const int byName = entry.substr(0, branch.size()).compare(branch.substr(0, entry.size()));
    if (byName != 0)
        return byName < 0;
    // One is the start of the other: the shorter entry comes first, as it ends there; a
    // longer one continues with a byte that the separator is compared with.
    return entry.size() <= branch.size() || static_cast<unsigned char>(entry[branch.size()]) < '/';
}

// Subfolders of one folder by their names followed by the separator; FOLDERs in the order given.
bool branchBefore(const WalkedFolder *a, const WalkedFolder *b)
{
    if (!a->parent)
        return a->root < b->root;
    const std::string_view x = a->name, y = b->name;
    const int byName = x.substr(0, y.size()).compare(y.substr(0, x.size()));
    if (byName != 0 || x.size() == y.size())
        return byName < 0;
    // One is the start of the other, and names hold no separator to compare with it.
    return x.size() < y.size() ? '/' < static_cast<unsigned char>(y[x.size()])
                               : static_cast<unsigned char>(x[y.size()]) < '/';
}

// Sorts a large range in parts on threads of their own, then merges the parts.
template <typename Iterator, typename Less>
void sortShared(Iterator first, Iterator last, int threads, const Less &less)
{
    constexpr std::ptrdiff_t partSize = 1 << 15;
    const std::ptrdiff_t parts = std::clamp<std::ptrdiff_t>((last - first) / partSize, 1, threads);
    if (parts == 1) {
        std::sort(first, last, less);
        return;
    }
    std::vector<Iterator> bounds;
    for (std::ptrdiff_t part = 0; part <= parts; ++part)
        bounds.push_back(first + (last - first) * part / parts);
    std::vector<std::thread> sorters;
    for (std::ptrdiff_t part = 0; part < parts; ++part)
        sorters.emplace_back([&, part] { std::sort(bounds[size_t(part)], bounds[size_t(part) + 1], less); });
    for (std::thread &sorter : sorters)
        sorter.join();
    for (std::size_t width = 1; width < size_t(parts); width *= 2) {
        for (std::size_t part = 0; part + width < size_t(parts); part += 2 * width)
            std::inplace_merge(bounds[part], bounds[part + width], bounds[std::min(part + 2 * width, size_t(parts))], less);
    }
}
}

namespace {
// The folders that lead to findings, each once, with the folders below them and the findings
// of each; the FOLDERs at the top.
struct FindingTree
{
    std::vector<Branch> branches;
    std::vector<std::uint32_t> tops;
};

// Findings of one folder one after the other, as the check keeps them.
struct FolderRun
{
    std::uint32_t branch;
    std::size_t first, count;
};

// The branches of the findings' folders, each folder once, and the runs of each one's findings.
std::vector<FolderRun> buildBranches(const FindingList &findings, FindingTree &tree)
{
    std::unordered_map<const WalkedFolder *, std::uint32_t> branchOf;
    const auto branchFor = [&](const WalkedFolder *folder) {
        std::uint32_t found = 0;
        std::uint32_t child = UINT32_MAX;
        for (const WalkedFolder *at = folder; at; at = at->parent.get()) {
            const auto [place, added] = branchOf.try_emplace(at, std::uint32_t(tree.branches.size()));
            if (added) {
                tree.branches.emplace_back();
                tree.branches.back().folder = at;
                if (!at->parent)
                    tree.tops.push_back(place->second);
            }
            if (child != UINT32_MAX)
                tree.branches[place->second].below.push_back(child);
            if (at == folder)
                found = place->second;
            if (!added)
                return found;
            child = place->second;
        }
        return found;
    };
    std::vector<FolderRun> runs;
    for (std::size_t i = 0; i < findings.size(); ++i) {
        if (runs.empty() || findings[i].folder != findings[runs.back().first].folder)
            runs.push_back({branchFor(findings[i].folder), i, 0});
        ++runs.back().count;
    }
    return runs;
}

// Whether the findings from `first` on are sorted as one folder's are written.
bool inOrder(const FindingList &findings, std::size_t first, std::size_t count)
{
    for (std::size_t at = first + 1; at < first + count; ++at) {
        if (findingBefore(findings[at], findings[at - 1]))
            return false;
    }
    return true;
}

// Sorts each folder's findings where they are not already: a large folder's in parts on
// threads of their own, the many small folders shared out over the threads.
void sortEachBranch(const FindingList &findings, int threads, FindingTree &tree)
{
    constexpr std::size_t smallFolders = 1 << 15; // findings worth a thread
    const auto before = [&](std::uint32_t a, std::uint32_t b) { return findingBefore(findings[a], findings[b]); };
    const auto sortBranch = [&](Branch &branch, int sharedBy) {
        if (branch.sorted.empty()) {
            if (inOrder(findings, branch.first, branch.findingCount))
                return;
            branch.sorted.resize(branch.findingCount);
            std::iota(branch.sorted.begin(), branch.sorted.end(), std::uint32_t(branch.first));
        }
        if (!std::is_sorted(branch.sorted.begin(), branch.sorted.end(), before))
            sortShared(branch.sorted.begin(), branch.sorted.end(), sharedBy, before);
    };
    std::vector<Branch *> small;
    std::size_t inSmall = 0;
    for (Branch &branch : tree.branches) {
        if (branch.findingCount >= smallFolders) {
            sortBranch(branch, threads);
        } else {
            small.push_back(&branch);
            inSmall += branch.findingCount;
        }
    }
    const std::size_t parts = std::clamp<std::size_t>(inSmall / smallFolders, 1, std::size_t(std::max(threads, 1)));
    const auto sortPart = [&](std::size_t part) {
        for (std::size_t b = part; b < small.size(); b += parts)
            sortBranch(*small[b], 1);
    };
    std::vector<std::thread> sorters;
    for (std::size_t part = 1; part < parts; ++part)
        sorters.emplace_back(sortPart, part);
    sortPart(0);
    for (std::thread &sorter : sorters)
        sorter.join();
}

// The findings grouped by folder, a run at a time, and then each folder's sorted by name
// unless they are already, as the check mostly leaves them: many small sorts, and a large
// one shared out over threads. The folders below each, and the FOLDERs, in order too.
void sortBranches(const FindingList &findings, const std::vector<FolderRun> &runs, int threads,
                  FindingTree &tree)
{
    std::vector<Branch> &branches = tree.branches;
    for (const FolderRun &run : runs) {
        Branch &branch = branches[run.branch];
        branch.findingCount += run.count;
        if (++branch.runCount == 1)
            branch.first = run.first;
    }
    // A folder whose findings lie in several runs gets the places of them all, one run after
    // the other.
    for (const FolderRun &run : runs) {
        Branch &branch = branches[run.branch];
        if (branch.runCount > 1) {
            for (std::size_t at = run.first; at < run.first + run.count; ++at)
                branch.sorted.push_back(std::uint32_t(at));
        }
    }
    sortEachBranch(findings, threads, tree);
    const auto byFolder = [&](std::uint32_t a, std::uint32_t b) {
        return branchBefore(branches[a].folder, branches[b].folder);
    };
    for (Branch &branch : branches)
        std::sort(branch.below.begin(), branch.below.end(), byFolder);
    std::sort(tree.tops.begin(), tree.tops.end(), byFolder);
}

// Down the folders without recursion, however deep: each frame is a folder and how far its
// findings and subfolders have been taken.
std::vector<std::uint32_t> orderBranches(const FindingList &findings, const FindingTree &tree)
{
    struct Frame
    {
        std::uint32_t branch;
        std::size_t nextFinding = 0, nextBelow = 0;
    };
    std::vector<std::uint32_t> order;
    order.reserve(findings.size());
    std::vector<Frame> frames;
    for (std::uint32_t top : tree.tops) {
        frames.push_back({top});
        while (!frames.empty()) {
            Frame &frame = frames.back();
            const Branch &branch = tree.branches[frame.branch];
            const bool findingLeft = frame.nextFinding < branch.findingCount;
            const bool belowLeft = frame.nextBelow < branch.below.size();
            if (!findingLeft && !belowLeft) {
                frames.pop_back();
                continue;
            }
            const std::uint32_t finding = findingLeft ? branch.finding(frame.nextFinding) : 0;
            if (findingLeft && (!belowLeft || entryBeforeBranch(findings[finding].name,
                                                                tree.branches[branch.below[frame.nextBelow]].folder->name))) {
                ++frame.nextFinding;
                order.push_back(finding);
            } else {
                frames.push_back({branch.below[frame.nextBelow++]});
            }
        }
    }
    return order;
}
} // namespace

std::vector<std::uint32_t> inOutputOrder(const FindingList &findings, int threads)
{
    FindingTree tree;
    const std::vector<FolderRun> runs = buildBranches(findings, tree);
    sortBranches(findings, runs, threads, tree);
    return orderBranches(findings, tree);
}
