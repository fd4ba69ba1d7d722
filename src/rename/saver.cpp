// SPDX-License-Identifier: MIT
#include "saver.h"

#include "core/names.h"
#include "core/nativenames.h"

#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>

namespace {
const platform::NativeString backupName = nativeName(QStringLiteral("Backup"));

// Where a save is between its steps. A cancel stops it only while it copies: once the rename
// has begun, it ends as it would have, beside the window that no longer waits for it.
enum Stage { Copying, Renaming, Cancelled };

platform::NativeString withoutEdgeBlanks(const platform::NativeString &name)
{
    const auto first = name.find_first_not_of(' ');
    if (first == platform::NativeString::npos)
        return {};
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

NameRefusal refusalOf(const QString &name)
{
    if (name.isEmpty())
        return NameRefusal::Empty;
    if (holdsControlCharacter(name))
        return NameRefusal::ControlCharacter;
    if (endsInDot(name))
        return NameRefusal::EndsInDot;
    return NameRefusal::None;
}

// The threads that saves run on. The pool is never waited for: a copy whose read has stalled
// must not keep the program from ending, and its copy leaves nothing behind by then.
QThreadPool *savePool()
{
    static QThreadPool *const pool = new QThreadPool;
    return pool;
}
}

struct Saver::Job
{
    platform::Folder folder; // a handle of its own, which the window's rereading leaves alone
    platform::NativeString oldName;
    platform::NativeString newName;
    SaveOutcome planned;
    std::atomic<int> permille{0};
    std::atomic<int> stage{Copying};

    SaveOutcome run();
};

SaveOutcome Saver::Job::run()
{
    SaveOutcome outcome = planned;
    platform::Folder backup;
    outcome.backupFolder = folder.openSubfolder(backupName, backup);
    if (oldName.empty())
        return outcome;
    // The listed file may have been removed, swapped for a folder or something else, or put
    // out of reach meanwhile.
    outcome.isFile = folder.checkFile(oldName);
    if (!outcome.isFile)
        return outcome;
    std::optional<platform::FileId> copiedFile;
    if (outcome.backupFolder) {
        platform::FileId read;
        outcome.copied = folder.copyFile(oldName, backup, oldName, read,
            [this](std::int64_t done, std::int64_t total) {
                permille = total > 0 ? int(done * 1000 / total) : 1000;
                return stage.load() != Cancelled;
            });
        if (*outcome.copied)
            copiedFile = std::move(read);
    }
    int copying = Copying;
    if (!stage.compare_exchange_strong(copying, Renaming)) {
        outcome.cancelled = true;
        return outcome;
    }
    if (!outcome.renameWanted || outcome.refusal != NameRefusal::None)
        return outcome;

    // The file renamed must be the one backed up: another one put in its place during the
    // copy is not renamed, and one put there just as it is renamed is said to be. The copy
    // holds the file it read, so no new file can take its number meanwhile.
    const auto isCopied = [&](const platform::NativeString &name) {
        platform::FileId now;
        return !copiedFile || (folder.identify(name, now) && now == *copiedFile);
    };
    if (!isCopied(oldName)) {
        outcome.replacedBeforeRename = true;
        return outcome;
    }
    outcome.renamed = folder.renameFile(oldName, newName, outcome.strandedAs);
    outcome.renamedAnother = *outcome.renamed && !isCopied(newName);
    return outcome;
}

Saver::Saver(const platform::Folder &folder, const platform::NativeString &oldName,
             const QString &newName, QObject *parent)
    : QObject(parent), job(std::make_shared<Job>())
{
    job->planned.folderHeld = folder.duplicate(job->folder);
    job->oldName = oldName;
    // A name that is not UTF-8 shows with replacement characters; left as it shows, it is
    // still the file's own name, and no rename but for the blanks at its ends, which are
    // dropped from its own bytes.
    job->newName = newName == fileNamePart(displayName(oldName)) ? withoutEdgeBlanks(oldName)
                                                                  : nativeName(newName);
    job->planned.renameWanted = job->newName != oldName;
    job->planned.refusal = refusalOf(newName);
    progressTimer.setInterval(100);
    connect(&progressTimer, &QTimer::timeout, this, [this] { Q_EMIT progressed(job->permille); });
    connect(&watcher, &QFutureWatcher<SaveOutcome>::finished, this, [this] {
        running = false;
        if (!done) {
            finish(watcher.result());
            return;
        }
        result = watcher.result();
        Q_EMIT settled();
    });
}

Saver::~Saver() = default;

void Saver::start()
{
    if (!job->planned.folderHeld) {
        finish(job->planned); // the folder itself cannot be held: nothing is done
        return;
    }
    progressTimer.start();
    running = true;
    watcher.setFuture(QtConcurrent::run(savePool(), [job = job] { return job->run(); }));
}

void Saver::cancel()
{
    if (done)
        return;
    SaveOutcome waitEnded = job->planned;
    int copying = Copying;
    if (job->stage.compare_exchange_strong(copying, Cancelled))
        waitEnded.cancelled = true;
    else
        waitEnded.renameUnanswered = true;
    finish(waitEnded);
}

void Saver::finish(const SaveOutcome &outcome)
{
    result = outcome;
    done = true;
    progressTimer.stop();
    Q_EMIT finished();
}
