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
    longNames->appendEntries(namesAtLeast(threshold, {}));
    indexListedFolder(QString());
}

// Appends folder and name of every file whose whole path reaches the limit.
void Searcher::listLongPaths()
{
    longNames->appendEntries(namesAtLeast(qsizetype(limit) - listedFolder.size(), fileList->nativePath()));
    indexListedFolder(listedFolder);
}

// The listed files whose names are at least shortest characters long, joined to the folder
// when one is given. They are counted first, so that their room is made once: in a folder of
// a million files they can be all of them.
NativeNames Searcher::namesAtLeast(qsizetype shortest, const platform::NativeString &folder) const
{
    const NativeNames &names = fileList->nativeEntries();
    const std::size_t prefix = folder.empty() ? 0 : nativeJoined(folder, {}).size();
    qsizetype count = 0;
    std::size_t units = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (displayLength(names.at(i)) >= shortest) {
            ++count;
            units += prefix + names.at(i).size();
        }
    }
    NativeNames found;
    found.reserve(count, units);
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (displayLength(names.at(i)) < shortest)
            continue;
        if (folder.empty())
            found.append(names.at(i));
        else
            found.append(nativeJoined(folder, names.at(i)));
    }
    return found;
}
