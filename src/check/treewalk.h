// SPDX-License-Identifier: MIT
#pragma once
// The walk of whole trees: a pool of threads takes folders from a shared stack, opens each
// once through its parent's handle, and hands its entries to a visitor of its own. The walk
// knows nothing of what the visitor looks for.

#include "platform/walk.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// What a visitor measured of a folder's path, carried down to the folder's entries.
struct PathMeasure
{
    std::uint32_t units = 0;     // UTF-16 units of the path inside FOLDER
    // The same with each name as long as xorriso writes it, for each Joliet target by its id
    // (joliet, joliet-long): a check for several targets keeps each one's.
    std::array<std::uint32_t, 2> discUnits{};
};

// A folder the walk has reached. It lives as long as anything refers to it (a subfolder, a
// finding), so that its path can be made again from the names up to FOLDER.
struct WalkedFolder
{
    std::shared_ptr<const WalkedFolder> parent; // none for FOLDER itself
    std::string name;  // its name in the parent; for FOLDER itself, the path as given
    int depth = 0;     // how many names its path inside FOLDER has: 0 for FOLDER itself
    int root = 0;      // which FOLDER it lies in, counted in the order given
    PathMeasure measure;

    WalkedFolder() = default;
    WalkedFolder(const WalkedFolder &) = delete;
    WalkedFolder &operator=(const WalkedFolder &) = delete;
    // A chain of folders a hundred thousand deep goes one by one, not in nested calls.
    ~WalkedFolder();
};
using FolderRef = std::shared_ptr<const WalkedFolder>;

// The entries of one folder, read to its end before a visitor sees them: the names back to
// back in one buffer, so that a folder of a million names is not a million allocations.
class FolderEntries
{
public:
    std::size_t size() const { return ends.size(); }
    std::string_view name(std::size_t entry) const
    {
        const std::size_t begin = entry == 0 ? 0 : ends[entry - 1];
        return std::string_view(names).substr(begin, ends[entry] - begin);
    }
    bool isFolder(std::size_t entry) const { return folder[entry]; }
    // The folder's handle, for what else a visitor asks of its entries while it sees them.
    const platform::OpenFolder &handle() const { return *open; }
    // Set by the visitor for each subfolder: the measure of its path.
    PathMeasure &measure(std::size_t entry)
    {
        const auto slot = std::lower_bound(subfolders.begin(), subfolders.end(), std::uint32_t(entry));
        return measures[std::size_t(slot - subfolders.begin())];
    }

    // What the entry is, a link not followed: as the listing says where it says, else asked
    // of the file system; a file where it is gone.
    platform::EntryType type(std::size_t entry) const
    {
        if (folder[entry])
            return platform::EntryType::Folder;
        if (listedInodes[entry] != 0)
            return platform::EntryType(listedTypes[entry]);
        platform::EntryIdentity identity;
        std::string problem;
        return open->identify(std::string(name(entry)), identity, &problem) ? identity.type : platform::EntryType::File;
    }

    // What identifies an entry, as the listing gave it where that can be trusted, else asked
    // of the file system. False when it is gone; then *problem says why.
    bool identify(std::size_t entry, platform::EntryIdentity &identity, std::string *problem)
    {
        if (listedInodes[entry] != 0) {
            if (listingTrusted < 0)
                listingTrusted = open->listsIdentities() ? 1 : 0;
            if (listingTrusted == 1) {
                identity = {open->identity().device, listedInodes[entry], platform::EntryType(listedTypes[entry])};
                return true;
            }
        }
        return open->identify(std::string(name(entry)), identity, problem);
    }

    void append(std::string_view name, bool isFolder, const platform::EntryIdentity *identity)
    {
        if (isFolder) {
            subfolders.push_back(std::uint32_t(ends.size()));
            measures.emplace_back();
        }
        names += name;
        ends.push_back(std::uint32_t(names.size()));
        folder.push_back(isFolder);
        listedInodes.push_back(identity ? identity->number : 0);
        listedTypes.push_back(identity ? std::uint8_t(identity->type) : 0);
    }
    void setHandle(const platform::OpenFolder &handle) { open = &handle; }
    void clear()
    {
        listedInodes.clear();
        listedTypes.clear();
        listingTrusted = -1;
        names.clear();
        ends.clear();
        folder.clear();
        subfolders.clear();
        measures.clear();
    }

private:
    const platform::OpenFolder *open = nullptr;
    std::string names;
    std::vector<std::uint32_t> ends;
    std::vector<bool> folder;
    std::vector<std::uint32_t> subfolders; // the entries that are folders, in order
    std::vector<PathMeasure> measures;     // theirs
    // What the listing told of each entry (the inode 0: nothing), and whether to trust it
    // (-1: not asked yet); the device is the folder's.
    std::vector<std::uint64_t> listedInodes;
    std::vector<std::uint8_t> listedTypes;
    int listingTrusted = -1;
};

// One thread's visitor: it sees the folders that thread reads, one at a time.
class FolderVisitor
{
public:
    virtual ~FolderVisitor() = default;
    // The entries of a folder, as far as it could be read; for each subfolder, the visitor
    // sets the measure of its path.
    virtual void visit(const FolderRef &folder, FolderEntries &entries) = 0;
    // The folder cannot be read (to its end, or at all); why, in words.
    virtual void unreadable(const FolderRef &folder, std::string_view problem) = 0;
};

class TreeWalk
{
public:
    explicit TreeWalk(int jobs);
    ~TreeWalk();

    // Reads everything below each of the folders, given as bytes, with one visitor a thread
    // made by `makeVisitor` (which returns a unique_ptr to a FolderVisitor of one type), and
    // returns the visitors, for what they kept, once done. While it runs, `tick` is called on
    // the calling thread about every quarter of a second.
    template <typename MakeVisitor>
    auto run(const std::vector<std::string> &folders, const MakeVisitor &makeVisitor,
             const std::function<void()> &tick)
    {
        std::vector<std::invoke_result_t<MakeVisitor>> visitors;
        runWith(folders, [&]() -> FolderVisitor & {
            visitors.push_back(makeVisitor());
            return *visitors.back();
        }, tick);
        return visitors;
    }

    // How many entries were read so far; it may be asked while the walk runs.
    std::uint64_t entriesRead() const { return entries; }

private:
    struct Waiting;
    struct Visited;
    class Reader;
    class OpenIdentities;

    void runWith(const std::vector<std::string> &folders, const std::function<FolderVisitor &()> &visitorFor,
                 const std::function<void()> &tick);
    void work(FolderVisitor &visitor);
    void push(std::vector<Waiting> &subfolders, bool keptOne);

    const int jobs;
    std::mutex lock;
    std::condition_variable changed;  // a folder waits, or the walk is done
    std::condition_variable finished; // the walk is done
    std::vector<Waiting> stack;
    std::size_t unfinished = 0; // folders waiting or being read
    std::shared_ptr<OpenIdentities> open;

    std::atomic<std::uint64_t> openHandles{0}; // read now or kept for subfolders that wait
    std::uint64_t handleBudget = 0;            // how many of them may be kept
    std::atomic<std::uint64_t> entries{0};
};
