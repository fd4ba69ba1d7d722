// SPDX-License-Identifier: MIT
// Benchmarks of Brevitool against the shell's own tools on the same folder, measured in one run:
// each listing command until the window has painted it, against `find`, and "Save" against `cp`.
// Start-up is timed twice: inside, a session of this program until it has painted, and from
// outside, the real program on an X server of the bench's own until its window shows painted.
// Every figure is measured and printed; the program fails if any of them misses its target.

#include "benchfiles.h"
#include "shownstart.h"

#include "window/controls/drivelist.h"
#include "window/controls/filelist.h"
#include "window/controls/folderlist.h"
#include "window/controls/textbox.h"
#include "window/objectnames.h"
#include "window/searcher.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QKeyEvent>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCursor>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int fileCount = 100000;
constexpr int runs = 7;
constexpr qint64 bigFileSize = qint64(1) << 30;
constexpr qint64 sparseFileSize = qint64(4) << 30;
constexpr int hugeFolderCount = 1000000;
constexpr int hugeRuns = 3;

double medianMs(const std::function<void()> &prepare, const std::function<void()> &measured,
                int count = runs)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        measured();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void runTool(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.start(program, arguments);
    if (!tool.waitForFinished(-1) || tool.exitCode() != 0)
        qFatal("%s failed", qPrintable(program));
}

// A Save of one file, timed against a shell command that copies it, with what the Save left
// checked by `check`.
struct SaveRun
{
    double saveMs;
    double copyMs;
};

SaveRun timeSave(Searcher &window, const QString &folder, const QString &file,
                 const QStringList &cpArguments)
{
    auto *delPaths = window.findChild<QPushButton *>(ObjectNames::delPaths);
    auto *list = window.findChild<ListBox *>(ObjectNames::longNames);
    auto *text = window.findChild<TextBox *>(ObjectNames::nameEdit);
    auto *save = window.findChild<QPushButton *>(ObjectNames::save);
    window.findChild<FolderList *>(ObjectNames::folders)->setPath(folder);
    const QString name = QFileInfo(file).fileName();
    const QString backupCopy = folder + QStringLiteral("/Backup/") + name;
    const QString copied = folder + QStringLiteral("/copied");
    constexpr int saveRuns = 3;
    const double cp = medianMs([&] { QFile::remove(copied); },
                               [&] { runTool(QStringLiteral("cp"), cpArguments + QStringList{file, copied}); },
                               saveRuns);
    QFile::remove(copied);
    const double saved = medianMs(
        [&] {
            QFile::remove(backupCopy);
            QFile::rename(folder + QStringLiteral("/short.bin"), file);
            delPaths->click();
            list->setCurrentIndex(list->model()->index(0, 0));
            text->setText(QStringLiteral("short.bin"));
        },
        [&] { save->click(); }, saveRuns);
    if (QFileInfo(backupCopy).size() != QFileInfo(folder + QStringLiteral("/short.bin")).size())
        qFatal("the save made no whole backup copy");
    return {saved, cp};
}

// Lays out and paints what a command changed, as the window would before the user sees it:
// what is pending first (delayed layouts, updates), then the widget painted whole.
void paintNow(QWidget *widget)
{
    QApplication::processEvents();
    widget->repaint();
}

void typeKey(QWidget *box, const QString &text, int key = 0)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(box, &release);
}

// A session of its own process, so that its peak memory is its own: the window starts in the
// folder and says when its listing is painted; given runs, it then times each listing command
// until painted, a name typed key by key after a listing, and lists again, and prints what it
// measured, one "what value" a line.
// A listed name typed key by key after a listing, then one more key and a backspace: the hint
// finds the name taken, then free, then taken again.
template <typename Click> void measureKeystrokes(Searcher &window, const Click &click, int count)
{
    auto *delPaths = window.findChild<QPushButton *>(ObjectNames::delPaths);
    auto *edit = window.findChild<TextBox *>(ObjectNames::nameEdit);
    click(delPaths);
    const QString listedName = window.findChild<ListBox *>(ObjectNames::longNames)->entry(0);
    std::vector<double> first, later;
    for (int run = 0; run < count; ++run) {
        click(delPaths);
        const auto timeKey = [&](const QString &text, int key) {
            QElapsedTimer timer;
            timer.start();
            typeKey(edit, text, key);
            paintNow(edit);
            return timer.nsecsElapsed() / 1e6;
        };
        first.push_back(timeKey(listedName.left(1), 0));
        for (const QChar c : listedName.mid(1))
            later.push_back(timeKey(c, 0));
        later.push_back(timeKey(QStringLiteral("x"), 0));
        later.push_back(timeKey(QString(), Qt::Key_Backspace));
    }
    std::sort(first.begin(), first.end());
    std::sort(later.begin(), later.end());
    std::printf("firstkey %f\nkey %f\nslowestkey %f\n", first[first.size() / 2],
                later[later.size() / 2], later.back());
}

int runSession(const QString &folder, const QString &empty, int count)
{
    QDir::setCurrent(folder);
    Searcher window;
    window.show();
    paintNow(&window);
    std::printf("painted\n");
    if (count == 0)
        return 0;

    auto *delPaths = window.findChild<QPushButton *>(ObjectNames::delPaths);
    auto *addPaths = window.findChild<QPushButton *>(ObjectNames::addPaths);
    auto *drives = window.findChild<DriveList *>(ObjectNames::drives);
    drives->setDrives({empty, folder});
    const auto click = [&](QPushButton *button) {
        button->click();
        paintNow(&window);
    };
    const auto nothing = [] {};
    std::printf("del %f\n", medianMs(nothing, [&] { click(delPaths); }, count));
    // A file added before each run: the folder reads back in another order and is sorted anew.
    int added = 0;
    std::printf("changed %f\n",
                medianMs([&] { createFile(folder + QStringLiteral("/added %1").arg(added++)); },
                         [&] { click(delPaths); }, count));
    std::printf("add %f\n", medianMs(nothing, [&] { click(addPaths); }, count));
    const auto pickDrive = [&](const QString &root) {
        drives->setDrive(root);
        paintNow(&window);
    };
    std::printf("drive %f\n",
                medianMs([&] { pickDrive(empty); }, [&] { pickDrive(folder); }, count));

    measureKeystrokes(window, click, count);
    // Listed again with the hint shown.
    click(delPaths);
    std::printf("peak %ld\n", peakResidentKiB());
    return 0;
}

// The figures of a folder's sessions: start-up until painted, timed from outside as the
// process starts, and the rest as the session measured them.
struct Session
{
    double startUpMs = 0;
    QHash<QByteArray, double> measured;
};

Session measureSessions(const QString &folder, const QString &empty, int count)
{
    Session session;
    session.startUpMs = medianMs([] {}, [&] {
        QProcess started;
        started.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--measure"), folder, empty, QStringLiteral("0")});
        while (!started.canReadLine() && started.waitForReadyRead(-1)) {}
        if (started.readLine().trimmed() != "painted")
            qFatal("the window did not start in %s", qPrintable(folder));
        started.waitForFinished(-1);
    }, count);
    QProcess measuring;
    measuring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    measuring.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--measure"), folder, empty, QString::number(count)});
    if (!measuring.waitForFinished(-1) || measuring.exitCode() != 0)
        qFatal("the session in %s failed", qPrintable(folder));
    for (const QByteArray &line : measuring.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            session.measured.insert(parts[0], parts[1].toDouble());
    }
    return session;
}

// Each report prints its figure against the target and says whether the target was met.
bool report(const char *what, double ms, double peerMs, const char *peer, double target)
{
    const double ratio = ms / peerMs;
    const bool met = ratio <= target;
    std::printf("%-30s %9.1f ms   %6.2f x %-5s (target <= %.1f x)  %s\n", what, ms, ratio, peer,
                target, met ? "met" : "MISSED");
    return met;
}

bool reportAtMost(const char *what, double value, const char *unit, double target)
{
    const bool met = value <= target;
    std::printf("%-30s %9.1f %-3s  (target <= %.0f %s)  %s\n", what, value, unit, target, unit,
                met ? "met" : "MISSED");
    return met;
}

// Targets of one folder size: listing commands as ratios of find, keystrokes in ms, memory
// in MiB.
struct Targets
{
    double delPaths, changedFolder, addPaths, driveChange, startUp;
    double firstKeyMs, keyMs, peakMiB;
};

// Start-up as shown, from outside: the real program's, in the folder and in an empty one.
struct ShownStartUp
{
    double folderMs = 0, emptyMs = 0;
};

ShownStartUp measureShownStartUp(ShownStart &shown, const QString &folder, const QString &empty,
                                 int count)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../brevitool");
    return {medianMs([] {}, [&] { shown.untilPainted(program, folder); }, count),
            medianMs([] {}, [&] { shown.untilPainted(program, empty); }, count)};
}

bool benchListing(const QString &folder, const QString &empty, int fileCount, int count,
                  const Targets &targets, ShownStart *shown)
{
    const double find = medianMs([] {}, [&] {
        runTool(QStringLiteral("find"), {folder, QStringLiteral("-maxdepth"), QStringLiteral("1"),
                                         QStringLiteral("-type"), QStringLiteral("f")});
    }, count);
    const Session session = measureSessions(folder, empty, count);
    const ShownStartUp shownStart = shown ? measureShownStartUp(*shown, folder, empty, count) : ShownStartUp();
    const auto &m = session.measured;
    std::printf("\nA folder of %d files, each command until painted (medians of %d runs)\n",
                fileCount, count);
    std::printf("%-30s %9.1f ms\n", "find -maxdepth 1 -type f", find);
    // Each figure is reported before its result is added in, so that none is left unprinted.
    bool met = report("start-up", session.startUpMs, find, "find", targets.startUp);
    if (shown) {
        met = report("start-up, shown (from outside)", shownStart.folderMs, find, "find", targets.startUp) && met;
        std::printf("%-30s %9.1f ms   (an empty folder's)\n", "start-up, shown, empty folder", shownStart.emptyMs);
    } else {
        std::printf("%-30s not measured: no X server  MISSED\n", "start-up, shown (from outside)");
        met = false;
    }
    met = report("Del Paths", m["del"], find, "find", targets.delPaths) && met;
    met = report("Del Paths, folder changed", m["changed"], find, "find", targets.changedFolder)
          && met;
    met = report("Add Paths", m["add"], find, "find", targets.addPaths) && met;
    met = report("drive change", m["drive"], find, "find", targets.driveChange) && met;
    met = reportAtMost("first keystroke after listing", m["firstkey"], "ms", targets.firstKeyMs)
          && met;
    std::printf("%-30s %9.2f ms\n", "keystroke (median)", m["key"]);
    met = reportAtMost("slowest keystroke", m["slowestkey"], "ms", targets.keyMs) && met;
    met = reportAtMost("peak memory of the session", m["peak"] / 1024, "MiB", targets.peakMiB)
          && met;
    return met;
}


// "Save" of a large file and of a sparse one: its backup copy and the rename, against cp of
// the same file.
bool benchSaves(const QTemporaryDir &work, const QString &empty)
{
    QDir::setCurrent(empty);
    Searcher window;
    window.show();
    QApplication::processEvents();

    const QString saving = work.filePath(QStringLiteral("saving"));
    QDir().mkpath(saving);
    const QString bigFile = saving + QLatin1Char('/') + QString(70, QLatin1Char('b'));
    std::printf("\nCreating a file of %lld MiB ...\n", bigFileSize >> 20);
    createFile(bigFile, bigFileSize);
    const SaveRun big = timeSave(window, saving, bigFile, {});
    std::printf("\nSaving a file of %lld MiB (medians of 3 runs)\n", bigFileSize >> 20);
    std::printf("%-28s %9.1f ms\n", "cp", big.copyMs);
    bool met = report("Save (backup copy, rename)", big.saveMs, big.copyMs, "cp", 1.1);
    QDir(saving).removeRecursively();

    // A sparse file of 4 GiB with a little data at its start, middle and end.
    const QString sparse = work.filePath(QStringLiteral("sparse"));
    QDir().mkpath(sparse);
    const QString sparseFile = sparse + QLatin1Char('/') + QString(70, QLatin1Char('s'));
    {
        const int fd = open(QFile::encodeName(sparseFile).constData(), O_WRONLY | O_CREAT, 0644);
        const QByteArray data(64 * 1024, 'd');
        for (qint64 at : {qint64(0), sparseFileSize / 2, sparseFileSize - data.size()})
            if (pwrite(fd, data.constData(), size_t(data.size()), at) != data.size())
                qFatal("cannot write the sparse file");
        close(fd);
    }
    const SaveRun holes = timeSave(window, sparse, sparseFile, {QStringLiteral("--sparse=always")});
    const long originalBlocks = blocksOf(sparse + QStringLiteral("/short.bin"));
    const long backupBlocks = blocksOf(sparse + QStringLiteral("/Backup/") + QFileInfo(sparseFile).fileName());
    std::printf("\nSaving a sparse file of %lld MiB with %ld KiB of data (medians of 3 runs)\n",
                sparseFileSize >> 20, originalBlocks / 2);
    std::printf("%-28s %9.1f ms\n", "cp --sparse=always", holes.copyMs);
    met = report("Save (backup copy, rename)", holes.saveMs, holes.copyMs, "cp", 2.0) && met;
    const bool blocksMet = backupBlocks <= originalBlocks;
    std::printf("%-28s %9.2f x the original's (target <= 1.00 x)  %s\n", "backup copy's blocks",
                double(backupBlocks) / originalBlocks, blocksMet ? "met" : "MISSED");
    met = met && blocksMet;
    QDir(sparse).removeRecursively();

    return met;
}
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Not --session, which the toolkit takes for its own.
    if (argc == 5 && QByteArray(argv[1]) == "--measure")
        return runSession(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          QByteArray(argv[4]).toInt());

    // Beside the benchmark in the build folder, on one file system for Brevitool and the
    // shell's tools alike.
    QTemporaryDir work(QCoreApplication::applicationDirPath() + QStringLiteral("/bench-XXXXXX"));
    const QString folder = work.filePath(QStringLiteral("names"));
    const QString huge = work.filePath(QStringLiteral("huge"));
    const QString empty = work.filePath(QStringLiteral("empty"));
    for (const QString &made : {folder, huge, empty})
        QDir().mkpath(made);
    createEmptyFiles(folder, fileCount);
    createEmptyFiles(huge, hugeFolderCount);

    QString noServer;
    std::optional<ShownStart> shown = ShownStart::open(&noServer);
    if (!shown)
        std::printf("No start-up from outside: %s\n", qPrintable(noServer));
    ShownStart *onDisplay = shown ? &*shown : nullptr;
    bool met = benchListing(folder, empty, fileCount, runs, {1.0, 1.0, 1.0, 1.0, 1.5, 5, 5, 100}, onDisplay);
    met = benchListing(huge, empty, hugeFolderCount, hugeRuns, {1.0, 1.0, 1.0, 1.0, 1.0, 50, 50, 200},
                       onDisplay) && met;

    met = benchSaves(work, empty) && met;
    return met ? 0 : 1;
}
