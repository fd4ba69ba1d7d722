// The scan steps from which every listing of the window is built.

#include "window/searcher.h"

#include "helpers/names.h"
#include "window/controls/filelist.h"
#include "window/controls/folderlist.h"
#include "window/controls/textbox.h"

// Points the file list at the open folder and records that folder, with its final separator.
void Searcher::followFolder()
{
    fileList->setPath(folderList->path());
    listedFolder = withTrailingSeparator(fileList->path());
}

// Drops the name being edited and the listing, and reads the folder again.
void Searcher::resetListing()
{
    nameEdit->setText(QString());
    longNames->clear();
    fileList->reread();
}

// Appends every file name that is at least threshold characters long.
void Searcher::listLongNames(int threshold)
{
    QStringList found;
    for (const QString &name : fileList->entries()) {
        if (name.size() >= threshold)
            found.append(name);
    }
    longNames->appendEntries(found);
    indexListedFolder(QString());
}

// Appends folder and name of every file whose whole path reaches the limit.
void Searcher::listLongPaths()
{
    const qsizetype shortest = qsizetype(limit) - listedFolder.size();
    QStringList found;
    for (const QString &name : fileList->entries()) {
        if (name.size() >= shortest)
            found.append(listedFolder + name);
    }
    longNames->appendEntries(found);
    indexListedFolder(listedFolder);
}
