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

// The user the process acts for (its effective user).
std::uint32_t currentUser();

// An open folder. It closes when it goes.
class OpenFolder
{
public:
    // The folder at a path given by the user, followed if it is a link, unless `followLink` is
    // false. Nothing when it cannot be opened; then *problem says why.
    static std::optional<OpenFolder> open(const std::string &path, std::string *problem,
                                          bool followLink = true);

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

    // Whether the folder's file system is one whose driver is known to lose what a folder
    // holds when the folder is renamed (fusefat does), as the system's table of mounts tells.
    bool losesRenamedFolders() const;

    // The user that owns the folder.
    std::uint32_t owner() const { return ownerId; }

    // Gives an entry of the folder a new name, never replacing what has that name, and only
    // while it is the expected entry, checked again after the rename (another program may
    // have put another entry in its place in between: that one gets its name back). Where
    // an entry was left under another name, *strandedAs names it.
    Status renameEntry(const std::string &from, const std::string &to, const EntryIdentity &expected,
                       std::string *strandedAs) const;

    // The whole content of a regular file of the folder, and its owner: a link is never
    // followed, nor anything else opened that is no regular file (a FIFO, say, would block).
    bool readFile(const std::string &name, std::string &content, std::uint32_t &owner,
                  std::string *problem) const;

    // A file made anew in the folder, never following or replacing anything of that name;
    // *taken tells whether something had the name.
    class NewFile;
    std::optional<NewFile> createFile(const std::string &name, std::string *problem, bool *taken = nullptr) const;

    // Gives an entry a new name, replacing what has it, itself: a link is replaced, never
    // followed. For a whole file put in the place of an old one.
    bool replace(const std::string &from, const std::string &to, std::string *problem) const;
    void remove(const std::string &name) const;
    // Removes an entry that is an empty regular file, and nothing else; false when it is not.
    bool removeEmptyFile(const std::string &name) const;

private:
    OpenFolder(int fd, FolderIdentity id, std::uint32_t owner) : fd(fd), id(id), ownerId(owner) {}
    static std::optional<OpenFolder> adopt(int fd, std::string *problem);

    int fd = -1;
    FolderIdentity id;
    std::uint32_t ownerId = 0;
};

// A file that OpenFolder::createFile made, written in order; it closes when it goes.
class OpenFolder::NewFile
{
public:
    NewFile(NewFile &&other) noexcept;
    NewFile &operator=(NewFile &&other) noexcept;
    NewFile(const NewFile &) = delete;
    ~NewFile();

    // Writes it all at the end, in one write while the system takes it so: a process killed
    // at any moment leaves it whole or absent. False, with *problem, when it cannot.
    bool append(std::string_view data, std::string *problem);
    // Cuts the file back to that size, its end where it writes on.
    bool truncate(std::uint64_t size, std::string *problem);
    std::uint64_t size() const { return written; }
    // Puts it on the disc and closes it.
    bool finish(std::string *problem);

private:
    friend class OpenFolder;
    explicit NewFile(int fd) : fd(fd) {}
    int fd = -1;
    std::uint64_t written = 0;
};

} // namespace platform
