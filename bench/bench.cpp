// Benchmarks of Brevitool's listing and saving against the shell's own tools on the same
// folder, measured in one run: the listing commands against `find`, "Save" against `cp`.

#include "window/controls/drivelist.h"
#include "window/controls/filelist.h"
#include "window/controls/folderlist.h"
#include "window/controls/textbox.h"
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
#include <sys/resource.h>

namespace {
constexpr int fileCount = 100000;
constexpr int runs = 7;
constexpr qint64 bigFileSize = qint64(1) << 30;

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
    auto *delPaths = window.findChild<QPushButton *>(QStringLiteral("Command3"));
    auto *addPaths = window.findChild<QPushButton *>(QStringLiteral("Command2"));
    auto *drives = window.findChild<DriveList *>(QStringLiteral("Drive1"));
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
    auto *edit = window.findChild<TextBox *>(QStringLiteral("Text1"));
    const QString listedName = window.findChild<ListBox *>(QStringLiteral("List1"))->entry(0);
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
    const QString oldName = QString(70, QLatin1Char('b'));
    const QString bigFile = saving + QLatin1Char('/') + oldName;
    std::printf("\nCreating a file of %lld MiB ...\n", bigFileSize >> 20);
    createFile(bigFile, bigFileSize);
    window.findChild<FolderList *>(QStringLiteral("Dir1"))->setPath(saving);
    auto *list = window.findChild<ListBox *>(QStringLiteral("List1"));
    auto *text = window.findChild<TextBox *>(QStringLiteral("Text1"));
    auto *save = window.findChild<QPushButton *>(QStringLiteral("Command1"));
    const QString backupCopy = saving + QStringLiteral("/Backup/") + oldName;
    const QString copied = saving + QStringLiteral("/copied");
    constexpr int saveRuns = 3;

    const double cp = medianMs([&] { QFile::remove(copied); },
                               [&] { runTool(QStringLiteral("cp"), {bigFile, copied}); }, saveRuns);
    QFile::remove(copied);
    const double saved = medianMs(
        [&] {
            QFile::remove(backupCopy);
            QFile::rename(saving + QStringLiteral("/short.bin"), bigFile);
            delPaths->click();
            list->setCurrentIndex(list->model()->index(0, 0));
            text->setText(QStringLiteral("short.bin"));
        },
        [&] { save->click(); }, saveRuns);
    if (!QFile::exists(backupCopy) || QFileInfo(backupCopy).size() != bigFileSize)
        qFatal("the save made no whole backup copy");

    std::printf("\nSaving a file of %lld MiB (medians of %d runs)\n", bigFileSize >> 20, saveRuns);
    std::printf("%-28s %9.1f ms\n", "cp", cp);
    report("Save (backup copy, rename)", saved, cp, "cp", 1.1);
    return 0;
}
