// SPDX-License-Identifier: MIT
// The context menu of the long names' list: it offers a shorter name for the picked entry,
// which goes into the edit box as if typed there, to be changed or saved as any other.

#include "searcher.h"

#include "controls/filelist.h"
#include "controls/listbox.h"
#include "controls/textbox.h"
#include "core/names.h"
#include "core/suggestion.h"

#include <QDir>
#include <QMenu>

void Searcher::createEntryMenu()
{
    entryMenu = new QMenu(this);
    entryMenu->setObjectName(QStringLiteral("List1Menu"));
    suggestAction = entryMenu->addAction(tr("Suggest a Shorter Name"));
    suggestAction->setObjectName(QStringLiteral("SuggestMnu"));
    connect(suggestAction, &QAction::triggered, this, &Searcher::suggestTriggered);
    // A right click picks the entry under it first; the menu key opens the menu of the picked one.
    longNames->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(longNames, &QWidget::customContextMenuRequested, this, &Searcher::entryMenuRequested);
}

void Searcher::entryMenuRequested(const QPoint &at)
{
    const int picked = longNames->currentRow();
    if (picked < 0)
        return;
    // From the keyboard, the menu opens beside the picked entry.
    const QModelIndex index = longNames->model()->index(picked, 0);
    const QRect entry = longNames->visualRect(index);
    const QPoint where = longNames->indexAt(at) == index ? at : entry.bottomLeft();
    entryMenu->popup(longNames->viewport()->mapToGlobal(where));
}

void Searcher::suggestTriggered()
{
    const int picked = longNames->currentRow();
    if (picked < 0)
        return;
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
    const NameRoom room = NameRoom::shorterThan(int(listing.limit() - countedFolder.size()));
    const QString suggestion = suggestedName(displayName(pickedName), room, taken);
    if (suggestion.isEmpty())
        return;
    nameEdit->setText(entry.left(entry.lastIndexOf(QDir::separator()) + 1) + suggestion);
}
