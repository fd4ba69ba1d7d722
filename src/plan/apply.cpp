// SPDX-License-Identifier: MIT
#include "apply.h"

#include "core/names.h"
#include "core/nativenames.h"
#include "core/shownname.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <numeric>

namespace {
// How many folders deep a path is: "/a/b" and "a/b/" are two.
int depthOf(const std::string &path)
{
    int depth = 0;
    for (size_t at = 0; at < path.size(); ++at) {
        if (path[at] != '/' && (at == 0 || path[at - 1] == '/'))
            ++depth;
    }
    return depth;
}

std::vector<size_t> applyOrder(const Plan &plan)
{
    std::vector<size_t> order(plan.rows.size());
    std::iota(order.begin(), order.end(), 0);
    if (plan.journal) {
        std::reverse(order.begin(), order.end());
        return order;
    }
    std::vector<int> depths(plan.rows.size());
    for (size_t index = 0; index < plan.rows.size(); ++index)
        depths[index] = depthOf(plan.rows[index].folder);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (depths[a] != depths[b])
            return depths[a] > depths[b];
        return plan.rows[a].folder < plan.rows[b].folder;
    });
    return order;
}

// Why the new name cannot be given, or nothing when it can.
std::string refusedName(const PlanRow &row, const DiscTarget &target)
{
    const QString text = displayName(row.newName);
    if (nativeName(text) != row.newName)
        return "the new name is not UTF-8";
    if (!canHoldName(target, text))
        return "a " + target.name.toString().toStdString() + (target.windowsNames ? " volume" : " disc")
            + " cannot hold the new name ("
            + std::to_string(target.nameLimit) + " characters at most, none of "
            + (target.windowsNames ? "\" * / : < > ? \\ |" : "* / : ; ? \\") + " or control characters"
            + (target.ucs2Only ? ", none beyond UCS-2" : "") + (target.windowsNames ? ", no device name" : "") + ")";
    return {};
}

std::string lineOf(int line)
{
    return "line " + std::to_string(line);
}

std::string typeChanged(platform::EntryType type)
{
    switch (type) {
    case platform::EntryType::File:
        return "a file";
    case platform::EntryType::Folder:
        return "a folder";
    case platform::EntryType::Link:
        return "a link";
    case platform::EntryType::Other:
        break;
    }
    return "a special file";
}

// Why the entry of a row could not be renamed: it is gone or another now, or the rename failed.
std::string whyNotRenamed(const platform::Folder &folder, const PlanRow &row, const platform::Status &renamed)
{
    platform::EntryIdentity now;
    if (const platform::Status found = folder.identifyEntry(row.name, now); !found)
        return "it is not there any more (" + found.reason() + ")";
    if (now.type != row.identity.type)
        return "it is " + typeChanged(now.type) + " now, not " + typeChanged(row.identity.type);
    if (now != row.identity)
        return "it is another entry of that name now: it was moved or replaced";
    return renamed.nameTaken() ? "the new name is taken" : renamed.reason();
}

// The folders of the rows, each reached from its tree one name at a time, never through a link
// nor "..": the chain of folders to the last one reached stays open, and the next is reached
// from the part of the path they share.
class FolderChain
{
public:
    // The row's folder, or nothing where it cannot be reached; then `failed` says why.
    const platform::Folder *reach(const PlanRow &row, platform::Status &failed)
    {
        if (open.empty() || row.tree != tree) {
            open.clear();
            names.clear();
            tree = row.tree;
            platform::Folder root;
            if (failed = platform::Folder::openGiven(tree, root); !failed)
                return nullptr;
            open.push_back(std::move(root));
        }
        const std::vector<std::string_view> wanted = namesBelow(row.folder, tree);
        size_t shared = 0;
        while (shared < names.size() && shared < wanted.size() && names[shared] == wanted[shared])
            ++shared;
        names.resize(shared);
        while (open.size() > shared + 1)
            open.pop_back();
        for (size_t at = shared; at < wanted.size(); ++at) {
            platform::Folder next;
            if (failed = open.back().openExisting(std::string(wanted[at]), next); !failed)
                return nullptr;
            open.push_back(std::move(next));
            names.emplace_back(wanted[at]);
        }
        return &open.back();
    }

private:
    // The names of the folders from the tree down to the folder, which the plan's reader
    // found to be in it.
    static std::vector<std::string_view> namesBelow(std::string_view folder, std::string_view tree)
    {
        std::vector<std::string_view> below;
        folder.remove_prefix(std::min(folder.size(), tree.size()));
        while (!folder.empty()) {
            if (folder[0] == '/') {
                folder.remove_prefix(1);
                continue;
            }
            below.push_back(folder.substr(0, folder.find('/')));
            folder.remove_prefix(below.back().size());
        }
        return below;
    }

    std::string tree;
    std::vector<std::string> names;           // below the tree
    std::vector<platform::Folder> open;       // the tree, then each of names
};
}

std::vector<std::string> planProblems(const Plan &plan, const DiscTarget &target)
{
    std::vector<std::string> problems;
    if (plan.journal)
        return problems;
    std::map<std::pair<std::string_view, std::string_view>, int> renamed; // folder, name: line
    std::map<std::pair<std::string_view, QString>, int> onDisc;           // folder, disc key: line
    FolderChain folders;
    for (const PlanRow &row : plan.rows) {
        platform::Status unreached; // a folder not reached is told when its row is applied
        const platform::Folder *folder = row.identity.type == platform::EntryType::Folder && row.name != row.newName
            ? folders.reach(row, unreached) : nullptr;
        if (folder && folder->losesRenamedFolders())
            problems.push_back(lineOf(row.line) + ": the folder is on a volume whose driver (fusefat) loses what a "
                               "folder holds when it is renamed; rename it elsewhere, or copy it");
        // A name kept is the user's choice, which the check reports as it does any.
        if (const std::string refused = row.name == row.newName ? std::string() : refusedName(row, target);
            !refused.empty())
            problems.push_back(lineOf(row.line) + ": " + refused);
        const auto entry = renamed.emplace(std::pair{std::string_view(row.folder), std::string_view(row.name)}, row.line);
        if (!entry.second)
            problems.push_back(lineOf(row.line) + ": the entry is renamed on " + lineOf(entry.first->second) + " already");
        const QString key = planKey(target, discName(target, displayName(row.newName)));
        const auto name = onDisc.emplace(std::pair{std::string_view(row.folder), key}, row.line);
        if (!name.second)
            problems.push_back(lineOf(row.line) + ": the new name is one on the disc with that of "
                               + lineOf(name.first->second) + " (letter case ignored)");
    }
    return problems;
}

namespace {
// One apply of a plan: its renames, made in batches, each recorded in the journal at once
// before any of them is made; an undo finds those recorded but never made where they were.
// Rows of one folder mostly come together: its handle is kept for the next row.
class Applier
{
public:
    using Failed = std::function<void(const PlanRow &, const std::string &)>;
    using Progress = std::function<void(std::uint64_t done)>;

    Applier(const Plan &plan, std::uint32_t planOwner, Journal &journal, ApplyCounts &counts,
            const Failed &failed, const Progress &progress)
        : plan(plan), planOwner(planOwner), othersPlan(planOwner != platform::currentUser()),
          journal(journal), counts(counts), failed(failed), progress(progress)
    {
    }

    bool run()
    {
        constexpr std::size_t batchSize = 64;
        std::vector<const PlanRow *> batch;
        const std::vector<size_t> order = applyOrder(plan);
        for (size_t at = 0; at < order.size(); ++at) {
            const PlanRow &row = plan.rows[order[at]];
            if (row.name == row.newName) {
                ++counts.unchanged;
                progress(++done);
            } else {
                batch.push_back(&row);
            }
            if (batch.size() < batchSize && at + 1 < order.size())
                continue;
            if (!applyBatch(batch))
                return false;
            batch.clear();
        }
        return true;
    }

private:
    // Removes what claimed the new name of the row's entry before its rename: an empty folder
    // for a folder, an empty file for anything else.
    static bool removeClaim(const platform::Folder &folder, const PlanRow &row)
    {
        return row.identity.type == platform::EntryType::Folder ? folder.removeEmptyFolder(row.name)
                                                                : folder.removeEmptyFile(row.name);
    }

    void fail(const PlanRow &row, const std::string &reason)
    {
        ++counts.failed;
        failed(row, reason);
    }

    // A rename that fails is taken back out of the journal with those after it, which are
    // recorded again: the journal never loses a rename that was made.
    bool applyBatch(const std::vector<const PlanRow *> &batch)
    {
        for (std::size_t next = 0; next < batch.size();) {
            const std::vector<const PlanRow *> rest(batch.begin() + std::ptrdiff_t(next), batch.end());
            if (!journal.record(rest))
                return false;
            std::size_t made = 0;
            while (made < rest.size() && rename(*rest[made])) {
                progress(++done);
                ++made;
            }
            if (journalBroken)
                return false;
            if (made == rest.size())
                break;
            progress(++done);
            if (!journal.forgetFrom(made) || (stranded && !journal.record({&*stranded})))
                return false;
            stranded.reset();
            next += made + 1;
        }
        return true;
    }

    // Whether the row's entry has its new name now, as the journal says.
    bool rename(const PlanRow &row)
    {
        platform::Status unreached;
        const platform::Folder *folder = folders.reach(row, unreached);
        if (!folder) {
            fail(row, "its folder cannot be reached from its tree: " + unreached.reason());
            return false;
        }
        if (othersPlan && folder->owner() != planOwner) {
            fail(row, "its folder belongs to another user than the plan: a plan renames only in "
                      "folders of its owner, or of the one who applies it");
            return false;
        }
        std::string strandedAs;
        bool movedAside = false;
        const auto recordAside = [&](const std::string &aside) {
            return movedAside = journal.recordAside(row, aside);
        };
        platform::Status renamed = folder->renameEntry(row.name, row.newName, row.identity, strandedAs, recordAside);
        // An apply killed while it changed the case of the name may have left the entry under
        // a temporary name, from which it goes on to its new one.
        if (const std::string aside = renamed || plan.journal ? std::string() : leftAside(*folder, row); !aside.empty())
            renamed = folder->renameEntry(aside, row.newName, row.identity, strandedAs);
        if (movedAside && !journal.forgetAside()) {
            journalBroken = true;
            return false;
        }
        if (!renamed)
            return notRenamed(*folder, row, renamed, strandedAs);
        ++counts.renamed;
        return true;
    }

    // The temporary name that the row's entry has, where it has neither its name nor its new
    // one; else nothing.
    static std::string leftAside(const platform::Folder &folder, const PlanRow &row)
    {
        platform::EntryIdentity there;
        if (folder.identifyEntry(row.name, there) || (folder.identifyEntry(row.newName, there) && there == row.identity))
            return {};
        std::string found;
        folder.readEntries([&](platform::NativeStringView name, bool, const platform::EntryIdentity *) {
            const std::string candidate(name);
            if (found.empty() && platform::Folder::isTemporaryName(candidate)
                && folder.identifyEntry(candidate, there) && there == row.identity)
                found = candidate;
        });
        return found;
    }

    // What a failed rename leaves: whether the entry has its new name all the same.
    bool notRenamed(const platform::Folder &folder, const PlanRow &row, const platform::Status &renamed,
                    const std::string &strandedAs)
    {
        // An undo finds the renames recorded but never made where they were: on a volume
        // without links, an apply killed while it renamed may have left the empty claim of
        // the new name, which goes.
        platform::EntryIdentity there;
        if (plan.journal && folder.identifyEntry(row.newName, there) && there == row.identity
            && (!folder.identifyEntry(row.name, there) || removeClaim(folder, row))) {
            ++counts.unchanged;
            return false;
        }
        // Nor did the entry stay under the temporary name it was moved aside to: its own row
        // undoes its rename.
        if (plan.journal && platform::Folder::isTemporaryName(row.name) && !folder.identifyEntry(row.name, there)) {
            ++counts.unchanged;
            return false;
        }
        // A folder renamed whose contents the volume's driver lost: the rename is made, and
        // stays in the journal.
        if (renamed.code() == EIO && folder.identifyEntry(row.newName, there) && there == row.identity) {
            fail(row, "it was renamed, but the volume lost what it held: its driver mishandles "
                      "renamed folders");
            return true;
        }
        std::string reason = whyNotRenamed(folder, row, renamed);
        // Moved aside to change the case of its name, and the old name taken meanwhile: the
        // entry stays under the name it was moved to, which the journal records.
        if (!strandedAs.empty() && strandedAs != row.newName) {
            stranded = row;
            stranded->newName = strandedAs;
            reason += "; it was left as " + shownName(strandedAs);
        } else if (!strandedAs.empty()) {
            reason += "; another entry was left under the new name";
        }
        fail(row, reason);
        return false;
    }

    const Plan &plan;
    const std::uint32_t planOwner;
    const bool othersPlan;
    Journal &journal;
    ApplyCounts &counts;
    const Failed &failed;
    const Progress &progress;
    FolderChain folders;
    std::optional<PlanRow> stranded;
    bool journalBroken = false; // a row that the journal must not keep stays in it
    std::uint64_t done = 0;
};
} // namespace

bool applyPlan(const Plan &plan, std::uint32_t planOwner, Journal &journal, ApplyCounts &counts,
               const std::function<void(const PlanRow &, const std::string &)> &failed,
               const std::function<void(std::uint64_t done)> &progress)
{
    return Applier(plan, planOwner, journal, counts, failed, progress).run();
}
