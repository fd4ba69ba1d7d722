#include "filelist.h"

#include "helpers/names.h"
#include "platform/files.h"

#include <QDir>

FileList::FileList(QWidget *parent)
    : ListBox(parent), folder(QDir::toNativeSeparators(QDir::currentPath()))
{
    setSelectionMode(QAbstractItemView::NoSelection);
    // The box is only looked at, and a name too long for it is cut at its edge.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QString FileList::path() const
{
    return folder;
}

bool FileList::setPath(const QString &path)
{
    const QString target = QDir::toNativeSeparators(QDir::cleanPath(QDir(path).absolutePath()));
    QString problem;
    std::optional<QStringList> names = readSorted(target, &problem);
    if (!names) {
        Q_EMIT pathRefused(target, problem);
        return false;
    }
    folder = target;
    setEntries(std::move(*names));
    return true;
}

void FileList::reread()
{
    // A folder that has vanished since shows no files.
    setEntries(readSorted(folder).value_or(QStringList()));
}

std::optional<QStringList> FileList::readSorted(const QString &path, QString *problem)
{
    std::optional<QStringList> names = platform::ReadFolder(path, platform::EntryKind::Files, problem);
    if (!names)
        return std::nullopt;
    // A folder read again usually comes in the very order of the last read; then the sorted
    // names of that read serve again, which saves sorting them anew.
    if (path != lastRead.folder || *names != lastRead.names) {
        lastRead = {path, *names, *names};
        sortByNameIgnoringCase(lastRead.sorted);
    }
    return lastRead.sorted;
}
