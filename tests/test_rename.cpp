// SPDX-License-Identifier: MIT
// "Save": the backup copy, the rename that never replaces anything, what the user is told, and
// the listing after it; on hostile folders and on the volumes people copy from.

#include "fixture.h"
#include "helpers.h"
#include "save.h"
#include "tree.h"
#include "volume.h"
#include "core/names.h"
#include "core/nativenames.h"
#include "platform/files.h"
#include "window/controls/filelist.h"
#include "window/controls/textbox.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <csignal>
#include <optional>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
const QString backup = QStringLiteral("Backup");
}

// Root making Backup for the folder's owner, who swaps a folder of root's in for it over and
// over, each time in a folder put where the racer works; gives the tries that gave root's
// folder away. The fault showed in about one of 1000 tries before it was mended.
int faultyBackupRaces()
{
    const int tries = shortRaceTries();
    TempFolder place;
    const QByteArray trial = bytesOf(place.path()) + "/trial";
    if (chown(bytesOf(place.path()), user, group) != 0)
        qFatal("cannot give the folder away");
    const Racer racer({QStringLiteral("exchange"), QString::fromUtf8(trial + "/Backup"),
                       QString::fromUtf8(trial + "/root's")});
    if (!racer.ready)
        qFatal("the racer did not start");
    int faults = 0;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (mkdir(trial, 0755) != 0 || chown(trial, user, group) != 0 || mkdir(trial + "/root's", 0700) != 0)
            qFatal("cannot make the folders");
        createRaw(trial + "/root's/secret", "root's alone", 0600);
        platform::Folder listed, made;
        if (!platform::Folder::open(trial.toStdString(), listed))
            qFatal("cannot open the folder");
        const platform::Status opened = listed.openSubfolder("Backup", made);
        const QByteArray done = bytesOf(place.path()) + "/done" + QByteArray::number(attempt);
        if (rename(trial, done) != 0)
            qFatal("cannot move the folder aside");
        // A late swap may still come as the folder is moved aside: each folder is looked at
        // through a handle of its own.
        for (const char *either : {"/Backup", "/root's"}) {
            const int holder = open(done + either, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat owner, secret;
            faults += holder >= 0 && fstatat(holder, "secret", &secret, AT_SYMLINK_NOFOLLOW) == 0
                && fstat(holder, &owner) == 0 && owner.st_uid != 0;
            if (holder >= 0)
                close(holder);
        }
        const QStringList tree = treeOf(done);
        if (!opened || tree.join(QLatin1Char('|')).contains(QLatin1String(".brevitool")))
            qFatal("Backup was not made, or a temporary entry was left behind: %s: %s",
                   opened.reason().c_str(), qPrintable(tree.join(QLatin1Char('|'))));
    }
    qInfo("the fault showed in %d of %d tries", faults, tries);
    return faults;
}

// Tries a race raceTries times, each in a folder of its own with the racer at work from the
// listing to the end of the Save, and gives the number of tries in which the fault showed.
int faultyRaces(const QString &race)
{
    if (race == QLatin1String("race backup"))
        return faultyBackupRaces();
    const bool asRoot = geteuid() == 0;
    const QByteArray name = 'p' + QByteArray(63, 'x');
    int faults = 0;
    for (int attempt = 0; attempt < raceTries(); ++attempt) {
        TempFolder folder;
        const QByteArray in = bytesOf(folder.path()) + '/';
        QStringList arguments;
        int watch = -1;
        if (race.startsWith(QLatin1String("race fifo"))) {
            // The listed link names a file, and the same link to a FIFO takes its place; or the
            // listed file itself changes places with a FIFO.
            createRaw(in + "real", "real");
            const bool link = race == QLatin1String("race fifo");
            if (mkfifo(in + "fifo", 0644) != 0
                || (link && (symlink("real", in + name) != 0 || symlink("fifo", in + "to fifo") != 0))
                || (!link && rename(in + "real", in + name) != 0))
                qFatal("cannot make a FIFO and links");
            watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            inotify_add_watch(watch, in + "fifo", IN_OPEN);
            arguments = QStringList{QStringLiteral("exchange"), QString::fromLatin1(in + name),
                                    QString::fromLatin1(in + (link ? "to fifo" : "fifo"))};
        } else {
            // Another file is put in the listed one's place, over and over.
            createRaw(in + name, "original");
            arguments = QStringList{QStringLiteral("replace"), QString::fromLatin1(in + name)};
        }
        if (asRoot) {
            // Each race makes only some of these entries; the others are not there to give.
            for (const QByteArray &entry : {QByteArray(), name, QByteArray("real"), QByteArray("fifo"),
                                            QByteArray("to fifo")})
                if (lchown(in + entry, user, group) != 0 && errno != ENOENT)
                    qFatal("cannot give %s to the user", entry.constData());
        }
        WindowInFolder window(folder.path());
        window.control<QPushButton>(ObjectNames::delPaths)->click();
        QStringList messages;
        {
            const Racer racer(arguments);
            if (!racer.ready)
                qFatal("the racer did not start");
            messages = pickAndSave(window, 0, QStringLiteral("renamed"));
        }
        bool fault = false;
        if (watch >= 0) {
            fault = wasOpened(watch);
            close(watch);
        } else {
            fault = messages.isEmpty()
                && contentOf(folder.filePath(QStringLiteral("Backup/") + QString::fromLatin1(name)))
                    != contentOf(folder.filePath(QStringLiteral("renamed")));
        }
        if (treeOf(bytesOf(folder.path())).join(QLatin1Char('|')).contains(QLatin1String(".brevitool")))
            qFatal("a temporary entry was left behind");
        faults += fault;
    }
    qInfo("%s: the fault showed in %d of %d tries", qPrintable(race), faults, raceTries());
    return faults;
}

// The hostile rows on volumes of FUSE drivers, each on a volume of its own; run as the last
// step of the test, since it may skip.
void onVolume(const QString &hostility)
{
    const QString tail(62, QLatin1Char('x'));
    const QString name = QStringLiteral("p_") + tail;
    const bool forUser = hostility.contains(QLatin1String("uid="));
    if (forUser && geteuid() != 0)
        QSKIP("only root uses a volume mounted for another user");
    const bool ntfs = hostility.contains(QLatin1String("holes")) || hostility.contains(QLatin1String("NTFS"));
    const bool exfat = hostility.contains(QLatin1String("exFAT"));
    const QString driver = ntfs ? QStringLiteral("ntfs-3g") : exfat ? QStringLiteral("exfat-fuse") : QStringLiteral("fusefat");
    // FAT32 with clusters of 512 bytes, fusefat's hardest case, needs 33 MiB at least.
    const bool smallClusters = hostility.contains(QLatin1String("free space"));
    Volume volume(driver, smallClusters ? 64 : 32,
                  smallClusters ? QStringList{"-F", "32", "-s", "1", "-S", "512"} : QStringList(),
                  forUser ? QStringLiteral("uid=%1,gid=%2").arg(user).arg(group) : QString());
    if (!volume.problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("%1 cannot be tried here: %2").arg(driver, volume.problem)));
    const QByteArray in = bytesOf(volume.path()) + '/';
    const QString backupOf = QStringLiteral("Backup/") + name;

    if (forUser) {
        // A user's volume that keeps neither owners nor modes: every entry shows as the user's,
        // with the same mode. Root saving there makes Backup, the user's as all else is, and
        // the copy, as anywhere else.
        createRaw(in + name.toUtf8(), "the user's");
        struct stat shown;
        QVERIFY(lstat(in + name.toUtf8(), &shown) == 0 && shown.st_uid == user);
        WindowInFolder window(volume.path());
        const QStringList messages = pickAndSave(window, 0, QStringLiteral("renamed"));
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('|'))));
        QCOMPARE(treeOf(bytesOf(volume.path()), false),
                 (QStringList{"Backup/ folder", backupOf + " file the user's", "renamed file the user's"}));
        return;
    }

    if (hostility.contains(QLatin1String("free space")) || ntfs) {
        // fusefat says that this volume has no blocks at all, ntfs-3g that a sparse file has
        // no holes: the copy is tried all the same, and fits.
        const int fd = open(in + name.toUtf8(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        QVERIFY(pwrite(fd, "head", 4, 0) == 4);
        if (ntfs) {
            QVERIFY(pwrite(fd, "middle", 6, 32 << 20) == 6 && ftruncate(fd, 64 << 20) == 0);
        }
        close(fd);
        WindowInFolder window(volume.path());
        const QStringList messages = pickAndSave(window, 0, QStringLiteral("renamed"));
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('|'))));
        QCOMPARE(QFileInfo(volume.path() + QLatin1Char('/') + backupOf).size(), ntfs ? 64 << 20 : 4);
        return;
    }
    if (hostility.contains(QLatin1String("at its move"))) {
        // A signal that ends the program just before a temporary entry moves to its name, whose
        // empty claim is made: the copy into Backup (FAT16), or the second move of a change of
        // case beyond ASCII, the file under a temporary name meanwhile (exFAT). Afterwards the
        // file is under its old name, whole, and nothing else is left.
        const QString cafe = QStringLiteral("caf\u00e9_") + tail, shouted = QStringLiteral("caf\u00c9_") + tail;
        createRaw(in + (exfat ? cafe : name).toUtf8(), "whole");
        TempFolder control;
        const QByteArray hold = bytesOf(control.path()) + "/hold";
        createRaw(hold, {});
        QProcess copier;
        startHeld(copier, QStringLiteral("held-claim"), hold,
                  exfat ? QStringList{QStringLiteral("--rename"), volume.path(), cafe, shouted}
                        : QStringList{volume.path(), name});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QFile::decodeName(hold + "-reached")), 20000);
        kill(pid_t(copier.processId()), SIGTERM);
        QVERIFY(copier.waitForFinished(20000));
        QCOMPARE(copier.exitStatus(), QProcess::CrashExit);
        unlink(hold);
        QCOMPARE(treeOf(bytesOf(volume.path()), false),
                 exfat ? QStringList{"caf\\xc3\\xa9_" + tail + " file whole"}
                       : (QStringList{"Backup/ folder", name + " file whole"}));
        return;
    }
    if (exfat) {
        const QString cafe = QStringLiteral("caf\u00e9_") + tail, shouted = QStringLiteral("caf\u00c9_") + tail;
        createRaw(in + cafe.toUtf8(), "cafe");
        WindowInFolder window(volume.path());
        if (hostility.contains(QLatin1String("colon"))) {
            // exfat-fuse refuses a colon with ENOENT, which would read as the file being gone.
            const QStringList messages = pickAndSave(window, 0, QStringLiteral("a:b"));
            QVERIFY2(told(messages, {"keeps its name", "the volume is full, or refuses this name"}),
                     qPrintable(messages.join(QLatin1Char('|'))));
            return;
        }
        if (hostility.contains(QLatin1String("beyond ASCII"))) {
            QStringList messages = pickAndSave(window, 0, shouted);
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('|'))));
            QCOMPARE(treeOf(bytesOf(volume.path()), false),
                     (QStringList{"Backup/ folder", "Backup/caf\\xc3\\xa9_" + tail + " file cafe",
                                  "caf\\xc3\\x89_" + tail + " file cafe"}));
            return;
        }
        // The old name is taken as soon as the file moves aside for the change of case, so
        // that it can go back under neither name: the message says where it is. Tried in a
        // folder of its own each time, and counted.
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
        return;
    }
    if (hostility.contains(QLatin1String("lookalikes"))) {
        // A user's own file and a planted one in Backup, both named like Save's temporary copies
        // and held by no one: the next copy into Backup leaves them as they are.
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
        return;
    }
    if (hostility.contains(QLatin1String("held before its"))) {
        // A copy into Backup held, whole, just before it moves to its name, or just made and not
        // yet locked, while a Save copies another file into the same Backup: the Save's cleaning
        // leaves the held copy, or removes one it could take for left behind, and the held copy
        // then gets its name all the same.
        createRaw(in + name.toUtf8(), QByteArray(1 << 20, 'c'));
        createRaw(in + "q_" + tail.toUtf8(), "other");
        QVERIFY(mkdir(in + "Backup", 0755) == 0);
        TempFolder control;
        const QByteArray hold = bytesOf(control.path()) + "/hold";
        createRaw(hold, {});
        QProcess copier;
        startHeld(copier, hostility.endsWith(QLatin1String("lock")) ? QStringLiteral("held-lock") : QStringLiteral("held-naming"),
                  hold, {volume.path(), name});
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
        return;
    }
    if (hostility.contains(QLatin1String("stalled"))) {
        // A volume that stops answering while a file is copied: the progress dialog shows, and
        // Cancel, or closing the window with its close box, ends the wait for the copy while
        // the read is still stalled. (The listing after Save then waits for the volume, as any
        // listing does, until it answers again; a window that was closed lists nothing and
        // tells nothing.)
        const bool closed = hostility.contains(QLatin1String("closed"));
        createRaw(in + name.toUtf8(), QByteArray(4 << 20, 's'));
        TempFolder control;
        const QString stall = control.filePath(QStringLiteral("stall"));
        volume.remount({QStringLiteral("LD_PRELOAD=") + fakefsLibrary(), QStringLiteral("BREVITOOL_FAKE_FS=stalled-reads"),
                        QStringLiteral("BREVITOOL_STALL=") + stall});
        QVERIFY2(volume.problem.isEmpty(), qPrintable(volume.problem));
        WindowInFolder window(volume.path());
        window.control<ListBox>(ObjectNames::longNames)->setCurrentIndex(window.control<ListBox>(ObjectNames::longNames)->model()->index(0, 0));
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
            // The volume answers again soon after, so that the listing after the Save need
            // not wait for the preload to give up the stall.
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
        // Once the read returns, the copy goes on to its end beside the test, and only then
        // is nothing of it left: its temporary file may even be made only now, after the
        // stall. Its end shows as its handles going; on a busy machine the listing and the
        // copy's last steps through the driver may take seconds.
        QTRY_COMPARE_WITH_TIMEOUT(handlesInto(volume.path()), listingHandles, 30000);
        QCOMPARE(temporaryIn(bytesOf(volume.path())), QString());
        QCOMPARE(treeOf(bytesOf(volume.path()), false), (QStringList{"Backup/ folder", name + " file " + QString(64, 's')}));
        return;
    }
    // A copy ended by a signal, where the volume has no O_TMPFILE: the signal's handler removes
    // its temporary file; after SIGKILL, which no handler sees, the next Save does. The copier
    // waits in the middle of its copy until it is ended. Two copies at once in one process are
    // both removed, and the signal still ends the process.
    createRaw(in + name.toUtf8(), QByteArray(8 << 20, 'k'));
    QStringList copied{name};
    if (hostility.contains(QLatin1String("two copies"))) {
        copied << QStringLiteral("o_") + tail;
        createRaw(in + copied.last().toUtf8(), QByteArray(8 << 20, 'o'));
    }
    const int signal = hostility.section(QLatin1Char(' '), -1).toInt();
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

class TestRename : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void nameParts_data();
    void nameParts();

    void workedExample();
    void newName_data();
    void newName();
    void backupFolder_data();
    void backupFolder();
    void noEntrySelected();
    void afterAddPaths();
    void removedFile();
    void noHandleToSpare();
    void relativeToTheStartFolder();
    void listsSixtyAfterSave();
    void exactListedName();

    void hostile_data();
    void hostile();
    void listedFolderVanished();
    void backupKeepsTheGroup_data();
    void backupKeepsTheGroup();
    void backupsOfRootBelongToTheirOwners_data();
    void backupsOfRootBelongToTheirOwners();
    void shelterLeftByAKill_data();
    void shelterLeftByAKill();
    void sparseFile();
    void volumes_data();
    void volumes();
    void readOnlyVolume();
    void noRoomForTheCopy();
    void cancelDuringCopy();

    // The window while a Save runs: closing it, cancelling a step that the volume stalls,
    // input meanwhile, E&xit, and how the messages show a name.
    void closedDuringTheCopy_data();
    void closedDuringTheCopy();
    void cancelWhileTheVolumeStalls_data();
    void cancelWhileTheVolumeStalls();
    void inputWaitsForTheSave_data();
    void inputWaitsForTheSave();
    void exitWaitsForTheSave_data();
    void exitWaitsForTheSave();
    void refusedNameShown_data();
    void refusedNameShown();

private:
    TempFolder state;
};

void TestRename::initTestCase()
{
    umask(022); // the modes the tests expect of what Save makes
    // The key that marks Save's temporary copies, here and in the helpers, is the test's own.
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
}

void TestRename::nameParts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("part");
    const QString sep = QDir::separator();
    QTest::newRow("full path") << sep + "data" + sep + "report.txt" << "report.txt";
    QTest::newRow("bare name") << "report.txt" << "report.txt";
    QTest::newRow("ends in separator") << "data" + sep << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("only spaces") << "    " << "";
    QTest::newRow("spaces around") << "  my report.txt   " << "my report.txt";
    QTest::newRow("spaces after separator") << "data" + sep + "  x  " << "x";
    QTest::newRow("tab and line break stay") << "\tname\r\n" << "\tname\r\n";
    QTest::newRow("separator beyond 32767") << QString(40000, 'a') + sep + "tail" << "tail";
    QTest::newRow("long name") << QString(40000, 'b') << QString(40000, 'b');
}

void TestRename::nameParts()
{
    QFETCH(QString, text);
    QFETCH(QString, part);
    QCOMPARE(fileNamePart(text), part);
}

void TestRename::workedExample()
{
    TempFolder folder;
    const QString oldName = nameOfLength(70, QStringLiteral("old"));
    const QString sixtyOne = nameOfLength(61, QStringLiteral("other"));
    folder.createFile(oldName, "original bytes");
    folder.createFile(sixtyOne);
    folder.createFile(QStringLiteral("short"));
    const QDateTime modified = QFileInfo(folder.filePath(oldName)).lastModified();
    WindowInFolder window(folder.path());
    window.control<QPushButton>(ObjectNames::delPaths)->click();
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entries(), QStringList{oldName});

    QCOMPARE(pickAndSave(window, 0, QStringLiteral("new name.txt")), QStringList());
    QCOMPARE(contentOf(folder.filePath(QStringLiteral("new name.txt"))), QByteArray("original bytes"));
    QVERIFY(!QFile::exists(folder.filePath(oldName)));
    const QString copy = folder.filePath(backup + QDir::separator() + oldName);
    QCOMPARE(contentOf(copy), QByteArray("original bytes"));
    QCOMPARE(QFileInfo(copy).lastModified(), modified);
    QCOMPARE(filesOf(folder.filePath(backup)).size(), 1);
    QCOMPARE(window.control<TextBox>(ObjectNames::nameEdit)->text(), QString());
    QCOMPARE(window->windowTitle(), QStringLiteral("Brevitool:  0"));
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entries(), QStringList{sixtyOne});
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->currentRow(), -1);
}

void TestRename::newName_data()
{
    // What the user typed, and the name the file bears afterwards (empty: it keeps its own).
    // What the user typed, the name the file bears afterwards (empty: it keeps its own), and
    // what the message says (none when the file bears the name asked for).
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("renamedTo");
    QTest::addColumn<QStringList>("message");
    const QString sep = QDir::separator();
    const QString keeps = QStringLiteral("keeps its name");
    const QString noName = QStringLiteral("no new name was given");
    const QString taken = QStringLiteral("another file or folder has that name already");
    QTest::newRow("spaces dropped") << "  short.txt  " << "short.txt" << QStringList();
    QTest::newRow("folder dropped") << sep + "elsewhere" + sep + "moved.txt" << "moved.txt" << QStringList();
    QTest::newRow("empty") << "" << "" << QStringList{keeps, noName};
    QTest::newRow("blank") << "   " << "" << QStringList{keeps, noName};
    QTest::newRow("ends in separator") << "name" + sep << "" << QStringList{keeps, noName};
    QTest::newRow("same name") << nameOfLength(70, QStringLiteral("old")) << "" << QStringList();
    QTest::newRow("another file's name") << "taken.txt" << "" << QStringList{keeps, "\"taken.txt\"", taken};
    QTest::newRow("a folder's name") << "folder" << "" << QStringList{keeps, "\"folder\"", taken};
    QTest::newRow("parent folder") << ".." << "" << QStringList{keeps, "\"..\"", taken};
}

void TestRename::newName()
{
    QFETCH(QString, edited);
    QFETCH(QString, renamedTo);
    QFETCH(QStringList, message);
    TempFolder folder;
    const QString oldName = nameOfLength(70, QStringLiteral("old"));
    folder.createFile(oldName, "picked file");
    folder.createFile(QStringLiteral("taken.txt"), "a file the user has");
    folder.createDir(QStringLiteral("folder"));
    WindowInFolder window(folder.path());
    window.control<QPushButton>(ObjectNames::delPaths)->click();

    const QStringList messages = pickAndSave(window, 0, edited);
    QVERIFY2(told(messages, message), qPrintable(messages.join(QLatin1Char('|'))));
    if (!message.isEmpty())
        QVERIFY(messages.first().contains(oldName) && messages.first().contains(folder.path()));
    QMap<QString, QByteArray> expected{{QStringLiteral("taken.txt"), "a file the user has"}};
    expected.insert(renamedTo.isEmpty() ? oldName : renamedTo, "picked file");
    QCOMPARE(filesOf(folder.path()), expected);
    QVERIFY(QFileInfo(folder.filePath(QStringLiteral("folder"))).isDir());
    QCOMPARE(filesOf(folder.filePath(backup)), (QMap<QString, QByteArray>{{oldName, "picked file"}}));
}

void TestRename::backupFolder_data()
{
    QTest::addColumn<QString>("existing");
    QTest::addColumn<bool>("copied");
    QTest::addColumn<QStringList>("message");
    QTest::newRow("made anew") << "" << true << QStringList();
    QTest::newRow("folder exists") << "folder" << true << QStringList();
    QTest::newRow("a plain file named Backup") << "file" << false
        << QStringList{"No backup copy", "no folder Backup", qt_error_string(ENOTDIR)};
    QTest::newRow("an older copy of that name") << "older copy" << false
        << QStringList{"No backup copy", "Backup holds a file of that name already"};
}

void TestRename::backupFolder()
{
    QFETCH(QString, existing);
    QFETCH(bool, copied);
    QFETCH(QStringList, message);
    TempFolder folder;
    const QString oldName = nameOfLength(64);
    folder.createFile(oldName, "today");
    if (existing == QLatin1String("file"))
        folder.createFile(backup, "not a folder");
    if (existing == QLatin1String("folder") || existing == QLatin1String("older copy"))
        folder.createDir(backup);
    if (existing == QLatin1String("folder"))
        folder.createFile(backup + QDir::separator() + QStringLiteral("kept.txt"), "kept");
    if (existing == QLatin1String("older copy"))
        folder.createFile(backup + QDir::separator() + oldName, "yesterday");
    WindowInFolder window(folder.path());
    window.control<QPushButton>(ObjectNames::delPaths)->click();

    const QStringList messages = pickAndSave(window, 0, QStringLiteral("renamed"));
    QVERIFY2(told(messages, message), qPrintable(messages.join(QLatin1Char('|'))));
    QCOMPARE(contentOf(folder.filePath(QStringLiteral("renamed"))), QByteArray("today"));
    QVERIFY(!QFile::exists(folder.filePath(oldName)));
    if (existing == QLatin1String("file")) {
        QCOMPARE(contentOf(folder.filePath(backup)), QByteArray("not a folder"));
        return;
    }
    const QMap<QString, QByteArray> inBackup = filesOf(folder.filePath(backup));
    QCOMPARE(inBackup.value(oldName), QByteArray(copied ? "today" : "yesterday"));
    if (existing == QLatin1String("folder"))
        QCOMPARE(inBackup.value(QStringLiteral("kept.txt")), QByteArray("kept"));
    QCOMPARE(inBackup.size(), existing == QLatin1String("folder") ? 2 : 1);
}

void TestRename::noEntrySelected()
{
    TempFolder folder;
    const QString name = nameOfLength(64);
    folder.createFile(name);
    WindowInFolder window(folder.path());
    window.control<QPushButton>(ObjectNames::delPaths)->click();
    folder.createFile(nameOfLength(60, QStringLiteral("new")));

    QCOMPARE(pickAndSave(window, -1, QStringLiteral("renamed")), QStringList());
    QVERIFY(QFileInfo(folder.filePath(backup)).isDir());
    QVERIFY(filesOf(folder.filePath(backup)).isEmpty());
    const QStringList both{name, nameOfLength(60, QStringLiteral("new"))};
    QCOMPARE(filesOf(folder.path()).keys(), both);
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entries(), both);
}

void TestRename::afterAddPaths()
{
    TempFolder folder;
    const QString name = nameOfLength(64);
    folder.createFile(name, "content");
    WindowInFolder window(folder.path());
    window.control<QPushButton>(ObjectNames::addPaths)->click();
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entry(0), folder.filePath(name));

    QCOMPARE(pickAndSave(window, 0, QStringLiteral("short")), QStringList());
    QCOMPARE(filesOf(folder.path()).keys(), QStringList{QStringLiteral("short")});
    QCOMPARE(filesOf(folder.filePath(backup)).value(name), QByteArray("content"));
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->count(), 0);
}

void TestRename::removedFile()
{
    TempFolder folder;
    const QString gone = nameOfLength(64, QStringLiteral("gone"));
    const QString stays = nameOfLength(64, QStringLiteral("stays"));
    folder.createFile(gone);
    folder.createFile(stays);
    WindowInFolder window(folder.path());
    window.control<QPushButton>(ObjectNames::delPaths)->click();
    QVERIFY(QFile::remove(folder.filePath(gone)));

    const QStringList messages = pickAndSave(window, 0, QStringLiteral("renamed"));
    QVERIFY2(told(messages, {gone, "neither backed up nor renamed", qt_error_string(ENOENT)}),
             qPrintable(messages.join(QLatin1Char('|'))));
    QCOMPARE(filesOf(folder.path()).keys(), QStringList{stays});
    QVERIFY(filesOf(folder.filePath(backup)).isEmpty());
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entries(), QStringList{stays});
}

// With every file descriptor in use, the Save cannot hold the listed folder and says so.
void TestRename::noHandleToSpare()
{
    TempFolder folder;
    const QString name = nameOfLength(64);
    folder.createFile(name, "kept");
    WindowInFolder window(folder.path());
    window.control<QPushButton>(ObjectNames::delPaths)->click();

    rlimit limit{};
    QVERIFY(getrlimit(RLIMIT_NOFILE, &limit) == 0);
    const rlimit lowered{std::min<rlim_t>(limit.rlim_cur, 256), limit.rlim_max};
    QVERIFY(setrlimit(RLIMIT_NOFILE, &lowered) == 0);
    std::vector<int> taken;
    const auto release = qScopeGuard([&] {
        for (const int fd : taken)
            close(fd);
        setrlimit(RLIMIT_NOFILE, &limit);
    });
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    QCOMPARE(errno, EMFILE);

    // The descriptors are given back at the first event that the Save lets through, once it
    // has tried to hold the folder, so that its message and the listing after it can be shown.
    QTimer::singleShot(0, [&] {
        for (const int fd : taken)
            close(fd);
        taken.clear();
    });
    const QStringList messages = pickAndSave(window, 0, QStringLiteral("renamed"));
    QVERIFY2(told(messages, {name, "neither backed up nor renamed", "cannot be held",
                             qt_error_string(EMFILE)}),
             qPrintable(messages.join(QLatin1Char('|'))));
    QCOMPARE(filesOf(folder.path()), (QMap<QString, QByteArray>{{name, "kept"}}));
    QVERIFY(!QFileInfo::exists(folder.filePath(backup)));
}

void TestRename::relativeToTheStartFolder()
{
    TempFolder folder;
    const QString name = nameOfLength(66);
    folder.createFile(name, "start folder");
    WindowInFolder window(folder.path());
    QCOMPARE(window->folderPath(), QString());

    QCOMPARE(pickAndSave(window, 0, QStringLiteral("renamed")), QStringList());
    QCOMPARE(filesOf(folder.path()).keys(), QStringList{QStringLiteral("renamed")});
    QCOMPARE(filesOf(folder.filePath(backup)).value(name), QByteArray("start folder"));
}

void TestRename::listsSixtyAfterSave()
{
    TempFolder folder;
    for (int length : {59, 60, 63, 64, 70})
        folder.createFile(nameOfLength(length, QString::number(length)));
    WindowInFolder window(folder.path());
    window.control<QPushButton>(ObjectNames::delPaths)->click();
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->count(), 2);

    QCOMPARE(pickAndSave(window, 1, QStringLiteral("renamed")), QStringList());
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entries(), (QStringList{nameOfLength(60, QStringLiteral("60")), nameOfLength(63, QStringLiteral("63")), nameOfLength(64, QStringLiteral("64"))}));
    window.control<QPushButton>(ObjectNames::delPaths)->click();
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entries(), QStringList{nameOfLength(64, QStringLiteral("64"))});
}

void TestRename::exactListedName()
{
    // Two files whose names differ only by a final space: the picked one is the one saved.
    TempFolder folder;
    const QString bare = nameOfLength(70);
    const QString spaced = bare + QLatin1Char(' ');
    folder.createFile(bare, "bare");
    folder.createFile(spaced, "spaced");
    WindowInFolder window(folder.path());
    window.control<QPushButton>(ObjectNames::delPaths)->click();
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entries(), (QStringList{bare, spaced}));

    QCOMPARE(pickAndSave(window, 1, QStringLiteral("renamed")), QStringList());
    QCOMPARE(filesOf(folder.path()), (QMap<QString, QByteArray>{{bare, "bare"}, {QStringLiteral("renamed"), "spaced"}}));
    QCOMPARE(filesOf(folder.filePath(backup)), (QMap<QString, QByteArray>{{spaced, "spaced"}}));
}

void TestRename::hostile_data()
{
    // How the folder is made hostile, the entry picked, the new name (typed key by key when
    // `typed`, left as the pick wrote it when null), the folder afterwards, and the message.
    QTest::addColumn<QString>("hostility");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("message");
    const QString tail(63, QLatin1Char('x'));
    const QString backupFolder = QStringLiteral("Backup/ folder 0755");
    const QString noLongerAFile = QStringLiteral("neither backed up nor renamed");

    // Root saving a user's set-user-ID program must not leave a root-owned one in Backup.
    QTest::newRow("set-user-ID file") << "setuid" << 0 << "short" << false
        << QStringList{backupFolder, "Backup/s" + tail + " file 0755 program", "short file 4755 program"}
        << QStringList();
    QTest::newRow("Backup a link to another folder") << "backup link" << 0 << "renamed" << false
        << QStringList{"Backup link -> <elsewhere>", "renamed file 0644 content"}
        << QStringList{"No backup copy", "no folder Backup", qt_error_string(ENOTDIR)};
    // Another user's file, readable in itself but kept in a folder that others cannot enter.
    QTest::newRow("a link to a file in a private folder") << "private link" << 0 << "renamed" << false
        << QStringList{backupFolder, "Backup/k" + tail + " file 0600 notes", "renamed link -> <target>"}
        << QStringList();
    QTest::newRow("FIFO swapped in") << "fifo" << 0 << "renamed" << false
        << QStringList{backupFolder, "f" + tail + " fifo 0644"}
        << QStringList{noLongerAFile, qt_error_string(EOPNOTSUPP)};
    QTest::newRow("folder swapped in") << "folder" << 0 << "renamed" << false
        << QStringList{backupFolder, "f" + tail + "/ folder 0755"}
        << QStringList{noLongerAFile, qt_error_string(EISDIR)};
    // Three names that show alike: two are not UTF-8, the third is a real U+FFFD.
    QTest::newRow("undecodable names side by side") << "undecodable" << 1 << "renamed" << false
        << QStringList{backupFolder, "Backup/\\xfe" + tail + " file 0644 fe", "\\xef\\xbf\\xbd" + tail + " file 0644 fffd",
                       "\\xff" + tail + " file 0644 ff", "renamed file 0644 fe"}
        << QStringList();
    QTest::newRow("typed Enter") << "plain" << 0 << "short.txt\r\n" << true
        << QStringList{backupFolder, "Backup/p" + tail + " file 0644 plain", "p" + tail + " file 0644 plain"}
        << QStringList{"keeps its name", "\"short.txt\u240d\u240a\"", "control character"};
    QTest::newRow("untouched, with a no-break space") << "no-break space" << 0 << QString() << false
        << QStringList{backupFolder, "Backup/a\\xc2\\xa0" + tail + " file 0644 nbsp", "a\\xc2\\xa0" + tail + " file 0644 nbsp"}
        << QStringList();
    QTest::newRow("untouched, with a line feed") << "line feed" << 0 << QString() << false
        << QStringList{backupFolder, "Backup/a\\x0a" + tail + " file 0644 lf", "a\\x0a" + tail + " file 0644 lf"}
        << QStringList();
    // Left as it shows, a name that is not UTF-8 is still the file's own name.
    QTest::newRow("untouched, not UTF-8") << "not UTF-8" << 0 << QString() << false
        << QStringList{backupFolder, "Backup/a\\xff" + tail + " file 0644 ff", "a\\xff" + tail + " file 0644 ff"}
        << QStringList();
    // Its blanks at the ends go, and only they: the bytes that are not UTF-8 stay as they were.
    QTest::newRow("untouched, not UTF-8, with a blank at the end") << "not UTF-8 blank" << 0 << QString() << false
        << QStringList{backupFolder, "Backup/a\\xff" + tail + "\\x20 file 0644 ff", "a\\xff" + tail + " file 0644 ff"}
        << QStringList();
    QTest::newRow("a new name with a next line U+0085") << "plain" << 0 << "a\u0085b" << false
        << QStringList{backupFolder, "Backup/p" + tail + " file 0644 plain", "p" + tail + " file 0644 plain"}
        << QStringList{"keeps its name", "control character", "a disc cannot record it"};
    // The C1 controls end at U+009F: U+009B begins a terminal's control sequence.
    for (const char16_t control : {u'\u009b', u'\u009f'}) {
        QTest::addRow("a new name with the C1 control U+%04X", unsigned(control)) << "plain" << 0
            << QStringLiteral("a") + QChar(control) + QStringLiteral("b") << false
            << QStringList{backupFolder, "Backup/p" + tail + " file 0644 plain", "p" + tail + " file 0644 plain"}
            << QStringList{"keeps its name", "control character", "a disc cannot record it"};
    }
    QTest::newRow("a new name with a no-break space U+00A0, just past them") << "plain" << 0 << "a\u00a0b" << false
        << QStringList{backupFolder, "Backup/p" + tail + " file 0644 plain", "a\\xc2\\xa0b file 0644 plain"}
        << QStringList();
    QTest::newRow("a new name with a line separator U+2028") << "plain" << 0 << "a\u2028b" << false
        << QStringList{backupFolder, "Backup/p" + tail + " file 0644 plain", "p" + tail + " file 0644 plain"}
        << QStringList{"keeps its name", "control character", "easily mistaken"};
    QTest::newRow("a new name ending in a dot") << "plain" << 0 << "short." << false
        << QStringList{backupFolder, "Backup/p" + tail + " file 0644 plain", "p" + tail + " file 0644 plain"}
        << QStringList{"keeps its name", "\"short.\"", "ends in a dot"};
    QTest::newRow("a pasted NUL") << "plain" << 0 << QStringLiteral("cut") + QChar(0) + "short" << false
        << QStringList{backupFolder, "Backup/p" + tail + " file 0644 plain", "p" + tail + " file 0644 plain"}
        << QStringList{"keeps its name", "\"cut\u2400short\"", "control character"};
    QTest::newRow("a taken name") << "taken" << 0 << "taken.txt" << false
        << QStringList{backupFolder, "Backup/p" + tail + " file 0644 plain", "p" + tail + " file 0644 plain",
                       "taken.txt file 0644 taken"}
        << QStringList{"keeps its name", "\"taken.txt\"", "another file or folder has that name already"};
    // Where case counts, a change of case alone is a rename onto another file's exact name.
    QTest::newRow("a change of case onto an exact twin") << "twin" << 1 << "P" + tail << false
        << QStringList{backupFolder, "Backup/p" + tail + " file 0644 plain", "P" + tail + " file 0644 twin",
                       "p" + tail + " file 0644 plain"}
        << QStringList{"keeps its name", "\"P" + tail + "\"", "another file or folder has that name already"};
    // FAT through the kernel takes a change of case alone for done and keeps the old spelling.
    QTest::newRow("a change of case that the volume keeps") << "kept case" << 0 << "P" + tail << false
        << QStringList{backupFolder, "Backup/p" + tail + " file 0644 plain", "P" + tail + " file 0644 plain"}
        << QStringList();
    QTest::newRow("a read-only folder") << "read-only" << 0 << "renamed" << false
        << QStringList{"p" + tail + " file 0644 plain"}
        << QStringList{"No backup copy", "keeps its name", qt_error_string(EACCES)};
    // Another user's Backup in a shared folder would hold a copy that they can read.
    QTest::newRow("another user's Backup in a shared folder") << "foreign backup" << 0 << "renamed" << false
        << QStringList{"Backup/ folder 0755", "renamed file 0640 plain"}
        << QStringList{"No backup copy", "belongs to another user", "now has the name \"renamed\""};
    // What is made in Backup would give a user of the owner's choosing the right to read it.
    QTest::newRow("Backup with a default ACL") << "inherited rights" << 0 << "renamed" << false
        << QStringList{backupFolder, "Backup/p" + tail + " file 0640 plain", "renamed file 0640 plain"}
        << QStringList();
    // A user's link to a file behind a folder that only root can enter, made so after the
    // listing: root looks at the file through the link with the user's rights alone, so that
    // nothing tells the user of the file, neither a copy nor a rename.
    QTest::newRow("a user's link into root's private folder") << "link into root's" << 0 << "renamed" << false
        << QStringList{"Backup/ folder 0755", "k" + tail + " link -> <target>"}
        << QStringList{"neither backed up nor renamed", "cannot be opened as a file", qt_error_string(EACCES)};
    // Another file put in the picked one's place while its copy, whole, waits to be named (held
    // there by the preload): the copy is of the picked file, and no file gets the new name.
    // A FIFO put in the listed file's place as the copy opens it again, where /proc is missing
    // (held there by the preload): it is never opened, and keeps the listed name. Root opens
    // the listed file by its handle and backs it up; a user cannot, and is told why.
    if (geteuid() == 0) {
        QTest::newRow("a FIFO swapped in where /proc is missing") << "held fifo" << 0 << "renamed" << false
            << QStringList{backupFolder, "Backup/p" + tail + " file 0644 plain", "p" + tail + " fifo 0644"}
            << QStringList{"keeps its name", "replaced by another file while it was backed up"};
    } else {
        QTest::newRow("a FIFO swapped in where /proc is missing") << "held fifo" << 0 << "renamed" << false
            << QStringList{backupFolder, "p" + tail + " fifo 0644"}
            << QStringList{"No backup copy", "cannot be opened safely without /proc", "keeps its name",
                           qt_error_string(EOPNOTSUPP)};
    }
    QTest::newRow("the file replaced at the copy's last step") << "held copy" << 0 << "renamed" << false
        << QStringList{backupFolder, "Backup/p" + tail + " file 0644 plain", "p" + tail + " file 0644 swapped"}
        << QStringList{"keeps its name", "replaced by another file while it was backed up"};
    // Races: each row tries its race many times against a helper that loops the change, and
    // counts the tries in which the fault shows.
    QTest::newRow("race: Backup swapped for root's folder") << "race backup" << 0 << "renamed" << false
        << QStringList() << QStringList();
    QTest::newRow("race: a link flipped between a file and a FIFO") << "race fifo" << 0 << "renamed" << false
        << QStringList() << QStringList();
    QTest::newRow("race: a file changing places with a FIFO") << "race fifo file" << 0 << "renamed" << false
        << QStringList() << QStringList();
    QTest::newRow("race: the file replaced during the copy") << "race replace" << 0 << "renamed" << false
        << QStringList() << QStringList();
    // Volumes of FUSE drivers, each with a fault of its driver's.
    QTest::newRow("FAT32 that tells no free space") << "volume: free space" << 0 << "" << false
        << QStringList() << QStringList();
    QTest::newRow("NTFS that tells no holes") << "volume: holes" << 0 << "" << false
        << QStringList() << QStringList();
    QTest::newRow("exFAT: a change of case beyond ASCII") << "volume: exFAT beyond ASCII" << 0 << "" << false
        << QStringList() << QStringList();
    QTest::newRow("exFAT: a colon, refused with ENOENT") << "volume: exFAT colon" << 0 << "" << false
        << QStringList() << QStringList();
    QTest::newRow("race: exFAT, the old name taken during a change of case") << "volume: exFAT taken aside" << 0 << "" << false
        << QStringList() << QStringList();
    QTest::newRow("a stalled volume") << "volume: stalled" << 0 << "" << false
        << QStringList() << QStringList();
    QTest::newRow("a stalled volume, the window closed") << "volume: stalled, closed" << 0 << "" << false
        << QStringList() << QStringList();
    QTest::newRow("exFAT mounted for a user with uid=, used by root") << "volume: exFAT uid=" << 0 << "" << false
        << QStringList() << QStringList();
    QTest::newRow("NTFS mounted for a user with uid=, used by root") << "volume: NTFS uid=" << 0 << "" << false
        << QStringList() << QStringList();
    // Only a file that Save's copies made, that no copy holds, is taken for one left behind.
    QTest::newRow("FAT: files named like Save's temporaries in Backup") << "volume: lookalikes" << 0 << "" << false
        << QStringList() << QStringList();
    QTest::newRow("FAT: another copy held before its move") << "volume: held before its move" << 0 << "" << false
        << QStringList() << QStringList();
    QTest::newRow("FAT: another copy held before its lock") << "volume: held before its lock" << 0 << "" << false
        << QStringList() << QStringList();
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        QTest::addRow("a copy on FAT ended by %s", sigabbrev_np(signal))
            << QStringLiteral("volume: ended by %1").arg(signal) << 0 << "" << false << QStringList() << QStringList();
    }
    QTest::newRow("a copy on FAT16 ended by TERM at its move") << "volume: ended at its move" << 0 << "" << false
        << QStringList() << QStringList();
    QTest::newRow("exFAT: a change of case ended by TERM at its second move") << "volume: exFAT ended at its move"
        << 0 << "" << false << QStringList() << QStringList();
    QTest::newRow("two copies at once on FAT ended by TERM")
        << QStringLiteral("volume: two copies ended by %1").arg(SIGTERM) << 0 << "" << false << QStringList() << QStringList();
    // Read, but not searched: the entry is a file all the same, only out of reach.
    QTest::newRow("a folder that cannot be searched") << "unsearchable" << 0 << "renamed" << false
        << QStringList{"p" + tail + " file 0644 plain"}
        << QStringList{"neither backed up nor renamed", "cannot be opened as a file", qt_error_string(EACCES)};
}

void TestRename::hostile()
{
    QFETCH(QString, hostility);
    QFETCH(int, row);
    QFETCH(QString, edited);
    QFETCH(bool, typed);
    QFETCH(QStringList, after);
    QFETCH(QStringList, message);
    if (hostility == QLatin1String("read-only") && geteuid() == 0)
        QSKIP("run as root, every folder is writable; readOnlyVolume covers a read-only volume");
    if (hostility == QLatin1String("unsearchable") && geteuid() == 0)
        QSKIP("run as root, every folder can be searched");
    if (hostility == QLatin1String("race backup") && geteuid() != 0)
        QSKIP("only root gives a folder away");
    if (hostility == QLatin1String("kept case") && qgetenv("BREVITOOL_FAKE_FS") != "keeps-case")
        QSKIP("needs the preload's mode that keeps the case, in which test_rename_keeps-case runs it");
    if (hostility == QLatin1String("held fifo") && qgetenv("BREVITOOL_FAKE_FS") != "no-proc")
        QSKIP("needs the preload's mode without /proc, in which test_rename_no-proc runs it");
    if (hostility == QLatin1String("held copy") && qgetenv("BREVITOOL_FAKE_FS") != "held-naming")
        QSKIP("needs the preload's mode that holds a copy before it is named, in which test_rename_held-naming runs it");
    if (hostility.startsWith(QLatin1String("race"))) {
        QCOMPARE(faultyRaces(hostility), 0);
        return;
    }
    if (hostility.startsWith(QLatin1String("volume")))
        return onVolume(hostility);
    if ((hostility == QLatin1String("foreign backup") || hostility == QLatin1String("link into root's"))
        && geteuid() != 0)
        QSKIP("only root can make entries of another user's");
    TempFolder folder, elsewhere, owners;
    const QByteArray in = bytesOf(folder.path()) + '/';
    const QByteArray tail(63, 'x');
    if (hostility == QLatin1String("link into root's")) {
        const QByteArray secret = bytesOf(owners.path()) + "/private/secret";
        QVERIFY(chmod(bytesOf(owners.path()), 0755) == 0
                && mkdir((bytesOf(owners.path()) + "/private").constData(), 0755) == 0);
        createRaw(secret, "root's alone", 0644);
        QVERIFY(symlink(secret.constData(), (in + 'k' + tail).constData()) == 0);
        QVERIFY(lchown(in + 'k' + tail, user, group) == 0 && chown(in, user, group) == 0);
        after.replaceInStrings(QStringLiteral("<target>"), QString::fromUtf8(secret));
    } else if (hostility == QLatin1String("foreign backup") || hostility == QLatin1String("inherited rights")) {
        createRaw(in + 'p' + tail, "plain", 0640);
        QVERIFY(mkdir(in + "Backup", 0755) == 0);
        if (hostility == QLatin1String("foreign backup"))
            QVERIFY(chmod(in, 01777) == 0 && chown(in + "Backup", user, group) == 0);
        else if (!grantInheritedRights(in + "Backup", 4343))
            QSKIP(qPrintable(QStringLiteral("no ACLs here: %1").arg(qt_error_string(errno))));
    } else if (hostility == QLatin1String("private link")) {
        const QByteArray notes = bytesOf(owners.path()) + "/private/notes";
        QVERIFY(mkdir((bytesOf(owners.path()) + "/private").constData(), 0700) == 0);
        createRaw(notes, "notes");
        QVERIFY(symlink(notes.constData(), (in + 'k' + tail).constData()) == 0);
        after.replaceInStrings(QStringLiteral("<target>"), QString::fromUtf8(notes));
    } else if (hostility == QLatin1String("setuid")) {
        createRaw(in + 's' + tail, "program", 04755);
    } else if (hostility == QLatin1String("backup link")) {
        createRaw(in + 'l' + tail, "content");
        QVERIFY(symlink(bytesOf(elsewhere.path()).constData(), (in + "Backup").constData()) == 0);
        after.replaceInStrings(QStringLiteral("<elsewhere>"), elsewhere.path());
    } else if (hostility == QLatin1String("fifo") || hostility == QLatin1String("folder")) {
        createRaw(in + 'f' + tail, "listed");
    } else if (hostility == QLatin1String("undecodable")) {
        createRaw(in + "\xff" + tail, "ff");
        createRaw(in + "\xfe" + tail, "fe");
        createRaw(in + "\xef\xbf\xbd" + tail, "fffd");
    } else if (hostility == QLatin1String("no-break space")) {
        createRaw(in + "a\xc2\xa0" + tail, "nbsp");
    } else if (hostility == QLatin1String("line feed")) {
        createRaw(in + "a\n" + tail, "lf");
    } else if (hostility == QLatin1String("not UTF-8")) {
        createRaw(in + "a\xff" + tail, "ff");
    } else if (hostility == QLatin1String("not UTF-8 blank")) {
        createRaw(in + "a\xff" + tail + ' ', "ff");
    } else {
        createRaw(in + 'p' + tail, "plain");
        if (hostility == QLatin1String("taken"))
            createRaw(in + "taken.txt", "taken");
        if (hostility == QLatin1String("twin"))
            createRaw(in + 'P' + tail, "twin");
    }
    WindowInFolder window(folder.path());
    window.control<QPushButton>(ObjectNames::delPaths)->click();
    auto *list = window.control<ListBox>(ObjectNames::longNames);
    if (hostility == QLatin1String("undecodable")) {
        const QString shown = QChar(QChar::ReplacementCharacter) + QString::fromLatin1(tail);
        QCOMPARE(list->entries(), (QStringList{shown, shown, shown}));
    } else if (hostility == QLatin1String("twin")) {
        QCOMPARE(list->entries(), (QStringList{'P' + QString::fromLatin1(tail), 'p' + QString::fromLatin1(tail)}));
    } else {
        QCOMPARE(list->count(), 1);
    }

    // Changes made between the listing and the click.
    const QByteArray listed = in + QByteArray(list->nativeEntry(0).data(), list->nativeEntry(0).size());
    if (hostility == QLatin1String("fifo")) {
        QVERIFY(unlink(listed.constData()) == 0 && mkfifo(listed.constData(), 0644) == 0);
    } else if (hostility == QLatin1String("folder")) {
        QVERIFY(unlink(listed.constData()) == 0 && mkdir(listed.constData(), 0755) == 0);
    } else if (hostility == QLatin1String("link into root's")) {
        QVERIFY(chmod(bytesOf(owners.path()) + "/private", 0700) == 0);
    } else if (hostility == QLatin1String("read-only")) {
        QVERIFY(chmod(bytesOf(folder.path()).constData(), 0555) == 0);
    } else if (hostility == QLatin1String("unsearchable")) {
        QVERIFY(chmod(bytesOf(folder.path()).constData(), 0644) == 0);
    }

    list->setCurrentIndex(list->model()->index(row, 0));
    auto *text = window.control<TextBox>(ObjectNames::nameEdit);
    if (typed) {
        text->setText(QString());
        text->setFocus();
        QTest::keyClicks(text, edited.chopped(2));
        QTest::keyClick(text, Qt::Key_Return);
        QCOMPARE(text->text(), edited);
    } else if (!edited.isNull()) {
        text->setText(edited);
    } else {
        QCOMPARE(text->text(), QString::fromUtf8(list->nativeEntry(0).data(), list->nativeEntry(0).size()));
    }
    std::function<void(QProgressDialog *)> duringCopy;
    bool swapped = false;
    const QByteArray hold = bytesOf(owners.path()) + "/hold";
    const bool held = hostility.startsWith(QLatin1String("held"));
    int watch = -1;
    if (held) {
        qputenv("BREVITOOL_HOLD", hold);
        createRaw(hold, {});
        duringCopy = [&](QProgressDialog *) {
            if (swapped || access(hold + "-reached", F_OK) != 0)
                return;
            if (hostility == QLatin1String("held fifo")) {
                swapped = unlink(listed) == 0 && mkfifo(listed, 0644) == 0;
                watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
                inotify_add_watch(watch, listed, IN_OPEN);
            } else {
                createRaw(in + "swapped", "swapped");
                swapped = rename(in + "swapped", listed) == 0;
            }
            unlink(hold);
        };
    }
    const QStringList messages = saveWatched(window.control<QPushButton>(ObjectNames::save), duringCopy);
    unlink(hold);
    QCOMPARE(swapped, held);
    if (watch >= 0) {
        char events[4096];
        QVERIFY2(read(watch, events, sizeof events) <= 0, "the FIFO was opened");
        close(watch);
    }
    chmod(bytesOf(folder.path()).constData(), 0755);
    const QStringList tree = treeOf(bytesOf(folder.path()));
    removeTree(bytesOf(folder.path())); // names that are not UTF-8 are beyond QTemporaryDir
    QCOMPARE(tree, after);
    QVERIFY2(told(messages, message), qPrintable(messages.join(QLatin1Char('|'))));
    QCOMPARE(treeOf(bytesOf(elsewhere.path())), QStringList());
}

void TestRename::listedFolderVanished()
{
    // The folder is gone: Save works nowhere else, the root least of all.
    TempFolder parent;
    parent.createDir(QStringLiteral("listed"));
    const QString listed = parent.filePath(QStringLiteral("listed"));
    parent.createFile(QStringLiteral("listed/") + nameOfLength(64), "content");
    const bool rootBackup = QFileInfo::exists(QStringLiteral("/Backup"));
    WindowInFolder window(listed);
    window.control<QPushButton>(ObjectNames::delPaths)->click();
    auto *list = window.control<ListBox>(ObjectNames::longNames);
    list->setCurrentIndex(list->model()->index(0, 0));
    QVERIFY(QDir(listed).removeRecursively());

    const QStringList messages = pickAndSave(window, 0, QStringLiteral("renamed"));
    QVERIFY2(told(messages, {listed, qt_error_string(ENOENT)}), qPrintable(messages.join(QLatin1Char('|'))));
    QCOMPARE(QFileInfo::exists(QStringLiteral("/Backup")), rootBackup);
    QCOMPARE(window->folderPath(), withTrailingSeparator(listed));
    QCOMPARE(treeOf(bytesOf(parent.path())), QStringList());
}

void TestRename::backupKeepsTheGroup_data()
{
    QTest::addColumn<bool>("byRoot");
    QTest::addColumn<gid_t>("copyGroup");
    QTest::addColumn<mode_t>("copyMode");
    // Root saving a file of one group into a set-group-ID Backup of another group: the copy
    // keeps the file's group, so that the other group gains no access to it.
    QTest::newRow("root gives the copy the file's group") << true << gid_t(4242) << mode_t(0640);
    // A user outside the file's group cannot give the copy that group: the copy has the
    // user's own, and no rights for it.
    QTest::newRow("a user who cannot give the group") << false << group << mode_t(0600);
}

void TestRename::backupKeepsTheGroup()
{
    QFETCH(bool, byRoot);
    QFETCH(gid_t, copyGroup);
    QFETCH(mode_t, copyMode);
    if (geteuid() != 0)
        QSKIP("only root can give a file and a folder groups of its choice");
    TempFolder folder;
    const QByteArray in = bytesOf(folder.path()) + '/';
    const QByteArray name = 'g' + QByteArray(63, 'x');
    const gid_t fileGroup = 4242, backupGroup = 4343;
    createRaw(in + name, "for its group alone", 0640);
    if (byRoot) {
        QVERIFY(chown(in + name, 0, fileGroup) == 0);
        QVERIFY(mkdir(in + "Backup", 0775) == 0 && chown(in + "Backup", 0, backupGroup) == 0
                && chmod(in + "Backup", 02775) == 0);
        WindowInFolder window(folder.path());
        QCOMPARE(pickAndSave(window, 0, QStringLiteral("renamed")), QStringList());
    } else {
        // The copy is made by a process of the user's, in a group of the user's own, without
        // the group of the file.
        QVERIFY(chown(in, user, group) == 0 && chown(in + name, user, backupGroup) == 0);
        QProcess copier;
        copier.start(QStringLiteral("setpriv"),
                     {QStringLiteral("--reuid=%1").arg(user), QStringLiteral("--regid=%1").arg(group),
                      QStringLiteral("--clear-groups"), QStringLiteral("--"), copierProgram(),
                      folder.path(), QString::fromLatin1(name)});
        copier.closeWriteChannel(); // the copy goes on at once
        QVERIFY(copier.waitForFinished(20000));
        QVERIFY2(copier.exitCode() == 0, copier.readAllStandardError().constData());
    }
    struct stat copy;
    QVERIFY(lstat(in + "Backup/" + name, &copy) == 0);
    QCOMPARE(copy.st_gid, copyGroup);
    QCOMPARE(copy.st_mode & 07777, copyMode);
}

void TestRename::backupsOfRootBelongToTheirOwners_data()
{
    QTest::addColumn<bool>("backupThere");  // a Backup of root's is there before
    QTest::addColumn<bool>("linkToRoots");  // the listed entry is a user's link to root's file
    QTest::addColumn<uid_t>("backupOwner");
    QTest::addColumn<uid_t>("copyOwner");
    QTest::newRow("Backup made anew") << false << false << user << user;
    QTest::newRow("root's Backup there") << true << false << uid_t(0) << user;
    // The copy is of what the link names, a file of root's that the user may read: it stays
    // root's, and for root's eyes alone, since its place may be out of others' reach later.
    QTest::newRow("a user's link to root's file") << false << true << user << uid_t(0);
}

void TestRename::backupsOfRootBelongToTheirOwners()
{
    // Root saving in a user's folder leaves backups that the user can clear, and gives no
    // one a copy of a file that was not theirs.
    QFETCH(bool, backupThere);
    QFETCH(bool, linkToRoots);
    QFETCH(uid_t, backupOwner);
    QFETCH(uid_t, copyOwner);
    if (geteuid() != 0)
        QSKIP("only root can give files and folders away");
    TempFolder folder, elsewhere;
    const QByteArray in = bytesOf(folder.path()) + '/';
    const QByteArray name = 'o' + QByteArray(63, 'x');
    QVERIFY(chown(bytesOf(folder.path()), user, group) == 0);
    if (linkToRoots) {
        const QByteArray target = bytesOf(elsewhere.path()) + "/secret";
        createRaw(target, "root's alone", 0644);
        QVERIFY(chmod(bytesOf(elsewhere.path()), 0755) == 0);
        QVERIFY(symlink(target, in + name) == 0 && lchown(in + name, user, group) == 0);
    } else {
        createRaw(in + name, "the user's", 0640);
        QVERIFY(chown(in + name, user, group) == 0);
    }
    if (backupThere)
        QVERIFY(mkdir(in + "Backup", 0755) == 0);
    WindowInFolder window(folder.path());
    QCOMPARE(pickAndSave(window, 0, QStringLiteral("renamed")), QStringList());
    struct stat backup, copy;
    QVERIFY(lstat(in + "Backup", &backup) == 0 && lstat(in + "Backup/" + name, &copy) == 0);
    QCOMPARE(backup.st_uid, backupOwner);
    QCOMPARE(copy.st_uid, copyOwner);
    QCOMPARE(copy.st_mode & 07777, mode_t(linkToRoots ? 0600 : 0640));
    QCOMPARE(copy.st_gid, linkToRoots ? gid_t(0) : group);
}

void TestRename::shelterLeftByAKill_data()
{
    // The preload's mode that holds the step at which the copier, making Backup, is killed.
    QTest::addColumn<QString>("heldStep");
    QTest::newRow("killed at the change of owner") << "held-owner";
    QTest::newRow("killed at the move into place") << "held-naming";
}

void TestRename::shelterLeftByAKill()
{
    // Root making Backup for a folder's owner is killed inside its shelter, a folder of root's
    // that the owner can neither enter nor remove: the next Save by root removes it.
    QFETCH(QString, heldStep);
    if (geteuid() != 0)
        QSKIP("only root makes Backup for another user");
    TempFolder folder, control;
    const QByteArray in = bytesOf(folder.path()) + '/';
    const QByteArray name = 'k' + QByteArray(63, 'x'), hold = bytesOf(control.path()) + "/hold";
    createRaw(in + name, "kept");
    QVERIFY(chown(in, user, group) == 0 && chown(in + name, user, group) == 0);
    createRaw(hold, {});
    QProcess copier;
    startHeld(copier, heldStep, hold, {folder.path(), QString::fromLatin1(name)});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QFile::decodeName(hold + "-reached")), 20000);
    kill(pid_t(copier.processId()), SIGKILL);
    QVERIFY(copier.waitForFinished(20000));
    unlink(hold);
    QVERIFY(!temporaryIn(in).isEmpty());

    WindowInFolder window(folder.path());
    const QStringList messages = pickAndSave(window, 0, QStringLiteral("renamed"));
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('|'))));
    QCOMPARE(treeOf(in), (QStringList{"Backup/ folder 0755", "Backup/" + QString::fromLatin1(name) + " file 0644 kept",
                                      "renamed file 0644 kept"}));
    struct stat made;
    QVERIFY(lstat(in + "Backup", &made) == 0);
    QCOMPARE(made.st_uid, user);
}

void TestRename::sparseFile()
{
    // 64 MiB that are nearly all hole: the copy keeps the holes.
    TempFolder folder;
    const QString name = nameOfLength(64);
    const QByteArray path = bytesOf(folder.filePath(name));
    {
        const int fd = open(path.constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        QVERIFY(pwrite(fd, "head", 4, 0) == 4);
        QVERIFY(pwrite(fd, "middle", 6, 32 << 20) == 6);
        QVERIFY(ftruncate(fd, 64 << 20) == 0);
        close(fd);
    }
    struct stat original;
    QVERIFY(stat(path.constData(), &original) == 0);
    if (original.st_blocks * 512 >= original.st_size)
        QSKIP("the file system of the temporary folder keeps no holes");
    WindowInFolder window(folder.path());
    QCOMPARE(pickAndSave(window, 0, QStringLiteral("renamed")), QStringList());
    const QByteArray copy = bytesOf(folder.filePath(backup + QLatin1Char('/') + name));
    struct stat copied;
    QVERIFY(stat(copy.constData(), &copied) == 0);
    QCOMPARE(copied.st_size, original.st_size);
    QVERIFY2(copied.st_blocks <= original.st_blocks,
             qPrintable(QStringLiteral("%1 blocks for %2").arg(copied.st_blocks).arg(original.st_blocks)));
    QCOMPARE(contentOf(QFile::decodeName(copy)), contentOf(folder.filePath(QStringLiteral("renamed"))));
}

void TestRename::volumes_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<bool>("ignoresCase");
    QTest::newRow("FAT through fusefat") << "fusefat" << true;
    QTest::newRow("exFAT through exfat-fuse") << "exfat-fuse" << true;
    QTest::newRow("NTFS through ntfs-3g") << "ntfs-3g" << false;
    QTest::newRow("FAT through the kernel") << "vfat" << true;
}

void TestRename::volumes()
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

void TestRename::readOnlyVolume()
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

void TestRename::noRoomForTheCopy()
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

void TestRename::cancelDuringCopy()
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

void TestRename::closedDuringTheCopy_data()
{
    // Whether the window's close box is used only once the progress dialog shows.
    QTest::addColumn<bool>("dialogShown");
    QTest::newRow("closed while the progress dialog shows") << true;
    QTest::newRow("closed in the first half second") << false;
}

void TestRename::closedDuringTheCopy()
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

void TestRename::cancelWhileTheVolumeStalls_data()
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

void TestRename::cancelWhileTheVolumeStalls()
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

void TestRename::inputWaitsForTheSave_data()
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

void TestRename::inputWaitsForTheSave()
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

void TestRename::exitWaitsForTheSave_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Alt+X") << "key";
    QTest::newRow("a click on E&xit") << "click";
    // As a screen reader gives the command, with no input.
    QTest::newRow("the command itself") << "trigger";
}

void TestRename::exitWaitsForTheSave()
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

void TestRename::refusedNameShown_data()
{
    // A new name with a control character, as the refusal shows it: C0 and DEL as their
    // pictures, C1, which has none, by its code point, and never as U+FFFD, which stands for
    // bytes that are not UTF-8.
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("shown");
    QTest::newRow("line feed") << "a\nb" << "\"a\u240ab\"";
    QTest::newRow("DEL") << "a\u007fb" << "\"a\u2421b\"";
    QTest::newRow("U+0080, the first of C1") << "a\u0080b" << "\"a<U+0080>b\"";
    QTest::newRow("next line U+0085") << "a\u0085b" << "\"a<U+0085>b\"";
    QTest::newRow("U+009B, which a terminal takes as ESC [") << "a\u009bb" << "\"a<U+009B>b\"";
    QTest::newRow("U+009F, the last of C1") << "\u009f" << "\"<U+009F>\"";
}

void TestRename::refusedNameShown()
{
    QFETCH(QString, edited);
    QFETCH(QString, shown);
    TempFolder folder;
    folder.createFile(nameOfLength(64), "plain");
    WindowInFolder window(folder.path());
    pickFirst(window, edited);
    const QStringList messages = saveWatched(window.control<QPushButton>(ObjectNames::save));
    QVERIFY2(told(messages, {"keeps its name", "control character", shown}), qPrintable(messages.join(QLatin1Char('|'))));
    QVERIFY2(!messages.first().contains(QChar(QChar::ReplacementCharacter)), qPrintable(messages.first()));
}

QTEST_MAIN(TestRename)
#include "test_rename.moc"
