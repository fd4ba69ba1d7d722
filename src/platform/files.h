// SPDX-License-Identifier: MIT
#pragma once
// File system operations whose form differs between Linux and Windows. The interface keeps
// to standard C++, so each platform's side builds, and is tested, without the rest of the
// program.
//
// Names and paths are the platform's own strings, exactly as the file system gives them:
// bytes on Linux (std::string, whatever their encoding), UTF-16 on Windows (std::wstring).
// The program converts them for display in one place and addresses files only by these.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

#ifdef _WIN32
using NativeString = std::wstring;
#else
using NativeString = std::string;
#endif
using NativeStringView = std::basic_string_view<NativeString::value_type>;

// The outcome of an operation: success, or the system's error code with its reason.
class Status
{
public:
    Status() = default; // success
    static Status failure(int code) { Status s; s.errorCode = code; return s; }

    bool ok() const { return errorCode == 0; }
    explicit operator bool() const { return ok(); }
    int code() const { return errorCode; } // errno on Linux, GetLastError() on Windows
    std::string reason() const;            // the system's text for the code, in UTF-8
    bool nameTaken() const;                // whether it failed because the name is taken

    // Conditions that this layer finds itself, on either side; the system's codes are positive.
    static constexpr int replacedMeanwhile = -1; // the entry is no longer the file it was
    static constexpr int foreignFolder = -2;     // a folder that belongs to someone else
    static constexpr int volumeRefused = -3;     // a FUSE driver's reason that fits no such step
    static constexpr int unsafeWithoutProc = -4; // a file that only /proc lets be opened safely
    static constexpr int linkNotFollowed = -5;   // a link where a file is read, never followed
    static constexpr int notRegularFile = -6;    // a FIFO, device, socket or folder where a file is read

private:
    // The text for a condition of this layer's own, or none for a system code.
    static const char *ownReason(int code)
    {
        switch (code) {
        case replacedMeanwhile: return "it was replaced by another file meanwhile";
        case foreignFolder: return "it belongs to another user";
        case volumeRefused: return "the volume is full, or refuses this name";
        case unsafeWithoutProc:
            return "it cannot be opened safely without /proc, where another file could take its place";
        case linkNotFollowed: return "it is a symbolic link, which is never followed";
        case notRegularFile: return "it is no regular file";
        default: return nullptr;
        }
    }

    int errorCode = 0;
};

enum class EntryKind
{
    Files,   // regular files and links to them, hidden ones included
    Folders, // subfolders and links to them, without "." and ".."
};

// The names of one kind of entry of a folder, in the order the file system gives them.
Status readFolder(const NativeString &folder, EntryKind kind, std::vector<NativeString> &names);

// What an entry is, itself (a link is not followed), and which one it is: while it exists, no
// other entry on the system has the same device and number, and a rename keeps both.
enum class EntryType
{
    File,
    Folder,
    Link,  // a symbolic link, or another reparse point on Windows
    Other, // a FIFO, device or socket
};
struct EntryIdentity
{
    std::uint64_t device = 0;
    std::uint64_t number = 0; // the inode (the file index on Windows)
    EntryType type = EntryType::Other;
    bool operator==(const EntryIdentity &other) const
    {
        return device == other.device && number == other.number && type == other.type;
    }
    bool operator!=(const EntryIdentity &other) const { return !(*this == other); }
};

// The process's current folder, as a full path.
Status currentFolder(NativeString &path);

// A mounted volume: the folder it is mounted on (a drive's root on Windows), the type of its
// file system, and its label, where the system knows them without asking the volume.
struct MountedVolume
{
    NativeString root;
    std::string fileSystemType;
    NativeString label;
};

// The volumes mounted now, in the order the system lists them. None of them is read: one that
// does not answer (a network share gone, a FUSE driver that hangs) holds no caller up.
std::vector<MountedVolume> mountedVolumes();

// Which file an entry is: equal for two entries that are the same file. On Linux, one that a
// copy gives holds that file open, so that no file made later can take its inode number while
// it is kept.
struct FileId
{
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    std::shared_ptr<const void> held;
    bool operator==(const FileId &other) const { return volume == other.volume && file == other.file; }
    bool operator!=(const FileId &other) const { return !(*this == other); }
};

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

// Reports how far a copy is, in bytes done of the whole; returning false cancels the copy.
using CopyProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

// An open folder, held by its handle: whatever its path comes to name later, every operation
// through it stays in the folder that was opened, and none follows a link out of it.
class Folder
{
public:
    Folder();
    ~Folder();
    Folder(Folder &&) noexcept;
    Folder &operator=(Folder &&) noexcept;

    // Opens a folder by its path; the empty path is the process's current folder.
    static Status open(const NativeString &path, Folder &opened);

    // A second handle to the same folder, which stays open when this one goes.
    Status duplicate(Folder &copy) const;

    // Opens a subfolder of this folder, making it first when it is missing; on Linux, one that
    // root makes belongs to this folder's owner, and one that belongs to anyone but this
    // process, this folder's owner or root is refused (foreignFolder). A link or junction, or
    // anything else that is not a real folder, is refused.
    Status openSubfolder(const NativeString &name, Folder &opened) const;

    // Hands the name of each entry of one kind of this folder to `found`, in the order the
    // file system gives them, without holding them all at once (a large folder on Linux is
    // read in parts at once, the parts after the first held until they are handed out).
    Status read(EntryKind kind, const std::function<void(NativeStringView name)> &found) const;
    // About how many bytes the folder's entries take where the file system keeps them, at
    // most 256 MiB: room enough for the names a read gives, to be made before it. 0 where
    // the system does not tell.
    std::uint64_t listingSize() const;

    // Whether an entry of this folder is a regular file, or a link to one.
    Status checkFile(const NativeString &name) const;

    // Which file an entry of this folder is (what a link names, for a link).
    Status identify(const NativeString &name, FileId &id) const;

    // Copies a file of this folder (what a link names, for a link) into a folder under a new
    // name. The copy is whole or absent: never a part of it under that name, and nothing
    // replaced that is there already. It keeps the holes of a sparse file, the modification
    // time and the permission bits (never set-user-ID, set-group-ID or sticky); on Linux, a
    // copy that root makes keeps the owner too, and no access rights that the folder hands on
    // to what is made in it. Special files are never opened, and root follows a link only to
    // what the link's owner may read. `copied` tells which file was read.
    Status copyFile(const NativeString &name, const Folder &into, const NativeString &copyName,
                    FileId &copied, const CopyProgress &progress = {}) const;

    // Gives a file of this folder (a regular file or a link, never a folder) a new name in the
    // same folder, never replacing anything that has that name. Where the file must move aside
    // under a temporary name to change the case of its name, and another entry takes both
    // names meanwhile, it stays under that name, which `strandedAs` then holds.
    Status renameFile(const NativeString &from, const NativeString &to,
                      NativeString &strandedAs) const;

    // What an entry of this folder is itself (a link is not followed), and which one.
    Status identifyEntry(const NativeString &name, EntryIdentity &identity) const;

    // Gives any entry of this folder (a file, a link, a subfolder with all it holds, a special
    // file) a new name in the same folder, never replacing anything that has that name; with
    // `expected`, only while the entry is still that one.
    Status renameEntry(const NativeString &from, const NativeString &to,
                       const EntryIdentity *expected = nullptr) const;

#ifndef _WIN32
    // What the tree checker's walk and plans ask of a folder, on Linux alone so far
    // (walk_unix.cpp).

    // Opens a folder by a path as the user gave it (the empty path names none), following a
    // link unless `followLink` is false; its identity and owner are kept from then on.
    static Status openGiven(const NativeString &path, Folder &opened, bool followLink = true);

    // Opens the subfolder of that name as it is: never made, never followed if it is a link.
    // Its identity and owner are kept.
    Status openExisting(const NativeString &name, Folder &opened) const;

    // Which folder it is, and the user that owns it: as when it was opened, where it was opened
    // by openGiven or openExisting, else asked now (nothing, if that fails).
    FolderIdentity identity() const;
    std::uint32_t owner() const;

    // Calls visit, once for each entry, with its name but "." and "..", whether it is a folder
    // itself (a link to a folder is not), and what the listing says identifies it: nothing for
    // a folder (it may have another mounted on it) or where the listing tells no type; see
    // listsIdentities for when it can be trusted. Fails when the folder cannot be read to its
    // end; visit may have seen some of its entries then. Called once a folder.
    using Visit = std::function<void(NativeStringView name, bool isFolder, const EntryIdentity *listed)>;
    Status readEntries(const Visit &visit) const;

    // Whether the identities the listing gives are those identifyEntry gives: only on file
    // systems known to list each entry's own inode and to keep all their entries on the
    // folder's device (not on overlays or FUSE, say, where they may differ).
    bool listsIdentities() const;

    // Whether the folder's file system is one whose driver is known to lose what a folder
    // holds when the folder is renamed (fusefat does), as the system's table of mounts tells.
    bool losesRenamedFolders() const;

    // Told the temporary name under which a file or link is about to move aside, on its way
    // to a new name that differs in letter case alone; false keeps it where it is.
    using MovingAside = std::function<bool(const NativeString &aside)>;

    // renameEntry, only while the entry is the expected one, checked again after the rename
    // (another program may have put another entry in its place in between: that one gets its
    // name back). Where an entry was left under another name, `strandedAs` names it.
    Status renameEntry(const NativeString &from, const NativeString &to, const EntryIdentity &expected,
                       NativeString &strandedAs, const MovingAside &movingAside = {}) const;

    // Whether a name is one that entries are moved aside under for a while.
    static bool isTemporaryName(const NativeString &name);

    // The whole content of a regular file of the folder, and its owner: a link is never
    // followed (linkNotFollowed), nor anything else opened that is no regular file
    // (notRegularFile: a FIFO, say, would block).
    Status readFile(const NativeString &name, std::string &content, std::uint32_t &owner) const;

    // A file made anew in the folder, never following or replacing anything of that name
    // (nameTaken() then); see walk.h.
    class NewFile;
    Status createFile(const NativeString &name, NewFile &made) const;

    // Gives an entry a new name, replacing what has it, itself: a link is replaced, never
    // followed. For a whole file put in the place of an old one.
    Status replace(const NativeString &from, const NativeString &to) const;
    // Removes an entry that is no folder, whatever it is; nothing when it cannot.
    void remove(const NativeString &name) const;
    // Removes an entry that is an empty regular file, and nothing else; false when it is not.
    bool removeEmptyFile(const NativeString &name) const;
    // Removes an entry that is an empty folder, and nothing else; false when it is not.
    bool removeEmptyFolder(const NativeString &name) const;
#endif

private:
    struct Handle;
    std::unique_ptr<Handle> handle;
#ifndef _WIN32
    // Takes the descriptor (or its open's failure) into `opened`, with its identity and owner.
    static Status adopt(int fd, Folder &opened);
#endif
};

} // namespace platform
