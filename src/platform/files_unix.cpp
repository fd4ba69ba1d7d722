#include "files.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <iterator>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <grp.h>
#include <pwd.h>
#include <random>
#include <sys/ioctl.h>
#include <csignal>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace platform {

std::string Status::reason() const
{
    if (errorCode == replacedMeanwhile)
        return "it was replaced by another file meanwhile";
    if (errorCode == foreignFolder)
        return "it belongs to another user";
    if (errorCode == volumeRefused)
        return "the volume is full, or refuses this name";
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

// A FUSE driver's reason for a failed write or rename is often not the real one: EPERM for a
// full volume or a name that is too long, ENOENT for a name that it cannot hold. On such a
// volume those are said as what they most likely mean.
Status onVolume(int folder, Status failed)
{
    struct statfs volume;
    constexpr long fuseMagic = 0x65735546;
    if ((failed.code() == EPERM || failed.code() == ENOENT) && fstatfs(folder, &volume) == 0
        && volume.f_type == fuseMagic)
        return Status::failure(Status::volumeRefused);
    return failed;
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

// Moves a folder into another under the same name, never replacing anything there; where the
// file system has no rename that refuses, a name found free just before is taken, which at
// worst replaces an empty folder put there in between.
Status moveFolderWithoutReplacing(int fromFolder, const char *name, int toFolder)
{
    if (renameat2(fromFolder, name, toFolder, name, RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return lastError();
    struct stat taken;
    if (fstatat(toFolder, name, &taken, AT_SYMLINK_NOFOLLOW) == 0)
        return Status::failure(EEXIST);
    return renameat(fromFolder, name, toFolder, name) == 0 ? Status() : lastError();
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

namespace {
// Root makes a folder for a folder's owner inside a shelter of its own, which no one else can
// enter, gives it to them there, and only then moves it into place: whatever is swapped in
// under either name meanwhile is never given away. EEXIST: the name was taken.
Status makeFolderFor(int parent, const char *name, const struct stat &owner, Fd &made)
{
    const NativeString shelterName = temporaryName();
    if (mkdirat(parent, shelterName.c_str(), 0700) != 0)
        return lastError();
    Status outcome;
    Fd shelter(openat(parent, shelterName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (!shelter.valid() || fstat(shelter.get(), &status) != 0)
        outcome = lastError();
    else if (status.st_uid != geteuid() || (status.st_mode & 077) != 0)
        outcome = Status::failure(Status::replacedMeanwhile); // a folder others could fill
    else if (mkdirat(shelter.get(), name, 0777) != 0)
        outcome = lastError();
    if (outcome) {
        Fd fd(openat(shelter.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid()) {
            outcome = lastError();
        } else if (fchown(fd.get(), owner.st_uid, owner.st_gid) != 0) {
            // Refused, or the file system keeps no owners: the folder stays as it was made.
        }
        if (outcome)
            outcome = moveFolderWithoutReplacing(shelter.get(), name, parent);
        if (outcome)
            made = std::move(fd);
        else
            unlinkat(shelter.get(), name, AT_REMOVEDIR);
    }
    unlinkat(parent, shelterName.c_str(), AT_REMOVEDIR);
    return outcome;
}
} // namespace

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

Status Folder::duplicate(Folder &copy) const
{
    if (!handle)
        return Status::failure(EBADF);
    Fd fd(fcntl(handle->fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!fd.valid())
        return lastError();
    copy.handle = std::make_unique<Handle>();
    copy.handle->fd = std::move(fd);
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
    const int parent = handle->fd.get();
    struct stat here;
    if (fstat(parent, &here) != 0)
        return lastError();
    Fd fd;
    // A subfolder that root makes belongs to this folder's owner, as if they had made it, so
    // that they can clear it. Other processes may not give a folder away, and need not.
    struct stat existing;
    if (geteuid() == 0 && here.st_uid != 0
        && fstatat(parent, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
        if (Status made = makeFolderFor(parent, name.c_str(), here, fd); !made && made.code() != EEXIST)
            return made;
    } else if (mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
        return lastError();
    }
    if (!fd.valid()) {
        // O_NOFOLLOW: a link named like the subfolder is never followed out of this folder.
        fd = Fd(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid())
            return Status::failure(errno == ELOOP ? ENOTDIR : errno);
        // A folder that someone else put there may hand what is made in it to them.
        struct stat status;
        if (fstat(fd.get(), &status) != 0)
            return lastError();
        if (status.st_uid != geteuid() && status.st_uid != here.st_uid && status.st_uid != 0)
            return Status::failure(Status::foreignFolder);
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

Status Folder::identify(const NativeString &name, FileId &id) const
{
    if (!handle)
        return Status::failure(EBADF);
    if (Status plain = checkPlainName(name); !plain)
        return plain;
    struct stat status;
    if (fstatat(handle->fd.get(), name.c_str(), &status, 0) != 0)
        return lastError();
    id = {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino), nullptr};
    return {};
}

namespace {
// Writes bytes at a place of a file; with `skipZeros`, blocks that hold only zeros are left as
// holes. Returns 0 or the errno of the failure.
int writeAt(int out, const char *bytes, size_t size, off_t at, bool skipZeros)
{
    constexpr size_t block = 64 * 1024;
    for (size_t done = 0; done < size;) {
        const size_t part = skipZeros ? std::min(block, size - done) : size - done;
        const char *start = bytes + done;
        if (skipZeros && std::all_of(start, start + part, [](char c) { return c == 0; })) {
            done += part;
            continue;
        }
        const ssize_t w = pwrite(out, start, part, at + off_t(done));
        if (w < 0 && errno != EINTR)
            return errno;
        done += size_t(std::max<ssize_t>(w, 0));
    }
    return 0;
}

// Copies bytes [from, to) of one file to the same place in another, reporting the progress.
// Returns 0, or the errno of the failure (ECANCELED when the progress asked to stop).
int copyRange(int in, int out, off_t from, off_t to, std::int64_t total, bool &inKernel,
              bool skipZeros, const CopyProgress &progress)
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
            if (n > 0) {
                if (const int failed = writeAt(out, buffer.data(), size_t(n), from, skipZeros))
                    return failed;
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
// can, else each stretch of data, copied inside the kernel where it can. A file that takes
// fewer blocks than its size, yet has no holes by SEEK_HOLE (ntfs-3g tells none), is copied
// through a buffer that leaves its blocks of zeros out.
int copyBytes(int in, int out, const struct stat &source, const CopyProgress &progress)
{
    const off_t size = source.st_size;
    if (ioctl(out, FICLONE, in) == 0) {
        if (progress && !progress(size, size))
            return ECANCELED;
        return 0;
    }
    const bool holesUntold = source.st_blocks * 512 < size && lseek(in, 0, SEEK_DATA) == 0
        && lseek(in, 0, SEEK_HOLE) >= size;
    bool inKernel = !holesUntold;
    for (off_t at = 0; at < size;) {
        off_t data = lseek(in, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // nothing but a hole up to the end
        if (data < 0)
            data = at; // no way to find holes: all of it counts as data
        off_t hole = lseek(in, data, SEEK_HOLE);
        if (hole < 0 || hole > size)
            hole = size;
        if (const int failed = copyRange(in, out, data, hole, size, inKernel, holesUntold, progress))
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

// The groups a user belongs to, by the user database; only the given one for a user it lacks.
std::vector<gid_t> groupsOf(uid_t uid, gid_t &group)
{
    std::vector<char> buffer(16384);
    struct passwd entry, *found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {group};
    group = found->pw_gid;
    std::vector<gid_t> groups(64);
    for (int count = int(groups.size());;) {
        if (getgrouplist(found->pw_name, group, groups.data(), &count) >= 0) {
            groups.resize(size_t(count));
            return groups;
        }
        groups.resize(size_t(count));
    }
}

// Runs `step` with the file system rights of another user, in a thread of its own. The
// system calls are made directly, since the C library's wrappers change every thread's rights.
Status asUser(uid_t uid, gid_t group, const std::function<Status()> &step)
{
    Status outcome;
    std::thread([&] {
        std::vector<gid_t> groups = groupsOf(uid, group);
        if (syscall(SYS_setgroups, groups.size(), groups.data()) != 0
            || syscall(SYS_setfsgid, group) < 0 || syscall(SYS_setfsuid, uid) < 0
            || gid_t(syscall(SYS_setfsgid, -1)) != group || uid_t(syscall(SYS_setfsuid, -1)) != uid) {
            outcome = Status::failure(EPERM);
            return;
        }
        outcome = step();
    }).join();
    return outcome;
}

// Opens for reading the file that an O_PATH handle holds: that very file, whatever its name
// names by now. Without /proc, the name is opened again, and must still be that file.
Status reopen(const Fd &held, int folder, const char *name, int flags, Fd &in)
{
    const std::string self = "/proc/self/fd/" + std::to_string(held.get());
    in = Fd(open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!in.valid() && errno == ENOENT)
        in = Fd(openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags));
    struct stat was, is;
    if (!in.valid() || fstat(held.get(), &was) != 0 || fstat(in.get(), &is) != 0)
        return lastError();
    if (was.st_dev != is.st_dev || was.st_ino != is.st_ino)
        return Status::failure(Status::replacedMeanwhile);
    return {};
}

// Opens the file to copy without ever opening a FIFO, device or socket: the entry is held
// first by a handle that opens nothing (O_PATH), its type checked on that handle, and only
// then is that same file opened to be read. A listed link is followed to what it names; root
// follows a user's link with that user's rights, so that nobody learns through a link of a
// file that they could not reach themselves.
Status openSource(int folder, const char *name, Fd &in, struct stat &status)
{
    Fd held(openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!held.valid() || fstat(held.get(), &status) != 0)
        return lastError();
    const bool link = S_ISLNK(status.st_mode);
    const auto reach = [&]() -> Status {
        if (link) {
            held = Fd(openat(folder, name, O_PATH | O_CLOEXEC));
            if (!held.valid() || fstat(held.get(), &status) != 0)
                return lastError();
        }
        if (!S_ISREG(status.st_mode))
            return notAFile(status.st_mode);
        return reopen(held, folder, name, link ? 0 : O_NOFOLLOW, in);
    };
    if (Status opened = link && geteuid() == 0 && status.st_uid != 0
            ? asUser(status.st_uid, status.st_gid, reach) : reach();
        !opened)
        return opened;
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
    // Access rights that the folder hands on to what is made in it (a default ACL) would let
    // others read the copy of a file that they cannot read.
    if (fremovexattr(out, "system.posix_acl_access") != 0 && errno != ENODATA
        && errno != ENOTSUP && !changeRefused(errno))
        return lastError();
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
    if (const int failed = copyBytes(in, out.get(), status, progress))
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

// The temporary file of a copy under way, which a signal that ends the program removes: its
// folder's descriptor and its name, set and cleared around the copy.
std::atomic<int> pendingFolder{-1};
char pendingName[64];
constexpr int endingSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction previousActions[std::size(endingSignals)];

void removePending(int signal)
{
    if (const int folder = pendingFolder.exchange(-1); folder >= 0)
        unlinkat(folder, pendingName, 0);
    for (size_t i = 0; i < std::size(endingSignals); ++i) {
        if (endingSignals[i] == signal)
            sigaction(signal, &previousActions[i], nullptr);
    }
    raise(signal); // what the program does with the signal otherwise: ends, as a rule
}

// Removes the signal handlers' claim on a temporary file, and puts their predecessors back.
class PendingCopy
{
public:
    PendingCopy(int folder, const NativeString &name)
    {
        name.copy(pendingName, sizeof pendingName - 1);
        pendingName[std::min(name.size(), sizeof pendingName - 1)] = '\0';
        pendingFolder = folder;
        struct sigaction removing = {};
        removing.sa_handler = removePending;
        sigemptyset(&removing.sa_mask);
        for (size_t i = 0; i < std::size(endingSignals); ++i)
            sigaction(endingSignals[i], &removing, &previousActions[i]);
    }
    ~PendingCopy()
    {
        pendingFolder = -1;
        for (size_t i = 0; i < std::size(endingSignals); ++i)
            sigaction(endingSignals[i], &previousActions[i], nullptr);
    }
};

// Whether a name is one that temporaryName() makes.
bool isTemporaryName(const char *name)
{
    const std::string_view text(name), prefix(".brevitool-");
    return text.size() == prefix.size() + 12 && text.substr(0, prefix.size()) == prefix
        && text.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789", prefix.size())
            == std::string_view::npos;
}

// Removes temporary files that copies of this user left when they were killed (SIGKILL, or a
// crash), where no signal handler could. A copy under way holds a lock on its file, so only
// files that nobody holds are taken for left behind.
void removeStaleTemporaries(int folder)
{
    const DirStream dir = streamOf(folder);
    for (const dirent *entry = dir ? readdir(dir.get()) : nullptr; entry; entry = readdir(dir.get())) {
        if (!isTemporaryName(entry->d_name))
            continue;
        Fd file(openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat held, named;
        if (file.valid() && fstat(file.get(), &held) == 0 && S_ISREG(held.st_mode)
            && held.st_uid == geteuid() && flock(file.get(), LOCK_EX | LOCK_NB) == 0
            && fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            unlinkat(folder, entry->d_name, 0);
    }
}

// The copy under a hidden temporary name, given the backup name when it is whole. Where
// O_TMPFILE is missing (FUSE) this is the way, and a program ended meanwhile leaves the file:
// a signal that ends it removes the file, and the next copy into the folder removes what a
// program killed outright left.
Status copyUnderTemporaryName(int in, const struct stat &status, int folder,
                              const char *copyName, const CopyProgress &progress)
{
    removeStaleTemporaries(folder);
    NativeString temporary;
    Fd out;
    for (int attempt = 0; !out.valid(); ++attempt) {
        temporary = temporaryName();
        out = Fd(openat(folder, temporary.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.valid() && (errno != EEXIST || attempt == 100))
            return lastError();
    }
    flock(out.get(), LOCK_EX | LOCK_NB); // a file just made: nobody else holds it
    Status outcome;
    {
        const PendingCopy pending(folder, temporary);
        if (const int failed = copyBytes(in, out.get(), status, progress))
            outcome = Status::failure(failed);
        else
            outcome = copyModeAndTimes(out.get(), status);
        out.reset();
        if (outcome)
            outcome = moveWithoutReplacing(folder, temporary.c_str(), folder, copyName);
        if (!outcome)
            unlinkat(folder, temporary.c_str(), 0);
    }
    return outcome;
}
} // namespace

Status Folder::copyFile(const NativeString &name, const Folder &into, const NativeString &copyName,
                        FileId &copied, const CopyProgress &progress) const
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
    const auto held = std::make_shared<Fd>(std::move(in));
    copied = {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino), held};

    const int folder = into.handle->fd.get();
    // A name that is taken fails at once, before any byte is copied.
    struct stat taken;
    if (fstatat(folder, copyName.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
        return Status::failure(EEXIST);
    // A copy that keeps the holes needs at least the blocks the file takes now. A volume that
    // gives no size at all (a FUSE driver without statfs, or fusefat on FAT32 with small
    // clusters) cannot tell its free space either: there the copy tries, and the write tells.
    struct statvfs volume;
    if (fstatvfs(folder, &volume) == 0 && volume.f_blocks > 0
        && std::uint64_t(status.st_blocks) * 512 > std::uint64_t(volume.f_bavail) * volume.f_frsize)
        return Status::failure(ENOSPC);

    bool unsupported = false;
    Status made = copyAnonymously(held->get(), status, folder, copyName.c_str(), progress, unsupported);
    if (!made && unsupported)
        made = copyUnderTemporaryName(held->get(), status, folder, copyName.c_str(), progress);
    return made ? made : onVolume(folder, made);
}

Status Folder::renameFile(const NativeString &from, const NativeString &to,
                          NativeString &strandedAs) const
{
    strandedAs.clear();
    if (!handle)
        return Status::failure(EBADF);
    for (const NativeString *given : {&from, &to}) {
        if (Status plain = checkPlainName(*given); !plain)
            return plain;
    }
    const int folder = handle->fd.get();
    struct stat status;
    if (fstatat(folder, from.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return lastError();
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))
        return notAFile(status.st_mode);

    Status moved = moveWithoutReplacing(folder, from.c_str(), folder, to.c_str());
    if (!moved && !moved.nameTaken()) {
        // ENOENT while the file is still there is a driver refusing the new name.
        const bool stillThere = fstatat(folder, from.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
        return moved.code() == ENOENT && !stillThere ? moved : onVolume(folder, moved);
    }
    if (moved || hasEntryNamed(folder, to))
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
    // name: then the new name is free, which the move that never replaces finds out from the
    // file system itself. A lookup by name would not do: a FUSE driver's cache may still
    // answer for the file under the spelling it had.
    const NativeString aside = temporaryName();
    if (Status set = moveWithoutReplacing(folder, from.c_str(), folder, aside.c_str()); !set)
        return moved;
    if (Status under = moveWithoutReplacing(folder, aside.c_str(), folder, to.c_str()); under)
        return under;
    if (!moveWithoutReplacing(folder, aside.c_str(), folder, from.c_str()))
        strandedAs = aside; // another entry took the old name meanwhile
    return moved;
}

} // namespace platform
