// SPDX-License-Identifier: MIT
// "Save": back the picked file up into the "Backup" subfolder, then give it the edited name.
// The steps themselves are the Saver's; here the window waits for them, with a progress dialog
// and its Cancel, and tells the user what was not done, and later what steps that were no
// longer waited for did.

#include "window/searcher.h"

#include "core/names.h"
#include "core/nativenames.h"
#include "core/shownname.h"
#include "rename/saver.h"
#include "widgets/busycursor.h"
#include "widgets/heldinput.h"
#include "window/controls/filelist.h"
#include "window/controls/titlebar.h"
#include "window/controls/textbox.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScopedValueRollback>

#include <memory>
#include <optional>

namespace {
// A name as a message shows it: a control character, which would be invisible or break the
// line, shows as its picture.
QString visible(const QString &name)
{
    return QString::fromStdString(shownName(name.toStdString(), ShownForm::Pictured));
}

QString reasonOf(const platform::Status &status)
{
    return QString::fromStdString(status.reason());
}

// Waits for a save with the progress dialog, which shows after half a second whatever the copy
// has done; its Cancel button, closing it, or closing the window (closeEvent()), ends the wait
// at once. The window's input waits meanwhile (saveClicked()); the dialog is modal to nothing,
// since a modal one would keep the window's close box from being heard.
void waitFor(Saver &saver, QWidget *window, const QString &shownFile)
{
    QProgressDialog dialog(Searcher::tr("Copying %1 into Backup").arg(shownFile),
                           Searcher::tr("Cancel"), 0, 1000, window);
    // Named for what it does, so that the task list and a screen reader tell it from the window.
    dialog.setWindowTitle(Searcher::tr("Saving %1").arg(shownFile));
    dialog.setMinimumDuration(500);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    dialog.setValue(0); // the minimum duration counts from here
    std::optional<OrdinaryPointer> pointer;
    QEventLoop wait;
    QObject::connect(&saver, &Saver::progressed, &dialog, [&](int permille) {
        dialog.setValue(permille);
        // Over the shown dialog the ordinary pointer says that Cancel can be clicked.
        if (dialog.isVisible() && !pointer)
            pointer.emplace();
    });
    QObject::connect(&dialog, &QProgressDialog::canceled, &saver, &Saver::cancel);
    QObject::connect(&saver, &Saver::finished, &wait, &QEventLoop::quit);
    if (!saver.isFinished())
        wait.exec();
}

// What was not done, in words, for the file as `file` names it and the new name as `typed`.
QStringList notDone(const SaveOutcome &outcome, const QString &file, const QString &typed)
{
    // A copy past its last read, when the wait for it is cancelled, still ends whole.
    if (outcome.cancelled)
        return {Searcher::tr("The Save of %1 was cancelled during its copy into Backup, and the "
                             "file keeps its name. A copy that was stopped leaves nothing "
                             "behind; should the copy have been in its last step, a message "
                             "will say when it is finished.").arg(file)};
    if (outcome.renameUnanswered)
        return {Searcher::tr("The Save of %1 was cancelled while the volume was giving the file "
                             "the name %2, and the volume has not answered yet. A message will "
                             "say what it did once it answers.").arg(file, typed)};
    if (!outcome.folderHeld)
        return {Searcher::tr("%1 was neither backed up nor renamed: its folder cannot be held "
                             "open (%2).").arg(file, reasonOf(outcome.folderHeld))};
    if (!outcome.isFile)
        return {Searcher::tr("%1 was neither backed up nor renamed: it cannot be opened as a "
                             "file (%2).").arg(file, reasonOf(outcome.isFile))};
    QStringList told;
    if (!outcome.backupFolder) {
        told << (outcome.backupFolder.code() == platform::Status::foreignFolder
            ? Searcher::tr("No backup copy of %1 was made: the folder Backup belongs to "
                           "another user, who could read the copy.").arg(file)
            : Searcher::tr("No backup copy of %1 was made: there is no folder Backup to hold "
                           "it (%2).").arg(file, reasonOf(outcome.backupFolder)));
    } else if (outcome.copied && !*outcome.copied) {
        told << Searcher::tr("No backup copy of %1 was made: %2.")
                    .arg(file, outcome.copied->nameTaken()
                                   ? Searcher::tr("Backup holds a file of that name already")
                                   : reasonOf(*outcome.copied));
    }
    if (!outcome.renameWanted)
        return told;
    switch (outcome.refusal) {
    case NameRefusal::Empty:
        return told << Searcher::tr("%1 keeps its name: no new name was given.").arg(file);
    case NameRefusal::ControlCharacter:
        return told << Searcher::tr("%1 keeps its name: the new name %2 holds a control "
                                    "character (a line break, a tab or the like), which is "
                                    "refused because a disc cannot record it and it is "
                                    "easily mistaken.").arg(file, typed);
    case NameRefusal::EndsInDot:
        return told << Searcher::tr("%1 keeps its name: the new name %2 ends in a dot, which "
                                    "is refused because Windows and discs drop it, and the "
                                    "name would be taken for the same without the dot.")
                           .arg(file, typed);
    case NameRefusal::None:
        break;
    }
    if (outcome.replacedBeforeRename)
        return told << Searcher::tr("%1 keeps its name: it was replaced by another file while "
                                    "it was backed up, and its backup copy is of the file it "
                                    "was before.").arg(file);
    if (!outcome.renamed)
        return told; // no entry was given, so none was renamed
    if (!outcome.strandedAs.empty()) {
        return told << Searcher::tr("%1 was not renamed to %2: %3. It was moved aside to "
                                    "change the case of its name, and another file took its "
                                    "name meanwhile: it is now named \"%4\".")
                           .arg(file, typed, reasonOf(*outcome.renamed),
                                visible(displayName(outcome.strandedAs)));
    }
    if (!*outcome.renamed) {
        return told << Searcher::tr("%1 keeps its name and was not renamed to %2: %3.")
                           .arg(file, typed, outcome.renamed->nameTaken()
                                                 ? Searcher::tr("another file or folder has that name already")
                                                 : reasonOf(*outcome.renamed));
    }
    if (outcome.renamedAnother)
        return told << Searcher::tr("The file that now has the name %1 is not the one backed "
                                    "up: %2 was replaced by another file as it was renamed.")
                           .arg(typed, file);
    // Renamed, though not backed up: the user must know which name to look for.
    if (!told.isEmpty())
        told.last() += Searcher::tr(" It was renamed all the same, and now has the name %1.").arg(typed);
    return told;
}

// What the steps of a save did after a cancel had ended the wait for them, once they are done;
// nothing when they did nothing more than the message of the cancel said.
QStringList doneLate(const SaveOutcome &outcome, const QString &file, const QString &typed)
{
    if (outcome.cancelled) {
        if (!outcome.copied || !*outcome.copied)
            return {};
        return {Searcher::tr("The copy of %1 into Backup was in its last step when the Save was "
                             "cancelled, and it has been finished: Backup holds a whole copy "
                             "of the file. The file keeps its name.").arg(file)};
    }
    QStringList told = notDone(outcome, file, typed);
    if (told.isEmpty())
        told << Searcher::tr("%1 now has the name %2.").arg(file, typed);
    told.prepend(Searcher::tr("The volume has answered the rename that it was giving %1 when "
                              "the Save was cancelled.").arg(file));
    return told;
}
}

void Searcher::saveClicked()
{
    // The progress dialog lets events through; one Save never starts inside another.
    if (runningSave)
        return;
    // Save runs to its end before the window takes any other input: a pick would be made on
    // the listing that the Save replaces, a listing command would run in the middle of it.
    const HeldInput held(this, findChild<TitleBar *>());

    // What is saved, and under which name, is read before anything is done.
    const int picked = longNames->currentRow();
    const platform::NativeString oldName =
        picked >= 0 ? platform::NativeString(nativeNamePart(longNames->nativeEntry(picked)))
                    : platform::NativeString();
    const QString newName = fileNamePart(nameEdit->text());
    const QString file = tr("\"%1\" in %2")
                             .arg(visible(displayName(oldName)), withTrailingSeparator(fileList->path()));
    const QString typed = tr("\"%1\"").arg(visible(newName));

    QStringList messages;
    auto saver = std::make_unique<Saver>(fileList->folder(), oldName, newName);
    {
        const BusyCursor busy;
        const QScopedValueRollback<Saver *> running(runningSave, saver.get());
        saver->start();
        waitFor(*saver, this, visible(displayName(oldName)));
        // A window closed meanwhile has cancelled the copy: the user has left, and neither a
        // message nor a listing that may wait for a stalled volume keeps the program open.
        if (!isVisible())
            return;
        if (picked >= 0)
            messages = notDone(saver->outcome(), file, typed);

        listing->listAfterSave();
    }
    if (saver->isRunning()) {
        connect(saver.get(), &Saver::settled, this, &Searcher::tellSettledSaves);
        saver->setParent(this);
        unansweredSaves.append({saver.release(), file, typed});
    }
    if (!messages.isEmpty())
        QMessageBox::warning(this, tr("Not Saved"), messages.join(QStringLiteral("\n\n")));
    tellSettledSaves(); // those that came to their end during this Save
    // E&xit given during the Save, other than by the input held, ends the program now.
    if (exitAfterSave)
        QCoreApplication::quit();
}

// Tells what the steps of a cancelled Save did once they have come to their end: the volume
// has answered at last.
void Searcher::tellSettledSaves()
{
    if (runningSave || !isVisible())
        return; // told once the Save under way is done; a closed window tells nothing
    for (int i = 0; i < unansweredSaves.size();) {
        if (unansweredSaves.at(i).saver->isRunning()) {
            ++i;
            continue;
        }
        // Out of the list before its message, whose loop may see another one end.
        const UnansweredSave settled = unansweredSaves.takeAt(i);
        const QStringList told = doneLate(settled.saver->outcome(), settled.file, settled.typed);
        settled.saver->deleteLater(); // it may be telling of its end right now
        if (!told.isEmpty())
            QMessageBox::warning(this, tr("Cancelled Save"), told.join(QStringLiteral("\n\n")));
        i = 0;
    }
}

void Searcher::closeEvent(QCloseEvent *event)
{
    if (runningSave)
        runningSave->cancel();
    QMainWindow::closeEvent(event);
}
