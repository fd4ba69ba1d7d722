// SPDX-License-Identifier: MIT
#include "walk.h"

#include "files_unix.h"

#include <array>
#include <cerrno>
#include <cstring>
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

namespace {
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

std::optional<OpenFolder> OpenFolder::adopt(int fd, std::string *problem)
{
    if (fd < 0) {
        *problem = reason(errno);
        return std::nullopt;
    }
    struct stat status;
    if (fstat(fd, &status) != 0) {
        *problem = reason(errno);
        close(fd);
        return std::nullopt;
    }
    return OpenFolder(fd, {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)},
                      std::uint32_t(status.st_uid));
}

std::optional<OpenFolder> OpenFolder::open(const std::string &path, std::string *problem, bool followLink)
{
    return adopt(::open(path.c_str(), folderFlags | (followLink ? 0 : O_NOFOLLOW)), problem);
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
    return adopt(openat(fd, name.c_str(), folderFlags | O_NOFOLLOW), problem);
}

OpenFolder::OpenFolder(OpenFolder &&other) noexcept : fd(other.fd), id(other.id), ownerId(other.ownerId)
{
    other.fd = -1;
}

OpenFolder &OpenFolder::operator=(OpenFolder &&other) noexcept
{
    std::swap(fd, other.fd);
    std::swap(id, other.id);
    std::swap(ownerId, other.ownerId);
    return *this;
}

bool OpenFolder::losesRenamedFolders() const
{
    // Each line of the table: id, parent's id, major:minor, root, mount point, options,
    // optional fields up to "-", then the file system's type.
    const std::string device = std::to_string(major(dev_t(id.device))) + ":" + std::to_string(minor(dev_t(id.device)));
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string mountId, parent, numbers, field;
        fields >> mountId >> parent >> numbers;
        if (numbers != device)
            continue;
        while (fields >> field && field != "-") {
        }
        if (fields >> field && field == "fuse.fusefat")
            return true;
    }
    return false;
}

Status OpenFolder::renameEntry(const std::string &from, const std::string &to,
                               const EntryIdentity &expected, std::string *strandedAs) const
{
    return detail::renameEntryAt(fd, from, to, &expected, *strandedAs);
}

bool OpenFolder::readFile(const std::string &name, std::string &content, std::uint32_t &owner,
                          std::string *problem) const
{
    const detail::Fd file(openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status;
    if (!file.valid() || fstat(file.get(), &status) != 0) {
        *problem = errno == ELOOP ? "it is a symbolic link, which is never followed" : reason(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        *problem = "it is no regular file";
        return false;
    }
    owner = std::uint32_t(status.st_uid);
    content.clear();
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *problem = reason(errno);
            return false;
        }
        if (got == 0)
            return true;
        content.append(buffer, size_t(got));
    }
}

std::optional<OpenFolder::NewFile> OpenFolder::createFile(const std::string &name, std::string *problem,
                                                          bool *taken) const
{
    const int file = openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (taken)
        *taken = file < 0 && errno == EEXIST;
    if (file < 0) {
        *problem = reason(errno);
        return std::nullopt;
    }
    return NewFile(file);
}

bool OpenFolder::replace(const std::string &from, const std::string &to, std::string *problem) const
{
    if (renameat(fd, from.c_str(), fd, to.c_str()) == 0)
        return true;
    *problem = reason(errno);
    return false;
}

void OpenFolder::remove(const std::string &name) const
{
    unlinkat(fd, name.c_str(), 0);
}

bool OpenFolder::removeEmptyFile(const std::string &name) const
{
    struct stat status;
    return fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)
        && status.st_size == 0 && unlinkat(fd, name.c_str(), 0) == 0;
}

OpenFolder::NewFile::NewFile(NewFile &&other) noexcept : fd(other.fd), written(other.written)
{
    other.fd = -1;
}

OpenFolder::NewFile &OpenFolder::NewFile::operator=(NewFile &&other) noexcept
{
    std::swap(fd, other.fd);
    std::swap(written, other.written);
    return *this;
}

OpenFolder::NewFile::~NewFile()
{
    if (fd >= 0)
        close(fd);
}

bool OpenFolder::NewFile::append(std::string_view data, std::string *problem)
{
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            *problem = reason(put < 0 ? errno : ENOSPC);
            return false;
        }
        data.remove_prefix(size_t(put));
        written += std::uint64_t(put);
    }
    return true;
}

bool OpenFolder::NewFile::truncate(std::uint64_t size, std::string *problem)
{
    if (ftruncate(fd, off_t(size)) != 0 || lseek(fd, off_t(size), SEEK_SET) < 0) {
        *problem = reason(errno);
        return false;
    }
    written = size;
    return true;
}

bool OpenFolder::NewFile::finish(std::string *problem)
{
    const bool synced = fsync(fd) == 0;
    const int error = errno;
    const bool closed = close(fd) == 0;
    fd = -1;
    if (!synced || !closed)
        *problem = reason(synced ? errno : error);
    return synced && closed;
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
            at += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            bool isFolder = entry->d_type == DT_DIR;
            // Some file systems give no type; only their entries cost a status query.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat status;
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
                listed.number = 0;
            }
            visit(name, isFolder, listed.number != 0 ? &listed : nullptr);
        }
    }
}

} // namespace platform
