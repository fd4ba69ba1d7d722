#pragma once
// The rules the tree checker holds each name to, through the core's rules of names and
// targets, as a visitor of the walk: one a thread, each keeping its findings to itself.

#include "findings.h"
#include "treewalk.h"

#include "core/targets.h"

#include <QString>

#include <atomic>
#include <memory>
#include <memory_resource>
#include <optional>

struct CheckRules
{
    const DiscTarget *target = &discTarget(DiscTarget::Joliet);
    // The window's rule in place of the target's length: a name of at least this many UTF-16
    // units is long.
    std::optional<int> limit;
    // Whether every path inside FOLDER of at least the limit (the window's, or the default)
    // is long, in place of the first one on each branch that the target cannot hold.
    bool paths = false;
};

class NameRules final : public FolderVisitor
{
public:
    NameRules(const CheckRules &rules, std::atomic<std::uint64_t> &found)
        : rules(rules), found(found)
    {
    }

    PathMeasure entry(const FolderRef &folder, std::string_view name, bool isFolder) override;
    void folderRead(const FolderRef &folder) override;
    void unreadable(const FolderRef &folder, std::string_view problem) override;

    std::vector<Finding> findings;
    // Their names and details, in large blocks that go only with the check, so that a
    // finding costs no allocation of its own.
    std::unique_ptr<std::pmr::monotonic_buffer_resource> kept =
        std::make_unique<std::pmr::monotonic_buffer_resource>();

private:
    // A name of the folder being read: where its bytes are in nameBytes, which holds them all
    // in one buffer a folder, and the hashes of its two clash keys: its folded form, and the
    // folded form of what it becomes on the disc. The keys themselves are made again only for
    // the few names whose hashes are equal.
    struct Named
    {
        std::size_t offset, size;
        std::size_t foldedHash, discHash;
    };
    enum class Key
    {
        Folded,
        OnDisc,
    };

    QString keyOf(std::string_view name, Key key);
    template <typename Group> void forEachGroup(Key key, const Group &group);
    void checkClashes(const FolderRef &folder);
    std::string_view keep(std::string_view text);
    void add(const FolderRef &folder, std::string_view keptName, FindingKind kind, int length = -1,
             std::string_view detail = {});

    const CheckRules &rules;
    std::atomic<std::uint64_t> &found;
    std::vector<Named> names;  // of the folder being read
    std::string nameBytes;     // their bytes, one after the other
    QString decoded;           // the name being checked, decoded
    std::size_t findingsBefore = 0;
};
