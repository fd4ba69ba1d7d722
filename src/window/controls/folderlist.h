// SPDX-License-Identifier: MIT
#pragma once

#include "core/nativenames.h"

#include <QTreeView>

class FolderModel;

// The folder list: the chain of folders from the root down to the open one, then the open
// folder's subfolders. The user opens a folder by double-click or Enter. The list is empty until
// its first setPath().
class FolderList : public QTreeView
{
    Q_OBJECT

public:
    explicit FolderList(QWidget *parent = nullptr);

    // The open folder: it ends in a separator for a root and in the folder's name otherwise.
    QString path() const;
    const platform::NativeString &nativePath() const { return openFolder; }
    // Opens a folder, raising changed() inside the call when it moves from one open folder to
    // another. A folder that cannot be read raises pathRefused() instead and leaves the list
    // as it was.
    bool setPath(const QString &folder);
    bool setNativePath(const platform::NativeString &folder);
    // The open folder's subfolders as read when it was opened, in the list's order.
    const NativeNames &subfolders() const;

Q_SIGNALS:
    void changed();
    void pathRefused(const QString &folder, const QString &reason);

private:
    void openActivated(const QModelIndex &index);

    FolderModel *folders;
    platform::NativeString openFolder;
};
