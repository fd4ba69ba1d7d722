// "Save": back the picked file up into the "Backup" subfolder, then give it the edited name.

#include "window/searcher.h"

#include "core/names.h"
#include "core/nativenames.h"
#include "platform/files.h"
#include "window/busycursor.h"
#include "window/controls/filelist.h"
#include "window/controls/textbox.h"

#include <QMessageBox>
#include <QProgressDialog>
#include <QScopedValueRollback>

#include <optional>

namespace {
const platform::NativeString backupFolder = nativeName(QStringLiteral("Backup"));

// A name as a message shows it: a control character, which would be invisible or break the
// line, shows as its symbol (U+2400 to U+2421).
QString visible(QString name)
{
    for (QChar &c : name) {
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7f)
            c = QChar(0x2421);
    }
    return name;
}

platform::NativeString withoutEdgeBlanks(const platform::NativeString &name)
{
    const auto first = name.find_first_not_of(' ');
    return first == platform::NativeString::npos ? platform::NativeString()
                                                 : name.substr(first, name.find_last_not_of(' ') - first + 1);
}

QString reasonOf(const platform::Status &status)
{
    return QString::fromStdString(status.reason());
}

// Copies a file into Backup under its own name. The progress dialog keeps the whole program
// from taking input meanwhile, and its Cancel button stops the copy.
platform::Status copyWithProgress(QWidget *window, const QString &shownName,
                                  const platform::Folder &folder, const platform::NativeString &name,
                                  const platform::Folder &backup, platform::FileId &copiedFile,
                                  bool &cancelled)
{
    QProgressDialog dialog(QStringLiteral("Copying %1 into Backup").arg(shownName),
                           QStringLiteral("Cancel"), 0, 1000, window);
    dialog.setWindowTitle(QStringLiteral("Brevitool"));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinimumDuration(500);
    dialog.setAutoReset(false);
    dialog.setValue(0); // the minimum duration counts from here
    std::optional<OrdinaryPointer> pointer;
    const platform::Status copied = folder.copyFile(name, backup, name, copiedFile,
        [&dialog, &pointer](std::int64_t done, std::int64_t total) {
            // setValue shows the dialog once the copy has run for its minimum duration, and
            // lets it paint and take the click on Cancel meanwhile.
            dialog.setValue(total > 0 ? int(done * 1000 / total) : 1000);
            // Over the shown dialog the ordinary pointer says that Cancel can be clicked.
            if (dialog.isVisible() && !pointer)
                pointer.emplace();
            return !dialog.wasCanceled();
        });
    cancelled = dialog.wasCanceled();
    return copied;
}
}

void Searcher::saveClicked()
{
    // The progress dialog lets events through; one Save never starts inside another.
    if (saving)
        return;
    const QScopedValueRollback<bool> running(saving, true);

    // What is saved, and under which name, is read before anything is done.
    const int picked = longNames->currentRow();
    const platform::NativeString oldName =
        picked >= 0 ? platform::NativeString(nativeNamePart(longNames->nativeEntry(picked)))
                    : platform::NativeString();
    const QString newName = fileNamePart(nameEdit->text());
    const platform::Folder &folder = fileList->folder();
    const QString file = QStringLiteral("\"%1\" in %2")
                             .arg(visible(displayName(oldName)), withTrailingSeparator(fileList->path()));
    const QString typed = QStringLiteral("\"%1\"").arg(visible(newName));
    QStringList notDone;
    std::optional<BusyCursor> busy(std::in_place);

    platform::Folder backup;
    const platform::Status backupOpened = folder.openSubfolder(backupFolder, backup);

    if (picked >= 0) {
        // The listed file may have been removed, swapped for a folder or something else, or
        // put out of reach meanwhile; the system's reason tells which.
        if (const platform::Status isFile = folder.checkFile(oldName); !isFile) {
            notDone << QStringLiteral("%1 was neither backed up nor renamed: it cannot be opened "
                                      "as a file (%2).").arg(file, reasonOf(isFile));
        } else {
            bool cancelled = false;
            std::optional<platform::FileId> copiedFile(std::in_place);
            if (!backupOpened) {
                copiedFile.reset();
                notDone << (backupOpened.code() == platform::Status::foreignFolder
                    ? QStringLiteral("No backup copy of %1 was made: the folder Backup belongs to "
                                     "another user, who could read the copy.").arg(file)
                    : QStringLiteral("No backup copy of %1 was made: there is no folder Backup "
                                     "to hold it (%2).").arg(file, reasonOf(backupOpened)));
            } else if (const platform::Status copied = copyWithProgress(
                           this, displayName(oldName), folder, oldName, backup, *copiedFile, cancelled);
                       !copied) {
                copiedFile.reset();
                notDone << (cancelled
                    ? QStringLiteral("The copy of %1 into Backup was cancelled: no backup copy "
                                     "was made, and the file keeps its name.").arg(file)
                    : QStringLiteral("No backup copy of %1 was made: %2.")
                          .arg(file, copied.nameTaken()
                                         ? QStringLiteral("Backup holds a file of that name already")
                                         : reasonOf(copied)));
            }

            // A name that is not UTF-8 shows with replacement characters; left as it shows,
            // it is still the file's own name, and no rename but for the blanks at its ends,
            // which are dropped from its own bytes.
            const platform::NativeString renamed = newName == fileNamePart(displayName(oldName))
                ? withoutEdgeBlanks(oldName) : nativeName(newName);
            // The file renamed must be the one backed up: another one put in its place during
            // the copy is not renamed, and one put there just as it is renamed is said to be.
            const auto isCopied = [&](const platform::NativeString &name) {
                platform::FileId now;
                return !copiedFile || (folder.identify(name, now) && now == *copiedFile);
            };
            if (cancelled || renamed == oldName) {
                // Cancelled, nothing is renamed; the same name is no rename at all.
            } else if (!isCopied(oldName)) {
                notDone << QStringLiteral("%1 keeps its name: it was replaced by another file "
                                          "while it was backed up, and its backup copy is of "
                                          "the file it was before.").arg(file);
            } else if (newName.isEmpty()) {
                notDone << QStringLiteral("%1 keeps its name: no new name was given.").arg(file);
            } else if (holdsControlCharacter(newName)) {
                notDone << QStringLiteral("%1 keeps its name: the new name %2 holds a control "
                                          "character (a line break, a tab or the like), which is "
                                          "refused because a disc cannot record it and it is "
                                          "easily mistaken.").arg(file, typed);
            } else if (endsInDot(newName)) {
                notDone << QStringLiteral("%1 keeps its name: the new name %2 ends in a dot, which "
                                          "is refused because Windows and discs drop it, and the "
                                          "name would be taken for the same without the dot.")
                               .arg(file, typed);
            } else if (const platform::Status moved = folder.renameFile(oldName, renamed); !moved) {
                notDone << QStringLiteral("%1 keeps its name and was not renamed to %2: %3.")
                               .arg(file, typed, moved.nameTaken()
                                                     ? QStringLiteral("another file or folder has that name already")
                                                     : reasonOf(moved));
            } else if (!isCopied(renamed)) {
                notDone << QStringLiteral("The file that now has the name %1 is not the one "
                                          "backed up: %2 was replaced by another file as it "
                                          "was renamed.").arg(typed, file);
            } else if (!notDone.isEmpty()) {
                notDone.last() += QStringLiteral(" It was renamed all the same, and now has the "
                                                 "name %1.").arg(typed);
            }
        }
    }

    nameEdit->setText(QString());
    longNames->clear();
    fileList->reread();
    listLongNames(60);
    busy.reset();

    if (!notDone.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Not Saved"), notDone.join(QStringLiteral("\n\n")));
}
