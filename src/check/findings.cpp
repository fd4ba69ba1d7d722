#include "findings.h"

#include "core/shownname.h"

#include <algorithm>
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
    case FindingKind::Clash:
        return QStringLiteral("clash");
    case FindingKind::MappedClash:
        return QStringLiteral("mapped-clash");
    case FindingKind::BadCharacter:
        return QStringLiteral("bad-character");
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
// A folder on the way to some finding, with the folders below it that lead to others.
struct Branch
{
    const WalkedFolder *folder;
    std::vector<std::uint32_t> below;
    std::size_t firstFinding = 0, findingCount = 0;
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

// Appends a name to a path, with one separator between them, as nativeJoined() joins them.
void appendName(FindingPath &path, std::string_view name)
{
    if (!path.bytes.empty() && path.bytes.back() != '/') {
        path.bytes += '/';
        path.shown += '/';
    }
    path.bytes += name;
    path.shown += shownName(name);
}
}

void forEachInOrder(std::vector<Finding> &findings,
                    const std::function<void(const Finding &, const FindingPath &)> &write)
{
    // The folders that lead to findings, each once, with the folders below them.
    std::vector<Branch> branches;
    std::unordered_map<const WalkedFolder *, std::uint32_t> branchOf;
    std::vector<std::uint32_t> tops;
    const auto branchFor = [&](const WalkedFolder *folder) {
        std::uint32_t found = 0;
        std::uint32_t child = UINT32_MAX;
        for (const WalkedFolder *at = folder; at; at = at->parent.get()) {
            const auto [place, added] = branchOf.try_emplace(at, std::uint32_t(branches.size()));
            if (added) {
                branches.push_back({at, {}});
                if (!at->parent)
                    tops.push_back(place->second);
            }
            if (child != UINT32_MAX)
                branches[place->second].below.push_back(child);
            if (at == folder)
                found = place->second;
            if (!added)
                return found;
            child = place->second;
        }
        return found;
    };
    std::vector<std::uint32_t> branchOfFinding(findings.size());
    for (std::size_t i = 0; i < findings.size(); ++i)
        branchOfFinding[i] = branchFor(findings[i].folder.get());

    // The findings grouped by folder, each folder's in the order of their names.
    std::vector<std::uint32_t> order(findings.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const Finding &x = findings[a], &y = findings[b];
        return std::tie(branchOfFinding[a], x.name, x.kind, x.length, x.detail)
            < std::tie(branchOfFinding[b], y.name, y.kind, y.length, y.detail);
    });
    for (std::size_t at = 0; at < order.size(); ++at) {
        Branch &branch = branches[branchOfFinding[order[at]]];
        if (branch.findingCount++ == 0)
            branch.firstFinding = at;
    }
    const auto byFolder = [&](std::uint32_t a, std::uint32_t b) {
        return branchBefore(branches[a].folder, branches[b].folder);
    };
    for (Branch &branch : branches)
        std::sort(branch.below.begin(), branch.below.end(), byFolder);
    std::sort(tops.begin(), tops.end(), byFolder);

    // Down the folders without recursion, however deep: each frame is a folder, how far its
    // findings and subfolders have been written, and the length of the path above it.
    struct Frame
    {
        std::uint32_t branch;
        std::size_t nextFinding = 0, nextBelow = 0;
        std::size_t bytesAbove, shownAbove;
    };
    FindingPath path;
    std::vector<Frame> frames;
    const auto enter = [&](std::uint32_t branch) {
        frames.push_back({branch, 0, 0, path.bytes.size(), path.shown.size()});
        const WalkedFolder &folder = *branches[branch].folder;
        if (folder.parent) {
            appendName(path, folder.name);
        } else {
            path.bytes = folder.name;
            path.shown = shownName(folder.name);
        }
    };
    for (std::uint32_t top : tops) {
        enter(top);
        while (!frames.empty()) {
            Frame &frame = frames.back();
            const Branch &branch = branches[frame.branch];
            const bool findingLeft = frame.nextFinding < branch.findingCount;
            const bool belowLeft = frame.nextBelow < branch.below.size();
            if (!findingLeft && !belowLeft) {
                path.bytes.resize(frame.bytesAbove);
                path.shown.resize(frame.shownAbove);
                frames.pop_back();
                continue;
            }
            const Finding *finding = findingLeft ? &findings[order[branch.firstFinding + frame.nextFinding]] : nullptr;
            if (finding && (!belowLeft || entryBeforeBranch(finding->name,
                                                            branches[branch.below[frame.nextBelow]].folder->name))) {
                ++frame.nextFinding;
                if (finding->name.empty()) {
                    write(*finding, path);
                    continue;
                }
                const std::size_t bytes = path.bytes.size(), shown = path.shown.size();
                appendName(path, finding->name);
                write(*finding, path);
                path.bytes.resize(bytes);
                path.shown.resize(shown);
            } else {
                enter(branch.below[frame.nextBelow++]);
            }
        }
    }
}
