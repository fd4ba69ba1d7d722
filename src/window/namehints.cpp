// SPDX-License-Identifier: MIT
// The hints of the edit box: a light tint and a tooltip that say why the edited name would not
// do, while the box keeps the toolkit's own look for a name that is fine.

#include "searcher.h"

#include "announcement.h"
#include "controls/filelist.h"
#include "controls/folderlist.h"
#include "controls/textbox.h"
#include "platform/files.h"

#include <QDir>

namespace {
const QColor lightAmber(255, 226, 160);
const QColor lightRed(255, 204, 204);
}

// Keeps the names of the folder just listed, files and subfolders, for the hints of the names
// edited until the next listing.
void Searcher::indexListedFolder(const QString &folderInLengths)
{
    // The folder list has read the subfolders already when it shows the same folder.
    if (fileList->nativePath() != folderList->nativePath()) {
        otherSubfolders = NativeNames();
        fileList->folder().read(platform::EntryKind::Folders,
                                [this](platform::NativeStringView name) { otherSubfolders.append(name); });
        otherSubfolders.sortIgnoringCase();
    }
    listedNames = NameIndex(&fileList->nativeEntries(), &listedSubfolders());
    countedFolder = folderInLengths;
    showNameHint();
}

// The subfolders of the folder whose files are listed, as last read.
const NativeNames &Searcher::listedSubfolders() const
{
    return fileList->nativePath() == folderList->nativePath() ? folderList->subfolders()
                                                              : otherSubfolders;
}

void Searcher::showNameHint()
{
    const int picked = longNames->currentRow();
    const QString entry = picked >= 0 ? longNames->entry(picked) : QString();
    const QString pickedName = entry.mid(entry.lastIndexOf(QDir::separator()) + 1);
    const NameHint hint = nameHint(nameEdit->text(), listing->listing().limit(), countedFolder, listedNames, pickedName);

    // An empty palette gives the box back the colours it inherits.
    QPalette look;
    if (hint.kind != NameHint::None) {
        look.setColor(QPalette::Base, hint.kind == NameHint::TooLong ? lightAmber : lightRed);
        look.setColor(QPalette::Text, Qt::black);
    }
    nameEdit->setPalette(look);
    nameEdit->setToolTip(hint.sentence);
    describeName(hint.sentence);
}

// The edit box tells assistive technology what the caption shows, the length, and the hint
// beside it: its description holds them for when the focus comes to it, and while it has the
// focus each new description is said as the typing pauses, so the length is heard after each
// keystroke or burst of them that changes it; one that changes nothing says nothing.
void Searcher::describeName(const QString &hint)
{
    const QString length = characters(nameEdit->text().size());
    QString description = length;
    if (!hint.isEmpty())
        description = hint.startsWith(length) ? hint : length + QStringLiteral(". ") + hint;
    if (nameEdit->accessibleDescription() == description)
        return;
    nameEdit->setAccessibleDescription(description);
    if (nameEdit->hasFocus())
        nameSpoken->say(description);
}
