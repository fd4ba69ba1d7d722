// SPDX-License-Identifier: MIT
#pragma once
// What the Linux side of the file system operations shares between its parts: the folder, the
// rename that never replaces (rename_unix.cpp) and the copy (copy_unix.cpp).

#include "files.h"

#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace detail {
inline Status lastError()
{
    return Status::failure(errno);
}

// A file descriptor that closes itself.
class Fd
{
public:
    explicit Fd(int fd = -1) : fd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd &&other) noexcept : fd(other.fd) { other.fd = -1; }
    Fd &operator=(Fd &&other) noexcept
    {
        std::swap(fd, other.fd);
        return *this;
    }
    void reset()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    int get() const { return fd; }
    bool valid() const { return fd >= 0; }

private:
    int fd;
};

// What is said of an entry that is not a regular file: a folder, or a FIFO, device or socket.
inline Status notAFile(mode_t mode)
{
    return Status::failure(S_ISDIR(mode) ? EISDIR : EOPNOTSUPP);
}

// What an entry is by its mode, itself: a link is not followed.
inline EntryType typeOf(mode_t mode)
{
    return S_ISREG(mode) ? EntryType::File
        : S_ISDIR(mode)  ? EntryType::Folder
        : S_ISLNK(mode)  ? EntryType::Link
                         : EntryType::Other;
}

inline EntryIdentity identityOf(const struct stat &status)
{
    return {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino), typeOf(status.st_mode)};
}

// Whether a change of owner, mode or time failed only because the file system keeps no such
// thing (FAT and the like) or the process may not make it: then the entry stays as it was made.
inline bool changeRefused(int error)
{
    return error == ENOSYS || error == EPERM || error == EOPNOTSUPP;
}

// Every operation of a folder takes names of its own entries: a separator would lead the system
// into another folder, through whatever links lie on the way. "." and ".." are taken always.
Status checkEntryName(const NativeString &name);

// A FUSE driver's reason for a failed write or rename is often not the real one: EPERM for a
// full volume or a name that is too long, ENOENT for a name that it cannot hold. On such a
// volume those are said as what they most likely mean.
Status onVolume(int folder, Status failed);

struct DirCloser
{
    void operator()(DIR *dir) const { closedir(dir); }
};
using DirStream = std::unique_ptr<DIR, DirCloser>;

// A directory stream of its own, read from the start, which leaves the folder's handle as it
// was.
DirStream streamOf(int folderFd);

// Whether the folder has an entry of exactly this name, byte for byte.
bool hasEntryNamed(int folderFd, const NativeString &name);

// A short name for a temporary entry, unlikely to be taken and never replacing one that is.
NativeString temporaryName();
// Whether a name has the form that temporaryName() gives.
bool isTemporaryName(const char *name);

// Runs `step` with the file system rights of another user, in a thread of its own.
Status asUser(uid_t uid, gid_t group, const std::function<Status()> &step);

// A step that a signal ending the program undoes while it is pending, from its making to its
// end: a temporary file to remove; the empty claim of a name to remove while it is still that
// claim (`claim`); or an entry moved aside under a temporary name to put back under its old one
// (`original`) where that is free. Where too many steps are pending at once, one beyond is left.
struct PendingSlot;
class PendingUndo
{
public:
    enum Kind { Remove, RemoveClaim, MoveBack };
    PendingUndo(Kind kind, int folder, const char *name, const char *original = nullptr,
                const struct stat *claim = nullptr);
    ~PendingUndo();
    PendingUndo(const PendingUndo &) = delete;
    PendingUndo &operator=(const PendingUndo &) = delete;

private:
    PendingSlot *slot = nullptr;
};

// Gives an entry a new name without ever replacing what has that name.
Status moveWithoutReplacing(int fromFolder, const char *from, int toFolder, const char *to);

// Folder::renameEntry on a folder's descriptor. With `expected`, the entry under the new name
// is checked once more after the rename, since another program may have put another in the
// place of the one checked just before it: that one is given its name back, and the rename
// fails with replacedMeanwhile. `strandedAs` names where an entry was left that is where
// neither it nor the rename meant it to be: the entry itself under a temporary name (a case
// change whose old name was taken meanwhile), or the other entry under the new name (its old
// name taken meanwhile); else it stays empty.
Status renameEntryAt(int folder, const NativeString &from, const NativeString &to,
                     const EntryIdentity *expected, NativeString &strandedAs,
                     const Folder::MovingAside &movingAside = {});
} // namespace detail

struct Folder::Handle
{
    detail::Fd fd;
    // Kept where the folder was opened for the walk (Folder::openGiven, openExisting).
    bool identified = false;
    FolderIdentity identity;
    std::uint32_t owner = 0;
};

} // namespace platform
