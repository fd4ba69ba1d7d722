// SPDX-License-Identifier: MIT
#include "windowlists.h"

#include "controls/drivelist.h"
#include "controls/filelist.h"
#include "controls/folderlist.h"
#include "controls/listbox.h"
#include "controls/textbox.h"
#include "core/nativenames.h"

// Passes each request of the listing commands and of Save straight to one of five controls.
// Nothing is stored between calls, so an answer is what the control holds at that moment. The
// pointers are used without a check and not deleted here: all five must be set and outlive this
// object.
WindowLists::WindowLists(DriveList *drives, FolderList *folders, FileList *files,
                         ListBox *longNames, TextBox *nameEdit)
    : driveList(drives), folderList(folders), fileList(files), longNames(longNames), nameEdit(nameEdit)
{
}

QString WindowLists::pickedDrive() const { return driveList->drive(); }
void WindowLists::showDriveOfOpenFolder() { driveList->showDriveOf(folderList->path()); }
const platform::NativeString &WindowLists::openedFolder() const { return folderList->nativePath(); }
bool WindowLists::openFolder(const QString &folder) { return folderList->setPath(folder); }
bool WindowLists::showFilesOf(const platform::NativeString &folder) { return fileList->setPath(folder); }
void WindowLists::rereadFiles() { fileList->reread(); }
const platform::NativeString &WindowLists::filesFolder() const { return fileList->nativePath(); }
const NativeNames &WindowLists::files() const { return fileList->nativeEntries(); }
void WindowLists::clearLongNames() { longNames->clear(); }
// The entries came by value, so they are moved on instead of being copied once more.
void WindowLists::appendLongNames(NativeNames entries) { longNames->appendEntries(std::move(entries)); }
void WindowLists::clearEditedName() { nameEdit->setText(QString()); }

// An entry can hold a folder before the name; nativeNamePart() leaves just the name. The result is
// a string of its own, so it stays valid after the list is cleared.
std::optional<platform::NativeString> WindowLists::pickedFile() const
{
    const int picked = longNames->currentRow();
    if (picked < 0)
        return std::nullopt;
    return platform::NativeString(nativeNamePart(longNames->nativeEntry(picked)));
}

QString WindowLists::typedName() const { return nameEdit->text(); }
const platform::Folder &WindowLists::listedFolder() const { return fileList->folder(); }
QString WindowLists::listedFolderPath() const { return fileList->path(); }
