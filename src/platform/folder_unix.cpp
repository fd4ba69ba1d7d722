// SPDX-License-Identifier: MIT
// The Linux side of the file system operations: status, folders and what they hold.

#include "files_unix.h"
#include "listing_unix.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/statfs.h>

namespace platform {

using namespace detail;

std::string Status::reason() const
{
    if (const char *own = ownReason(errorCode))
        return own;
    char buffer[256];
    return strerror_r(errorCode, buffer, sizeof buffer); // the GNU form returns the text
}

bool Status::nameTaken() const
{
    return errorCode == EEXIST || errorCode == ENOTEMPTY;
}

namespace {
bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// What an entry is, a link followed to what it names. Run by root, a user's link is followed
// with that user's rights: what it names may lie where the user cannot look, and nothing of it
// may reach them through the program.
Status followed(int folder, const char *name, struct stat &status)
{
    if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return lastError();
    if (!S_ISLNK(status.st_mode))
        return {};
    const auto follow = [&] { return fstatat(folder, name, &status, 0) == 0 ? Status() : lastError(); };
    return geteuid() == 0 && status.st_uid != 0 ? asUser(status.st_uid, status.st_gid, follow) : follow();
}

bool isKind(int folderFd, const ListedEntry &entry, EntryKind kind)
{
    const unsigned char wanted = kind == EntryKind::Files ? DT_REG : DT_DIR;
    if (entry.type != DT_LNK && entry.type != DT_UNKNOWN)
        return entry.type == wanted;
    // Links count as what they point to; some file systems give no type at all.
    struct stat status;
    if (!followed(folderFd, entry.name.data(), status))
        return false;
    return kind == EntryKind::Files ? S_ISREG(status.st_mode) : S_ISDIR(status.st_mode);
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

// Whether a folder that root has just made shows as another's or open to others only because
// its volume keeps neither owners nor modes (exFAT, or NTFS mounted with uid=, show every entry
// as the mount's user's, with one mode): then it does not take the private mode it is given.
bool keepsNoModes(int folder)
{
    struct stat status;
    return fchmod(folder, 0700) != 0 || fstat(folder, &status) != 0 || (status.st_mode & 077) != 0;
}

// Removes what root, killed while it made a folder for another (below), left in their folder:
// a shelter that only root could have made (root's, private, named as temporary entries are),
// that no one holds, with the empty folders in it; the owner can neither enter nor remove it.
void removeStaleShelters(int parent)
{
    const DirStream dir = streamOf(parent);
    for (const dirent *entry = dir ? readdir(dir.get()) : nullptr; entry; entry = readdir(dir.get())) {
        if (!isTemporaryName(entry->d_name))
            continue;
        const Fd shelter(openat(parent, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat status;
        if (!shelter.valid() || fstat(shelter.get(), &status) != 0 || status.st_uid != 0
            || (status.st_mode & 07777) != 0700 || flock(shelter.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        const DirStream inside = streamOf(shelter.get());
        for (const dirent *made = inside ? readdir(inside.get()) : nullptr; made; made = readdir(inside.get())) {
            if (!isDotOrDotDot(made->d_name))
                unlinkat(shelter.get(), made->d_name, AT_REMOVEDIR);
        }
        unlinkat(parent, entry->d_name, AT_REMOVEDIR);
    }
}

// Root makes a folder for a folder's owner inside a shelter of its own, which no one else can
// enter, gives it to them there, and only then moves it into place: whatever is swapped in
// under either name meanwhile is never given away. On a volume that keeps no owners nor modes,
// nothing can be given away, nor a shelter be private: the folder is made in place. EEXIST: the
// name was taken.
Status makeFolderFor(int parent, const char *name, const struct stat &owner, Fd &made)
{
    const NativeString shelterName = temporaryName();
    if (mkdirat(parent, shelterName.c_str(), 0700) != 0)
        return lastError();
    Status outcome;
    // Held, so that another Save's removal of shelters left behind leaves this one alone.
    Fd shelter(openat(parent, shelterName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (!shelter.valid() || flock(shelter.get(), LOCK_EX | LOCK_NB) != 0 || fstat(shelter.get(), &status) != 0) {
        outcome = lastError();
    } else if ((status.st_uid != geteuid() || (status.st_mode & 077) != 0) && keepsNoModes(shelter.get())) {
        shelter.reset();
        unlinkat(parent, shelterName.c_str(), AT_REMOVEDIR);
        if (mkdirat(parent, name, 0777) != 0)
            return lastError();
        made = Fd(openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        return made.valid() ? Status() : lastError();
    } else if (status.st_uid != geteuid() || (status.st_mode & 077) != 0) {
        outcome = Status::failure(Status::replacedMeanwhile); // a folder others could fill
    } else if (mkdirat(shelter.get(), name, 0777) != 0) {
        outcome = lastError();
    }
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

namespace detail {
Status checkEntryName(const NativeString &name)
{
    if (name.empty())
        return Status::failure(ENOENT);
    if (name.find_first_of(std::string_view("/\0", 2)) != NativeString::npos)
        return Status::failure(EINVAL);
    return isDotOrDotDot(name.c_str()) ? Status::failure(EEXIST) : Status();
}

Status onVolume(int folder, Status failed)
{
    struct statfs volume;
    constexpr long fuseMagic = 0x65735546;
    if ((failed.code() == EPERM || failed.code() == ENOENT) && fstatfs(folder, &volume) == 0
        && volume.f_type == fuseMagic)
        return Status::failure(Status::volumeRefused);
    return failed;
}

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

} // namespace detail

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
    const int fd = handle->fd.get();
    // Links and entries of no type may be of the kind; they are looked at one by one here.
    const unsigned char wanted = kind == EntryKind::Files ? DT_REG : DT_DIR;
    const auto mayBeOfKind = [wanted](const ListedEntry &entry) {
        return entry.type == wanted || entry.type == DT_LNK || entry.type == DT_UNKNOWN;
    };
    const int error = listEntries(fd, listingParts(fd), mayBeOfKind, [&](const ListedEntry &entry) {
        if (isKind(fd, entry, kind))
            found(entry.name);
    });
    return error != 0 ? Status::failure(error) : Status();
}

std::uint64_t Folder::listingSize() const
{
    struct stat status;
    if (!handle || fstat(handle->fd.get(), &status) != 0 || status.st_size < 0)
        return 0;
    return std::min<std::uint64_t>(std::uint64_t(status.st_size), std::uint64_t(256) << 20);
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
    if (Status plain = checkEntryName(name); !plain)
        return plain;
    const int parent = handle->fd.get();
    struct stat here;
    if (fstat(parent, &here) != 0)
        return lastError();
    Fd fd;
    // A subfolder that root makes belongs to this folder's owner, as if they had made it, so
    // that they can clear it. Other processes may not give a folder away, and need not.
    struct stat existing;
    if (geteuid() == 0 && here.st_uid != 0)
        removeStaleShelters(parent);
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

namespace {
// What an entry of a folder is, a link followed to what it names.
Status statusOf(int folder, const NativeString &name, struct stat &status)
{
    if (Status plain = checkEntryName(name); !plain)
        return plain;
    return followed(folder, name.c_str(), status);
}
} // namespace

Status Folder::checkFile(const NativeString &name) const
{
    if (!handle)
        return Status::failure(EBADF);
    struct stat status;
    if (Status found = statusOf(handle->fd.get(), name, status); !found)
        return found;
    return S_ISREG(status.st_mode) ? Status() : notAFile(status.st_mode);
}

Status Folder::identify(const NativeString &name, FileId &id) const
{
    if (!handle)
        return Status::failure(EBADF);
    struct stat status;
    if (Status found = statusOf(handle->fd.get(), name, status); !found)
        return found;
    id = {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino), nullptr};
    return {};
}

Status Folder::identifyEntry(const NativeString &name, EntryIdentity &identity) const
{
    if (!handle)
        return Status::failure(EBADF);
    if (Status plain = checkEntryName(name); !plain)
        return plain;
    struct stat status;
    if (fstatat(handle->fd.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return lastError();
    identity = identityOf(status);
    return {};
}

} // namespace platform
