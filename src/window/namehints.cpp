// SPDX-License-Identifier: MIT
#include "namehints.h"

#include "announcement.h"
#include "controls/filelist.h"
#include "controls/folderlist.h"
#include "controls/listbox.h"
#include "controls/textbox.h"
#include "core/names.h"
#include "core/suggestion.h"
#include "listing/longnamelisting.h"
#include "platform/files.h"

#include <QDir>
#include <QRegularExpression>

namespace {
const QColor lightAmber(255, 226, 160);
const QColor lightRed(255, 204, 204);

// " (2)", " (3)", ... before the extension, or at the end, as the suggestion numbers a name.
const QRegularExpression numbered(QStringLiteral("^(.+) \\([0-9]+\\)(\\.[^.]*)?$"));
}

NameHints::NameHints(TextBox *nameEdit, const ListBox *longNames, const FileList *files,
                     const FolderList *folders, const LongNameListing &listing)
    : QObject(nameEdit), nameEdit(nameEdit), longNames(longNames), fileList(files),
      folderList(folders), listing(listing), nameSpoken(new Announcement(nameEdit))
{
}

void NameHints::indexListedFolder(const QString &folderInLengths)
{
    // The folder list has read the subfolders already when it shows the same folder.
    if (fileList->nativePath() != folderList->nativePath()) {
        otherSubfolders = NativeNames();
        fileList->folder().read(platform::EntryKind::Folders,
                                [this](platform::NativeStringView name) { otherSubfolders.append(name); });
        otherSubfolders.sortIgnoringCase();
    }
    listedNames = NameIndex(&fileList->nativeEntries(), &listedSubfolders());
    counted = folderInLengths;
    showNameHint();
}

// The subfolders of the folder whose files are listed, as last read.
const NativeNames &NameHints::listedSubfolders() const
{
    return fileList->nativePath() == folderList->nativePath() ? folderList->subfolders()
                                                              : otherSubfolders;
}

void NameHints::showNameHint()
{
    const int picked = longNames->currentRow();
    const QString entry = picked >= 0 ? longNames->entry(picked) : QString();
    const QString pickedName = entry.mid(entry.lastIndexOf(QDir::separator()) + 1);
    const NameHint hint = nameHint(nameEdit->text(), listing.limit(), counted, listedNames, pickedName);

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
void NameHints::describeName(const QString &hint)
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

QString NameHints::suggestionForPicked() const
{
    const int picked = longNames->currentRow();
    if (picked < 0)
        return {};
    const QString entry = longNames->entry(picked);
    const platform::NativeStringView pickedName = nativeNamePart(longNames->nativeEntry(picked));
    // The name must be shorter than the limit as the edit box's hints count it: with the
    // folder where that counts.
    QSet<QString> taken;
    for (const NativeNames *names : {&fileList->nativeEntries(), &listedSubfolders()}) {
        for (qsizetype at = 0; at < names->size(); ++at) {
            if (names->at(at) != pickedName || names == &listedSubfolders())
                taken.insert(caseFolded(displayName(names->at(at))));
        }
    }
    const NameRoom room = NameRoom::shorterThan(int(listing.limit() - counted.size()));
    QString suggestion = suggestedName(displayName(pickedName), room, taken);
    // A name numbered because its first cut was taken is cut shorter for the number; that
    // shorter cut, free itself, needs no number.
    if (const QRegularExpressionMatch parts = numbered.match(suggestion); parts.hasMatch()) {
        const QString unnumbered = parts.captured(1) + parts.captured(2);
        if (!taken.contains(room.key(unnumbered)))
            suggestion = unnumbered;
    }
    if (suggestion.isEmpty())
        return {};
    return entry.left(entry.lastIndexOf(QDir::separator()) + 1) + suggestion;
}
