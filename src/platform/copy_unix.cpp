// SPDX-License-Identifier: MIT
// The Linux side of the copy: whole or absent, sparse where the file is, and never of a special
// file or of what a user could not read.

#include "files_unix.h"
#include "temporaries_unix.h"

#include <algorithm>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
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

// The copy under a hidden temporary name, given the backup name when it is whole. Where
// O_TMPFILE is missing (FUSE) this is the way, and a program ended meanwhile leaves the file:
// a signal that ends it removes the file, and the next copy into the folder removes what a
// program killed outright left.
Status copyUnderTemporaryName(int in, const struct stat &status, int folder,
                              const char *copyName, const CopyProgress &progress)
{
    NativeString temporary;
    Fd out;
    if (Status made = makeTemporary(folder, temporary, out); !made)
        return made;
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
