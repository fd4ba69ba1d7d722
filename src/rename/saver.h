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
    platform::Status isFile;                 // whether the entry can be opened as a file
    platform::Status backupFolder;           // the Backup folder, found or made
    std::optional<platform::Status> copied;  // the copy, when it was made or tried
    bool cancelled = false;                  // the copy was cancelled: nothing is renamed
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
    // Ends the wait at once: the copy stops when its read returns, leaves nothing, and no
    // rename follows. Too late once the rename has begun; then `finished` follows soon.
    void cancel();

    bool isFinished() const { return done; }
    const SaveOutcome &outcome() const { return result; }

Q_SIGNALS:
    void progressed(int permille);
    void finished();

private:
    struct Job;
    void finish(const SaveOutcome &outcome);

    std::shared_ptr<Job> job;
    QFutureWatcher<SaveOutcome> watcher;
    QTimer progressTimer;
    SaveOutcome result;
    bool done = false;
};
