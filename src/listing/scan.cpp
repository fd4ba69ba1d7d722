// The scan steps from which every listing of the window is built.

#include "window/searcher.h"

#include "core/names.h"
#include "window/controls/filelist.h"
#include "window/controls/folderlist.h"
#include "window/controls/textbox.h"

// Points the file list at the open folder, read afresh, and records that folder, with its
// final separator. When the open folder cannot be read, the folder listed so far is read again.
void Searcher::followFolder()
{
    if (!fileList->setPath(folderList->nativePath()))
        fileList->reread();
    listedFolder = withTrailingSeparator(fileList->path());
}

// Drops the name being edited and the listing.
void Searcher::clearListing()
{
    nameEdit->setText(QString());
    longNames->clear();
}

// Drops the name being edited and the listing, and reads the folder again.
void Searcher::resetListing()
{
    clearListing();
    fileList->reread();
}

// Appends every file name that is at least threshold characters long.
void Searcher::listLongNames(int threshold)
{
    const NativeNames &names = fileList->nativeEntries();
    NativeNames found;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (displayLength(names.at(i)) >= threshold)
            found.append(names.at(i));
    }
    longNames->appendEntries(found);
    indexListedFolder(QString());
}

// Appends folder and name of every file whose whole path reaches the limit.
void Searcher::listLongPaths()
{
    const qsizetype shortest = qsizetype(limit) - listedFolder.size();
    const NativeNames &names = fileList->nativeEntries();
    NativeNames found;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (displayLength(names.at(i)) >= shortest)
            found.append(nativeJoined(fileList->nativePath(), names.at(i)));
    }
    longNames->appendEntries(found);
    indexListedFolder(listedFolder);
}
