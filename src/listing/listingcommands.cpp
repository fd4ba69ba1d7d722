// SPDX-License-Identifier: MIT
#include "listingcommands.h"

#include "widgets/busycursor.h"

ListingCommands::ListingCommands(ListingControls &controls, QObject *parent)
    : QObject(parent), controls(controls)
{
}

void ListingCommands::listStartFolder()
{
    controls.showDriveOfOpenFolder();
    controls.rereadFiles();
    listLongNames(longNames.limit());
}

void ListingCommands::listOpenedFolder()
{
    controls.showDriveOfOpenFolder();
    folderChanged();
}

void ListingCommands::listAfterSave()
{
    resetListing();
    listLongNames(60);
}

void ListingCommands::changeLimit(const QString &reply)
{
    if (!longNames.takeLimit(reply))
        return;
    const BusyCursor busy;
    resetListing();
    listLongNames(longNames.limit());
}

// Points the file list at the open folder, read afresh, and lists its paths from there. When the
// open folder cannot be read, the folder listed so far is read again.
void ListingCommands::followFolder()
{
    if (!controls.showFilesOf(controls.openedFolder()))
        controls.rereadFiles();
    longNames.setFolder(controls.filesFolder());
}

// Drops the name being edited and the listing.
void ListingCommands::clearListing()
{
    controls.clearEditedName();
    controls.clearLongNames();
}

// Drops the name being edited and the listing, and reads the folder again.
void ListingCommands::resetListing()
{
    clearListing();
    controls.rereadFiles();
}

// Appends every file name that is at least threshold characters long.
void ListingCommands::listLongNames(int threshold)
{
    controls.appendLongNames(LongNameListing::namesAtLeast(controls.files(), threshold));
    Q_EMIT listed(QString());
}

// Appends folder and name of every file whose whole path reaches the limit.
void ListingCommands::listLongPaths()
{
    controls.appendLongNames(longNames.longPaths(controls.files()));
    Q_EMIT listed(longNames.folder());
}

void ListingCommands::driveChanged()
{
    const BusyCursor busy;
    const platform::NativeString open = controls.openedFolder();
    if (!controls.openFolder(controls.pickedDrive())) {
        controls.showDriveOfOpenFolder();
        return;
    }
    // Opening another folder runs the whole folder change, its listing too, inside
    // openFolder(); the root that is open already is only read again.
    if (!open.empty() && controls.openedFolder() != open)
        return;
    resetListing();
    listLongNames(longNames.limit());
}

// Picking the drive already shown changes nothing while the folder shown can be read; once it
// cannot, or is gone, the pick is the way out of it, to the drive's root.
void ListingCommands::driveChosenAgain()
{
    platform::Folder shown;
    if (!controls.openedFolder().empty() && platform::Folder::open(controls.openedFolder(), shown))
        return;
    driveChanged();
}

void ListingCommands::folderChanged()
{
    const BusyCursor busy;
    controls.clearLongNames();
    followFolder();
    clearListing();
    listLongNames(longNames.limit());
}

// "Add Paths": folder and name of every file whose whole path reaches the limit.
void ListingCommands::addPathsClicked()
{
    const BusyCursor busy;
    controls.clearLongNames();
    followFolder();
    clearListing();
    listLongPaths();
}

// "Del Paths": bare names again, as after a change of folder.
void ListingCommands::delPathsClicked()
{
    folderChanged();
}
