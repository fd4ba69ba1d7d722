// SPDX-License-Identifier: MIT
#pragma once
// The listing of long names: of the files of one folder, those whose names, or whole paths with
// the folder, reach the name-length limit. It knows no control: the window hands it the
// folder's names and puts the long names it returns into the list box.

#include "core/nativenames.h"
#include "core/targets.h"

#include <QString>

class LongNameListing
{
public:
    qint16 limit() const { return nameLimit; }
    // Takes the limit the user typed; a reply that is no limit leaves the limit as it was and
    // returns false.
    bool takeLimit(const QString &reply);

    // The folder whose paths are listed, with its final separator, as shown and counted; empty
    // until a folder is set.
    const QString &folder() const { return shownFolder; }
    void setFolder(const platform::NativeString &folder);

    // The names that are at least shortest characters long.
    static NativeNames namesAtLeast(const NativeNames &files, qsizetype shortest);
    // Folder and name of every file of the folder set whose whole path reaches the limit.
    NativeNames longPaths(const NativeNames &files) const;

private:
    static NativeNames namesAtLeast(const NativeNames &files, qsizetype shortest,
                                    const platform::NativeString &folder);

    qint16 nameLimit = defaultNameLimit;
    platform::NativeString nativeFolder;
    QString shownFolder;
};
