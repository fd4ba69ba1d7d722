// SPDX-License-Identifier: MIT
// The Linux side of the copy: whole or absent, sparse where the file is, and never of a special
// file or of what a user could not read.

#include "files_unix.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <iterator>
#include <mutex>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <thread>
#include <vector>

namespace platform {

using namespace detail;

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

} // namespace

namespace detail {
// The system calls are made directly, since the C library's wrappers change every thread's
// rights.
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

} // namespace detail

namespace {
// Opens the file that an O_PATH handle holds by the file system's handle for it, as only a
// process with the right to do so may (root): invalid where it cannot. `folder` names the volume
// to find it on, which must be the file's.
Fd openByHandle(const Fd &held, int folder)
{
    struct
    {
        file_handle header;
        unsigned char bytes[MAX_HANDLE_SZ];
    } handle;
    handle.header.handle_bytes = MAX_HANDLE_SZ;
    int mount = 0;
    struct stat file, volume;
    if (fstat(held.get(), &file) != 0 || fstat(folder, &volume) != 0 || file.st_dev != volume.st_dev
        || name_to_handle_at(held.get(), "", &handle.header, &mount, AT_EMPTY_PATH) != 0)
        return Fd();
    return Fd(open_by_handle_at(folder, &handle.header, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

// Opens for reading the file that an O_PATH handle holds: that very file, whatever its name
// names by now. Without /proc, by its handle where the process may; else it is refused, since
// by its name something else could be opened in its place, a FIFO even.
Status reopen(const Fd &held, int folder, Fd &in)
{
    const std::string self = "/proc/self/fd/" + std::to_string(held.get());
    in = Fd(open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!in.valid() && errno == ENOENT) {
        in = openByHandle(held, folder);
        if (!in.valid())
            return Status::failure(Status::unsafeWithoutProc);
    }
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
        return reopen(held, folder, in);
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
// the file system cannot do this at all, so that a named temporary file is the way; `unnamed`
// is then the whole copy that could not be given a name, if one was made.
Status copyAnonymously(int in, const struct stat &status, int folder, const char *copyName,
                       const CopyProgress &progress, bool &unsupported, Fd &unnamed)
{
    unsupported = false;
    Fd out(openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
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
    const Status failed = lastError();
    unsupported = errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK;
    if (unsupported)
        unnamed = std::move(out);
    return failed;
}

constexpr int freeSlot = -1, claimed = -2;
} // namespace

// What a signal that ends the program undoes: each pending step in a slot of its own, claimed
// and cleared around the step. A slot is being written while its folder is `claimed`.
struct detail::PendingSlot
{
    std::atomic<int> folder{freeSlot};
    PendingUndo::Kind kind = PendingUndo::Remove;
    char name[NAME_MAX + 1];
    char original[NAME_MAX + 1];
    struct stat claim;
};

namespace {
PendingSlot pendingSlots[16];
constexpr int endingSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The handlers are set while any step is pending, by the first, and put back by the last.
std::mutex handlersGuard;
int stepsPending = 0;
struct sigaction previousActions[std::size(endingSignals)];

void copyName(char (&to)[NAME_MAX + 1], const char *name)
{
    const size_t length = std::min(std::strlen(name), sizeof to - 1);
    std::memcpy(to, name, length);
    to[length] = '\0';
}

// Removals first, so that an empty claim of a name no longer holds the name that an entry moved
// aside goes back to (on a volume that ignores case, the claim of the new spelling does).
void undoPending(int signal)
{
    for (const bool removals : {true, false}) {
        for (PendingSlot &slot : pendingSlots) {
            if ((slot.kind != PendingUndo::MoveBack) != removals)
                continue;
            const int folder = slot.folder.exchange(freeSlot);
            struct stat now;
            if (folder < 0) {
                continue;
            } else if (slot.kind == PendingUndo::Remove) {
                unlinkat(folder, slot.name, 0);
            } else if (slot.kind == PendingUndo::RemoveClaim) {
                if (fstatat(folder, slot.name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_size == 0
                    && identityOf(now) == identityOf(slot.claim))
                    unlinkat(folder, slot.name, 0);
            } else if (fstatat(folder, slot.original, &now, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
                renameat(folder, slot.name, folder, slot.original);
            }
        }
    }
    for (size_t i = 0; i < std::size(endingSignals); ++i) {
        if (endingSignals[i] == signal)
            sigaction(signal, &previousActions[i], nullptr);
    }
    raise(signal); // what the program does with the signal otherwise: ends, as a rule
}
} // namespace

detail::PendingUndo::PendingUndo(Kind kind, int folder, const char *name, const char *original,
                                 const struct stat *claim)
{
    {
        const std::lock_guard<std::mutex> guard(handlersGuard);
        if (stepsPending++ == 0) {
            struct sigaction undoing = {};
            undoing.sa_handler = undoPending;
            sigemptyset(&undoing.sa_mask);
            for (size_t i = 0; i < std::size(endingSignals); ++i)
                sigaction(endingSignals[i], &undoing, &previousActions[i]);
        }
    }
    for (PendingSlot &candidate : pendingSlots) {
        int free = freeSlot;
        if (candidate.folder.compare_exchange_strong(free, claimed)) {
            candidate.kind = kind;
            copyName(candidate.name, name);
            copyName(candidate.original, original ? original : "");
            if (claim)
                candidate.claim = *claim;
            candidate.folder = folder;
            slot = &candidate;
            break;
        }
    }
}

detail::PendingUndo::~PendingUndo()
{
    if (slot)
        slot->folder = freeSlot;
    const std::lock_guard<std::mutex> guard(handlersGuard);
    if (--stepsPending == 0) {
        for (size_t i = 0; i < std::size(endingSignals); ++i)
            sigaction(endingSignals[i], &previousActions[i], nullptr);
    }
}

namespace {
// The key that marks this user's temporary copies as their own: 16 random bytes in a file that
// the user alone owns and can read, in their state folder, made on first need. False where it
// cannot be had; then no temporary file is ever taken for one left behind.
bool temporaryKey(std::uint64_t (&key)[2])
{
    const char *state = std::getenv("XDG_STATE_HOME"), *home = std::getenv("HOME");
    std::string folder = state && state[0] == '/' ? std::string(state)
        : home && home[0] == '/'                  ? std::string(home) + "/.local/state"
                                                  : std::string();
    if (folder.empty())
        return false;
    folder += "/brevitool";
    for (size_t end = 1; end != std::string::npos; end = folder.find('/', end + 1))
        mkdir(folder.substr(0, end).c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    const std::string path = folder + "/temporaries.key";
    if (Fd made(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)); made.valid()) {
        std::uint64_t fresh[2];
        if (getrandom(fresh, sizeof fresh, 0) != ssize_t(sizeof fresh)
            || write(made.get(), fresh, sizeof fresh) != ssize_t(sizeof fresh))
            return false;
    }
    const Fd file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    return file.valid() && fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode)
        && status.st_uid == geteuid() && (status.st_mode & 077) == 0 && status.st_size == sizeof key
        && read(file.get(), key, sizeof key) == ssize_t(sizeof key);
}

// SipHash-2-4 of a text under a key: a tag that no one without the key can make.
std::uint64_t tagOf(const std::uint64_t (&key)[2], std::string_view text)
{
    std::uint64_t v0 = 0x736f6d6570736575 ^ key[0], v1 = 0x646f72616e646f6d ^ key[1];
    std::uint64_t v2 = 0x6c7967656e657261 ^ key[0], v3 = 0x7465646279746573 ^ key[1];
    const auto rotate = [](std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); };
    const auto rounds = [&](int count) {
        for (int i = 0; i < count; ++i) {
            v0 += v1; v1 = rotate(v1, 13); v1 ^= v0; v0 = rotate(v0, 32);
            v2 += v3; v3 = rotate(v3, 16); v3 ^= v2;
            v0 += v3; v3 = rotate(v3, 21); v3 ^= v0;
            v2 += v1; v1 = rotate(v1, 17); v1 ^= v2; v2 = rotate(v2, 32);
        }
    };
    const auto absorb = [&](std::uint64_t word) {
        v3 ^= word;
        rounds(2);
        v0 ^= word;
    };
    std::uint64_t word = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        word |= std::uint64_t(std::uint8_t(text[i])) << (8 * (i % 8));
        if (i % 8 == 7) {
            absorb(word);
            word = 0;
        }
    }
    absorb(word | std::uint64_t(text.size()) << 56);
    v2 ^= 0xff;
    rounds(4);
    return v0 ^ v1 ^ v2 ^ v3;
}

// A temporary copy's name: a random one that temporaryName() makes, and its tag under the key.
// A file whose name has no right tag was not made by this user's copies, whatever it looks like.
NativeString markedName(const NativeString &random, const std::uint64_t (&key)[2])
{
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(tagOf(key, random)));
    return random + tag;
}

bool isMarkedName(const char *name, const std::uint64_t (&key)[2])
{
    const std::string_view text(name);
    return text.size() > 16 && markedName(NativeString(text.substr(0, text.size() - 16)), key) == text;
}

// Removes temporary copies that this user's copies left when they were killed (SIGKILL, or a
// crash), where no signal handler could: only a regular file of this user's with one name alone,
// whose name bears the key's tag, and that no copy holds (a copy under way holds a lock on its
// file until it has its name).
void removeStaleTemporaries(int folder, const std::uint64_t (&key)[2])
{
    const DirStream dir = streamOf(folder);
    for (const dirent *entry = dir ? readdir(dir.get()) : nullptr; entry; entry = readdir(dir.get())) {
        struct stat named, held;
        if (!isMarkedName(entry->d_name, key)
            || fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)
            || named.st_nlink != 1 || named.st_uid != geteuid())
            continue;
        Fd file(openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (file.valid() && fstat(file.get(), &held) == 0 && identityOf(held) == identityOf(named)
            && flock(file.get(), LOCK_EX | LOCK_NB) == 0
            && fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0
            && identityOf(held) == identityOf(named))
            unlinkat(folder, entry->d_name, 0);
    }
}

// Takes the lock that, kept until a file just made has its name, tells another copy's cleaning
// that the file is under way. Between the making and the lock, that cleaning may have taken
// the file for one left behind and removed it: then the file is no longer under its name, and
// another one is made. A volume that has no such locks has no cleaning either.
bool lockedUnderItsName(int folder, const char *name, int file)
{
    if (flock(file, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return false; // a cleaning holds it, and removes it
    struct stat held, named;
    return fstat(file, &held) == 0 && fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0
        && identityOf(held) == identityOf(named);
}

// The copy under a hidden temporary name, given the backup name when it is whole. Where
// O_TMPFILE is missing (FUSE) this is the way, and a program ended meanwhile leaves the file:
// a signal that ends it removes the file, and the next copy into the folder removes what a
// program killed outright left.
Status copyUnderTemporaryName(int in, const struct stat &status, int folder,
                              const char *copyName, const CopyProgress &progress)
{
    std::uint64_t key[2];
    if (temporaryKey(key))
        removeStaleTemporaries(folder, key);
    else if (getrandom(key, sizeof key, 0) != ssize_t(sizeof key))
        return lastError();
    NativeString temporary;
    Fd out;
    for (int attempt = 0; !out.valid(); ++attempt) {
        if (attempt == 100)
            return Status::failure(EEXIST);
        temporary = markedName(temporaryName(), key);
        out = Fd(openat(folder, temporary.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.valid() && errno != EEXIST)
            return lastError();
        if (out.valid() && !lockedUnderItsName(folder, temporary.c_str(), out.get()))
            out = Fd();
    }
    Status outcome;
    {
        const PendingUndo pending(PendingUndo::Remove, folder, temporary.c_str());
        if (const int failed = copyBytes(in, out.get(), status, progress))
            outcome = Status::failure(failed);
        else
            outcome = copyModeAndTimes(out.get(), status);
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
        if (Status plain = checkEntryName(*given); !plain)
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
    Fd unnamed;
    Status made = copyAnonymously(held->get(), status, folder, copyName.c_str(), progress,
                                  unsupported, unnamed);
    if (!made && unnamed.valid()) {
        // A file system with anonymous files but no links: the whole copy is made once more,
        // from itself, under a temporary name. The source is not read again, and the progress,
        // at its end already, never goes back; only a cancel is still heard.
        const std::int64_t size = status.st_size;
        made = copyUnderTemporaryName(unnamed.get(), status, folder, copyName.c_str(),
                                      [&](std::int64_t, std::int64_t) { return !progress || progress(size, size); });
    } else if (!made && unsupported) {
        made = copyUnderTemporaryName(held->get(), status, folder, copyName.c_str(), progress);
    }
    return made ? made : onVolume(folder, made);
}

} // namespace platform
