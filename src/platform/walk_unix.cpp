// SPDX-License-Identifier: MIT
// The Linux side of what the tree checker's walk and plans ask of a Folder.
#include "walk.h"

#include "files_unix.h"
#include "listing_unix.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/sysmacros.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {

using namespace detail;

namespace {
// Opens folders as held descriptors and works on their entries by name relative to those
// descriptors, so a parent that is renamed meanwhile does not divert a step. A walk starts at
// openGiven(), goes down through openExisting(), and both hand their descriptor to adopt(), which
// records the identity and owner that later calls reuse. readEntries() reports what a folder
// holds. Writing goes from createFile() through a NewFile, whose descriptor and byte count move
// together until finish() or the destructor closes it.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
}

// Raises the soft limit to the hard one, which needs no privilege: with limits of 1024 and 4096
// the result is 4096. If the raise is refused, the old value is put back so that the number
// returned is the one in force.
std::uint64_t allowManyOpenFolders()
{
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return sysconf(_SC_OPEN_MAX);
    if (limit.rlim_cur < limit.rlim_max) {
        const rlim_t before = limit.rlim_cur;
        limit.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            limit.rlim_cur = before;
    }
    return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : std::uint64_t(limit.rlim_cur);
}

std::uint32_t currentUser()
{
    return std::uint32_t(geteuid());
}

// Takes ownership of the descriptor at once, so it is closed again if fstat() fails. An invalid
// one is accepted too, which lets callers pass the result of an open straight in and get its errno
// as the status. On failure the given Folder is left as it was.
Status Folder::adopt(int fd, Folder &opened)
{
    Fd held(fd);
    struct stat status;
    if (!held.valid() || fstat(held.get(), &status) != 0)
        return lastError();
    opened.handle = std::make_unique<Handle>();
    opened.handle->fd = std::move(held);
    opened.handle->identified = true;
    opened.handle->identity = {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)};
    opened.handle->owner = std::uint32_t(status.st_uid);
    return {};
}

// O_NOFOLLOW concerns the last part of the path alone; links in earlier parts are still followed.
Status Folder::openGiven(const NativeString &path, Folder &opened, bool followLink)
{
    return adopt(::open(path.c_str(), folderFlags | (followLink ? 0 : O_NOFOLLOW)), opened);
}

Status Folder::openExisting(const NativeString &name, Folder &opened) const
{
    if (!handle)
        return Status::failure(EBADF);
    return adopt(openat(handle->fd.get(), name.c_str(), folderFlags | O_NOFOLLOW), opened);
}

FolderIdentity Folder::identity() const
{
    // Answers from what adopt() recorded, without a system call; a handle not marked as identified
    // is queried anew.
    if (handle && handle->identified)
        return handle->identity;
    struct stat status;
    if (!handle || fstat(handle->fd.get(), &status) != 0)
        return {};
    return {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)};
}

std::uint32_t Folder::owner() const
{
    if (handle && handle->identified)
        return handle->owner;
    struct stat status;
    // The 0 given for a missing handle or a failed query is also root's number.
    if (!handle || fstat(handle->fd.get(), &status) != 0)
        return 0;
    return std::uint32_t(status.st_uid);
}

// Decides by a list of known file systems; an unlisted one, a missing handle or a failed query
// counts as no.
bool Folder::listsIdentities() const
{
    struct statfs system;
    if (!handle || fstatfs(handle->fd.get(), &system) != 0)
        return false;
    switch (system.f_type) {
    case EXT4_SUPER_MAGIC: // and ext2 and ext3, which share it
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC: // whose subvolumes are folders, never taken from the listing
    case TMPFS_MAGIC:
        return true;
    default:
        return false;
    }
}

bool Folder::losesRenamedFolders() const
{
    // Each line of the table: id, parent's id, major:minor, root, mount point, options,
    // optional fields up to "-", then the file system's type.
    const FolderIdentity id = identity();
    // Written as the table writes it, so that the two compare as text: major 8 and minor 1 give
    // "8:1".
    const std::string device = std::to_string(major(dev_t(id.device))) + ":" + std::to_string(minor(dev_t(id.device)));
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string mountId, parent, numbers, field;
        fields >> mountId >> parent >> numbers;
        if (numbers != device)
            continue;
        // The number of optional fields varies from line to line, so the type can be found only by
        // reading on past the "-".
        while (fields >> field && field != "-") {
        }
        if (fields >> field && field == "fuse.fusefat")
            return true;
    }
    return false;
}

Status Folder::renameEntry(const NativeString &from, const NativeString &to, const EntryIdentity &expected,
                           NativeString &strandedAs, const MovingAside &movingAside) const
{
    // Cleared before the first return, so a name left from an earlier call is not taken for this
    // one's result.
    strandedAs.clear();
    if (!handle)
        return Status::failure(EBADF);
    return renameEntryAt(handle->fd.get(), from, to, &expected, strandedAs, movingAside);
}

bool Folder::isTemporaryName(const NativeString &name)
{
    return detail::isTemporaryName(name.c_str());
}

Status Folder::readFile(const NativeString &name, std::string &content, std::uint32_t &owner) const
{
    if (!handle)
        return Status::failure(EBADF);
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a pipe; the check for a
    // regular file then turns it away.
    const Fd file(openat(handle->fd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status;
    if (!file.valid() || fstat(file.get(), &status) != 0)
        return errno == ELOOP ? Status::failure(Status::linkNotFollowed) : lastError();
    if (!S_ISREG(status.st_mode))
        return Status::failure(Status::notRegularFile);
    owner = std::uint32_t(status.st_uid);
    content.clear();
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return lastError();
        if (got == 0)
            return {};
        content.append(buffer, size_t(got));
    }
}

Status Folder::createFile(const NativeString &name, NewFile &made) const
{
    if (!handle)
        return Status::failure(EBADF);
    const int file = openat(handle->fd.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0)
        return lastError();
    // The assignment swaps, so a file that the caller's object held before passes to the temporary
    // and is closed here.
    made = NewFile(file);
    return {};
}

Status Folder::replace(const NativeString &from, const NativeString &to) const
{
    if (!handle)
        return Status::failure(EBADF);
    return renameat(handle->fd.get(), from.c_str(), handle->fd.get(), to.c_str()) == 0 ? Status() : lastError();
}

void Folder::remove(const NativeString &name) const
{
    if (handle)
        unlinkat(handle->fd.get(), name.c_str(), 0);
}

bool Folder::removeEmptyFile(const NativeString &name) const
{
    struct stat status;
    return handle && fstatat(handle->fd.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(status.st_mode) && status.st_size == 0 && unlinkat(handle->fd.get(), name.c_str(), 0) == 0;
}

bool Folder::removeEmptyFolder(const NativeString &name) const
{
    // Removing a folder removes only an empty one, and never follows a link.
    return handle && unlinkat(handle->fd.get(), name.c_str(), AT_REMOVEDIR) == 0;
}

Folder::NewFile::NewFile(NewFile &&other) noexcept : fd(other.fd), written(other.written)
{
    other.fd = -1;
}

Folder::NewFile &Folder::NewFile::operator=(NewFile &&other) noexcept
{
    std::swap(fd, other.fd);
    std::swap(written, other.written);
    return *this;
}

Folder::NewFile::~NewFile()
{
    if (fd >= 0)
        close(fd);
}

Status Folder::NewFile::append(std::string_view data)
{
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0 && errno == EINTR)
            continue;
        // A write that takes nothing sets no errno, so it is reported as a full disc instead of
        // being tried for ever.
        if (put <= 0)
            return put < 0 ? lastError() : Status::failure(ENOSPC);
        data.remove_prefix(size_t(put));
        // Counted per write, so after a failure size() includes the part that did get in.
        written += std::uint64_t(put);
    }
    return {};
}

Status Folder::NewFile::truncate(std::uint64_t size)
{
    // ftruncate() leaves the write position alone. Cutting 100 bytes to 60 without the seek would
    // put the next write at 100, with zeros from 60 to 99.
    if (ftruncate(fd, off_t(size)) != 0 || lseek(fd, off_t(size), SEEK_SET) < 0)
        return lastError();
    written = size;
    return {};
}

Status Folder::NewFile::finish()
{
    const bool synced = fsync(fd) == 0;
    // Kept before close(), which may overwrite errno.
    const int error = errno;
    const bool closed = close(fd) == 0;
    // Cleared even when close() fails, since the destructor would otherwise close a number that
    // may by then belong to another file.
    fd = -1;
    if (!synced)
        return Status::failure(error);
    return closed ? Status() : lastError();
}

Status Folder::readEntries(const Visit &visit) const
{
    if (!handle)
        return Status::failure(EBADF);
    const int fd = handle->fd.get();
    const std::uint64_t device = identity().device;
    const auto every = [](const ListedEntry &) { return true; };
    const int error = listEntries(fd, listingParts(fd), every, [&](const ListedEntry &entry) {
        bool isFolder = entry.type == DT_DIR;
        // Some file systems give no type; only their entries cost a status query.
        if (entry.type == DT_UNKNOWN) {
            struct stat status;
            isFolder = fstatat(fd, entry.name.data(), &status, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISDIR(status.st_mode);
        }
        EntryIdentity listed{device, entry.inode, EntryType::Other};
        switch (entry.type) {
        case DT_REG:
            listed.type = EntryType::File;
            break;
        case DT_LNK:
            listed.type = EntryType::Link;
            break;
        case DT_FIFO:
        case DT_CHR:
        case DT_BLK:
        case DT_SOCK:
            break;
        default:
            // Folders and entries of unknown type come here. The zero makes the visitor get a null
            // identity: a regular file with inode 812 is passed with it, a folder with inode 812
            // without.
            listed.number = 0;
        }
        // The identity is a local of this call, so a visitor that wants to keep it must copy it.
        visit(entry.name, isFolder, listed.number != 0 ? &listed : nullptr);
    });
    return error != 0 ? Status::failure(error) : Status();
}

} // namespace platform
