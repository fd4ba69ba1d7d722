// SPDX-License-Identifier: MIT
#pragma once
// The commands that list a folder again, and the name-length limit: each reads the folder into
// the file list, has the listing pick the long names, and puts them into the list box. They
// reach the window's lists through ListingControls alone.

#include "listing/longnamelisting.h"
#include "platform/files.h"

#include <QObject>

// The window's lists as the listing commands read and fill them.
class ListingControls
{
public:
    // The drive list: the drive picked in it, and showing the drive of the open folder.
    virtual QString pickedDrive() const = 0;
    virtual void showDriveOfOpenFolder() = 0;

    // The folder list: the folder open in it (empty when none could be read), and opening
    // another; one that cannot be opened is refused with a message, and false.
    virtual const platform::NativeString &openedFolder() const = 0;
    virtual bool openFolder(const QString &folder) = 0;

    // The file list: pointing it at a folder (false when that folder cannot be read), reading
    // its folder again, and what it shows.
    virtual bool showFilesOf(const platform::NativeString &folder) = 0;
    virtual void rereadFiles() = 0;
    virtual const platform::NativeString &filesFolder() const = 0;
    virtual const NativeNames &files() const = 0;

    // The list box of long names, and the edit box of the name picked from it.
    virtual void clearLongNames() = 0;
    virtual void appendLongNames(NativeNames entries) = 0;
    virtual void clearEditedName() = 0;

protected:
    ~ListingControls() = default;
};

class ListingCommands : public QObject
{
    Q_OBJECT

public:
    ListingCommands(ListingControls &controls, QObject *parent);

    const LongNameListing &listing() const { return longNames; }

    // The start folder, opened in the folder list already, listed.
    void listStartFolder();
    // A folder opened in the folder list in place of another, listed as a change of folder.
    void listOpenedFolder();
    // The listing that follows a Save: the folder read again, with the names of 60 characters
    // and more.
    void listAfterSave();
    // Takes the limit the user typed and lists the folder again with it; a reply that is no
    // limit changes nothing.
    void changeLimit(const QString &reply);

public Q_SLOTS:
    void driveChanged();
    void driveChosenAgain();
    void folderChanged();
    void addPathsClicked();
    void delPathsClicked();

Q_SIGNALS:
    // Long names were listed; those of a whole path count `countedFolder` in their length.
    void listed(const QString &countedFolder);

private:
    void followFolder();
    void clearListing();
    void resetListing();
    void listLongNames(int threshold);
    void listLongPaths();

    ListingControls &controls;
    LongNameListing longNames;
};
