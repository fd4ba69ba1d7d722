// SPDX-License-Identifier: MIT
#pragma once
// The hint that the edit box gives while a name is edited: whether the name is still too long,
// taken by another entry of the folder, equal to one but for letter case, or no name at all.
// Pure text, no widget or file in sight.

#include "nativenames.h"

#include <QList>
#include <QString>

// The names of one folder's files and subfolders, kept so that one lookup tells whether a name
// is taken, exactly or when letter case is ignored. The lookup searches the lists in their
// case-insensitive order, so they must be sorted; it reads them where they are held, in lists
// that must outlive it, and keeps no index of its own.
class NameIndex
{
public:
    struct Entry
    {
        QString name;
        bool isFolder = false;
    };

    NameIndex() = default;
    NameIndex(const NativeNames *files, const NativeNames *folders);

    // The entries whose names equal this one when letter case is ignored, exact ones included:
    // the folders, then the files, each list from its end.
    QList<Entry> sameIgnoringCase(const QString &name) const;

private:
    const NativeNames *files = nullptr;
    const NativeNames *folders = nullptr;
};

struct NameHint
{
    enum Kind
    {
        None,
        TooLong,
        Taken,
        Clashes,
        NotAName,
    };
    Kind kind = None;
    QString sentence; // one short sentence that says why, empty for None
};

// The hint for the edit box's text, judged by the name part that Save would use. An empty text
// is no name being edited and has no hint. The length counts countedFolder before the name
// (empty unless the listing shows folder and name). pickedName is the picked file's own name,
// which Save renames and so never counts as another entry.
// When several apply, those that keep Save from giving the name come first: not a name, then
// taken, then clashes, then too long.
// A length in words: "1 character", "70 characters".
QString characters(qsizetype count);

NameHint nameHint(const QString &text, int limit, const QString &countedFolder,
                  const NameIndex &names, const QString &pickedName);
