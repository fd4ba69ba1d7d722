// SPDX-License-Identifier: MIT
#include "walk.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {

namespace {
// Opens folders as descriptors and reads them with raw system calls, so that a step down the tree
// starts from a folder already held open. Both ways of opening end in adopt(), which takes over
// the descriptor and records its device and inode; read() later pairs that device with the inodes
// it lists. A descriptor has one owner, and -1 marks an object that has given its own away. Where
// a method takes a problem, a failure leaves the text of errno there.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The text of an error, in the thread-safe form: the walk's threads fail at the same time.
std::string reason(int error)
{
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer); // the GNU form, which returns the text
}
}

std::uint64_t allowManyOpenFolders()
{
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return sysconf(_SC_OPEN_MAX);
    // A process may raise its soft limit up to the hard one without privilege. With 1024 soft and
    // 4096 hard the result is 4096, or 1024 if the system refuses.
    if (limit.rlim_cur < limit.rlim_max) {
        const rlim_t before = limit.rlim_cur;
        limit.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            limit.rlim_cur = before;
    }
    return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : std::uint64_t(limit.rlim_cur);
}

// Must be given the result of an open call directly: for a negative fd, errno still has to be that
// call's.
std::optional<OpenFolder> OpenFolder::adopt(int fd, std::string *problem)
{
    if (fd < 0) {
        *problem = reason(errno);
        return std::nullopt;
    }
    struct stat status;
    if (fstat(fd, &status) != 0) {
        *problem = reason(errno);
        // Nothing owns the descriptor yet, so it is closed here, after the reason is taken, as
        // close() may change errno.
        close(fd);
        return std::nullopt;
    }
    return OpenFolder(fd, {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)});
}

std::optional<OpenFolder> OpenFolder::open(const std::string &path, std::string *problem)
{
    return adopt(::open(path.c_str(), folderFlags), problem);
}

bool OpenFolder::identify(const std::string &name, EntryIdentity &identity, std::string *problem) const
{
    struct stat status;
    if (fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        *problem = reason(errno);
        return false;
    }
    const mode_t mode = status.st_mode;
    identity = {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino),
                S_ISREG(mode) ? EntryType::File : S_ISDIR(mode) ? EntryType::Folder
                : S_ISLNK(mode) ? EntryType::Link : EntryType::Other};
    return true;
}

bool OpenFolder::listsIdentities() const
{
    struct statfs system;
    if (fstatfs(fd, &system) != 0)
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

std::optional<OpenFolder> OpenFolder::openSubfolder(const std::string &name,
                                                    std::string *problem) const
{
    // O_NOFOLLOW guards only the last part of a path, so the name must be a single entry, without
    // slashes.
    return adopt(openat(fd, name.c_str(), folderFlags | O_NOFOLLOW), problem);
}

OpenFolder::OpenFolder(OpenFolder &&other) noexcept : fd(other.fd), id(other.id)
{
    other.fd = -1;
}

OpenFolder &OpenFolder::operator=(OpenFolder &&other) noexcept
{
    // The descriptor held before passes to other, whose destructor closes it.
    std::swap(fd, other.fd);
    std::swap(id, other.id);
    return *this;
}

OpenFolder::~OpenFolder()
{
    if (fd >= 0)
        close(fd);
}

bool OpenFolder::read(const Visit &visit, std::string *problem) const
{
    // The entries come in large batches straight from the kernel.
    alignas(dirent64) std::array<char, 64 * 1024> buffer;
    for (;;) {
        // Each call moves the descriptor's own position on, so a second read() of the same object
        // would start at the end.
        const ssize_t filled = getdents64(fd, buffer.data(), buffer.size());
        if (filled < 0) {
            if (errno == EINTR)
                continue;
            *problem = reason(errno);
            return false;
        }
        if (filled == 0)
            return true;
        for (ssize_t at = 0; at < filled;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer.data() + at);
            // Records differ in length. The step comes before the skip below, which would
            // otherwise loop on "." for ever.
            at += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            bool isFolder = entry->d_type == DT_DIR;
            // Some file systems give no type; only their entries cost a status query.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat status;
                // An entry whose query fails is still visited, as not a folder.
                isFolder = fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
                    && S_ISDIR(status.st_mode);
            }
            EntryIdentity listed{id.device, std::uint64_t(entry->d_ino), EntryType::Other};
            switch (entry->d_type) {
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
                // Folders and untyped entries get number 0, which becomes the null pointer below.
                listed.number = 0;
            }
            // The name and the identity point into the buffer and this pass of the loop, so visit
            // must copy what it keeps.
            visit(name, isFolder, listed.number != 0 ? &listed : nullptr);
        }
    }
}

} // namespace platform
