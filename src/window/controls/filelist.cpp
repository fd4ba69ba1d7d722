// SPDX-License-Identifier: MIT
#include "filelist.h"

#include <QHashFunctions>

#include <algorithm>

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
    // A folder read again takes about the room of its last read, and no more than its
    // entries take on the disk: room made once, and never filled, costs no memory, where
    // room grown step by step holds the names twice over at each step.
    const NativeNames &last = nativeEntries();
    const std::uint64_t onDisk = folder.listingSize();
    names.reserve(std::max(last.size() + last.size() / 16, qsizetype(onDisk / 16)),
                  std::max(last.units() + last.units() / 16, std::size_t(onDisk)));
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
