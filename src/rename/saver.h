// SPDX-License-Identifier: MIT
#pragma once
// Save's steps for one file, apart from any widget: its backup copy into the folder's Backup
// subfolder, then its new name. They run on a worker thread, so that a slow or stalled volume
// never holds up the window; what happened comes back as an outcome, step by step, which the
// window puts into words.

#include "platform/files.h"

#include <QFutureWatcher>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

// Why a new name is not given at all.
enum class NameRefusal
{
    None,
    Empty,            // no name was given
    ControlCharacter, // a line break, a tab, U+0085, U+2028 or the like
    EndsInDot,
};

struct SaveOutcome
{
    platform::Status folderHeld;             // the listed folder, held by a handle of the
                                             // save's own: nothing is done without it
    platform::Status isFile;                 // whether the entry can be opened as a file
    platform::Status backupFolder;           // the Backup folder, found or made
    std::optional<platform::Status> copied;  // the copy, when it was made or tried
    bool cancelled = false;                  // cancelled before the rename: nothing is renamed
    bool renameUnanswered = false;           // cancelled once the rename had begun: the
                                             // volume may still rename the file
    bool renameWanted = false;               // the new name differs from the file's own
    NameRefusal refusal = NameRefusal::None;
    bool replacedBeforeRename = false;       // another file took the entry's place: not renamed
    std::optional<platform::Status> renamed; // the rename, when it was tried
    bool renamedAnother = false;             // what now has the new name is not the file copied
    platform::NativeString strandedAs;       // the name a file moved aside was left under
};

class Saver : public QObject
{
    Q_OBJECT

public:
    // Saves the entry `oldName` of the folder under `newName`, as the user typed it: a name
    // that shows as the file's own (blanks at its ends aside) keeps the file's bytes.
    Saver(const platform::Folder &folder, const platform::NativeString &oldName,
          const QString &newName, QObject *parent = nullptr);
    ~Saver() override;

    void start();
    // Ends the wait at once, whatever the volume does. During the copy, the copy stops when
    // its read returns and leaves nothing, unless it was past its last read, and no rename
    // follows; a rename that has begun cannot be stopped. Either way the steps go on to their
    // end beside the window, and `settled` says when they have.
    void cancel();

    bool isFinished() const { return done; }
    // Whether the steps still run, after a cancel has ended the wait for them.
    bool isRunning() const { return running; }
    // What is known of the save: once settled, how its steps really ended.
    const SaveOutcome &outcome() const { return result; }

Q_SIGNALS:
    void progressed(int permille);
    void finished(); // the wait is over
    void settled();  // the steps that a cancel stopped waiting for have come to their end

private:
    struct Job;
    void finish(const SaveOutcome &outcome);

    std::shared_ptr<Job> job;
    QFutureWatcher<SaveOutcome> watcher;
    QTimer progressTimer;
    SaveOutcome result;
    bool done = false;
    bool running = false;
};
