// SPDX-License-Identifier: MIT
// Save in folders where others' files, rights and owners are at stake: root saving in a user's
// folder, entries of other users and groups, rights inherited from Backup, and a user who
// changes the folder over and over while a Save runs.

#include "fixture.h"
#include "helpers.h"
#include "save.h"
#include "tree.h"
#include "platform/files.h"

#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QByteArray tail(63, 'x');
const QString backupFolder = QStringLiteral("Backup/ folder 0755");

// Tries a race raceTries() times, each in a folder of its own, with the racer at work from the
// listing to the end of the Save: `arrange` makes the listed file `name` and what the racer
// needs, and gives the racer's arguments; `faulty` tells from the folder and the messages
// whether the fault showed. Gives the number of tries in which it did.
int faultyRaces(const std::function<QStringList(const QByteArray &in)> &arrange,
                const std::function<bool(const TempFolder &, const QStringList &)> &faulty)
{
    int faults = 0;
    for (int attempt = 0; attempt < raceTries(); ++attempt) {
        TempFolder folder;
        const QByteArray in = bytesOf(folder.path()) + '/';
        const QStringList arguments = arrange(in);
        if (geteuid() == 0) {
            // Each race makes only some of these entries; the others are not there to give.
            for (const QByteArray &entry : {QByteArray(), 'p' + tail, QByteArray("real"), QByteArray("fifo"),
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
        faults += faulty(folder, messages);
        if (treeOf(bytesOf(folder.path())).join(QLatin1Char('|')).contains(QLatin1String(".brevitool")))
            qFatal("a temporary entry was left behind");
    }
    qInfo("the fault showed in %d of %d tries", faults, raceTries());
    return faults;
}
}

class TestRenameOwners : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void entriesOfOthers_data();
    void entriesOfOthers();
    void backupKeepsTheGroup_data();
    void backupKeepsTheGroup();
    void backupsOfRootBelongToTheirOwners_data();
    void backupsOfRootBelongToTheirOwners();
    void shelterLeftByAKill_data();
    void shelterLeftByAKill();

    // Races: each tries its race many times against a helper that loops the change, and counts
    // the tries in which the fault shows.
    void fifoSwappedIn_data();
    void fifoSwappedIn();
    void fileReplacedDuringTheCopy();
    void backupSwappedForRootsFolder();

private:
    TempFolder state;
};

void TestRenameOwners::initTestCase()
{
    prepareSaves(state);
}

void TestRenameOwners::cleanup()
{
    const QString left = leftBehind();
    QVERIFY2(left.isEmpty(), qPrintable(left));
}

void TestRenameOwners::entriesOfOthers_data()
{
    // How the folder is made before the listing, and between the listing and the click; whether
    // only root can make it; the new name; the folder afterwards, and the message.
    QTest::addColumn<Arrange>("arrange");
    QTest::addColumn<Arrange>("afterListing");
    QTest::addColumn<bool>("rootOnly");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("message");
    const Arrange nothing;
    const QString t = QString::fromLatin1(tail);
    const QByteArray plain = 'p' + tail;

    // Root saving a user's set-user-ID program must not leave a root-owned one in Backup.
    QTest::newRow("set-user-ID file") << Arrange([](const HostileFolders &f) {
        createRaw(f.in() + 's' + tail, "program", 04755);
        return QString();
    }) << nothing << false << "short"
        << QStringList{backupFolder, "Backup/s" + t + " file 0755 program", "short file 4755 program"} << QStringList();
    // Another user's file, readable in itself but kept in a folder that others cannot enter.
    QTest::newRow("a link to a file in a private folder") << Arrange([](const HostileFolders &f) {
        if (mkdir(f.ownersPath() + "/private", 0700) != 0)
            qFatal("cannot make the private folder");
        createRaw(f.ownersPath() + "/private/notes", "notes");
        if (symlink(f.ownersPath() + "/private/notes", f.in() + 'k' + tail) != 0)
            qFatal("cannot make the link");
        return QString();
    }) << nothing << false << "renamed"
        << QStringList{backupFolder, "Backup/k" + t + " file 0600 notes", "renamed link -> <owners>/private/notes"}
        << QStringList();
    // Another user's Backup in a shared folder would hold a copy that they can read.
    QTest::newRow("another user's Backup in a shared folder") << Arrange([plain](const HostileFolders &f) {
        createRaw(f.in() + plain, "plain", 0640);
        if (mkdir(f.in() + "Backup", 0755) != 0 || chmod(f.in(), 01777) != 0 || chown(f.in() + "Backup", user, group) != 0)
            qFatal("cannot give Backup away");
        return QString();
    }) << nothing << true << "renamed" << QStringList{"Backup/ folder 0755", "renamed file 0640 plain"}
        << QStringList{"No backup copy", "belongs to another user", "now has the name \"renamed\""};
    // What is made in Backup would give a user of the owner's choosing the right to read it.
    QTest::newRow("Backup with a default ACL") << Arrange([plain](const HostileFolders &f) {
        createRaw(f.in() + plain, "plain", 0640);
        if (mkdir(f.in() + "Backup", 0755) != 0)
            qFatal("cannot make Backup");
        return grantInheritedRights(f.in() + "Backup", 4343)
            ? QString() : QStringLiteral("no ACLs here: %1").arg(qt_error_string(errno));
    }) << nothing << false << "renamed"
        << QStringList{backupFolder, "Backup/p" + t + " file 0640 plain", "renamed file 0640 plain"} << QStringList();
    // A user's link to a file behind a folder that only root can enter, made so after the
    // listing: root looks at the file through the link with the user's rights alone, so that
    // nothing tells the user of the file, neither a copy nor a rename.
    QTest::newRow("a user's link into root's private folder") << Arrange([](const HostileFolders &f) {
        const QByteArray secret = f.ownersPath() + "/private/secret";
        if (chmod(f.ownersPath(), 0755) != 0 || mkdir(f.ownersPath() + "/private", 0755) != 0)
            qFatal("cannot make root's folder");
        createRaw(secret, "root's alone", 0644);
        if (symlink(secret, f.in() + 'k' + tail) != 0 || lchown(f.in() + 'k' + tail, user, group) != 0
            || chown(f.in(), user, group) != 0)
            qFatal("cannot make the user's link");
        return QString();
    }) << Arrange([](const HostileFolders &f) {
        return chmod(f.ownersPath() + "/private", 0700) == 0 ? QString() : QStringLiteral("cannot close root's folder");
    }) << true << "renamed" << QStringList{"Backup/ folder 0755", "k" + t + " link -> <owners>/private/secret"}
        << QStringList{"neither backed up nor renamed", "cannot be opened as a file", qt_error_string(EACCES)};
}

void TestRenameOwners::entriesOfOthers()
{
    QFETCH(Arrange, arrange);
    QFETCH(Arrange, afterListing);
    QFETCH(bool, rootOnly);
    QFETCH(QString, edited);
    QFETCH(QStringList, after);
    QFETCH(QStringList, message);
    if (rootOnly && geteuid() != 0)
        QSKIP("only root can make entries of another user's");
    saveInHostileFolder(arrange, afterListing, edited, after, message);
}

void TestRenameOwners::backupKeepsTheGroup_data()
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

void TestRenameOwners::backupKeepsTheGroup()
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

void TestRenameOwners::backupsOfRootBelongToTheirOwners_data()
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

void TestRenameOwners::backupsOfRootBelongToTheirOwners()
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

void TestRenameOwners::shelterLeftByAKill_data()
{
    // The preload's mode that holds the step at which the copier, making Backup, is killed.
    QTest::addColumn<QString>("heldStep");
    QTest::newRow("killed at the change of owner") << "held-owner";
    QTest::newRow("killed at the move into place") << "held-naming";
}

void TestRenameOwners::shelterLeftByAKill()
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

void TestRenameOwners::fifoSwappedIn_data()
{
    // Whether the listed link names a file, and the same link to a FIFO takes its place; or the
    // listed file itself changes places with a FIFO.
    QTest::addColumn<bool>("link");
    QTest::newRow("race: a link flipped between a file and a FIFO") << true;
    QTest::newRow("race: a file changing places with a FIFO") << false;
}

void TestRenameOwners::fifoSwappedIn()
{
    // The FIFO is never opened.
    QFETCH(bool, link);
    int watch = -1;
    const int faults = faultyRaces(
        [&](const QByteArray &in) {
            const QByteArray name = in + 'p' + tail;
            createRaw(in + "real", "real");
            if (mkfifo(in + "fifo", 0644) != 0
                || (link && (symlink("real", name) != 0 || symlink("fifo", in + "to fifo") != 0))
                || (!link && rename(in + "real", name) != 0))
                qFatal("cannot make a FIFO and links");
            watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            inotify_add_watch(watch, in + "fifo", IN_OPEN);
            return QStringList{QStringLiteral("exchange"), QString::fromLatin1(name),
                               QString::fromLatin1(in + (link ? "to fifo" : "fifo"))};
        },
        [&](const TempFolder &, const QStringList &) {
            const bool opened = wasOpened(watch);
            close(watch);
            return opened;
        });
    QCOMPARE(faults, 0);
}

void TestRenameOwners::fileReplacedDuringTheCopy()
{
    // Another file is put in the listed one's place, over and over: a Save that says nothing
    // has backed up the very file it renamed.
    const QString name = QStringLiteral("p") + QString::fromLatin1(tail);
    const int faults = faultyRaces(
        [&](const QByteArray &in) {
            createRaw(in + name.toLatin1(), "original");
            return QStringList{QStringLiteral("replace"), QString::fromLatin1(in) + name};
        },
        [&](const TempFolder &folder, const QStringList &messages) {
            return messages.isEmpty()
                && contentOf(folder.filePath(QStringLiteral("Backup/") + name))
                    != contentOf(folder.filePath(QStringLiteral("renamed")));
        });
    QCOMPARE(faults, 0);
}

// Root making Backup for the folder's owner, who swaps a folder of root's in for it over and
// over, each time in a folder put where the racer works: no try gives root's folder away. The
// fault showed in about one of 1000 tries before it was mended.
void TestRenameOwners::backupSwappedForRootsFolder()
{
    if (geteuid() != 0)
        QSKIP("only root gives a folder away");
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
    QCOMPARE(faults, 0);
}

QTEST_MAIN(TestRenameOwners)
#include "test_rename_owners.moc"
