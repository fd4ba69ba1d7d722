// SPDX-License-Identifier: MIT
// Save on the volumes people copy from, as their FUSE drivers and the kernel present them: file
// systems with no rename that refuses to replace, no links and no modes, drivers with faults of
// their own, copies ended by a signal, and the window while a volume stalls a Save.

#include "fixture.h"
#include "helpers.h"
#include "save.h"
#include "tree.h"
#include "stallingvolume.h"
#include "window/controls/filelist.h"
#include "window/controls/textbox.h"

#include <QAction>
#include <QFileInfo>
#include <QMenuBar>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A long name on the volumes: 64 characters with its prefix of two.
const QString tail(62, QLatin1Char('x'));
const QString name = QStringLiteral("p_") + tail;
const QString backupOf = QStringLiteral("Backup/") + name;
// A name beyond ASCII and the same in another case, where the volume ignores case.
const QString cafe = QStringLiteral("caf\u00e9_") + tail, shouted = QStringLiteral("caf\u00c9_") + tail;
}

class TestRenameVolumes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    // Faults of the drivers'.
    void mountedForAUser_data();
    void mountedForAUser();
    void driverMisreports_data();
    void driverMisreports();
    void exfatNames_data();
    void exfatNames();
    void exfatOldNameTakenAside();
    // Save's temporary copies, beside other copies and after a signal.
    void lookalikesInBackup();
    void anotherCopyHeld_data();
    void anotherCopyHeld();
    void copyEndedBySignal_data();
    void copyEndedBySignal();
    void endedJustBeforeAMove_data();
    void endedJustBeforeAMove();
    // What Save does on each volume, and where it cannot.
    void volumes_data();
    void volumes();
    void readOnlyVolume();
    void noRoomForTheCopy();
    // The window while a Save runs: cancelling it, closing the window, cancelling a step that
    // the volume stalls, input meanwhile, E&xit.
    void cancelDuringCopy();
    void readStalls_data();
    void readStalls();
    void closedDuringTheCopy_data();
    void closedDuringTheCopy();
    void cancelWhileTheVolumeStalls_data();
    void cancelWhileTheVolumeStalls();
    void inputWaitsForTheSave_data();
    void inputWaitsForTheSave();
    void exitWaitsForTheSave_data();
    void exitWaitsForTheSave();

private:
    TempFolder state;
};

void TestRenameVolumes::initTestCase()
{
    prepareSaves(state);
}

void TestRenameVolumes::cleanup()
{
    const QString left = leftBehind();
    QVERIFY2(left.isEmpty(), qPrintable(left));
}

void TestRenameVolumes::mountedForAUser_data()
{
    QTest::addColumn<QString>("driver");
    QTest::newRow("exFAT mounted for a user with uid=, used by root") << "exfat-fuse";
    QTest::newRow("NTFS mounted for a user with uid=, used by root") << "ntfs-3g";
}

void TestRenameVolumes::mountedForAUser()
{
    // A user's volume that keeps neither owners nor modes: every entry shows as the user's,
    // with the same mode. Root saving there makes Backup, the user's as all else is, and the
    // copy, as anywhere else.
    QFETCH(QString, driver);
    if (geteuid() != 0)
        QSKIP("only root uses a volume mounted for another user");
    Volume volume(driver, 32, {}, QStringLiteral("uid=%1,gid=%2").arg(user).arg(group));
    if (!volume.problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("%1 cannot be tried here: %2").arg(driver, volume.problem)));
    const QByteArray in = bytesOf(volume.path()) + '/';
    createRaw(in + name.toUtf8(), "the user's");
    struct stat shown;
    QVERIFY(lstat(in + name.toUtf8(), &shown) == 0 && shown.st_uid == user);
    WindowInFolder window(volume.path());
    const QStringList messages = pickAndSave(window, 0, QStringLiteral("renamed"));
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('|'))));
    QCOMPARE(treeOf(bytesOf(volume.path()), false),
             (QStringList{"Backup/ folder", backupOf + " file the user's", "renamed file the user's"}));
}

void TestRenameVolumes::driverMisreports_data()
{
    // fusefat says that a FAT32 volume with clusters of 512 bytes, its hardest case (33 MiB at
    // least), has no blocks at all; ntfs-3g that a sparse file has no holes.
    QTest::addColumn<QString>("driver");
    QTest::addColumn<int>("mebibytes");
    QTest::addColumn<QStringList>("formatOptions");
    QTest::addColumn<qint64>("size"); // of the file, a hole after its first bytes where larger
    QTest::newRow("FAT32 that tells no free space") << "fusefat" << 64 << QStringList{"-F", "32", "-s", "1", "-S", "512"}
                                                    << qint64(4);
    QTest::newRow("NTFS that tells no holes") << "ntfs-3g" << 32 << QStringList() << qint64(64 << 20);
}

void TestRenameVolumes::driverMisreports()
{
    // The copy is tried all the same, and fits.
    QFETCH(QString, driver);
    QFETCH(int, mebibytes);
    QFETCH(QStringList, formatOptions);
    QFETCH(qint64, size);
    Volume volume(driver, mebibytes, formatOptions);
    if (!volume.problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("%1 cannot be tried here: %2").arg(driver, volume.problem)));
    const QByteArray in = bytesOf(volume.path()) + '/';
    const int fd = open(in + name.toUtf8(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QVERIFY(pwrite(fd, "head", 4, 0) == 4);
    if (size > 4)
        QVERIFY(pwrite(fd, "middle", 6, size / 2) == 6 && ftruncate(fd, size) == 0);
    close(fd);
    WindowInFolder window(volume.path());
    const QStringList messages = pickAndSave(window, 0, QStringLiteral("renamed"));
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('|'))));
    QCOMPARE(QFileInfo(volume.path() + QLatin1Char('/') + backupOf).size(), size);
}

void TestRenameVolumes::exfatNames_data()
{
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QStringList>("message");
    QTest::addColumn<QStringList>("after"); // the volume afterwards, where the message is none
    QTest::newRow("exFAT: a change of case beyond ASCII") << shouted << QStringList()
        << QStringList{"Backup/ folder", "Backup/caf\\xc3\\xa9_" + tail + " file cafe", "caf\\xc3\\x89_" + tail + " file cafe"};
    // exfat-fuse refuses a colon with ENOENT, which would read as the file being gone.
    QTest::newRow("exFAT: a colon, refused with ENOENT") << "a:b"
        << QStringList{"keeps its name", "the volume is full, or refuses this name"} << QStringList();
}

void TestRenameVolumes::exfatNames()
{
    QFETCH(QString, edited);
    QFETCH(QStringList, message);
    QFETCH(QStringList, after);
    Volume volume(QStringLiteral("exfat-fuse"), 32);
    if (!volume.problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("exfat-fuse cannot be tried here: %1").arg(volume.problem)));
    createRaw(bytesOf(volume.path()) + '/' + cafe.toUtf8(), "cafe");
    WindowInFolder window(volume.path());
    const QStringList messages = pickAndSave(window, 0, edited);
    QVERIFY2(told(messages, message), qPrintable(messages.join(QLatin1Char('|'))));
    if (message.isEmpty())
        QCOMPARE(treeOf(bytesOf(volume.path()), false), after);
}

void TestRenameVolumes::exfatOldNameTakenAside()
{
    // A race on exFAT: the old name is taken as soon as the file moves aside for the change of
    // case, so that it can go back under neither name: the message says where it is. Tried in a
    // folder of its own each time, and counted.
    Volume volume(QStringLiteral("exfat-fuse"), 32);
    if (!volume.problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("exfat-fuse cannot be tried here: %1").arg(volume.problem)));
    const QByteArray in = bytesOf(volume.path()) + '/';
    int faults = 0;
    for (int attempt = 0; attempt < raceTries(); ++attempt) {
        const QByteArray trial = in + "trial" + QByteArray::number(attempt);
        QVERIFY(mkdir(trial, 0755) == 0);
        createRaw(trial + '/' + cafe.toUtf8(), "cafe");
        WindowInFolder inTrial(QString::fromUtf8(trial));
        QStringList messages;
        {
            // The volume is the test's own: FUSE lets no other user in.
            const Racer racer({QStringLiteral("claim"), QString::fromUtf8(trial + '/' + cafe.toUtf8())}, false);
            QVERIFY(racer.ready);
            messages = pickAndSave(inTrial, 0, shouted);
        }
        const QString left = temporaryIn(trial);
        faults += !left.isEmpty() && !messages.join(QLatin1Char('|')).contains(left);
    }
    qInfo("the fault showed in %d of %d tries", faults, raceTries());
    QCOMPARE(faults, 0);
}

void TestRenameVolumes::lookalikesInBackup()
{
    // Only a file that Save's copies made, that no copy holds, is taken for one left behind: a
    // user's own file and a planted one in Backup, both named like Save's temporary copies and
    // held by no one, stay as they are through the next copy into Backup.
    Volume volume(QStringLiteral("fusefat"), 32);
    if (!volume.problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("fusefat cannot be tried here: %1").arg(volume.problem)));
    const QByteArray in = bytesOf(volume.path()) + '/';
    const QByteArray own = lookalikeName(0), planted = lookalikeName(16);
    createRaw(in + name.toUtf8(), "plain");
    QVERIFY(mkdir(in + "Backup", 0755) == 0);
    createRaw(in + "Backup/" + own, "own");
    createRaw(in + "Backup/" + planted, "planted");
    WindowInFolder window(volume.path());
    const QStringList messages = pickAndSave(window, 0, QStringLiteral("renamed"));
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('|'))));
    QStringList expected{"Backup/ folder", "Backup/" + escaped(own) + " file own",
                         "Backup/" + escaped(planted) + " file planted", backupOf + " file plain",
                         "renamed file plain"};
    expected.sort();
    QCOMPARE(treeOf(bytesOf(volume.path()), false), expected);
}

void TestRenameVolumes::anotherCopyHeld_data()
{
    // The preload's mode that holds the other copy: just before it moves to its name, or just
    // made and not yet locked.
    QTest::addColumn<QString>("heldStep");
    QTest::newRow("FAT: another copy held before its move") << "held-naming";
    QTest::newRow("FAT: another copy held before its lock") << "held-lock";
}

void TestRenameVolumes::anotherCopyHeld()
{
    // A copy into Backup held, whole, while a Save copies another file into the same Backup:
    // the Save's cleaning leaves the held copy, or removes one it could take for left behind,
    // and the held copy then gets its name all the same.
    QFETCH(QString, heldStep);
    Volume volume(QStringLiteral("fusefat"), 32);
    if (!volume.problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("fusefat cannot be tried here: %1").arg(volume.problem)));
    const QByteArray in = bytesOf(volume.path()) + '/';
    createRaw(in + name.toUtf8(), QByteArray(1 << 20, 'c'));
    createRaw(in + "q_" + tail.toUtf8(), "other");
    QVERIFY(mkdir(in + "Backup", 0755) == 0);
    TempFolder control;
    const QByteArray hold = bytesOf(control.path()) + "/hold";
    createRaw(hold, {});
    QProcess copier;
    startHeld(copier, heldStep, hold, {volume.path(), name});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QFile::decodeName(hold + "-reached")), 20000);
    QVERIFY(!temporaryIn(in + "Backup").isEmpty());
    WindowInFolder window(volume.path());
    const QStringList messages = pickAndSave(window, 1, QStringLiteral("renamed"));
    unlink(hold);
    QVERIFY(copier.waitForFinished(20000));
    QVERIFY2(copier.exitCode() == 0, copier.readAllStandardError().constData());
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('|'))));
    QCOMPARE(treeOf(bytesOf(volume.path()), false),
             (QStringList{"Backup/ folder", backupOf + " file " + QString(64, 'c'),
                          "Backup/q_" + tail + " file other", name + " file " + QString(64, 'c'),
                          "renamed file other"}));
}

void TestRenameVolumes::copyEndedBySignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("copies"); // at once, in the one process
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL})
        QTest::addRow("a copy on FAT ended by %s", sigabbrev_np(signal)) << signal << 1;
    QTest::newRow("two copies at once on FAT ended by TERM") << int(SIGTERM) << 2;
}

void TestRenameVolumes::copyEndedBySignal()
{
    // A copy ended by a signal, where the volume has no O_TMPFILE: the signal's handler removes
    // its temporary file; after SIGKILL, which no handler sees, the next Save does. The copier
    // waits in the middle of its copy until it is ended. Two copies at once in one process are
    // both removed, and the signal still ends the process.
    QFETCH(int, signal);
    QFETCH(int, copies);
    Volume volume(QStringLiteral("fusefat"), 32);
    if (!volume.problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("fusefat cannot be tried here: %1").arg(volume.problem)));
    const QByteArray in = bytesOf(volume.path()) + '/';
    createRaw(in + name.toUtf8(), QByteArray(8 << 20, 'k'));
    QStringList copied{name};
    if (copies == 2) {
        copied << QStringLiteral("o_") + tail;
        createRaw(in + copied.last().toUtf8(), QByteArray(8 << 20, 'o'));
    }
    QProcess copier;
    copier.start(copierProgram(), QStringList{volume.path()} + copied);
    QVERIFY(copier.waitForReadyRead(20000));
    QCOMPARE(treeOf(bytesOf(volume.path()), false).filter(QStringLiteral(".brevitool-")).size(), copied.size());
    kill(pid_t(copier.processId()), signal);
    QVERIFY(copier.waitForFinished(20000));
    QCOMPARE(copier.exitStatus(), QProcess::CrashExit);
    if (signal != SIGKILL) {
        QCOMPARE(temporaryIn(bytesOf(volume.path())), QString());
        return;
    }
    QVERIFY(!temporaryIn(bytesOf(volume.path())).isEmpty());
    createRaw(in + "q_" + tail.toUtf8(), "another");
    volume.remount();
    WindowInFolder window(volume.path());
    const QStringList messages = pickAndSave(window, 1, QStringLiteral("renamed"));
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('|'))));
    QCOMPARE(temporaryIn(bytesOf(volume.path())), QString());
}

void TestRenameVolumes::endedJustBeforeAMove_data()
{
    // The volume, the file, what the copier is asked to do with it, and the volume afterwards.
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("task");
    QTest::addColumn<QStringList>("after");
    // The copy into Backup, on FAT16.
    QTest::newRow("a copy on FAT16 ended by TERM at its move") << "fusefat" << name << QStringList{name}
        << QStringList{"Backup/ folder", name + " file whole"};
    // The second move of a change of case beyond ASCII, the file under a temporary name meanwhile.
    QTest::newRow("exFAT: a change of case ended by TERM at its second move") << "exfat-fuse" << cafe
        << QStringList{"--rename", cafe, shouted} << QStringList{"caf\\xc3\\xa9_" + tail + " file whole"};
}

void TestRenameVolumes::endedJustBeforeAMove()
{
    // A signal that ends the program just before a temporary entry moves to its name, whose
    // empty claim is made: afterwards the file is under its old name, whole, and nothing else
    // is left.
    QFETCH(QString, driver);
    QFETCH(QString, file);
    QFETCH(QStringList, task);
    QFETCH(QStringList, after);
    Volume volume(driver, 32);
    if (!volume.problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("%1 cannot be tried here: %2").arg(driver, volume.problem)));
    createRaw(bytesOf(volume.path()) + '/' + file.toUtf8(), "whole");
    TempFolder control;
    const QByteArray hold = bytesOf(control.path()) + "/hold";
    createRaw(hold, {});
    QProcess copier;
    // The copier takes the folder after its option, if any, and before the names.
    task.insert(task.first().startsWith(QLatin1String("--")) ? 1 : 0, volume.path());
    startHeld(copier, QStringLiteral("held-claim"), hold, task);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QFile::decodeName(hold + "-reached")), 20000);
    kill(pid_t(copier.processId()), SIGTERM);
    QVERIFY(copier.waitForFinished(20000));
    QCOMPARE(copier.exitStatus(), QProcess::CrashExit);
    unlink(hold);
    QCOMPARE(treeOf(bytesOf(volume.path()), false), after);
}

void TestRenameVolumes::readStalls_data()
{
    // Whether the window is closed with its close box, or the progress dialog's Cancel clicked.
    QTest::addColumn<bool>("closed");
    QTest::newRow("a stalled volume") << false;
    QTest::newRow("a stalled volume, the window closed") << true;
}

void TestRenameVolumes::readStalls()
{
    // A volume that stops answering while a file is copied: the progress dialog shows, and
    // Cancel, or closing the window with its close box, ends the wait for the copy while the
    // read is still stalled. (The listing after Save then waits for the volume, as any listing
    // does, until it answers again; a window that was closed lists nothing and tells nothing.)
    QFETCH(bool, closed);
    Volume volume(QStringLiteral("fusefat"), 32);
    if (!volume.problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("fusefat cannot be tried here: %1").arg(volume.problem)));
    createRaw(bytesOf(volume.path()) + '/' + name.toUtf8(), QByteArray(4 << 20, 's'));
    TempFolder control;
    const QString stall = control.filePath(QStringLiteral("stall"));
    volume.remount({QStringLiteral("LD_PRELOAD=") + fakefsLibrary(), QStringLiteral("BREVITOOL_FAKE_FS=stalled-reads"),
                    QStringLiteral("BREVITOOL_STALL=") + stall});
    QVERIFY2(volume.problem.isEmpty(), qPrintable(volume.problem));
    WindowInFolder window(volume.path());
    auto *list = window.control<ListBox>(ObjectNames::longNames);
    list->setCurrentIndex(list->model()->index(0, 0));
    window.control<TextBox>(ObjectNames::nameEdit)->setText(QStringLiteral("renamed"));
    const int listingHandles = handlesInto(volume.path());
    control.createFile(QStringLiteral("stall"));
    bool stalledWhenCancelled = false;
    const QStringList messages = saveWatched(window.control<QPushButton>(ObjectNames::save), [&](QProgressDialog *progress) {
        if (!progress->isVisible())
            return;
        stalledWhenCancelled = QFile::exists(stall);
        if (closed)
            window->windowHandle()->close(); // as the window manager's close box asks
        else
            progress->findChild<QPushButton *>()->click();
        // The volume answers again soon after, so that the listing after the Save need not
        // wait for the preload to give up the stall.
        QTimer::singleShot(100, [stall] { QFile::remove(stall); });
    });
    QVERIFY(stalledWhenCancelled);
    if (closed) {
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('|'))));
        QVERIFY(!window->isVisible());
    } else {
        QVERIFY2(told(messages, {"cancelled", "keeps its name"}), qPrintable(messages.join(QLatin1Char('|'))));
    }
    QFile::remove(stall);
    // Once the read returns, the copy goes on to its end beside the test, and only then is
    // nothing of it left: its temporary file may even be made only now, after the stall. Its
    // end shows as its handles going; on a busy machine the listing and the copy's last steps
    // through the driver may take seconds.
    QTRY_COMPARE_WITH_TIMEOUT(handlesInto(volume.path()), listingHandles, 30000);
    QCOMPARE(temporaryIn(bytesOf(volume.path())), QString());
    QCOMPARE(treeOf(bytesOf(volume.path()), false), (QStringList{"Backup/ folder", name + " file " + QString(64, 's')}));
}

void TestRenameVolumes::volumes_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<bool>("ignoresCase");
    QTest::newRow("FAT through fusefat") << "fusefat" << true;
    QTest::newRow("exFAT through exfat-fuse") << "exfat-fuse" << true;
    QTest::newRow("NTFS through ntfs-3g") << "ntfs-3g" << false;
    QTest::newRow("FAT through the kernel") << "vfat" << true;
}

void TestRenameVolumes::volumes()
{
    // Volumes with no refusing rename, no links and no modes: Save works all the same, never
    // replaces a file, and changes the case of a name where the volume ignores case.
    QFETCH(QString, driver);
    QFETCH(bool, ignoresCase);
    Volume volume(driver, 32);
    if (!volume.problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("%1 cannot be tried here: %2").arg(driver, volume.problem)));
    const QString tail(62, QLatin1Char('x'));
    const QString first = QStringLiteral("a_") + tail, second = QStringLiteral("b_") + tail;
    createRaw(bytesOf(volume.path() + QLatin1Char('/') + first), "first");
    createRaw(bytesOf(volume.path() + QLatin1Char('/') + second), "second");
    createRaw(bytesOf(volume.path() + QStringLiteral("/Other.txt")), "other");
    WindowInFolder window(volume.path());
    window.control<QPushButton>(ObjectNames::delPaths)->click();
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entries(), (QStringList{first, second}));

    QStringList messages = pickAndSave(window, 0, QStringLiteral("short.txt"));
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('|'))));
    // A name taken in another case is taken where case is ignored.
    const QString taken = ignoresCase ? QStringLiteral("OTHER.TXT") : QStringLiteral("Other.txt");
    messages = pickAndSave(window, 0, taken);
    QVERIFY2(told(messages, {"keeps its name", "another file or folder has that name already"}),
             qPrintable(messages.join(QLatin1Char('|'))));
    // The backup copy from the Save before stays; the name changes in case alone.
    messages = pickAndSave(window, 0, second.toUpper());
    QVERIFY2(told(messages, {"No backup copy", "Backup holds a file of that name already"}),
             qPrintable(messages.join(QLatin1Char('|'))));
    QCOMPARE(treeOf(bytesOf(volume.path()), false),
             (QStringList{QStringLiteral("B_") + tail.toUpper() + " file second", "Backup/ folder",
                          "Backup/" + first + " file first", "Backup/" + second + " file second",
                          "Other.txt file other", "short.txt file first"}));
}

void TestRenameVolumes::readOnlyVolume()
{
    Volume volume(QStringLiteral("fusefat"), 8);
    if (!volume.problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("fusefat cannot be tried here: %1").arg(volume.problem)));
    const QString name = nameOfLength(64);
    createRaw(bytesOf(volume.path() + QLatin1Char('/') + name), "kept");
    volume.remount({}, true);
    QVERIFY2(volume.problem.isEmpty(), qPrintable(volume.problem));
    WindowInFolder window(volume.path());
    const QStringList messages = pickAndSave(window, 0, QStringLiteral("renamed"));
    QVERIFY2(told(messages, {"No backup copy", "keeps its name", qt_error_string(EROFS)}),
             qPrintable(messages.join(QLatin1Char('|'))));
    QCOMPARE(treeOf(bytesOf(volume.path()), false), QStringList{name + " file kept"});
}

void TestRenameVolumes::noRoomForTheCopy()
{
    // The copy would not fit: it is not begun, nothing is left of it, the rename takes place.
    Volume volume(QStringLiteral("fusefat"), 8);
    if (!volume.problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("fusefat cannot be tried here: %1").arg(volume.problem)));
    const QString name = nameOfLength(64);
    createRaw(bytesOf(volume.path() + QLatin1Char('/') + name), QByteArray(5 << 20, 'b'));
    WindowInFolder window(volume.path());
    const QStringList messages = pickAndSave(window, 0, QStringLiteral("renamed"));
    QVERIFY2(told(messages, {"No backup copy", qt_error_string(ENOSPC)}), qPrintable(messages.join(QLatin1Char('|'))));
    QCOMPARE(treeOf(bytesOf(volume.path()), false),
             (QStringList{QStringLiteral("Backup/ folder"), "renamed file " + QString(64, QLatin1Char('b'))}));
}

void TestRenameVolumes::cancelDuringCopy()
{
    // A volume whose driver takes its time over every read, so the copy lasts many seconds.
    Volume volume(QStringLiteral("fusefat"), 128);
    if (!volume.problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("fusefat cannot be tried here: %1").arg(volume.problem)));
    const QString first = nameOfLength(64, QStringLiteral("a")), second = nameOfLength(64, QStringLiteral("b"));
    createRaw(bytesOf(volume.path() + QLatin1Char('/') + first), QByteArray(24 << 20, 'a'));
    createRaw(bytesOf(volume.path() + QLatin1Char('/') + second), "b");
    volume.remount({QStringLiteral("LD_PRELOAD=") + fakefsLibrary(),
                    QStringLiteral("BREVITOOL_FAKE_FS=slow-reads")});
    QVERIFY2(volume.problem.isEmpty(), qPrintable(volume.problem));
    WindowInFolder window(volume.path());
    auto *list = window.control<ListBox>(ObjectNames::longNames);
    auto *text = window.control<TextBox>(ObjectNames::nameEdit);
    auto *save = window.control<QPushButton>(ObjectNames::save);
    list->setCurrentIndex(list->model()->index(0, 0));
    text->setText(QStringLiteral("first"));

    bool heldBack = false;
    QString dialogTitle;
    const QStringList messages = saveWatched(save, [&](QProgressDialog *progress) {
        dialogTitle = progress->windowTitle();
        // A click on the other entry, as the window system brings it, waits for the Save.
        const QRect other = list->visualRect(list->model()->index(1, 0));
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          list->viewport()->mapTo(&*window, other.center()));
        heldBack = list->currentRow() == 0;
        // What would change the Save under way, were it let through, then Cancel.
        list->setCurrentIndex(list->model()->index(1, 0));
        text->setText(QStringLiteral("second"));
        save->click();
        progress->findChild<QPushButton *>()->click();
    });
    QVERIFY2(heldBack, qPrintable(messages.join(QLatin1Char('|'))));
    QCOMPARE(dialogTitle, QStringLiteral("Saving ") + first);
    QVERIFY2(told(messages, {first, "cancelled", "keeps its name"}), qPrintable(messages.join(QLatin1Char('|'))));
    // The copy ends when its read returns, and then leaves nothing behind.
    QTRY_COMPARE(treeOf(bytesOf(volume.path()), false).size(), 3);
    const QStringList tree = treeOf(bytesOf(volume.path()), false);
    QCOMPARE(tree.at(0), QStringLiteral("Backup/ folder"));
    QVERIFY(tree.at(1).startsWith(first + " file aaaa"));
    QCOMPARE(tree.at(2), second + " file b");
}

void TestRenameVolumes::closedDuringTheCopy_data()
{
    // Whether the window's close box is used only once the progress dialog shows.
    QTest::addColumn<bool>("dialogShown");
    QTest::newRow("closed while the progress dialog shows") << true;
    QTest::newRow("closed in the first half second") << false;
}

void TestRenameVolumes::closedDuringTheCopy()
{
    // The window manager's close box while a read stalls ends the wait at once, and the
    // copy, when its read returns, neither leaves anything nor renames the file.
    QFETCH(bool, dialogShown);
    const StallingVolume stalling;
    if (!stalling.volume.problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("fusefat cannot be tried here: %1").arg(stalling.volume.problem)));
    WindowInFolder window(stalling.volume.path());
    pickFirst(window, QStringLiteral("renamed"));
    const int listingHandles = handlesInto(stalling.volume.path());
    stalling.stall();
    bool closedWhileStalled = false;
    const QStringList messages = saveWatched(window.control<QPushButton>(ObjectNames::save), [&](QProgressDialog *progress) {
        if (progress->isVisible() != dialogShown || !window->isVisible())
            return;
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(window->windowHandle());
        // Nothing here looks at the volume: while it stalls, a look would wait too.
        closedWhileStalled = !window->isVisible();
    });
    QVERIFY(closedWhileStalled);
    QVERIFY2(handlesInto(stalling.volume.path()) > listingHandles, "the wait ended only with the copy");
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('|'))));
    stalling.answer();
    // The copy's handles go once its read has returned and it has ended.
    QTRY_COMPARE(handlesInto(stalling.volume.path()), listingHandles);
    QCOMPARE(treeOf(bytesOf(stalling.volume.path()), false),
             (QStringList{"Backup/ folder", stalling.saved + " file " + QString(64, 's'),
                          stalling.sixtyOne + " file q", stalling.sixtyFour + " file r"}));
}

void TestRenameVolumes::cancelWhileTheVolumeStalls_data()
{
    // Whose move the volume stalls: the Save's rename to the new name, or the copy's own move
    // to its name in Backup, which only a volume without anonymous files has (FUSE); how the
    // wait is cancelled; whether another file takes the new name meanwhile; what the message
    // says at once and what the one after the volume's answer says; the folder in the end.
    QTest::addColumn<QString>("stalledMove");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("takenMeanwhile");
    QTest::addColumn<QStringList>("atOnce");
    QTest::addColumn<QStringList>("late");
    QTest::addColumn<QStringList>("after");
    const QString name = QStringLiteral("p") + QString(63, QLatin1Char('x'));
    const QStringList unanswered{name, "cancelled while the volume was giving the file the name \"renamed\"",
                                 "has not answered yet"};
    const QStringList answered{"The volume has answered the rename", name};
    QTest::newRow("the rename stalls, Cancel") << "rename" << "Cancel" << false << unanswered
        << answered + QStringList{"now has the name \"renamed\""}
        << QStringList{"Backup/ folder", "Backup/" + name + " file plain", "renamed file plain"};
    QTest::newRow("the rename stalls, Escape") << "rename" << "Escape" << false << unanswered
        << answered + QStringList{"now has the name \"renamed\""}
        << QStringList{"Backup/ folder", "Backup/" + name + " file plain", "renamed file plain"};
    QTest::newRow("the rename stalls, and another file takes the name") << "rename" << "Cancel" << true << unanswered
        << answered + QStringList{"keeps its name", "another file or folder has that name already"}
        << QStringList{"Backup/ folder", "Backup/" + name + " file plain", name + " file plain", "renamed file another"};
    QTest::newRow("the copy's move to its name stalls, Cancel") << "copy" << "Cancel" << false
        << QStringList{name, "cancelled during its copy into Backup", "keeps its name", "in its last step"}
        << QStringList{"in its last step when the Save was cancelled", "Backup holds a whole copy", "keeps its name"}
        << QStringList{"Backup/ folder", "Backup/" + name + " file plain", name + " file plain"};
}

void TestRenameVolumes::cancelWhileTheVolumeStalls()
{
    // Cancel ends the wait for a move that the volume stalls, which no cancel can stop; when
    // the volume answers, a message says what it did.
    QFETCH(QString, stalledMove);
    QFETCH(QString, how);
    QFETCH(bool, takenMeanwhile);
    QFETCH(QStringList, atOnce);
    QFETCH(QStringList, late);
    QFETCH(QStringList, after);
    if (qgetenv("BREVITOOL_FAKE_FS") != "stalled-renames")
        QSKIP("needs the preload in the test itself, in the mode that stalls renames, in which test_rename_stalled-renames runs it");
    const QString name = QStringLiteral("p") + QString(63, QLatin1Char('x'));
    std::optional<Volume> volume;
    TempFolder local, control;
    QString folder = local.path();
    if (stalledMove == QLatin1String("copy")) {
        volume.emplace(QStringLiteral("fusefat"), 32);
        if (!volume->problem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("fusefat cannot be tried here: %1").arg(volume->problem)));
        folder = volume->path();
    }
    createRaw(bytesOf(folder + QLatin1Char('/') + name), "plain");
    const QString stall = control.filePath(QStringLiteral("stall"));
    const QString moved = stalledMove == QLatin1String("copy") ? QStringLiteral("Backup/") + name : QStringLiteral("renamed");
    qputenv("BREVITOOL_STALL", QFile::encodeName(stall));
    qputenv("BREVITOOL_STALLED_NAME", QFile::encodeName(moved.section(QLatin1Char('/'), -1)));
    const auto unstalled = qScopeGuard([] {
        qunsetenv("BREVITOOL_STALL");
        qunsetenv("BREVITOOL_STALLED_NAME");
    });
    WindowInFolder window(folder);
    pickFirst(window, QStringLiteral("renamed"));
    control.createFile(QStringLiteral("stall"));
    bool stalledWhenCancelled = false;
    const QStringList messages = saveWatched(window.control<QPushButton>(ObjectNames::save), [&](QProgressDialog *progress) {
        if (!progress->isVisible() || stalledWhenCancelled)
            return;
        stalledWhenCancelled = QFile::exists(stall);
        if (how == QLatin1String("Escape"))
            QTest::keyClick(progress->windowHandle(), Qt::Key_Escape);
        else
            progress->findChild<QPushButton *>()->click();
    });
    QVERIFY(stalledWhenCancelled);
    QVERIFY2(told(messages, atOnce), qPrintable(messages.join(QLatin1Char('|'))));
    QVERIFY2(!QFile::exists(folder + QLatin1Char('/') + moved), "the wait ended only when the volume answered");
    if (takenMeanwhile)
        createRaw(bytesOf(folder + QStringLiteral("/renamed")), "another");
    const auto seen = acceptNextMessage();
    QFile::remove(stall);
    QTRY_VERIFY(!seen->text.isEmpty());
    QVERIFY2(told({seen->text}, late), qPrintable(seen->text));
    QVERIFY(seen->warningWithOk);
    QCOMPARE(treeOf(bytesOf(folder), false), after);
}

void TestRenameVolumes::inputWaitsForTheSave_data()
{
    // Input that comes through the window system while a read of the copy stalls, before the
    // progress dialog shows; the listing and the edit box once that input has had its turn
    // after the Save, which lists the names of 60 characters or more.
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("edited");
    QTest::newRow("a click on an entry picks it in the new listing") << "click second entry" << "q r" << "r";
    QTest::newRow("Del Paths lists after the Save") << "Del Paths" << "r" << "";
    QTest::newRow("keys typed into the edit box") << "typing" << "q r" << "abc";
}

void TestRenameVolumes::inputWaitsForTheSave()
{
    QFETCH(QString, input);
    QFETCH(QString, listed);
    QFETCH(QString, edited);
    const StallingVolume stalling;
    if (!stalling.volume.problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("fusefat cannot be tried here: %1").arg(stalling.volume.problem)));
    WindowInFolder window(stalling.volume.path());
    QVERIFY(QTest::qWaitForWindowActive(window->windowHandle()));
    auto *list = window.control<ListBox>(ObjectNames::longNames);
    auto *text = window.control<TextBox>(ObjectNames::nameEdit);
    pickFirst(window, QStringLiteral("renamed"));
    QCOMPARE(list->entries(), (QStringList{stalling.saved, stalling.sixtyFour}));
    text->setFocus();
    const auto nameOf = [&](const QString &tag) {
        return tag == QLatin1String("q") ? stalling.sixtyOne : tag == QLatin1String("r") ? stalling.sixtyFour : tag;
    };
    QStringList expectedListing;
    for (const QString &tag : listed.split(QLatin1Char(' ')))
        expectedListing << nameOf(tag);
    stalling.stall();
    bool given = false, heldBack = false;
    const QStringList messages = saveWatched(window.control<QPushButton>(ObjectNames::save), [&](QProgressDialog *) {
        if (given)
            return;
        given = true;
        QWindow *handle = window->windowHandle();
        if (input == QLatin1String("click second entry")) {
            QTest::mouseClick(handle, Qt::LeftButton, {}, centreInWindow(list->viewport(), list->visualRect(list->model()->index(1, 0))));
        } else if (input == QLatin1String("Del Paths")) {
            QTest::mouseClick(handle, Qt::LeftButton, {}, centreInWindow(window.control<QPushButton>(ObjectNames::delPaths)));
        } else {
            for (const char key : {'a', 'b', 'c'})
                QTest::keyClick(handle, key);
        }
        heldBack = list->currentRow() == 0 && text->text() == QLatin1String("renamed")
            && list->count() == 2;
        stalling.answer();
    });
    QVERIFY(given);
    QVERIFY2(heldBack, "the window took the input while the Save ran");
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('|'))));
    QVERIFY(stalling.renamed());
    QTRY_COMPARE(text->text(), nameOf(edited));
    QTRY_COMPARE(list->entries(), expectedListing);
}

void TestRenameVolumes::exitWaitsForTheSave_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Alt+X") << "key";
    QTest::newRow("a click on E&xit") << "click";
    // As a screen reader gives the command, with no input.
    QTest::newRow("the command itself") << "trigger";
}

void TestRenameVolumes::exitWaitsForTheSave()
{
    // E&xit while the copy's read stalls ends the program once the Save has renamed the file.
    QFETCH(QString, how);
    const StallingVolume stalling;
    if (!stalling.volume.problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("fusefat cannot be tried here: %1").arg(stalling.volume.problem)));
    WindowInFolder window(stalling.volume.path());
    QVERIFY(QTest::qWaitForWindowActive(window->windowHandle()));
    pickFirst(window, QStringLiteral("renamed"));
    QAction *exit = window->findChild<QAction *>(ObjectNames::exitItem);
    stalling.stall();
    bool givenDuringTheSave = false;
    QStringList messages;
    QTimer::singleShot(0, &*window, [&] {
        messages = saveWatched(window.control<QPushButton>(ObjectNames::save), [&](QProgressDialog *) {
            if (givenDuringTheSave)
                return;
            givenDuringTheSave = true; // the progress dialog is up: the Save runs
            if (how == QLatin1String("key")) {
                QTest::keyClick(window->windowHandle(), Qt::Key_X, Qt::AltModifier);
            } else if (how == QLatin1String("click")) {
                QMenuBar *bar = window->menuBar();
                QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, centreInWindow(bar, bar->actionGeometry(exit)));
            } else {
                exit->trigger();
            }
            stalling.answer();
        });
    });
    QTimer never;
    never.setSingleShot(true);
    connect(&never, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    never.start(20000);
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(givenDuringTheSave);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('|'))));
    QCOMPARE(treeOf(bytesOf(stalling.volume.path()), false),
             (QStringList{"Backup/ folder", "Backup/" + stalling.saved + " file " + QString(64, 's'),
                          stalling.sixtyOne + " file q", stalling.sixtyFour + " file r", "renamed file " + QString(64, 's')}));
}

QTEST_MAIN(TestRenameVolumes)
#include "test_rename_volumes.moc"
