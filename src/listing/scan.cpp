// The scan steps from which every listing of the window is built.

#include "window/searcher.h"

#include "helpers/module2.h"
#include "window/controls/filelist.h"
#include "window/controls/folderlist.h"
#include "window/controls/textbox.h"

// Points the file list at the open folder and records that folder, with its final separator.
void Searcher::FollowFolder()
{
    File1->setPath(Dir1->Path());
    FolderPath = WithTrailingSeparator(File1->Path());
}

// Drops the name being edited and the listing, and reads the folder again.
void Searcher::ResetListing()
{
    Text1->setText(QString());
    List1->Clear();
    File1->Refresh();
}

// Appends every file name that is at least threshold characters long.
void Searcher::ListLongNames(int threshold)
{
    QStringList found;
    for (const QString &name : File1->entries()) {
        if (name.size() >= threshold)
            found.append(name);
    }
    List1->AddItems(found);
}

// Appends folder and name of every file whose whole path reaches the limit.
void Searcher::ListLongPaths()
{
    const qsizetype shortest = qsizetype(NameLimit) - FolderPath.size();
    QStringList found;
    for (const QString &name : File1->entries()) {
        if (name.size() >= shortest)
            found.append(FolderPath + name);
    }
    List1->AddItems(found);
}
