// SPDX-License-Identifier: MIT
#include "savemessages.h"

#include "core/nativenames.h"
#include "core/shownname.h"

// Turns the outcome of a Save into paragraphs for the user, and an empty list means there is
// nothing to tell. When the wait for a Save ends, notDone looks first for what ended it early or
// kept it from the file, and tells that alone; otherwise it gathers what failed of the backup and
// then of the rename. doneLate takes the outcome of steps that settled after a cancel and puts it
// through notDone again unless the copy was cancelled. No state is kept, and the file and new name
// arrive already quoted and made visible by the caller.
QString SaveMessages::visible(const QString &name)
{
    return QString::fromStdString(shownName(name.toStdString(), ShownForm::Pictured));
}

namespace {
QString reasonOf(const platform::Status &status)
{
    return QString::fromStdString(status.reason());
}
}

QStringList SaveMessages::notDone(const SaveOutcome &outcome, const QString &file, const QString &typed)
{
    // These cases come first and alone: after a cancel the outcome is only the planned one, so its
    // backup and rename fields say nothing of what the steps did.
    if (QStringList told = notStarted(outcome, file, typed); !told.isEmpty())
        return told;
    QStringList told = backupNotMade(outcome, file);
    if (!outcome.renameWanted)
        return told;
    // A file whose name already ends in a dot can carry a refusal though its name was left
    // unedited; the return above keeps that from being told.
    if (outcome.refusal != NameRefusal::None)
        return told << refused(outcome.refusal, file, typed);
    const QStringList notRenamed = renameNotDone(outcome, file, typed);
    // With renamed unset no rename was tried, so the sentence below, which says that the file has
    // its new name, must not be reached.
    if (!notRenamed.isEmpty() || !outcome.renamed)
        return told << notRenamed;
    // Renamed, though not backed up: the user must know which name to look for.
    if (!told.isEmpty())
        told.last() += tr(" It was renamed all the same, and now has the name %1.").arg(typed);
    return told;
}

// A Save cancelled, or one that could do nothing with the file.
QStringList SaveMessages::notStarted(const SaveOutcome &outcome, const QString &file, const QString &typed)
{
    // A copy past its last read, when the wait for it is cancelled, still ends whole.
    if (outcome.cancelled)
        return {tr("The Save of %1 was cancelled during its copy into Backup, and the "
                   "file keeps its name. A copy that was stopped leaves nothing "
                   "behind; should the copy have been in its last step, a message "
                   "will say when it is finished.").arg(file)};
    if (outcome.renameUnanswered)
        return {tr("The Save of %1 was cancelled while the volume was giving the file "
                   "the name %2, and the volume has not answered yet. A message will "
                   "say what it did once it answers.").arg(file, typed)};
    // Tested before isFile, which is still unset by any step when the folder could not be held,
    // because the worker is then never started.
    if (!outcome.folderHeld)
        return {tr("%1 was neither backed up nor renamed: its folder cannot be held "
                   "open (%2).").arg(file, reasonOf(outcome.folderHeld))};
    if (!outcome.isFile)
        return {tr("%1 was neither backed up nor renamed: it cannot be opened as a "
                   "file (%2).").arg(file, reasonOf(outcome.isFile))};
    return {};
}

// Gives one message at most. Neither failure here stops the rename, so notDone goes on to tell
// what became of the name.
QStringList SaveMessages::backupNotMade(const SaveOutcome &outcome, const QString &file)
{
    if (!outcome.backupFolder) {
        return {outcome.backupFolder.code() == platform::Status::foreignFolder
            ? tr("No backup copy of %1 was made: the folder Backup belongs to "
                 "another user, who could read the copy.").arg(file)
            : tr("No backup copy of %1 was made: there is no folder Backup to hold "
                 "it (%2).").arg(file, reasonOf(outcome.backupFolder))};
    }
    // Two tests: whether a copy was tried at all, then whether it failed.
    if (outcome.copied && !*outcome.copied) {
        return {tr("No backup copy of %1 was made: %2.")
                    .arg(file, outcome.copied->nameTaken()
                                   ? tr("Backup holds a file of that name already")
                                   : reasonOf(*outcome.copied))};
    }
    return {};
}

QString SaveMessages::refused(NameRefusal refusal, const QString &file, const QString &typed)
{
    switch (refusal) {
    case NameRefusal::Empty:
        return tr("%1 keeps its name: no new name was given.").arg(file);
    case NameRefusal::ControlCharacter:
        return tr("%1 keeps its name: the new name %2 holds a control "
                  "character (a line break, a tab or the like), which is "
                  "refused because a disc cannot record it and it is "
                  "easily mistaken.").arg(file, typed);
    case NameRefusal::EndsInDot:
        return tr("%1 keeps its name: the new name %2 ends in a dot, which "
                  "is refused because Windows and discs drop it, and the "
                  "name would be taken for the same without the dot.")
            .arg(file, typed);
    // notDone does not call with None. As there is no default, a compiler can warn when a new
    // refusal has no case here.
    case NameRefusal::None:
        break;
    }
    return {};
}

// The rename that was tried and did not give the file its new name; nothing when it did, or
// when none was tried because no entry was given.
QStringList SaveMessages::renameNotDone(const SaveOutcome &outcome, const QString &file,
                                        const QString &typed)
{
    // Must precede the test of renamed, which is unset in this case too and would end in no
    // message.
    if (outcome.replacedBeforeRename)
        return {tr("%1 keeps its name: it was replaced by another file while "
                   "it was backed up, and its backup copy is of the file it "
                   "was before.").arg(file)};
    if (!outcome.renamed)
        return {};
    // Comes before the plain failure, whose message would wrongly say that the file keeps its
    // name.
    if (!outcome.strandedAs.empty()) {
        // All four texts go in with one arg call, so a file name that itself holds %2 is left as
        // it is.
        return {tr("%1 was not renamed to %2: %3. It was moved aside to "
                   "change the case of its name, and another file took its "
                   "name meanwhile: it is now named \"%4\".")
                    .arg(file, typed, reasonOf(*outcome.renamed),
                         visible(displayName(outcome.strandedAs)))};
    }
    if (!*outcome.renamed) {
        return {tr("%1 keeps its name and was not renamed to %2: %3.")
                    .arg(file, typed, outcome.renamed->nameTaken()
                                          ? tr("another file or folder has that name already")
                                          : reasonOf(*outcome.renamed))};
    }
    // Set only after a successful rename, and only when a backup copy was made to compare with.
    if (outcome.renamedAnother)
        return {tr("The file that now has the name %1 is not the one backed "
                   "up: %2 was replaced by another file as it was renamed.")
                    .arg(typed, file)};
    return {};
}

QStringList SaveMessages::doneLate(const SaveOutcome &outcome, const QString &file, const QString &typed)
{
    // Handled apart from notDone, which would only repeat the message of the cancel.
    if (outcome.cancelled) {
        if (!outcome.copied || !*outcome.copied)
            return {};
        return {tr("The copy of %1 into Backup was in its last step when the Save was "
                   "cancelled, and it has been finished: Backup holds a whole copy "
                   "of the file. The file keeps its name.").arg(file)};
    }
    // The worker never sets renameUnanswered, so this tells the real result of the rename.
    QStringList told = notDone(outcome, file, typed);
    // Nothing failed, but the cancel promised a message, so success is told as well.
    if (told.isEmpty())
        told << tr("%1 now has the name %2.").arg(file, typed);
    told.prepend(tr("The volume has answered the rename that it was giving %1 when "
                    "the Save was cancelled.").arg(file));
    return told;
}
