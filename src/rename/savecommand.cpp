// SPDX-License-Identifier: MIT
#include "savecommand.h"

#include "core/names.h"
#include "core/nativenames.h"
#include "rename/savemessages.h"
#include "rename/saver.h"
#include "widgets/busycursor.h"
#include "widgets/heldinput.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScopedValueRollback>
#include <QWidget>

#include <memory>

SaveCommand::SaveCommand(SaveSource &source, QWidget *window, const QWidget *frame)
    : QObject(window), source(source), window(window), frame(frame)
{
    window->installEventFilter(this);
}

void SaveCommand::run()
{
    // The progress dialog lets events through; one Save never starts inside another.
    if (runningSave)
        return;
    // Save runs to its end before the window takes any other input: a pick would be made on
    // the listing that the Save replaces, a listing command would run in the middle of it.
    const HeldInput held(window, frame);

    // What is saved, and under which name, is read before anything is done.
    const std::optional<platform::NativeString> picked = source.pickedFile();
    const platform::NativeString oldName = picked.value_or(platform::NativeString());
    const QString newName = fileNamePart(source.typedName());
    const QString shownFile = SaveMessages::visible(displayName(oldName));
    const QString file = tr("\"%1\" in %2").arg(shownFile, withTrailingSeparator(source.listedFolderPath()));
    const QString typed = tr("\"%1\"").arg(SaveMessages::visible(newName));

    QStringList messages;
    auto saver = std::make_unique<Saver>(source.listedFolder(), oldName, newName);
    {
        const BusyCursor busy;
        const QScopedValueRollback<Saver *> running(runningSave, saver.get());
        saver->start();
        waitFor(*saver, shownFile);
        // A window closed meanwhile has cancelled the copy: the user has left, and neither a
        // message nor a listing that may wait for a stalled volume keeps the program open.
        if (!window->isVisible())
            return;
        if (picked)
            messages = SaveMessages::notDone(saver->outcome(), file, typed);
        Q_EMIT folderChanged();
    }
    if (saver->isRunning()) {
        connect(saver.get(), &Saver::settled, this, &SaveCommand::tellSettledSaves);
        saver->setParent(this);
        unansweredSaves.append({saver.release(), file, typed});
    }
    if (!messages.isEmpty())
        QMessageBox::warning(window, tr("Not Saved"), messages.join(QStringLiteral("\n\n")));
    tellSettledSaves(); // those that came to their end during this Save
    // E&xit given during the Save, other than by the input held, ends the program now.
    if (quitAfterSave)
        QCoreApplication::quit();
}

// The click and the key of E&xit wait with the window's other input; this holds for the command
// given otherwise, as by assistive technology.
void SaveCommand::quitWhenDone()
{
    if (runningSave) {
        quitAfterSave = true;
        return;
    }
    QCoreApplication::quit();
}

// Closing the window during a Save cancels its copy.
bool SaveCommand::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window && event->type() == QEvent::Close && runningSave)
        runningSave->cancel();
    return QObject::eventFilter(watched, event);
}

// Waits for a save with the progress dialog, which shows after half a second whatever the copy
// has done; its Cancel button, closing it, or closing the window, ends the wait at once. The
// window's input waits meanwhile (run()); the dialog is modal to nothing, since a modal one
// would keep the window's close box from being heard.
void SaveCommand::waitFor(Saver &saver, const QString &shownFile)
{
    QProgressDialog dialog(tr("Copying %1 into Backup").arg(shownFile), tr("Cancel"), 0, 1000, window);
    // Named for what it does, so that the task list and a screen reader tell it from the window.
    dialog.setWindowTitle(tr("Saving %1").arg(shownFile));
    dialog.setMinimumDuration(500);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    dialog.setValue(0); // the minimum duration counts from here
    std::optional<OrdinaryPointer> pointer;
    QEventLoop wait;
    connect(&saver, &Saver::progressed, &dialog, [&](int permille) {
        dialog.setValue(permille);
        // Over the shown dialog the ordinary pointer says that Cancel can be clicked.
        if (dialog.isVisible() && !pointer)
            pointer.emplace();
    });
    connect(&dialog, &QProgressDialog::canceled, &saver, &Saver::cancel);
    connect(&saver, &Saver::finished, &wait, &QEventLoop::quit);
    if (!saver.isFinished())
        wait.exec();
}

// Tells what the steps of a cancelled Save did once they have come to their end: the volume
// has answered at last.
void SaveCommand::tellSettledSaves()
{
    if (runningSave || !window->isVisible())
        return; // told once the Save under way is done; a closed window tells nothing
    for (int i = 0; i < unansweredSaves.size();) {
        if (unansweredSaves.at(i).saver->isRunning()) {
            ++i;
            continue;
        }
        // Out of the list before its message, whose loop may see another one end.
        const UnansweredSave settled = unansweredSaves.takeAt(i);
        const QStringList told = SaveMessages::doneLate(settled.saver->outcome(), settled.file, settled.typed);
        settled.saver->deleteLater(); // it may be telling of its end right now
        if (!told.isEmpty())
            QMessageBox::warning(window, tr("Cancelled Save"), told.join(QStringLiteral("\n\n")));
        i = 0;
    }
}
