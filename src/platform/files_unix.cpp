#include "files.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
struct DirCloser
{
    void operator()(DIR *dir) const { closedir(dir); }
};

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
}

std::optional<QStringList> ReadFolder(const QString &folder, EntryKind kind, QString *problem)
{
    std::unique_ptr<DIR, DirCloser> dir(opendir(QFile::encodeName(folder).constData()));
    if (!dir) {
        if (problem)
            *problem = qt_error_string(errno);
        return std::nullopt;
    }
    QStringList names;
    const int fd = dirfd(dir.get());
    errno = 0;
    while (const dirent *entry = readdir(dir.get())) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        if (isKind(fd, entry, kind))
            names.append(QFile::decodeName(name));
        errno = 0;
    }
    if (errno != 0) {
        if (problem)
            *problem = qt_error_string(errno);
        return std::nullopt;
    }
    return names;
}

bool RenameWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // The file system has no refusing rename; a new link fails just as atomically when the
    // path is taken. Folders cannot be linked, and are never renamed here.
    if (link(source.constData(), target.constData()) != 0)
        return false;
    unlink(source.constData());
    return true;
}

namespace {
struct Fd
{
    explicit Fd(int fd) : fd(fd) {}
    ~Fd() { if (fd >= 0) close(fd); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int fd;
};

// Copies the bytes, taking the fastest way the file systems offer: a shared extent (reflink),
// then copying inside the kernel, then reading and writing.
bool copyBytes(int in, int out, qint64 total, const CopyProgress &progress)
{
    if (ioctl(out, FICLONE, in) == 0) {
        if (progress)
            progress(total, total);
        return true;
    }
    constexpr qint64 chunk = 8 * 1024 * 1024; // small enough for a lively progress bar
    qint64 done = 0;
    bool inKernel = true;
    std::vector<char> buffer;
    for (;;) {
        ssize_t n;
        if (inKernel) {
            n = copy_file_range(in, nullptr, out, nullptr, size_t(chunk), 0);
            if (n < 0 && done == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL
                                       || errno == EOPNOTSUPP || errno == EPERM)) {
                inKernel = false;
                continue;
            }
        } else {
            if (buffer.empty())
                buffer.resize(1024 * 1024);
            n = read(in, buffer.data(), buffer.size());
            for (ssize_t written = 0; n > 0 && written < n; ) {
                const ssize_t w = write(out, buffer.data() + written, size_t(n - written));
                if (w < 0) {
                    if (errno == EINTR)
                        continue;
                    return false;
                }
                written += w;
            }
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        done += n;
        if (progress)
            progress(done, total);
    }
}
}

bool CopyToNewFile(const QString &from, const QString &to, const CopyProgress &progress)
{
    Fd in(open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC));
    struct stat status;
    if (in.fd < 0 || fstat(in.fd, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    // A path that is taken already fails at once, before any byte is copied.
    const QByteArray target = QFile::encodeName(to);
    if (access(target.constData(), F_OK) == 0 || errno != ENOENT)
        return false;

    // A short temporary name, since the destination's own may be as long as names can be.
    QByteArray temporary = QFile::encodeName(QFileInfo(to).path()
                                             + QLatin1String("/.brevitool-XXXXXX"));
    Fd out(mkostemp(temporary.data(), O_CLOEXEC));
    if (out.fd < 0)
        return false;
    const timespec times[2] = {status.st_atim, status.st_mtim};
    const bool copied = copyBytes(in.fd, out.fd, status.st_size, progress)
        && fchmod(out.fd, status.st_mode & 07777) == 0
        && futimens(out.fd, times) == 0;
    if (copied && RenameWithoutReplacing(QFile::decodeName(temporary), to))
        return true;
    unlink(temporary.constData());
    return false;
}

} // namespace platform
