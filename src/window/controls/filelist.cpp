// SPDX-License-Identifier: MIT
#include "filelist.h"

#include <QHashFunctions>

FileList::FileList(QWidget *parent) : ListBox(parent)
{
    setSelectionMode(QAbstractItemView::NoSelection);
    // The box is only looked at, and a name too long for it is cut at its edge.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The process's current folder, held open from the start.
    platform::currentFolder(folderPath);
    platform::Folder::open({}, listed);
}

QString FileList::path() const
{
    return displayName(folderPath);
}

bool FileList::setPath(const platform::NativeString &path)
{
    platform::Folder opened;
    platform::Status status = platform::Folder::open(path, opened);
    if (status)
        status = read(opened, path == folderPath);
    if (!status) {
        Q_EMIT pathRefused(displayName(path), QString::fromStdString(status.reason()));
        return false;
    }
    folderPath = path;
    listed = std::move(opened);
    return true;
}

void FileList::reread()
{
    // A folder that has vanished since shows no files.
    if (!read(listed, true)) {
        lastRead = 0;
        clear();
    }
}

platform::Status FileList::read(const platform::Folder &folder, bool sameFolder)
{
    NativeNames names;
    // A folder read again takes about the room of its last read.
    const NativeNames &last = nativeEntries();
    names.reserve(last.size() + last.size() / 16, last.units() + last.units() / 16);
    std::size_t fingerprint = QHashSeed::globalSeed();
    const platform::Status status = folder.read(platform::EntryKind::Files,
        [&](platform::NativeStringView name) {
            names.append(name);
            fingerprint = qHashBits(name.data(), name.size() * sizeof(name[0]), fingerprint);
        });
    if (!status)
        return status;
    if (sameFolder && fingerprint == lastRead && names.size() == count())
        return {};
    lastRead = fingerprint;
    clear(); // the names shown so far go before the new ones are sorted
    names.sortIgnoringCase();
    setEntries(std::move(names));
    return {};
}
