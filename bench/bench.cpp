// Benchmarks of Brevitool's listing and saving against the shell's own tools on the same
// folder, measured in one run: the listing commands against `find`, "Save" against `cp`.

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
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCursor>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int fileCount = 100000;
constexpr int runs = 7;
constexpr qint64 bigFileSize = qint64(1) << 30;
constexpr qint64 sparseFileSize = qint64(4) << 30;
constexpr int hugeFolderCount = 1000000;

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

void createFile(const QString &path, qint64 size = 0)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", qPrintable(path));
    // Bytes that differ from block to block, so no file system can skip them.
    QByteArray block(1 << 20, '\0');
    for (qint64 written = 0, n = 0; written < size; written += block.size(), ++n) {
        for (int i = 0; i < block.size(); i += 4096)
            block[i] = char(n + i);
        file.write(block.constData(), std::min<qint64>(block.size(), size - written));
    }
}

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long blocksOf(const QString &path)
{
    struct stat status{};
    stat(QFile::encodeName(path).constData(), &status);
    return long(status.st_blocks);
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

// Run as a program of its own, so that its peak memory is the listing's alone: the window
// started in a folder of a million files, and Del Paths on it once.
int listHugeFolder(const QString &folder)
{
    QDir::setCurrent(folder);
    Searcher window;
    window.show();
    QApplication::processEvents();
    window.findChild<QPushButton *>(ObjectNames::delPaths)->click();
    QApplication::processEvents();
    std::printf("%ld\n", peakResidentKiB());
    return 0;
}

void report(const char *what, double ms, double peerMs, const char *peer, double target)
{
    const double ratio = ms / peerMs;
    std::printf("%-28s %9.1f ms   %6.2f x %-5s (target <= %.1f x)  %s\n", what, ms, ratio, peer,
                target, ratio <= target ? "met" : "MISSED");
}
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc == 3 && QByteArray(argv[1]) == "--list")
        return listHugeFolder(QString::fromLocal8Bit(argv[2]));

    // Beside the benchmark in the build folder, on one file system for Brevitool and the
    // shell's tools alike.
    QTemporaryDir work(QCoreApplication::applicationDirPath() + QStringLiteral("/bench-XXXXXX"));
    const QString folder = work.filePath(QStringLiteral("names"));
    const QString empty = work.filePath(QStringLiteral("empty"));
    QDir().mkpath(folder);
    QDir().mkpath(empty);
    std::printf("Creating %d files in %s ...\n", fileCount, qPrintable(folder));
    for (int i = 0; i < fileCount; ++i) {
        QString name = QStringLiteral("file %1 ").arg(i, 6, 10, QLatin1Char('0'));
        name += QString((i % 10 == 0 ? 70 : 30) - name.size(), QLatin1Char('x'));
        createFile(folder + QLatin1Char('/') + name);
    }

    QDir::setCurrent(folder);
    Searcher window;
    window.show();
    QApplication::processEvents();
    auto *delPaths = window.findChild<QPushButton *>(ObjectNames::delPaths);
    auto *addPaths = window.findChild<QPushButton *>(ObjectNames::addPaths);
    auto *drives = window.findChild<DriveList *>(ObjectNames::drives);
    drives->setDrives({empty, folder});

    const auto nothing = [] {};
    const double find = medianMs(nothing, [&] {
        runTool(QStringLiteral("find"), {folder, QStringLiteral("-maxdepth"), QStringLiteral("1"),
                                         QStringLiteral("-type"), QStringLiteral("f")});
    });
    const double del = medianMs(nothing, [&] { delPaths->click(); });
    // A file added before each run: the folder reads back in another order and is sorted anew.
    int added = 0;
    const double delChanged = medianMs(
        [&] { createFile(folder + QStringLiteral("/added %1").arg(added++)); },
        [&] { delPaths->click(); });
    const double add = medianMs(nothing, [&] { addPaths->click(); });
    const double drive = medianMs([&] { drives->setDrive(empty); }, [&] { drives->setDrive(folder); });
    const long listedPeak = peakResidentKiB();

    std::printf("\nListing a folder of %d files (medians of %d runs)\n", fileCount, runs);
    std::printf("%-28s %9.1f ms\n", "find -maxdepth 1 -type f", find);
    report("Del Paths", del, find, "find", 2.0);
    report("Del Paths, folder changed", delChanged, find, "find", 2.0);
    report("Add Paths", add, find, "find", 2.0);
    report("drive change", drive, find, "find", 4.0);
    std::printf("%-28s %9.1f MiB (target < 100 MiB)  %s\n", "peak resident memory",
                listedPeak / 1024.0, listedPeak < 100 * 1024 ? "met" : "MISSED");

    // Editing a name with the folder listed. The first name edited after a listing indexes the
    // folder's names; from then on each keystroke's hint is a lookup, and each backspace here
    // gives back a listed name, which the hint finds taken.
    auto *edit = window.findChild<TextBox *>(ObjectNames::nameEdit);
    const QString listedName = window.findChild<ListBox *>(ObjectNames::longNames)->entry(0);
    const double firstEdit = medianMs([&] { delPaths->click(); },
                                      [&] { edit->setText(listedName + QLatin1Char('x')); });
    QTextCursor typing(edit->document());
    typing.movePosition(QTextCursor::End);
    constexpr int keystrokes = 1001;
    const double keystroke = medianMs([&] { typing.insertText(QStringLiteral("x")); },
                                      [&] { typing.deletePreviousChar(); }, keystrokes);
    const long editedPeak = peakResidentKiB();

    std::printf("\nEditing a name with %d names in the folder (medians of %d and %d runs)\n",
                fileCount, runs, keystrokes);
    std::printf("%-28s %9.1f ms\n", "first edit after a listing", firstEdit);
    std::printf("%-28s %9.3f ms   (target < 1 ms)  %s\n", "keystroke with name hint", keystroke,
                keystroke < 1 ? "met" : "MISSED");
    std::printf("%-28s %9.1f MiB (target < 100 MiB)  %s\n", "peak resident memory",
                editedPeak / 1024.0, editedPeak < 100 * 1024 ? "met" : "MISSED");

    // "Save" of a large file: its backup copy and the rename, against cp of the same file.
    const QString saving = work.filePath(QStringLiteral("saving"));
    QDir().mkpath(saving);
    const QString bigFile = saving + QLatin1Char('/') + QString(70, QLatin1Char('b'));
    std::printf("\nCreating a file of %lld MiB ...\n", bigFileSize >> 20);
    createFile(bigFile, bigFileSize);
    const SaveRun big = timeSave(window, saving, bigFile, {});
    std::printf("\nSaving a file of %lld MiB (medians of 3 runs)\n", bigFileSize >> 20);
    std::printf("%-28s %9.1f ms\n", "cp", big.copyMs);
    report("Save (backup copy, rename)", big.saveMs, big.copyMs, "cp", 1.1);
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
    report("Save (backup copy, rename)", holes.saveMs, holes.copyMs, "cp", 2.0);
    std::printf("%-28s %9.2f x the original's (target <= 1.00 x)  %s\n", "backup copy's blocks",
                double(backupBlocks) / originalBlocks, backupBlocks <= originalBlocks ? "met" : "MISSED");
    QDir(sparse).removeRecursively();

    // The memory a folder of a million files takes, in a process of its own.
    const QString huge = work.filePath(QStringLiteral("huge"));
    QDir().mkpath(huge);
    std::printf("\nCreating %d files in %s ...\n", hugeFolderCount, qPrintable(huge));
    for (int i = 0; i < hugeFolderCount; ++i) {
        const QByteArray name = QFile::encodeName(huge) + QStringLiteral("/file %1 ").arg(i, 7, 10, QLatin1Char('0')).toUtf8()
            + QByteArray((i % 10 == 0 ? 70 : 30) - 13, 'x');
        const int fd = open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            qFatal("cannot create %s", name.constData());
        close(fd);
    }
    QProcess lister;
    lister.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--list"), huge});
    if (!lister.waitForFinished(-1) || lister.exitCode() != 0)
        qFatal("the listing of the huge folder failed");
    const double hugePeakMiB = lister.readAllStandardOutput().trimmed().toLong() / 1024.0;
    std::printf("\nListing a folder of %d files\n", hugeFolderCount);
    std::printf("%-28s %9.1f MiB  %6.2f x the target of 200 MiB  %s\n", "peak resident memory",
                hugePeakMiB, hugePeakMiB / 200, hugePeakMiB <= 200 ? "met" : "MISSED");
    return 0;
}
