// SPDX-License-Identifier: MIT
#pragma once
// The hints of the edit box: a light tint and a tooltip that say why the edited name would not
// do, while the box keeps the toolkit's own look for a name that is fine; and a shorter name
// for the picked entry, which the entry menu offers.

#include "core/namehint.h"

#include <QObject>

class Announcement;
class FileList;
class FolderList;
class ListBox;
class LongNameListing;
class TextBox;

class NameHints : public QObject
{
    Q_OBJECT

public:
    NameHints(TextBox *nameEdit, const ListBox *longNames, const FileList *files,
              const FolderList *folders, const LongNameListing &listing);

    // The folder that counts in the length of an edited name: empty unless the listing shows
    // folder and name.
    const QString &countedFolder() const { return counted; }
    // The picked entry with a shorter name in place of its name, or nothing when the limit
    // leaves no room for one.
    QString suggestionForPicked() const;

public Q_SLOTS:
    // Keeps the names of the folder just listed, files and subfolders, for the hints of the
    // names edited until the next listing.
    void indexListedFolder(const QString &folderInLengths);
    void showNameHint();

private:
    const NativeNames &listedSubfolders() const;
    void describeName(const QString &hint);

    TextBox *nameEdit;
    const ListBox *longNames;
    const FileList *fileList;
    const FolderList *folderList;
    const LongNameListing &listing;
    Announcement *nameSpoken; // the length and hint of the edited name, said as it changes

    // The names of the folder that the file list shows, and the folder counted in lengths.
    NameIndex listedNames;
    NativeNames otherSubfolders; // when the folder list shows another folder
    QString counted;
};
