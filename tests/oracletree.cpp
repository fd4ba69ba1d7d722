// SPDX-License-Identifier: MIT
#include "oracletree.h"

#include <QtGlobal>

#include <cerrno>
#include <dirent.h>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The paths are added in the order given, and the last name of each is added without a look at
// byPath. So a folder listed for its own sake has to stand before the paths inside it, or it gets
// two entries.
void Tree::addCase(const QString &family, const QList<std::pair<QByteArray, Kind>> &inside)
{
    // The number is the count of cases before this one, so the first is K0. The next line notes
    // the index that the folder's entry is about to take.
    const QByteArray top = "K" + QByteArray::number(tops.size());
    tops.append(int(entries.size()));
    add(top, Kind::Folder, family);
    for (const auto &[path, kind] : inside) {
        const QList<QByteArray> parts = path.split('/');
        QByteArray at = top;
        // Stops short of the last name: "a/b/c" in the first case adds K0/a and K0/a/b here, each
        // once however many paths share it, and K0/a/b/c below.
        for (qsizetype level = 0; level + 1 < parts.size(); ++level) {
            at += '/' + parts[level];
            if (!byPath.contains(at))
                add(at, Kind::Folder, family);
        }
        add(top + '/' + path, kind, family);
    }
}

void Tree::addFiles(const QString &family, const QList<QByteArray> &files)
{
    QList<std::pair<QByteArray, Kind>> inside;
    for (const QByteArray &file : files)
        inside.append({file, Kind::File});
    addCase(family, inside);
}

// Entries are only appended, so an index stays valid. The parent is looked up by the path before
// the last slash and has to be there already; otherwise the entry gets -1, like a case's own
// folder.
void Tree::add(const QByteArray &path, Kind kind, const QString &family)
{
    const qsizetype cut = path.lastIndexOf('/');
    byPath.insert(path, int(entries.size()));
    entries.push_back({path, kind, family, cut < 0 ? -1 : byPath.value(path.left(cut), -1)});
}

// Works through the entries in order and relies on each folder standing before what it holds.
// `root` must not exist yet, and the first entry that cannot be made ends the program.
void Tree::make(const QByteArray &root, const std::function<QByteArray(int entry)> &content) const
{
    if (::mkdir(root.constData(), 0755) != 0)
        qFatal("cannot make %s: %s", root.constData(), strerror(errno));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const QByteArray path = root + '/' + entries[i].path;
        bool made = false;
        switch (entries[i].kind) {
        case Kind::Folder:
            made = ::mkdir(path.constData(), 0755) == 0;
            break;
        case Kind::File: {
            // O_EXCL makes a name that the file system takes for an existing one a failure, where
            // the earlier file would otherwise be overwritten.
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            const QByteArray bytes = content(int(i));
            made = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
            // The file is closed even after a short write, and a close that fails counts as a
            // failure too.
            made = fd >= 0 && ::close(fd) == 0 && made;
            break;
        }
        case Kind::Link:
            made = ::symlink(entries[i].name().toLower().endsWith("nowhere") ? "nowhere-at-all" : ".", path.constData()) == 0;
            break;
        case Kind::Socket:
            // mknod makes the socket's node by path, with no process bound to it and without the
            // short limit that a socket address puts on its path.
            made = ::mknod(path.constData(), S_IFSOCK | 0644, 0) == 0;
            break;
        case Kind::Fifo:
            made = ::mkfifo(path.constData(), 0644) == 0;
            break;
        }
        if (!made)
            qFatal("cannot make %s: %s", path.constData(), strerror(errno));
    }
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

// With tag "n", 10 units, filler "ab" and end ".txt", the filler fits twice, one pad follows, and
// the name is "nababx.txt". The filler must not be empty, or the first loop would not end; a tag
// and end that are too long together are not cut.
QByteArray sized(const QString &tag, int units, const QString &filler, const QString &end, QChar pad)
{
    QString name = tag;
    while (name.size() + filler.size() + end.size() <= units)
        name += filler;
    while (name.size() + end.size() < units)
        name += pad;
    return utf8(name + end);
}

QString shown(const QByteArray &path)
{
    QString text;
    for (char byte : path) {
        const auto c = static_cast<unsigned char>(byte);
        text += c >= 0x20 && c < 0x7f ? QString(QChar(c)) : QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    return QUtf8StringView(path).isValidUtf8() && !text.contains(QLatin1String("\\x")) ? QString::fromUtf8(path)
                                                                                       : text;
}

Tree renamedTree(const Tree &tree, const QByteArray &root, const std::function<int(const QByteArray &, qint64)> &entryOf)
{
    // Only the paths of the entries are rewritten below; byPath and tops stay as in the given
    // tree.
    Tree renamed = tree;
    const std::function<void(const QByteArray &)> walk = [&](const QByteArray &inside) {
        DIR *dir = ::opendir((root + '/' + inside).constData());
        if (!dir)
            return;
        while (const dirent *item = ::readdir(dir)) {
            const QByteArray name(item->d_name);
            struct stat status {};
            const QByteArray path = inside.isEmpty() ? name : inside + '/' + name;
            // lstat looks at a link itself. Followed, a link to its own folder would send the walk
            // round in circles.
            if (name == "." || name == ".." || ::lstat((root + '/' + path).constData(), &status) != 0)
                continue;
            if (S_ISDIR(status.st_mode))
                walk(path);
            const int entry = S_ISREG(status.st_mode) ? entryOf(root + '/' + path, qint64(status.st_size)) : -1;
            if (entry < 0 || entry >= int(tree.entries.size()) || tree.entries[size_t(entry)].kind != Kind::File)
                continue;
            QByteArray at = path;
            // One file names its whole chain of folders. If K0/a/f is found as K0/b/g, the file's
            // entry gets K0/b/g, the entry of K0/a gets K0/b, and K0 keeps its name.
            for (int up = entry; up >= 0; up = tree.entries[size_t(up)].parent) {
                renamed.entries[size_t(up)].path = at;
                at = at.left(std::max<qsizetype>(at.lastIndexOf('/'), 0));
            }
        }
        ::closedir(dir);
    };
    walk({});
    // Needs the walk to be done, since a folder's new path is known only once a file below it was
    // found.
    for (TreeEntry &entry : renamed.entries) {
        // What no file stands for keeps its name, below its folder as renamed.
        if (entry.parent >= 0 && entry.kind != Kind::File && entry.kind != Kind::Folder)
            entry.path = renamed.entries[size_t(entry.parent)].path + '/' + tree.entries[size_t(&entry - renamed.entries.data())].name();
    }
    return renamed;
}
