// SPDX-License-Identifier: MIT
#pragma once

#include "listing/listingcommands.h"
#include "rename/savecommand.h"

// Puts one object between the window's controls and their two users, the listing commands and
// Save. Both thus work on the same state: the file list that showFilesOf() fills is the one whose
// folder listedFolder() gives to Save, and pickedFile() picks among the entries that
// appendLongNames() added.
class DriveList;
class FileList;
class FolderList;
class ListBox;
class TextBox;

// The window's controls as the listing commands and Save read and fill them.
class WindowLists : public ListingControls, public SaveSource
{
public:
    WindowLists(DriveList *drives, FolderList *folders, FileList *files, ListBox *longNames,
                TextBox *nameEdit);

    QString pickedDrive() const override;
    void showDriveOfOpenFolder() override;
    const platform::NativeString &openedFolder() const override;
    bool openFolder(const QString &folder) override;
    bool showFilesOf(const platform::NativeString &folder) override;
    void rereadFiles() override;
    const platform::NativeString &filesFolder() const override;
    const NativeNames &files() const override;
    void clearLongNames() override;
    void appendLongNames(NativeNames entries) override;
    void clearEditedName() override;

    // Empty when no row is picked, so a caller has to test it before using the name.
    std::optional<platform::NativeString> pickedFile() const override;
    QString typedName() const override;
    const platform::Folder &listedFolder() const override;
    QString listedFolderPath() const override;

private:
    DriveList *driveList;
    FolderList *folderList;
    FileList *fileList;
    ListBox *longNames;
    TextBox *nameEdit;
};
