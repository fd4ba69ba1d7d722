// SPDX-License-Identifier: MIT
#pragma once
// The rules the tree checker holds each name to, through the core's rules of names and
// targets, as a visitor of the walk: one a thread, each keeping its findings to itself.

#include "findings.h"
#include "treewalk.h"

#include "core/targets.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

struct CheckRules
{
    const DiscTarget *target = &discTarget(DiscTarget::Joliet);
    // Where several targets are given, all of them, the first being `target`: the tree is
    // checked for each, and each finding's detail begins with those it concerns
    // ("fat32,windows: |").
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

    // Moves what was found, in no order, to the end of `all`. The findings' names and details
    // are kept by the rules, as long as they live.
    void takeFindings(std::vector<Finding> &all);

private:
    // A clash key's hash and the entry whose name it is: the keys are the folded form of a
    // name, and the folded form of what each program writes on the disc. A target with
    // Windows's rules has one program, which drops the dots and blanks at a name's end, and
    // upcases in place of folding. The keys themselves
    // are made again only for the few names whose hashes are equal.
    using Hashed = std::pair<std::uint64_t, std::uint32_t>;
    enum class Key
    {
        Folded,
        Genisoimage, // in the order of DiscWriter, after Folded
        Xorriso,
    };
    // What one thread finds among the names of a folder.
    struct Share;

    // Checks the folder's names for the current target.
    void visitFor(const FolderRef &folder, FolderEntries &entries);
    void checkEntries(Share &share, const FolderRef &folder, FolderEntries &entries, std::size_t from,
                      std::size_t to);
    // The same for a target with Windows's rules of names.
    void checkWindowsEntries(Share &share, const FolderRef &folder, FolderEntries &entries, std::size_t from,
                             std::size_t to);
    // The form of a name in which the target takes names for one.
    QString clashKey(std::string_view name) const;
    // The hash of a name's clash key, from its text.
    std::uint64_t hashOf(const QString &text) const;
    // Nothing where the program refuses the image for the name.
    std::optional<QString> keyOf(const FolderEntries &entries, std::uint32_t entry, Key key) const;
    template <typename Group>
    void forEachGroup(const FolderEntries &entries, Key key, std::vector<Hashed> &candidates, const Group &group) const;
    void checkClashes(const FolderRef &folder, const FolderEntries &entries);

    const CheckRules &rules;
    const DiscTarget *current; // the target the folder is being checked for
    std::atomic<std::uint64_t> &found;
    std::unique_ptr<Share> own;
    std::vector<std::unique_ptr<Share>> helped; // what other threads found in large folders
    std::vector<std::uint64_t> foldedHashes; // of the names of the folder being read
};
