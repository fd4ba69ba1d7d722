// SPDX-License-Identifier: MIT
#pragma once
// The rules the tree checker holds each name to, through the core's rules of names and
// targets, as a visitor of the walk: one a thread, each keeping its findings to itself.

#include "findings.h"
#include "treewalk.h"

#include "core/foldedhash.h"
#include "core/targets.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct CheckRules
{
    // The targets given, as one (see discTarget()): a plan's names fit every one of them.
    const DiscTarget *target = &discTarget(DiscTarget::Joliet);
    // Each target given: the tree is checked for each, and where there are several, each
    // finding's detail begins with those it concerns ("fat32,windows: |").
    std::vector<const DiscTarget *> targets;
    // The window's rule in place of the target's length: a name of at least this many UTF-16
    // units is long.
    std::optional<int> limit;
    // Whether every path inside FOLDER of at least the limit (the window's, or the default)
    // is long, in place of the first one on each branch that the target cannot hold.
    bool paths = false;
    // How many threads may share the names of one large folder.
    int jobs = 1;
};

class NameRules final : public FolderVisitor
{
public:
    NameRules(const CheckRules &rules, std::atomic<std::uint64_t> &found);
    ~NameRules() override;

    void visit(const FolderRef &folder, FolderEntries &entries) override;
    void unreadable(const FolderRef &folder, std::string_view problem) override;

    // Moves what was found, in no order, to the end of `all`. The findings' folders, names and
    // details are kept by the rules, as long as they live.
    void takeFindings(FindingList &all);

private:
    // Each name is read once for all the targets: decoded, and hashed once for each case rule
    // the targets have (a plain ASCII name once for all of them). A target's clash keys are
    // the form of a name in which it takes names for one, and what each of its programs
    // writes for it; a target with Windows's rules has one program, which drops the dots and
    // blanks at a name's end. The keys themselves are made again only for the few names whose
    // hashes are equal.
    struct Share; // what one thread finds among the names of a folder
    struct Name;  // one entry's name as every target reads it
    struct Found; // a finding of one entry, for the targets it concerns

    void checkEntries(Share &share, const FolderRef &folder, FolderEntries &entries, std::size_t from,
                      std::size_t to);
    // What keeps the name from a disc of the target, or from a volume with Windows's rules.
    void checkDiscName(Share &share, std::size_t target, const FolderRef &folder, FolderEntries &entries,
                       const Name &name);
    // Keeps what the target's programs write for the name where it is not the name itself;
    // returns the units of what xorriso writes.
    std::uint32_t keepWritten(Share &share, std::size_t target, const Name &name, bool undecodable) const;
    void checkWindowsName(Share &share, std::size_t target, const FolderRef &folder, const Name &name);
    // Keeps an entry's findings, one for all the targets that make it alike.
    void keepFound(Share &share, const FolderRef &folder, std::string_view name);
    // The detail of a finding for several targets, kept: those it concerns, then its own.
    std::string_view keptWithTargets(Share &share, std::uint32_t concerned, std::string_view detail) const;
    // Folds the findings that are alike but for their targets into the first of them.
    static void foldAlike(std::vector<Found> &found);
    void mergeHelped(std::vector<std::unique_ptr<Share>> &shares);

    QString clashKey(const DiscTarget &target, std::string_view name) const;
    std::uint64_t hashOf(const DiscTarget &target, const QString &text) const;
    // Key 0 is clashKey(), key 1 + w what program w writes; nothing where the program refuses
    // the image for the name.
    std::optional<QString> keyOf(const DiscTarget &target, const FolderEntries &entries, std::uint32_t entry,
                                 int key) const;
    template <typename Group>
    void forEachGroup(const DiscTarget &target, const FolderEntries &entries, int key,
                      std::vector<HashedIndex> &candidates, const Group &group) const;
    // The targets that find the same clashes in a folder, one bit each by its place.
    std::vector<std::uint32_t> clashGroups(bool ascii) const;
    void checkClashes(std::uint32_t concerned, const FolderEntries &entries, std::vector<Found> &clashes);
    void checkMadeEqual(std::size_t target, const FolderEntries &entries, std::vector<Found> &clashes);
    void keepClashes(const FolderRef &folder, const FolderEntries &entries, std::vector<Found> &clashes);

    const CheckRules &rules;
    std::vector<const DiscTarget *> targets; // every target given, or `rules.target`
    std::vector<std::string> targetNames;    // theirs, as findings name them
    // For each target, its hashes among `hashes`: one for each case rule that the targets have.
    std::vector<std::size_t> hashesOf;
    std::vector<const DiscTarget *> hashRules; // the first target of each case rule
    std::vector<std::vector<std::uint64_t>> hashes; // of the names of the folder being read
    std::atomic<std::uint64_t> &found;
    std::unique_ptr<Share> own;
    std::vector<std::unique_ptr<Share>> helped; // what other threads found in large folders
};
