// SPDX-License-Identifier: MIT
#pragma once
// Reading a tree of folders, one folder at a time, each opened through its parent's handle:
// no path is resolved twice and no link is followed. Names are the exact bytes the file
// system gives. Only the Linux side exists so far.

#include "files.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Tells one folder from every other while it is open: the same folder reached twice (through
// a bind mount, say) has the same identity.
struct FolderIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FolderIdentity &other) const
    {
        return device == other.device && inode == other.inode;
    }
};

// Lets the process hold as many open folders at once as the system allows it: a walk keeps a
// folder open while any of its subfolders waits, so a deep tree holds many. Returns how many
// files the process may now have open.
std::uint64_t allowManyOpenFolders();

// An open folder. It closes when it goes.
class OpenFolder
{
public:
    // The folder at a path given by the user, followed if it is a link. Nothing when it
    // cannot be opened; then *problem says why.
    static std::optional<OpenFolder> open(const std::string &path, std::string *problem);

    // The subfolder of that name, never followed if it is a link.
    std::optional<OpenFolder> openSubfolder(const std::string &name, std::string *problem) const;

    OpenFolder(OpenFolder &&other) noexcept;
    OpenFolder &operator=(OpenFolder &&other) noexcept;
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;
    ~OpenFolder();

    FolderIdentity identity() const { return id; }

    // Calls visit, once for each entry, with its name but "." and "..", whether it is a folder itself
    // (a link to a folder is not), and what the listing says identifies it: nothing for a
    // folder (it may have another mounted on it) or where the listing tells no type; see
    // listsIdentities for when it can be trusted. False when the folder cannot be read to its
    // end; then *problem says why, and visit may have seen some of its entries. Called once a
    // folder.
    using Visit = std::function<void(std::string_view name, bool isFolder, const EntryIdentity *listed)>;
    bool read(const Visit &visit, std::string *problem) const;

    // Whether the identities the listing gives are those identify gives: only on file systems
    // known to list each entry's own inode and to keep all their entries on the folder's device
    // (not on overlays or FUSE, say, where they may differ).
    bool listsIdentities() const;

    // What an entry of the folder is, and which one, a link not followed. False when it is
    // gone; then *problem says why.
    bool identify(const std::string &name, EntryIdentity &identity, std::string *problem) const;

private:
    OpenFolder(int fd, FolderIdentity id) : fd(fd), id(id) {}
    static std::optional<OpenFolder> adopt(int fd, std::string *problem);

    int fd = -1;
    FolderIdentity id;
};

} // namespace platform
