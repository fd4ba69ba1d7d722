#pragma once
// File system operations whose form differs between Linux and Windows.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace platform {

enum class EntryKind
{
    Files,   // regular files and links to them, hidden ones included
    Folders, // subfolders and links to them, without "." and ".."
};

// The names of one kind of entry of a folder, in the order the file system gives them.
// Nothing when the folder cannot be read; then *problem, if given, says why.
std::optional<QStringList> ReadFolder(const QString &folder, EntryKind kind,
                                      QString *problem = nullptr);

// Gives a file a new path, atomically refusing to replace anything that is already there.
bool RenameWithoutReplacing(const QString &from, const QString &to);

// Reports how far a copy is, in bytes done of the whole.
using CopyProgress = std::function<void(qint64 done, qint64 total)>;

// Copies a file to a path that is not taken yet. The copy is whole or absent: it is written
// under a temporary name beside the destination and moved into place without replacing.
bool CopyToNewFile(const QString &from, const QString &to, const CopyProgress &progress = {});

} // namespace platform
