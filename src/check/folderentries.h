// SPDX-License-Identifier: MIT
#pragma once
// What the walk hands its visitors: the folders it reached, as a chain up to the FOLDER given,
// and the entries of the one being read.

#include "platform/walk.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Drops a chain of shared nodes from the bottom up, each node once no one else holds it, so
// that a chain of any depth goes in a loop rather than in nested destructors.
template <typename Node> void releaseChain(std::shared_ptr<const Node> &&parent)
{
    std::shared_ptr<const Node> up = std::move(parent);
    while (up && up.use_count() == 1)
        up = std::move(const_cast<Node &>(*up).parent);
}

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
    const platform::Folder &handle() const { return *open; }
    // Set by the visitor for each subfolder: the measure of its path.
    PathMeasure &measure(std::size_t entry)
    {
        const auto slot = std::lower_bound(subfolders.begin(), subfolders.end(), std::uint32_t(entry));
        return measures[std::size_t(slot - subfolders.begin())];
    }

    // What the entry is, a link not followed: as the listing says where it says, else asked
    // of the file system; a file where it is gone.
    platform::EntryType type(std::size_t entry) const;

    // What identifies an entry, as the listing gave it where that can be trusted, else asked
    // of the file system; fails when it is gone.
    platform::Status identify(std::size_t entry, platform::EntryIdentity &identity);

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
    void setHandle(const platform::Folder &handle) { open = &handle; }
    void clear();

private:
    const platform::Folder *open = nullptr;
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
