#include "filelist.h"

#include "helpers/module2.h"
#include "platform/files.h"

#include <QDir>

namespace {
std::optional<QStringList> sortedFileNames(const QString &folder)
{
    std::optional<platform::FolderEntries> entries = platform::ReadFolder(folder);
    if (!entries)
        return std::nullopt;
    SortByNameIgnoringCase(entries->files);
    return std::move(entries->files);
}
}

FileList::FileList(QWidget *parent)
    : ListBox(parent), folder(QDir::toNativeSeparators(QDir::currentPath()))
{
    setSelectionMode(QAbstractItemView::NoSelection);
    // The box is only looked at, and a name too long for it is cut at its edge.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QString FileList::Path() const
{
    return folder;
}

bool FileList::setPath(const QString &path)
{
    std::optional<QStringList> names = sortedFileNames(path);
    if (!names)
        return false;
    folder = QDir::toNativeSeparators(QDir::cleanPath(QDir(path).absolutePath()));
    setEntries(std::move(*names));
    return true;
}

void FileList::Refresh()
{
    // A folder that has vanished since shows no files.
    setEntries(sortedFileNames(folder).value_or(QStringList()));
}
