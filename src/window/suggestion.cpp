// SPDX-License-Identifier: MIT
// The context menu of the long names' list: it offers a shorter name for the picked entry,
// which goes into the edit box as if typed there, to be changed or saved as any other.

#include "searcher.h"

#include "controls/filelist.h"
#include "controls/listbox.h"
#include "controls/textbox.h"
#include "objectnames.h"
#include "core/names.h"
#include "core/suggestion.h"

#include <QDir>
#include <QMenu>
#include <QRegularExpression>

namespace {
// " (2)", " (3)", ... before the extension, or at the end, as the suggestion numbers a name.
const QRegularExpression numbered(QStringLiteral("^(.+) \\([0-9]+\\)(\\.[^.]*)?$"));
}

void Searcher::createEntryMenu()
{
    entryMenu = new QMenu(this);
    entryMenu->setObjectName(ObjectNames::entryMenu);
    // The greyed suggestion says in its tooltip why there is none.
    entryMenu->setToolTipsVisible(true);
    suggestAction = entryMenu->addAction(tr("Suggest a Shorter Name"));
    suggestAction->setObjectName(ObjectNames::suggestItem);
    connect(suggestAction, &QAction::triggered, this, &Searcher::suggestTriggered);
    connect(longNames, &ListBox::menuRequested, this, &Searcher::entryMenuRequested);
}

void Searcher::entryMenuRequested(const QPoint &globalAt, bool fromKeyboard)
{
    const bool offered = !suggestionForPicked().isEmpty();
    const QString reason = offered ? QString()
        : countedFolder.isEmpty()
        ? tr("No shorter name fits the limit of %1 characters.").arg(listing->listing().limit())
        : tr("No shorter name fits the limit of %1 characters, of which the folder takes %2.")
              .arg(listing->listing().limit()).arg(countedFolder.size());
    suggestAction->setEnabled(offered);
    suggestAction->setToolTip(reason);
    suggestAction->setStatusTip(reason);
    entryMenu->popup(globalAt);
    // Opened from the keyboard, the menu has its item ready, so that a screen reader says it
    // at once, as desktop menus do.
    if (fromKeyboard)
        entryMenu->setActiveAction(suggestAction);
}

void Searcher::suggestTriggered()
{
    const QString suggestion = suggestionForPicked();
    if (!suggestion.isEmpty())
        nameEdit->setText(suggestion);
}

// The picked entry with a shorter name in place of its name, or nothing when the limit leaves
// no room for one.
QString Searcher::suggestionForPicked() const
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
    const NameRoom room = NameRoom::shorterThan(int(listing->listing().limit() - countedFolder.size()));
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
