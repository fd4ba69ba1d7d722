#include "files.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <random>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

std::string Status::reason() const
{
    char buffer[256];
    return strerror_r(errorCode, buffer, sizeof buffer); // the GNU form returns the text
}

bool Status::nameTaken() const
{
    return errorCode == EEXIST || errorCode == ENOTEMPTY;
}

namespace {
Status lastError()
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
Status notAFile(mode_t mode)
{
    return Status::failure(S_ISDIR(mode) ? EISDIR : EOPNOTSUPP);
}

// Whether a change of owner, mode or time failed only because the file system keeps no such
// thing (FAT and the like) or the process may not make it: then the entry stays as it was made.
bool changeRefused(int error)
{
    return error == ENOSYS || error == EPERM || error == EOPNOTSUPP;
}

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Every operation of a folder takes names of its own entries: a separator would lead the system
// into another folder, through whatever links lie on the way. "." and ".." are taken always.
Status checkPlainName(const NativeString &name)
{
    if (name.empty())
        return Status::failure(ENOENT);
    if (name.find_first_of(std::string_view("/\0", 2)) != NativeString::npos)
        return Status::failure(EINVAL);
    return isDotOrDotDot(name.c_str()) ? Status::failure(EEXIST) : Status();
}

bool isKind(int folderFd, const dirent *entry, EntryKind kind)
{
    const unsigned char wanted = kind == EntryKind::Files ? DT_REG : DT_DIR;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
        return entry->d_type == wanted;
    // Links count as what they point to; some file systems give no type at all.
    struct stat status;
    if (fstatat(folderFd, entry->d_name, &status, 0) != 0)
        return false;
    return kind == EntryKind::Files ? S_ISREG(status.st_mode) : S_ISDIR(status.st_mode);
}

struct DirCloser
{
    void operator()(DIR *dir) const { closedir(dir); }
};
using DirStream = std::unique_ptr<DIR, DirCloser>;

// A directory stream of its own, read from the start, which leaves the folder's handle as it
// was.
DirStream streamOf(int folderFd)
{
    const int copy = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    DirStream dir(copy >= 0 ? fdopendir(copy) : nullptr);
    if (!dir) {
        if (copy >= 0) {
            const int failure = errno;
            close(copy);
            errno = failure;
        }
        return dir;
    }
    rewinddir(dir.get());
    return dir;
}

// Whether the folder has an entry of exactly this name, byte for byte.
bool hasEntryNamed(int folderFd, const NativeString &name)
{
    const DirStream dir = streamOf(folderFd);
    for (const dirent *entry = dir ? readdir(dir.get()) : nullptr; entry;
         entry = readdir(dir.get())) {
        if (name == entry->d_name)
            return true;
    }
    return false;
}
} // namespace

struct Folder::Handle
{
    Fd fd;
};

Folder::Folder() = default;
Folder::~Folder() = default;
Folder::Folder(Folder &&) noexcept = default;
Folder &Folder::operator=(Folder &&) noexcept = default;

Status Folder::open(const NativeString &path, Folder &opened)
{
    Fd fd(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return lastError();
    opened.handle = std::make_unique<Handle>();
    opened.handle->fd = std::move(fd);
    return {};
}

Status Folder::read(EntryKind kind, const std::function<void(NativeStringView)> &found) const
{
    if (!handle)
        return Status::failure(EBADF);
    const DirStream dir = streamOf(handle->fd.get());
    if (!dir)
        return lastError();
    const int fd = dirfd(dir.get());
    errno = 0;
    while (const dirent *entry = readdir(dir.get())) {
        if (!isDotOrDotDot(entry->d_name) && isKind(fd, entry, kind))
            found(entry->d_name);
        errno = 0;
    }
    return errno != 0 ? lastError() : Status();
}

Status readFolder(const NativeString &folder, EntryKind kind, std::vector<NativeString> &names)
{
    Folder opened;
    if (Status status = Folder::open(folder, opened); !status)
        return status;
    names.clear();
    return opened.read(kind, [&names](NativeStringView name) { names.emplace_back(name); });
}

Status currentFolder(NativeString &path)
{
    std::vector<char> buffer(PATH_MAX);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return lastError();
        buffer.resize(buffer.size() * 2);
    }
    path = buffer.data();
    return {};
}

Status Folder::openSubfolder(const NativeString &name, Folder &opened) const
{
    if (!handle)
        return Status::failure(EBADF);
    if (Status plain = checkPlainName(name); !plain)
        return plain;
    const bool made = mkdirat(handle->fd.get(), name.c_str(), 0777) == 0;
    if (!made && errno != EEXIST)
        return lastError();
    // O_NOFOLLOW: a link named like the subfolder is never followed out of this folder.
    Fd fd(openat(handle->fd.get(), name.c_str(),
                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        return Status::failure(errno == ELOOP ? ENOTDIR : errno);
    // A subfolder that root makes belongs to this folder's owner, as if they had made it, so
    // that they can clear it. Other processes may not give a folder away, and need not.
    struct stat here;
    if (made && fstat(handle->fd.get(), &here) == 0
        && fchown(fd.get(), here.st_uid, here.st_gid) != 0) {
        // Refused, or the file system keeps no owners: the folder stays as it was made.
    }
    opened.handle = std::make_unique<Handle>();
    opened.handle->fd = std::move(fd);
    return {};
}

Status Folder::checkFile(const NativeString &name) const
{
    if (!handle)
        return Status::failure(EBADF);
    if (Status plain = checkPlainName(name); !plain)
        return plain;
    struct stat status;
    if (fstatat(handle->fd.get(), name.c_str(), &status, 0) != 0)
        return lastError();
    return S_ISREG(status.st_mode) ? Status() : notAFile(status.st_mode);
}

namespace {
// A short name for a temporary entry, unlikely to be taken and never replacing one that is.
NativeString temporaryName()
{
    static std::mt19937_64 random{std::random_device{}()};
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    NativeString name = ".brevitool-";
    for (int i = 0; i < 12; ++i)
        name += digits[random() % (sizeof digits - 1)];
    return name;
}

bool differInAsciiCaseAlone(const NativeString &a, const NativeString &b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a != b && a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Gives an entry a new name without ever replacing what has that name, with what the file
// system offers: the rename that refuses to replace; else a new link, which fails just as
// atomically when the name is taken, and the old name dropped; else the exclusive claim
// below.
Status moveWithoutReplacing(int fromFolder, const char *from, int toFolder, const char *to)
{
    if (renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return lastError();

    if (linkat(fromFolder, from, toFolder, to, 0) == 0) {
        if (unlinkat(fromFolder, from, 0) == 0)
            return {};
        const Status failed = lastError();
        unlinkat(toFolder, to, 0);
        return failed;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK)
        return lastError();

    // Neither a refusing rename nor links (FAT, exFAT and the like). The new name is claimed
    // first by creating it exclusively, which fails when it is taken; the rename then replaces
    // only that empty claim, and a failed rename removes it again. This never replaces a file
    // that had the name before the claim. It cannot guard the short time between the claim
    // and the rename against another program that replaces the claim on purpose, and a crash
    // in that time leaves the empty claim under the new name.
    Fd claim(openat(toFolder, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!claim.valid())
        return lastError();
    claim.reset();
    if (renameat(fromFolder, from, toFolder, to) == 0)
        return {};
    const Status failed = lastError();
    unlinkat(toFolder, to, 0);
    return failed;
}

// Copies bytes [from, to) of one file to the same place in another, reporting the progress.
// Returns 0, or the errno of the failure (ECANCELED when the progress asked to stop).
int copyRange(int in, int out, off_t from, off_t to, std::int64_t total, bool &inKernel,
              const CopyProgress &progress)
{
    constexpr off_t step = 1024 * 1024; // small enough for a lively progress bar, and Cancel
    std::vector<char> buffer;
    while (from < to) {
        const size_t wanted = size_t(std::min(step, to - from));
        ssize_t n = -1;
        if (inKernel) {
            off_t inAt = from, outAt = from;
            n = copy_file_range(in, &inAt, out, &outAt, wanted, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL
                          || errno == EOPNOTSUPP || errno == EPERM || errno == EBADF)) {
                inKernel = false;
                continue;
            }
        } else {
            buffer.resize(wanted);
            n = pread(in, buffer.data(), wanted, from);
            for (ssize_t written = 0; n > 0 && written < n;) {
                const ssize_t w = pwrite(out, buffer.data() + written, size_t(n - written),
                                         from + written);
                if (w < 0 && errno != EINTR)
                    return errno;
                written += std::max<ssize_t>(w, 0);
            }
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO; // the file became shorter while it was copied
        from += n;
        if (progress && !progress(from, total))
            return ECANCELED;
    }
    return 0;
}

// Copies a file's bytes, keeping its holes: a shared extent (reflink) where the file systems
// can, else each stretch of data, copied inside the kernel where it can.
int copyBytes(int in, int out, off_t size, const CopyProgress &progress)
{
    if (ioctl(out, FICLONE, in) == 0) {
        if (progress && !progress(size, size))
            return ECANCELED;
        return 0;
    }
    bool inKernel = true;
    for (off_t at = 0; at < size;) {
        off_t data = lseek(in, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // nothing but a hole up to the end
        if (data < 0)
            data = at; // no way to find holes: all of it counts as data
        off_t hole = lseek(in, data, SEEK_HOLE);
        if (hole < 0 || hole > size)
            hole = size;
        if (const int failed = copyRange(in, out, data, hole, size, inKernel, progress))
            return failed;
        at = hole;
    }
    // The hole at the end, if any; a volume that cannot truncate (FAT through FUSE) gets the
    // last byte written, and fills the rest with zeros.
    struct stat written;
    if (fstat(out, &written) != 0)
        return errno;
    if (written.st_size < size && ftruncate(out, size) != 0 && pwrite(out, "", 1, size - 1) != 1)
        return errno;
    if (progress && !progress(size, size))
        return ECANCELED;
    return 0;
}

// Opens the file to copy without ever opening a FIFO, device or socket: its type is checked
// before, and again on the open file. A listed link is followed to what it names.
Status openSource(int folder, const char *name, Fd &in, struct stat &status)
{
    if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return lastError();
    const bool link = S_ISLNK(status.st_mode);
    if (link && fstatat(folder, name, &status, 0) != 0)
        return lastError();
    if (!S_ISREG(status.st_mode))
        return notAFile(status.st_mode);
    in = Fd(openat(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (link ? 0 : O_NOFOLLOW)));
    if (!in.valid())
        return lastError();
    if (fstat(in.get(), &status) != 0)
        return lastError();
    if (!S_ISREG(status.st_mode))
        return notAFile(status.st_mode);
    // What a link leads to may lie behind folders that others cannot enter; its copy in Backup,
    // which they may enter, keeps only the owner's permissions.
    if (link)
        status.st_mode &= ~mode_t(S_IRWXG | S_IRWXO);
    return {};
}

// Gives the new file the source's owner, permission bits and times, where the file system
// keeps them. Only root can give a copy to the source's owner; so a backup that root makes is
// still the owner's file, as the original is. The group's bits are for the source's group: a copy that cannot
// have that group (made in a set-group-ID folder, or by a user outside the group) is given
// none, so that no other group gains access to it.
Status copyModeAndTimes(int out, const struct stat &status)
{
    mode_t mode = status.st_mode & 0777;
    struct stat made;
    if (fstat(out, &made) != 0)
        return lastError();
    if (made.st_uid != status.st_uid && fchown(out, status.st_uid, status.st_gid) == 0)
        made.st_gid = status.st_gid; // root gave it the owner and the group at once
    if (made.st_gid != status.st_gid && fchown(out, uid_t(-1), status.st_gid) != 0)
        mode &= ~mode_t(S_IRWXG);
    if (fchmod(out, mode) != 0 && !changeRefused(errno))
        return lastError();
    const timespec times[2] = {status.st_atim, status.st_mtim};
    if (futimens(out, times) != 0 && !changeRefused(errno))
        return lastError();
    return {};
}

// The copy into an anonymous file, which has no name until it is whole and linked in place,
// and which vanishes by itself when the program is killed meanwhile. `unsupported` tells that
// the file system cannot do this at all, so that a named temporary file is the way.
Status copyAnonymously(int in, const struct stat &status, int folder, const char *copyName,
                       const CopyProgress &progress, bool &unsupported)
{
    unsupported = false;
    Fd out(openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!out.valid()) {
        unsupported = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
        return lastError();
    }
    if (const int failed = copyBytes(in, out.get(), status.st_size, progress))
        return Status::failure(failed);
    if (Status copied = copyModeAndTimes(out.get(), status); !copied)
        return copied;
    const std::string self = "/proc/self/fd/" + std::to_string(out.get());
    if (linkat(AT_FDCWD, self.c_str(), folder, copyName, AT_SYMLINK_FOLLOW) == 0)
        return {};
    if (errno == ENOENT && linkat(out.get(), "", folder, copyName, AT_EMPTY_PATH) == 0)
        return {}; // no /proc mounted
    unsupported = errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK;
    return lastError();
}

// The copy under a hidden temporary name, given the backup name when it is whole.
Status copyUnderTemporaryName(int in, const struct stat &status, int folder,
                              const char *copyName, const CopyProgress &progress)
{
    NativeString temporary;
    Fd out;
    for (int attempt = 0; !out.valid(); ++attempt) {
        temporary = temporaryName();
        out = Fd(openat(folder, temporary.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.valid() && (errno != EEXIST || attempt == 100))
            return lastError();
    }
    Status outcome;
    if (const int failed = copyBytes(in, out.get(), status.st_size, progress))
        outcome = Status::failure(failed);
    else
        outcome = copyModeAndTimes(out.get(), status);
    out.reset();
    if (outcome)
        outcome = moveWithoutReplacing(folder, temporary.c_str(), folder, copyName);
    if (!outcome)
        unlinkat(folder, temporary.c_str(), 0);
    return outcome;
}
} // namespace

Status Folder::copyFile(const NativeString &name, const Folder &into, const NativeString &copyName,
                        const CopyProgress &progress) const
{
    if (!handle || !into.handle)
        return Status::failure(EBADF);
    for (const NativeString *given : {&name, &copyName}) {
        if (Status plain = checkPlainName(*given); !plain)
            return plain;
    }
    Fd in;
    struct stat status;
    if (Status opened = openSource(handle->fd.get(), name.c_str(), in, status); !opened)
        return opened;

    const int folder = into.handle->fd.get();
    // A name that is taken fails at once, before any byte is copied.
    struct stat taken;
    if (fstatat(folder, copyName.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
        return Status::failure(EEXIST);
    // A copy that keeps the holes needs at least the blocks the file takes now.
    struct statvfs volume;
    if (fstatvfs(folder, &volume) == 0
        && std::uint64_t(status.st_blocks) * 512 > std::uint64_t(volume.f_bavail) * volume.f_frsize)
        return Status::failure(ENOSPC);

    bool unsupported = false;
    Status copied = copyAnonymously(in.get(), status, folder, copyName.c_str(), progress,
                                    unsupported);
    if (!copied && unsupported)
        copied = copyUnderTemporaryName(in.get(), status, folder, copyName.c_str(), progress);
    return copied;
}

namespace {
Status renameFolder(int folder, const NativeString &from, const NativeString &to);

EntryType typeOf(mode_t mode);

// Renames an entry of the folder without ever replacing anything: a file or a link, or with
// `anyEntry` a folder or a special file too; with `expected`, only that entry.
Status renameInFolder(int folder, const NativeString &from, const NativeString &to, bool anyEntry,
                      const EntryIdentity *expected = nullptr)
{
    for (const NativeString *given : {&from, &to}) {
        if (Status plain = checkPlainName(*given); !plain)
            return plain;
    }
    struct stat status;
    if (fstatat(folder, from.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return lastError();
    if (expected
        && *expected != EntryIdentity{std::uint64_t(status.st_dev), std::uint64_t(status.st_ino), typeOf(status.st_mode)})
        return Status::failure(ESTALE);
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
        if (!anyEntry)
            return notAFile(status.st_mode);
        if (S_ISDIR(status.st_mode))
            return renameFolder(folder, from, to);
        return moveWithoutReplacing(folder, from.c_str(), folder, to.c_str());
    }

    Status moved = moveWithoutReplacing(folder, from.c_str(), folder, to.c_str());
    if (moved || !moved.nameTaken() || hasEntryNamed(folder, to))
        return moved;
    // The new name is taken, yet no entry bears it exactly: the file system ignores case (or
    // normalises names) and sees it as another spelling of some entry. Inode numbers cannot
    // tell which: FUSE drivers give each spelling an inode of its own.
    if (differInAsciiCaseAlone(from, to)) {
        // Then the entry is the file itself, since no two entries differ in case alone there.
        // Some file systems take that rename for done and keep the old spelling.
        if (renameat(folder, from.c_str(), folder, to.c_str()) == 0 && !hasEntryNamed(folder, from))
            return {};
    }
    // Whether the entry is the file itself shows once the file has moved aside to a temporary
    // name: then the new name is free.
    const NativeString aside = temporaryName();
    if (Status set = moveWithoutReplacing(folder, from.c_str(), folder, aside.c_str()); !set)
        return moved;
    struct stat other;
    if (fstatat(folder, to.c_str(), &other, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
        moved = moveWithoutReplacing(folder, aside.c_str(), folder, to.c_str());
        if (moved)
            return moved;
    }
    moveWithoutReplacing(folder, aside.c_str(), folder, from.c_str());
    return moved;
}
} // namespace

Status Folder::renameFile(const NativeString &from, const NativeString &to) const
{
    return handle ? renameInFolder(handle->fd.get(), from, to, false) : Status::failure(EBADF);
}

Status Folder::renameEntry(const NativeString &from, const NativeString &to,
                           const EntryIdentity *expected) const
{
    return handle ? renameInFolder(handle->fd.get(), from, to, true, expected) : Status::failure(EBADF);
}

namespace {
// How many entries a folder has, "." and ".." aside; -1 when it cannot be read.
long entryCount(int folderFd)
{
    const DirStream dir = streamOf(folderFd);
    if (!dir)
        return -1;
    long count = 0;
    while (const dirent *entry = readdir(dir.get()))
        count += isDotOrDotDot(entry->d_name) ? 0 : 1;
    return count;
}

EntryType typeOf(mode_t mode)
{
    return S_ISREG(mode) ? EntryType::File
        : S_ISDIR(mode)  ? EntryType::Folder
        : S_ISLNK(mode)  ? EntryType::Link
                         : EntryType::Other;
}
} // namespace

Status Folder::identify(const NativeString &name, EntryIdentity &identity) const
{
    if (!handle)
        return Status::failure(EBADF);
    if (Status plain = checkPlainName(name); !plain)
        return plain;
    struct stat status;
    if (fstatat(handle->fd.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return lastError();
    identity = {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino), typeOf(status.st_mode)};
    return {};
}

namespace {
// A folder's rename, which moves everything it holds.
Status renameFolder(int folder, const NativeString &from, const NativeString &to)
{
    if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return lastError();
    // No rename that refuses to replace, and folders have no links: the new name is claimed
    // by an empty folder made exclusively, which a folder's rename may replace, as the claim
    // of a file's new name in moveWithoutReplacing().
    if (mkdirat(folder, to.c_str(), 0700) != 0)
        return lastError();
    if (renameat(folder, from.c_str(), folder, to.c_str()) == 0)
        return {};
    const int failure = errno;
    unlinkat(folder, to.c_str(), AT_REMOVEDIR);
    if (failure != EPERM && failure != EBUSY && failure != EOPNOTSUPP)
        return Status::failure(failure);
    // Nor can a folder take the place of an empty one (FAT through FUSE): the name is seen to
    // be free just before the rename, which could then replace only an empty folder that
    // another program made in between.
    struct stat taken;
    if (fstatat(folder, to.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
        return Status::failure(EEXIST);
    if (errno != ENOENT)
        return lastError();
    // Such a driver may lose what the folder holds when it is renamed (fusefat does): that is
    // told, never taken for success.
    const Fd moved(openat(folder, from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const long held = moved.valid() ? entryCount(moved.get()) : -1;
    if (renameat(folder, from.c_str(), folder, to.c_str()) != 0)
        return lastError();
    return held >= 0 && entryCount(moved.get()) < held ? Status::failure(EIO) : Status();
}
} // namespace

} // namespace platform
