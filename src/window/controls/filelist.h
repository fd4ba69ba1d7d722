// SPDX-License-Identifier: MIT
#pragma once

#include "listbox.h"

#include "platform/files.h"

// The file list: the names, without folder, of every file of one folder (hidden files and
// links to files too; no folders, FIFOs, sockets or devices), in case-insensitive name order.
// It holds the folder it lists open, so that the names it shows are addressed in that very
// folder, whatever its path comes to name later.
class FileList : public ListBox
{
    Q_OBJECT

public:
    explicit FileList(QWidget *parent = nullptr);

    QString path() const;
    const platform::NativeString &nativePath() const { return folderPath; }
    const platform::Folder &folder() const { return listed; }
    // Shows the files of that folder. A folder that cannot be read raises pathRefused() instead
    // and leaves the list as it was.
    bool setPath(const platform::NativeString &folder);
    // Reads the folder again, so that files created, removed or renamed since show as they are.
    void reread();

Q_SIGNALS:
    void pathRefused(const QString &folder, const QString &reason);

private:
    platform::Status read(const platform::Folder &folder, bool sameFolder);

    platform::NativeString folderPath;
    platform::Folder listed;
    // A fingerprint of the last read's names in the order the file system gave them: a read
    // that comes back the same keeps the sorted names it gave, and is not sorted anew.
    std::size_t lastRead = 0;
};
