// SPDX-License-Identifier: MIT
// The Linux side of the rename that never replaces a file.

#include "files_unix.h"

#include <algorithm>
#include <fcntl.h>
#include <random>
#include <string_view>

namespace platform {

using namespace detail;

namespace {
bool differInAsciiCaseAlone(const NativeString &a, const NativeString &b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a != b && a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Checks that both names are plain, and tells what the entry to be renamed is itself.
Status statForRename(int folder, const NativeString &from, const NativeString &to,
                     struct stat &status)
{
    for (const NativeString *given : {&from, &to}) {
        if (Status plain = checkEntryName(*given); !plain)
            return plain;
    }
    return fstatat(folder, from.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 ? Status() : lastError();
}

// How many entries a folder has, "." and ".." aside; -1 when it cannot be read.
long entryCount(int folderFd)
{
    const DirStream dir = streamOf(folderFd);
    if (!dir)
        return -1;
    long count = 0;
    while (const dirent *entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        count += name == "." || name == ".." ? 0 : 1;
    }
    return count;
}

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

namespace detail {
NativeString temporaryName()
{
    // A generator of each thread's own: copies and renames run on several threads at once.
    thread_local std::mt19937_64 random{std::random_device{}()};
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    NativeString name = ".brevitool-";
    for (int i = 0; i < 12; ++i)
        name += digits[random() % (sizeof digits - 1)];
    return name;
}

bool isTemporaryName(const char *name)
{
    const std::string_view text(name), prefix(".brevitool-");
    return text.size() == prefix.size() + 12 && text.substr(0, prefix.size()) == prefix
        && text.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789", prefix.size())
            == std::string_view::npos;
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
    struct stat made;
    if (!claim.valid() || fstat(claim.get(), &made) != 0)
        return lastError();
    claim.reset();
    const PendingUndo pending(PendingUndo::RemoveClaim, toFolder, to, nullptr, &made);
    if (renameat(fromFolder, from, toFolder, to) == 0)
        return {};
    const Status failed = lastError();
    unlinkat(toFolder, to, 0);
    return failed;
}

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
} // namespace detail

namespace {
// Renames a regular file or a link that was just seen under `from`, never replacing anything.
Status renameSeenFile(int folder, const NativeString &from, const NativeString &to,
                      NativeString &strandedAs, const Folder::MovingAside &movingAside = {})
{
    Status moved = moveWithoutReplacing(folder, from.c_str(), folder, to.c_str());
    if (!moved && !moved.nameTaken()) {
        // ENOENT while the file is still there is a driver refusing the new name.
        struct stat status;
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
    if (movingAside && !movingAside(aside))
        return moved;
    if (Status set = moveWithoutReplacing(folder, from.c_str(), folder, aside.c_str()); !set)
        return moved;
    const PendingUndo pending(PendingUndo::MoveBack, folder, aside.c_str(), from.c_str());
    if (Status under = moveWithoutReplacing(folder, aside.c_str(), folder, to.c_str()); under)
        return under;
    if (!moveWithoutReplacing(folder, aside.c_str(), folder, from.c_str()))
        strandedAs = aside; // another entry took the old name meanwhile
    return moved;
}
} // namespace

Status Folder::renameFile(const NativeString &from, const NativeString &to,
                          NativeString &strandedAs) const
{
    strandedAs.clear();
    if (!handle)
        return Status::failure(EBADF);
    const int folder = handle->fd.get();
    struct stat status;
    if (Status seen = statForRename(folder, from, to, status); !seen)
        return seen;
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))
        return notAFile(status.st_mode);
    return renameSeenFile(folder, from, to, strandedAs);
}

Status Folder::renameEntry(const NativeString &from, const NativeString &to,
                           const EntryIdentity *expected) const
{
    if (!handle)
        return Status::failure(EBADF);
    NativeString strandedAs;
    return renameEntryAt(handle->fd.get(), from, to, expected, strandedAs);
}

Status detail::renameEntryAt(int folder, const NativeString &from, const NativeString &to,
                             const EntryIdentity *expected, NativeString &strandedAs,
                             const Folder::MovingAside &movingAside)
{
    strandedAs.clear();
    struct stat status;
    if (Status seen = statForRename(folder, from, to, status); !seen)
        return seen;
    if (expected && *expected != identityOf(status))
        return Status::failure(Status::replacedMeanwhile);
    Status renamed;
    if (S_ISDIR(status.st_mode))
        renamed = renameFolder(folder, from, to);
    else if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))
        renamed = moveWithoutReplacing(folder, from.c_str(), folder, to.c_str());
    else
        renamed = renameSeenFile(folder, from, to, strandedAs, movingAside);
    if (!renamed || !expected)
        return renamed;
    struct stat now;
    if (fstatat(folder, to.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && identityOf(now) == *expected)
        return renamed;
    if (!moveWithoutReplacing(folder, to.c_str(), folder, from.c_str()))
        strandedAs = to; // the other entry took the old name meanwhile
    return Status::failure(Status::replacedMeanwhile);
}

} // namespace platform
