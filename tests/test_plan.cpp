// SPDX-License-Identifier: MIT
// brevitool-check --plan, --apply and the undo through the journal, run as the program they
// are, on real folders: a whole round trip, plans edited by hand or made stale by another
// program, folders that refuse, a FAT volume, and applies killed at random points.

#include "fixture.h"
#include "volume.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <optional>

#include <fcntl.h>
#include <sys/mount.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The path of the program under test comes in as a macro when this test is built, so each run
// starts that one file and not whatever a search path would find.
const QString program = QStringLiteral(BREVITOOL_CHECK);

// What one run of the program left behind. The status stays -1 unless the program ended by itself,
// so a crash, a hang or a failed start cannot pass for one of the exit codes 0, 1 and 2 that the
// tests compare with.
struct Outcome
{
    int status = -1;
    QString out;
    QString err;
};

Outcome check(const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    Outcome outcome;
    // Two minutes is the limit. A program that never started, is still running or died from a
    // signal takes this way out, with both texts left empty.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return outcome;
    outcome.status = process.exitCode();
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

// Paths are bytes and not QString because one fixture name is not valid UTF-8. The parent folder
// must exist already.
void makeFile(const QByteArray &path)
{
    // O_EXCL makes a name that is already there fatal. Without it, two fixture names that fall
    // together on some file system would quietly become one file.
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, path.constData(), size_t(path.size())) != path.size())
        qFatal("cannot make %s", path.constData());
    close(fd);
}

void makeFolder(const QByteArray &path)
{
    if (mkdir(path.constData(), 0755) != 0)
        qFatal("cannot make %s", path.constData());
}

// Every entry below a folder, by its path inside it as bytes, with its inode: which entry has
// which name.
using Tree = QMap<QByteArray, quint64>;
// nftw() takes a plain function with no argument for the caller's data, so its callback reaches
// the map and the length of the root through these two. They are valid only during a walk, and
// treeOf() sets both afresh each time, so two walks must not overlap.
Tree *walked = nullptr;
size_t rootLength = 0;

// The map is sorted by path, so two trees compare equal whatever order the walk met the entries
// in. The folder itself is an entry too, with an empty path.
Tree treeOf(const QString &folder)
{
    Tree tree;
    walked = &tree;
    const QByteArray root = QFile::encodeName(folder);
    rootLength = size_t(root.size());
    // FTW_PHYS reports a symbolic link as itself and does not follow it. Cutting off the root
    // turns "/tmp/x/short.txt" below "/tmp/x" into "/short.txt", with its slash.
    nftw(root.constData(), [](const char *path, const struct stat *status, int, FTW *) {
        walked->insert(QByteArray(path + rootLength), quint64(status->st_ino));
        return 0;
    }, 64, FTW_PHYS);
    return tree;
}

QByteArray bytes(const QString &text)
{
    return text.toUtf8();
}

// A file that cannot be opened reads as an empty string, so callers notice it by the content they
// then miss.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeAll(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
        qFatal("cannot write %s", qPrintable(path));
}

// The new name that a plan in CSV gives the entry whose name begins so.
QString newNameIn(const QString &plan, const QString &nameStart)
{
    for (const QString &line : plan.split(QStringLiteral("\r\n"))) {
        const QStringList fields = line.split(QLatin1Char(','));
        if (fields.size() == 8 && fields[1].startsWith(nameStart))
            return fields[2];
    }
    return {};
}

// Starts an apply of the plan with the preload in a mode that holds it at some step, and
// kills it there.
void killWhereHeld(const QString &plan, const char *mode, const QByteArray &hold)
{
    makeFile(hold);
    QProcess apply;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(BREVITOOL_FAKEFS));
    environment.insert(QStringLiteral("BREVITOOL_FAKE_FS"), QString::fromLatin1(mode));
    environment.insert(QStringLiteral("BREVITOOL_HOLD"), QFile::decodeName(hold));
    apply.setProcessEnvironment(environment);
    apply.start(program, {QStringLiteral("--apply"), plan});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QFile::decodeName(hold + "-reached")), 20000);
    apply.kill();
    QVERIFY(apply.waitForFinished());
    QCOMPARE(unlink(hold.constData()), 0);
}

// Who races an apply that root makes: a user and a group of nobody's.
const uid_t user = 4141;
const gid_t group = 4242;

struct stat statusOf(const QByteArray &path)
{
    struct stat status;
    if (lstat(path.constData(), &status) != 0)
        qFatal("cannot find %s", path.constData());
    return status;
}

// A plan's row in CSV for the entry at folder/name, as a plan made in tree would have it.
QByteArray planRow(const QByteArray &tree, const QByteArray &folder, const QByteArray &name,
                   const QByteArray &newName, const struct stat &status, const char *type = "file")
{
    return folder + "," + name + "," + newName + "," + QByteArray::number(quint64(status.st_dev)) + ","
        + QByteArray::number(quint64(status.st_ino)) + "," + type + "," + tree + ",joliet\r\n";
}

const QByteArray planHeader = "folder,name,new-name,device,inode,type,tree,target\r\n";

void writeBytes(const QByteArray &path, const QByteArray &content)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write %s", path.constData());
}

// A user who swaps two entries over and over while an apply runs (tests/racer.c), as another
// user than root.
class Racer
{
public:
    Racer(const QByteArray &one, const QByteArray &other)
    {
        process.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(user),
                      QStringLiteral("--regid=%1").arg(group), QStringLiteral("--clear-groups"),
                      QStringLiteral("--"), QStringLiteral(BREVITOOL_RACER), QStringLiteral("exchange"),
                      QFile::decodeName(one), QFile::decodeName(other)});
        ready = process.waitForReadyRead(10000) && process.readLine().trimmed() == "ready";
    }
    ~Racer()
    {
        process.kill();
        process.waitForFinished();
    }
    bool ready = false;

private:
    QProcess process;
};

const QString longName =
    QStringLiteral("The quick brown fox jumps over the lazy dog and keeps on running far away");

// Names made of random parts, together holding every byte a name may have (all but NUL and
// '/'), each of the kinds of character a check tells apart, what a spreadsheet takes for a
// formula, what CSV and JSON quote or escape, the shown form's own escapes, and bytes that are
// no UTF-8. Each is long enough that a plan renames it.
QList<QByteArray> generatedNames(QRandomGenerator &random, int count)
{
    static const QByteArrayList parts{
        ",", "\"", "\"\"", "\r", "\n", "\r\n", "\\", "\\\\", "\\x41", "\\x4", "\\xZZ", "\\x",
        "*", ":", ";", "?", "<", ">", "|", " ", ".", "..", "\t", "\x1b[31m", "\x7f", "{", "}", "[", "]",
        "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x8e\x89", "\xc3", "\xed\xa0\x80",
        "\xf4\x90\x80\x80", "\xc0\xaf", "\xff\xfe", "\xef\xbb\xbf", "\xef\xbf\xbd",
        "\xef\xbf\xbe", "\xc2\x85", "\xc2\x9b", "\xe2\x80\xa8", "e\xcc\x81", "\xc7\x85",
        "\xc4\xb0", "\xef\xbc\xa1", "\xe3\x81\x82", "CLASH", "clash"};
    static const QByteArrayList starts{"", "-", "=", "+", "@", "\"", ",", "\\x40", "\\", " ", ".",
                                       "\xef\xbb\xbf"};
    QList<QByteArray> names;
    for (int index = 0; index < count; ++index) {
        QByteArray name = starts[random.bounded(int(starts.size()))];
        // The bytes 1 to 255 in turn, with '/' left out, then random ones.
        int byte = index < 254 ? index + 1 : random.bounded(1, 256);
        if (byte == '/')
            byte = 255;
        if (random.bounded(4) == 0)
            name.prepend(char(byte));
        else
            name += char(byte);
        for (int part = random.bounded(1, 6); part > 0; --part)
            name += parts[random.bounded(int(parts.size()))];
        while (name.size() < 80)
            name += "filler ";
        if (random.bounded(3) == 0)
            name.insert(random.bounded(int(name.size())), parts[random.bounded(int(parts.size()))]);
        if (name.size() > 255)
            name.truncate(255);
        names.append(name);
    }
    return names;
}
}

class TestPlan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void roundTrip_data();
    void roundTrip();
    void everyNameReadsBack_data();
    void everyNameReadsBack();
    void samePlanWithAnyJobs();
    void foldersSwappedDuringTheWalk();
    void planEditedByHand();
    void strictReading_data();
    void strictReading();
    void forItsOwnTarget();
    void pathsTheTargetCannotHold();
    void clashesOfEveryCaseRule_data();
    void clashesOfEveryCaseRule();
    void deepPathsFitTheTargets_data();
    void deepPathsFitTheTargets();
    void atOddsWithItself_data();
    void atOddsWithItself();
    void staleRows();
    void readOnlyFolder();
    void fatVolume();
    void killedAtRandomPoints_data();
    void killedAtRandomPoints();
    void killedAtTheClaim_data();
    void killedAtTheClaim();
    void killedChangingCase_data();
    void killedChangingCase();
    void confinedToItsTrees();
    void anotherUsersPlan();
    void linksToThePlan();
    void journalsNeverReplace();
    void claimLeftByAKill();
    void journalOnAFullVolume();
    void beyondPathMax();
    void racingUser_data();
    void racingUser();
    void largeInodes();
    void argumentsKeepTheirBytes();

private:
    // A tree with each kind of name a disc cannot hold, in `folder`.
    static void makeFixture(const QString &folder);
};

// A test leaves no window and no volume behind.
void TestPlan::cleanup()
{
    const QString left = leftBehind();
    QVERIFY2(left.isEmpty(), qPrintable(left));
}

void TestPlan::makeFixture(const QString &folder)
{
    const QByteArray root = QFile::encodeName(folder);
    // Two long folders, one inside the other, with a long file in each: the path of an inner entry
    // changes when a folder above it is renamed, so the order of the renames matters in both
    // directions, apply and undo.
    const QByteArray deep = root + "/" + bytes(longName) + " folder";
    makeFolder(deep);
    makeFolder(deep + "/" + bytes(longName) + " inner folder");
    makeFile(deep + "/" + bytes(longName) + " inner folder/" + bytes(longName) + ".txt");
    makeFile(deep + "/" + bytes(longName) + ".txt");
    makeFile(root + "/" + bytes(longName) + ".mp3");
    // It begins with the same 73 characters as the name before and has the same ending, so cutting
    // both to 64 would give one name twice.
    makeFile(root + "/" + bytes(longName) + " and more.mp3");
    makeFile(root + "/What? Why: because*.txt");
    // These two differ only in case, so the folder must be on a file system that tells case apart;
    // elsewhere the second makeFile() stops the test.
    makeFile(root + "/Clash.txt");
    makeFile(root + "/CLASH.TXT");
    // The byte e9 alone is not valid UTF-8. The next name has a character of four UTF-8 bytes,
    // which lies beyond the 16 bits of one UTF-16 unit.
    makeFile(root + "/caf\xe9.txt");
    makeFile(root + "/Party \xf0\x9f\x8e\x89.jpg");
    makeFile(root + "/short.txt");
    // The link has the long name, while its target is short and stays as it is. A rename has to
    // act on the link itself.
    if (symlink("short.txt", (root + "/" + bytes(longName) + " link").constData()) != 0)
        qFatal("cannot make a link");
    // Opening a FIFO to read waits until somebody writes, so a program that opened its entries
    // would hang here and come back from check() with -1.
    if (mkfifo((root + "/" + bytes(longName) + " fifo").constData(), 0644) != 0)
        qFatal("cannot make a FIFO");
}

void TestPlan::roundTrip_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("csv") << "csv";
    QTest::newRow("json") << "json";
}

void TestPlan::roundTrip()
{
    QFETCH(QString, format);
    TempFolder place;
    place.createDir(QStringLiteral("tree"));
    const QString tree = place.filePath(QStringLiteral("tree"));
    makeFixture(tree);
    const Tree before = treeOf(tree);
    // The plan lies beside the tree, so neither it nor its journal shows up in treeOf(tree). It
    // has the same name without an ending in both formats, and --apply is not told which one it
    // gets.
    const QString plan = place.filePath(QStringLiteral("plan"));

    const Outcome planned = check({QStringLiteral("--plan"), plan, QStringLiteral("--format"), format, tree});
    // With --plan, status 1 means that there are entries to rename; 0, as in the second plan
    // below, means that there are none.
    QCOMPARE(planned.status, 1);
    QCOMPARE(treeOf(tree), before); // a plan renames nothing
    const Outcome applied = check({QStringLiteral("--apply"), plan});
    QCOMPARE(applied.err.count(QStringLiteral("not renamed:")), 0);
    QCOMPARE(applied.status, 0);
    // Of the 14 entries made, two keep their names: short.txt and one of the clashing pair. That
    // leaves 12, the link, the FIFO and both folders among them.
    QVERIFY2(applied.err.contains(QStringLiteral("12 renamed, 0 not renamed")), qPrintable(applied.err));

    // Every entry is still there, each with a name the disc holds: a new plan has nothing to do.
    const Tree after = treeOf(tree);
    QCOMPARE(after.size(), before.size());
    // The same inodes in the same number: the entries were renamed, not copied and not written
    // over each other.
    QCOMPARE(QSet<quint64>(after.begin(), after.end()), QSet<quint64>(before.begin(), before.end()));
    // Only one of the clashing pair has to give way: CLASH.TXT keeps its name and Clash.txt gets
    // the number.
    QVERIFY(after.contains("/Clash (2).txt"));
    QVERIFY(after.contains("/CLASH.TXT"));
    QVERIFY(after.contains("/caf_.txt"));
    QVERIFY(after.contains("/Party _.jpg"));
    QVERIFY(after.contains("/short.txt"));
    const Outcome again = check({QStringLiteral("--plan"), place.filePath(QStringLiteral("again")), tree});
    QCOMPARE(again.status, 0);

    // The journal undoes all of it: every entry has its old name again.
    const Outcome undone = check({QStringLiteral("--apply"), plan + QStringLiteral(".journal")});
    QCOMPARE(undone.status, 0);
    QCOMPARE(treeOf(tree), before);
    // Qt cannot name it to remove the folder.
    QCOMPARE(unlink((QFile::encodeName(tree) + "/caf\xe9.txt").constData()), 0);
}

void TestPlan::everyNameReadsBack_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("csv") << "csv";
    QTest::newRow("json") << "json";
}

void TestPlan::everyNameReadsBack()
{
    // Every generated name is in the plan, as a file's name or in a folder's path; the plan
    // and then its journal, read back, rename each entry and then put back each name exactly.
    QFETCH(QString, format);
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    const QByteArray told = "seed " + QByteArray::number(seed);
    TempFolder place;
    place.createDir(QStringLiteral("tree"));
    const QString tree = place.filePath(QStringLiteral("tree"));
    const QByteArray root = QFile::encodeName(tree);
    const QList<QByteArray> names = generatedNames(random, 400);
    QList<QByteArray> folders{root};
    int entries = 0;
    for (const QByteArray &name : names) {
        const QByteArray &folder = folders[random.bounded(int(folders.size()))];
        const QByteArray path = folder + "/" + name;
        struct stat taken;
        if (lstat(path.constData(), &taken) == 0)
            continue;
        ++entries;
        // Every tenth a folder, which the next names may go into.
        if (entries % 10 == 0 && folders.size() < 12) {
            makeFolder(path);
            folders.append(path);
        } else {
            makeFile(path);
        }
    }
    const Tree before = treeOf(tree);
    QCOMPARE(before.size(), entries + 1);

    const QString plan = place.filePath(QStringLiteral("plan"));
    const Outcome planned = check({QStringLiteral("--plan"), plan, QStringLiteral("--format"), format, tree});
    QVERIFY2(planned.status == 1, told + planned.err.toUtf8());
    const Outcome applied = check({QStringLiteral("--apply"), plan});
    QVERIFY2(applied.status == 0, told + applied.err.toUtf8());
    QVERIFY2(applied.err.contains(QStringLiteral("%1 renamed, 0 not renamed, 0 unchanged").arg(entries)),
             told + applied.err.toUtf8());
    const Tree after = treeOf(tree);
    QCOMPARE(QSet<quint64>(after.begin(), after.end()), QSet<quint64>(before.begin(), before.end()));

    // The journal is in the plan's format.
    const QString journal = plan + QStringLiteral(".journal");
    QCOMPARE(readAll(journal).startsWith(QLatin1Char('[')), format == QLatin1String("json"));
    const Outcome undone = check({QStringLiteral("--apply"), journal});
    QVERIFY2(undone.status == 0, told + undone.err.toUtf8());
    QVERIFY2(treeOf(tree) == before, told);
    // Qt cannot name them to remove the tree.
    for (auto entry = before.keyBegin(); entry != before.keyEnd(); ++entry) {
        if (!entry->isEmpty())
            QCOMPARE(remove((root + *entry).constData()) == 0 || errno == ENOTEMPTY, true);
    }
    for (auto folder = folders.crbegin(); folder != folders.crend(); ++folder)
        rmdir(folder->constData());
}

void TestPlan::samePlanWithAnyJobs()
{
    // The same tree gives the same plan, byte for byte, however many threads read it.
    TempFolder place;
    const QByteArray root = QFile::encodeName(place.path()) + "/tree";
    makeFolder(root);
    QRandomGenerator random(QRandomGenerator::global()->generate());
    for (int folder = 0; folder < 120; ++folder) {
        QByteArray path = root;
        for (int depth = random.bounded(1, 4); depth > 0; --depth) {
            path += "/" + QByteArray::number(random.bounded(40)) + " " + bytes(longName);
            mkdir(path.constData(), 0755);
        }
        for (int file = random.bounded(1, 6); file > 0; --file)
            close(open((path + "/" + QByteArray::number(random.bounded(1000)) + " " + bytes(longName)).constData(),
                       O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    }
    for (const char *format : {"csv", "json"}) {
        QStringList plans;
        for (const char *jobs : {"1", "3", "8"}) {
            const QString plan = place.filePath(QStringLiteral("plan-%1.%2").arg(QLatin1String(jobs), QLatin1String(format)));
            QCOMPARE(check({QStringLiteral("--plan"), plan, QStringLiteral("--jobs"), QLatin1String(jobs),
                            QStringLiteral("--format"), QLatin1String(format), QFile::decodeName(root)}).status, 1);
            plans.append(readAll(plan));
        }
        QVERIFY(plans[0].count(QLatin1Char('\n')) > 200);
        QCOMPARE(plans[1], plans[0]);
        QCOMPARE(plans[2], plans[0]);
    }
}

void TestPlan::foldersSwappedDuringTheWalk()
{
    // With few files allowed open, the walk reaches a folder again by name from one further
    // up; a user swaps two folders over and over meanwhile. Whatever was read at a path, every
    // row below it comes from the one folder read there, never partly from its twin.
    if (geteuid() != 0)
        QSKIP("the racing user is another user than root's, which only root can start");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("prlimit")).isEmpty())
        QSKIP("setpriv, which starts the racing user, or prlimit is not installed");
    TempFolder place;
    QCOMPARE(chown(QFile::encodeName(place.path()).constData(), user, group), 0);
    const QByteArray root = QFile::encodeName(place.path()) + "/tree";
    makeFolder(root);
    // A chain whose every folder has subfolders beside the next one, which wait with its
    // handle open while the walk goes down: it runs out of handles and reopens folders by name.
    QByteArray deep = root;
    for (int depth = 0; depth < 30; ++depth) {
        deep += "/d" + QByteArray::number(depth);
        makeFolder(deep);
        for (int side = 0; side < 5; ++side)
            makeFolder(deep + "/side " + QByteArray::number(side));
    }
    const QByteArray swapped = deep + "/swapped";
    makeFolder(swapped);
    QCOMPARE(chown(swapped.constData(), user, group), 0);
    QHash<quint64, char> twinOf; // which twin each file below them is in
    for (const char *twin : {"A", "B"}) {
        QByteArray path = swapped + "/" + twin;
        for (int depth = 0; depth < 6; ++depth) {
            makeFolder(path);
            makeFile(path + "/" + bytes(longName) + ".txt");
            twinOf.insert(quint64(statusOf(path + "/" + bytes(longName) + ".txt").st_ino), twin[0]);
            path += "/level";
        }
    }
    const Racer racer(swapped + "/A", swapped + "/B");
    QVERIFY(racer.ready);
    int mixed = 0, unreadable = 0;
    const int runs = 40;
    for (int run = 0; run < runs; ++run) {
        const QString plan = place.filePath(QStringLiteral("plan.csv"));
        QProcess planning;
        planning.start(QStringLiteral("prlimit"), {QStringLiteral("--nofile=40:40"), program, QStringLiteral("--plan"),
                                                   plan, QStringLiteral("--jobs"), QStringLiteral("2"), QFile::decodeName(root)});
        QVERIFY(planning.waitForFinished(60000));
        unreadable += planning.exitCode() == 2;
        QHash<QByteArray, QSet<char>> twinsAt; // the twins whose files are listed below each path
        for (const QByteArray &line : readAll(plan).toUtf8().split('\n')) {
            const QByteArrayList fields = line.split(',');
            if (fields.size() < 8 || !fields[0].startsWith(swapped + "/"))
                continue;
            const QByteArray top = fields[0].mid(swapped.size() + 1, 1);
            twinsAt[top].insert(twinOf.value(fields[4].toULongLong(), '?'));
        }
        for (const QSet<char> &twins : twinsAt)
            mixed += twins.size() > 1;
    }
    qInfo("%d paths with rows of both twins below them in %d plans; %d plans told of a folder moved", mixed, runs,
          unreadable);
    QCOMPARE(mixed, 0);
}

void TestPlan::planEditedByHand()
{
    TempFolder place;
    const QByteArray root = QFile::encodeName(place.path());
    for (const char *tag : {"one", "two", "three", "four"})
        makeFile(root + "/" + tag + " " + bytes(longName) + ".txt");
    const QString plan = place.filePath(QStringLiteral("plan.csv"));
    QCOMPARE(check({QStringLiteral("--plan"), plan, place.path()}).status, 1);
    QCOMPARE(check({QStringLiteral("--plan"), place.filePath(QStringLiteral("plan.json")),
                    QStringLiteral("--format"), QStringLiteral("json"), place.path()}).status, 1);
    const QString four = newNameIn(readAll(plan), QStringLiteral("four "));
    QVERIFY(four.startsWith(QStringLiteral("four The quick")));

    // As a spreadsheet saves it: a byte-order mark, rows in another order, line ends of its
    // own, blank lines at the end, a new name with a comma and quotes, one put back to the old
    // name (kept), one beyond ASCII.
    QStringList lines = readAll(plan).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 5);
    const auto edited = [&](const QString &tag, const QString &newName) {
        for (QString &line : lines) {
            QStringList fields = line.split(QLatin1Char(','));
            if (fields[1].startsWith(tag + QLatin1Char(' '))) {
                fields[2] = newName;
                line = fields.join(QLatin1Char(','));
            }
        }
    };
    edited(QStringLiteral("one"), QStringLiteral("\"First, \"\"the\"\" one.txt\""));
    edited(QStringLiteral("two"), QStringLiteral("two ") + longName + QStringLiteral(".txt"));
    edited(QStringLiteral("three"), QStringLiteral("Caf\u00e9 \u00fcber alles.txt"));
    std::reverse(lines.begin() + 1, lines.end());
    writeAll(plan, QStringLiteral("\ufeff") + lines.join(QStringLiteral("\n")) + QStringLiteral("\n\r\n\n"));

    const Outcome applied = check({QStringLiteral("--apply"), plan});
    QVERIFY2(applied.status == 0, qPrintable(applied.err));
    QVERIFY2(applied.err.contains(QStringLiteral("3 renamed, 0 not renamed, 1 unchanged")), qPrintable(applied.err));
    QStringList names = QDir(place.path()).entryList(QDir::Files);
    for (const char *plans : {"plan.csv", "plan.json", "plan.csv.journal"})
        names.removeAll(QLatin1String(plans));
    const QStringList expected{QStringLiteral("First, \"the\" one.txt"), QStringLiteral("two ") + longName + QStringLiteral(".txt"),
                               four, QStringLiteral("Caf\u00e9 \u00fcber alles.txt")};
    QCOMPARE(QSet<QString>(names.begin(), names.end()), QSet<QString>(expected.begin(), expected.end()));

    // A new name the target cannot hold refuses the plan whole, with its reason.
    QString json = readAll(place.filePath(QStringLiteral("plan.json")));
    QVERIFY(json.contains(four));
    json.replace(four, QStringLiteral("four: too.txt"));
    writeAll(place.filePath(QStringLiteral("plan.json")), json);
    const Outcome refused = check({QStringLiteral("--apply"), place.filePath(QStringLiteral("plan.json"))});
    QCOMPARE(refused.status, 2);
    QVERIFY2(refused.err.contains(QStringLiteral(": a joliet disc cannot hold the new name")),
             qPrintable(refused.err));
    QVERIFY(refused.err.contains(QStringLiteral("nothing was renamed")));
    QVERIFY(QFile::exists(place.filePath(four)));
    QVERIFY(!QFile::exists(place.filePath(QStringLiteral("plan.json.journal"))));
}

void TestPlan::strictReading_data()
{
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("unshown"); // what the message must not hold
    const QString header = QStringLiteral("folder,name,new-name,device,inode,type,tree,target\n");
    const QString row = QStringLiteral("%1,old.txt,new.txt,%2,%3,file,%1,joliet\n");
    QTest::newRow("the findings, not a plan")
        << "kind,length,path,detail\nlong-name,70,a,\n" << "line 1: it is no plan: its first line names none"
        << "kind";
    QTest::newRow("a secret, not a plan")
        << "root:$6$ZmFrZWhhc2g$c2VjcmV0:19000:0:99999:7:::\n" << "line 1: it is no plan" << "ZmFrZWhhc2g";
    QTest::newRow("separated by semicolons")
        << QString(header).replace(QLatin1Char(','), QLatin1Char(';')) + "DIR;old.txt;new.txt;DEV;INO;file;DIR;joliet\n"
        << "line 1: its fields are separated by semicolons, not commas; save it as CSV with commas" << "DIR";
    QTest::newRow("a control character in a column")
        << "folder,name,new-name,device,inode,type,tree,target,\u001b[2Jx\n" << "line 1: '\\x1b[2Jx' is no column"
        << "\u001b";
    QTest::newRow("a NUL in a number")
        << header + QStringLiteral("DIR,old.txt,new.txt,1\u00002,INO,file,DIR,joliet\n") << "line 2: the device '1\\x002' is no number"
        << QStringLiteral("\u0000");
    QTest::newRow("unknown column") << "folder,name,new-name,device,inode,type,tree,target,note\n" << "line 1: 'note' is no column" << QString();
    QTest::newRow("missing column") << "folder,name,new-name,device,type,tree,target\n" << "line 1: the column 'inode' is missing" << QString();
    QTest::newRow("a column twice") << "folder,name,name,new-name,device,inode,type,tree,target\n" << "line 1: the column 'name' comes twice" << QString();
    QTest::newRow("too few fields") << header + row + "DIR,old.txt,new.txt,1,2,file,DIR\n" << "line 3: the row has 7 fields" << QString();
    QTest::newRow("too many fields") << header + "DIR,old.txt,new.txt,DEV,INO,file,DIR,Smith, John.txt\n"
                                     << "line 2: the row has 9 fields" << QString();
    QTest::newRow("a separator in the new name") << header + "DIR,old.txt,sub/new.txt,DEV,INO,file,DIR,joliet\n"
                                                 << "line 2: the new name 'sub/new.txt' holds a separator" << QString();
    QTest::newRow("a NUL in the name") << header + "DIR,old\\x00.txt,new.txt,DEV,INO,file,DIR,joliet\n"
                                       << "line 2: the name 'old\\x00.txt' holds a separator or a NUL" << QString();
    QTest::newRow("a lone backslash") << header + "DIR,old.txt,new\\name.txt,DEV,INO,file,DIR,joliet\n"
                                      << "line 2: the new name is not UTF-8, or has a backslash" << QString();
    QTest::newRow("dot dot") << header + "DIR,old.txt,..,DEV,INO,file,DIR,joliet\n" << "line 2: the new name '..' is no name" << QString();
    QTest::newRow("not a number") << header + "DIR,old.txt,new.txt,12a,INO,file,DIR,joliet\n" << "line 2: the device '12a' is no number" << QString();
    QTest::newRow("unknown type") << header + "DIR,old.txt,new.txt,DEV,INO,pipe,DIR,joliet\n" << "line 2: the type 'pipe' is none of" << QString();
    QTest::newRow("an unclosed quote") << header + "DIR,\"old.txt,new.txt,DEV,INO,file,DIR,joliet\n" << "line 2: a quoted field is not closed" << QString();
    QTest::newRow("an empty file") << QString() << "line 1: the file is empty" << QString();
    QTest::newRow("JSON that is not") << "[\n{\"folder\":\"DIR\",\n" << "line 3: this is no JSON" << QString();
    QTest::newRow("JSON with an unknown key")
        << "[\n{\"folder\":\"DIR\",\"name\":\"old.txt\",\"new-name\":\"new.txt\",\"device\":\"DEV\",\"inode\":\"INO\",\"type\":\"file\",\"tree\":\"DIR\",\"target\":\"joliet\"},\n"
           "{\"folder\":\"DIR\",\"name\":\"old.txt\",\"new-name\":\"x.txt\",\"device\":\"DEV\",\"inode\":\"INO\",\"type\":\"file\",\"tree\":\"DIR\",\"target\":\"joliet\",\"x\":1}\n]\n"
        << "line 3: 'x' is no column" << QString();
    QTest::newRow("JSON with a number not in a string")
        << "[{\"folder\":\"DIR\",\"name\":\"old.txt\",\"new-name\":\"new.txt\",\"device\":DEV,\"inode\":\"INO\",\"type\":\"file\",\"tree\":\"DIR\",\"target\":\"joliet\"}]"
        << "line 1: the device is not a string of digits" << QString();
    QTest::newRow("a plan of an earlier version")
        << "folder,name,new-name,device,inode,type\nDIR,old.txt,new.txt,DEV,INO,file\n"
        << "line 1: the column 'tree' is missing: the plan was made by an earlier version" << QString();
    QTest::newRow("a folder above its tree") << header + row + "DIR/sub/../..,old.txt,new.txt,DEV,INO,file,DIR/sub,joliet\n"
                                              << "line 3: the folder 'DIR/sub/../..' is not in the tree 'DIR/sub'" << QString();
    QTest::newRow("a folder outside its tree") << header + row + "/etc,passwd,passwd (2),DEV,INO,file,DIR,joliet\n"
                                                << "line 3: the folder '/etc' is not in the tree 'DIR'" << QString();
    QTest::newRow("a folder beside its tree") << header + row + "DIR2,old.txt,new.txt,DEV,INO,file,DIR,joliet\n"
                                               << "line 3: the folder 'DIR2' is not in the tree 'DIR'" << QString();
    QTest::newRow("two targets") << header + row + "DIR,old.txt,new.txt,DEV,INO,file,DIR,joliet-long\n"
                                  << "line 3: the target 'joliet-long' is not that of the rows before, 'joliet'" << QString();
    QTest::newRow("an unknown target") << header + "DIR,old.txt,new.txt,DEV,INO,file,DIR,romeo\n"
                                        << "line 2: the target 'romeo' is none of joliet, joliet-long" << QString();
}

void TestPlan::strictReading()
{
    QFETCH(QString, plan);
    QFETCH(QString, error);
    QFETCH(QString, unshown);
    TempFolder place;
    place.createFile(QStringLiteral("old.txt"));
    struct stat status;
    QCOMPARE(stat(QFile::encodeName(place.filePath(QStringLiteral("old.txt"))).constData(), &status), 0);
    // A good row comes first wherever there is one: nothing is renamed, not even it.
    plan.replace(QStringLiteral("%1"), QStringLiteral("DIR")).replace(QStringLiteral("%2"), QStringLiteral("DEV"))
        .replace(QStringLiteral("%3"), QStringLiteral("INO"));
    plan.replace(QStringLiteral("DIR"), place.path()).replace(QStringLiteral("DEV"), QString::number(status.st_dev))
        .replace(QStringLiteral("INO"), QString::number(status.st_ino));
    error.replace(QStringLiteral("DIR"), place.path());
    const QString planPath = place.filePath(QStringLiteral("plan"));
    writeAll(planPath, plan);

    const Outcome applied = check({QStringLiteral("--apply"), planPath});
    QCOMPARE(applied.status, 2);
    QVERIFY2(applied.err.contains(error), qPrintable(applied.err));
    QVERIFY(applied.err.contains(QStringLiteral("nothing was renamed")));
    QVERIFY2(unshown.isEmpty() || !applied.err.contains(unshown), qPrintable(applied.err));
    QVERIFY(QFile::exists(place.filePath(QStringLiteral("old.txt"))));
    QVERIFY(!QFile::exists(planPath + QStringLiteral(".journal")));
}

void TestPlan::forItsOwnTarget()
{
    // A plan is applied for the target it was made for, which --target may only repeat.
    TempFolder place;
    const QByteArray root = QFile::encodeName(place.path());
    makeFolder(root + "/tree");
    makeFile(root + "/tree/" + bytes(longName + longName) + ".txt");
    const QString plan = place.filePath(QStringLiteral("plan.csv"));
    QCOMPARE(check({QStringLiteral("--plan"), plan, QStringLiteral("--target"), QStringLiteral("joliet-long"),
                    place.filePath(QStringLiteral("tree"))}).status, 1);
    QVERIFY(newNameIn(readAll(plan), longName.left(20)).size() > 64);
    const Outcome other = check({QStringLiteral("--apply"), plan, QStringLiteral("--target"), QStringLiteral("joliet")});
    QCOMPARE(other.status, 2);
    QVERIFY2(other.err.contains(QStringLiteral("is a plan for joliet-long discs, not joliet; nothing was renamed")),
             qPrintable(other.err));
    QVERIFY(!QFile::exists(plan + QStringLiteral(".journal")));
    const Outcome applied = check({QStringLiteral("--apply"), plan});
    QVERIFY2(applied.status == 0 && applied.err.contains(QStringLiteral("1 renamed")), qPrintable(applied.err));
}

void TestPlan::pathsTheTargetCannotHold()
{
    // A long folder of long names: each name cut to what a Joliet disc holds still leaves the
    // paths too long. The plan gives the names in the folder no more room than its path, with
    // the folder's own new name, leaves them; once it is applied, the check finds nothing.
    TempFolder place;
    const QByteArray root = QFile::encodeName(place.path()) + "/tree";
    makeFolder(root);
    const QByteArray folder = root + "/" + bytes(longName) + " folder";
    makeFolder(folder);
    makeFolder(folder + "/" + bytes(longName) + " inner");
    for (const char *tag : {"one", "two", "three"})
        makeFile(folder + "/" + tag + " " + bytes(longName) + ".txt");
    const Tree before = treeOf(QFile::decodeName(root));
    const Outcome found = check({QFile::decodeName(root)});
    QVERIFY2(found.out.contains(QStringLiteral("long-path")), qPrintable(found.out));
    const QString plan = place.filePath(QStringLiteral("plan.csv"));
    QCOMPARE(check({QStringLiteral("--plan"), plan, QFile::decodeName(root)}).status, 1);
    const Outcome applied = check({QStringLiteral("--apply"), plan});
    QVERIFY2(applied.status == 0 && applied.err.contains(QStringLiteral("5 renamed")), qPrintable(applied.err));
    const Outcome after = check({QFile::decodeName(root)});
    QVERIFY2(after.status == 0, qPrintable(after.out + after.err));
    QCOMPARE(check({QStringLiteral("--apply"), plan + QStringLiteral(".journal")}).status, 0);
    QCOMPARE(treeOf(QFile::decodeName(root)), before);
}

void TestPlan::clashesOfEveryCaseRule_data()
{
    QTest::addColumn<QString>("targets");
    for (const char *targets : {"windows", "fat32", "exfat", "joliet-long", "fat32,windows", "joliet-long,windows",
                                "udf,fat32"})
        QTest::newRow(targets) << QString::fromLatin1(targets);
}

// Names made of letters that the case rules take for one in different ways (dotted and
// dotless i, the Kelvin sign, sharp s, final sigma, title-case digraphs): once a plan for the
// targets is applied, none of them finds a clash, and every entry is still there.
void TestPlan::clashesOfEveryCaseRule()
{
    QFETCH(QString, targets);
    const QStringList letters{QStringLiteral("i"), QStringLiteral("I"), QStringLiteral("\u0131"),
                              QStringLiteral("\u0130"), QStringLiteral("k"), QStringLiteral("K"),
                              QStringLiteral("\u212a"), QStringLiteral("\u00df"), QStringLiteral("ss"),
                              QStringLiteral("SS"), QStringLiteral("\u017f"), QStringLiteral("\u03c3"),
                              QStringLiteral("\u03c2"), QStringLiteral("\u03a3"), QStringLiteral("\u01c4"),
                              QStringLiteral("\u01c5"), QStringLiteral("\u01c6"), QStringLiteral("\u00e9"),
                              QStringLiteral("\u00c9")};
    QRandomGenerator random(5);
    TempFolder place;
    const QByteArray root = QFile::encodeName(place.path()) + "/tree";
    makeFolder(root);
    QSet<QByteArray> made;
    while (made.size() < 120) {
        QString name;
        for (int i = 0, length = random.bounded(1, 4); i < length; ++i)
            name += letters[random.bounded(int(letters.size()))];
        const QByteArray bytes = (name + QStringLiteral(".txt")).toUtf8();
        if (!made.contains(bytes)) {
            made.insert(bytes);
            makeFile(root + "/" + bytes);
        }
    }
    const Tree before = treeOf(QFile::decodeName(root));
    const QStringList forTargets{QStringLiteral("--target"), targets};
    QVERIFY(check(forTargets + QStringList{QFile::decodeName(root)}).out.contains(QStringLiteral("clash")));
    const QString plan = place.filePath(QStringLiteral("plan.csv"));
    QCOMPARE(check(forTargets + QStringList{QStringLiteral("--plan"), plan, QFile::decodeName(root)}).status, 1);
    const Outcome applied = check({QStringLiteral("--apply"), plan});
    QVERIFY2(applied.status == 0, qPrintable(applied.err));
    const Outcome after = check(forTargets + QStringList{QFile::decodeName(root)});
    QVERIFY2(!after.out.contains(QStringLiteral("clash")), qPrintable(after.out));
    const Tree renamed = treeOf(QFile::decodeName(root));
    QCOMPARE(QSet<quint64>(renamed.begin(), renamed.end()), QSet<quint64>(before.begin(), before.end()));
}

namespace {
// A name of `units` UTF-16 units: the tag, then the filler as often as it fits, then "x" up to
// the end, and `end` last.
QByteArray named(const QString &tag, int units, const QString &filler, const QString &end = {})
{
    QString name = tag;
    while (name.size() + filler.size() + end.size() <= units)
        name += filler;
    while (name.size() + end.size() < units)
        name += u'x';
    return bytes(name + end);
}

// The kinds of character the names are made of: ASCII, CJK, and emoji of two units each.
const QStringList fillers{QStringLiteral("a"), QStringLiteral("\u540d"), QStringLiteral("\U0001F600")};

// A name of `units` units of a kind of character picked at random, emoji only `withEmoji`;
// ASCII where another kind would pass the 255 bytes that a Linux name may have.
QByteArray randomName(QRandomGenerator &random, const QString &tag, int units, bool withEmoji)
{
    const QByteArray name = named(tag, units, fillers[random.bounded(withEmoji ? 3 : 2)]);
    return name.size() <= 255 ? name : named(tag, units, fillers[0]);
}

// A deep tree made branch by branch for targets whose paths hold `pathUnits` units (at the
// least, at any depth) and whose names hold `nameUnits`. Each branch is a folder at the top
// whose name says what a plan can do there: "fit" where names cut to the room their paths
// leave them make every path fit, "left" where a path passes the limit below a folder whose
// path leaves less room than the least that a name is cut to. Every branch has a path too
// long as it is made.
struct DeepTree
{
    QByteArray root;
    int pathUnits, nameUnits;
    bool emoji; // whether the targets hold emoji as they are
    QRandomGenerator &random;

    // The folders of `count` names, or as many more as keep each within the names' limit,
    // whose path below `folder`, separators counted, has `units` units: the first begins with
    // the tag. Returns the path of the deepest.
    QByteArray chain(const QByteArray &folder, const QString &tag, int units, int count, bool withEmoji)
    {
        count = std::max(count, (units + 1 + nameUnits) / (nameUnits + 1));
        QByteArray path = folder;
        int left = units - (count - 1);
        for (int index = 0; index < count; ++index) {
            const int length = left / (count - index);
            path += "/" + randomName(random, index == 0 ? tag : QStringLiteral("%1-").arg(index), length, withEmoji);
            makeFolder(path);
            left -= length;
        }
        return path;
    }
    // In a folder whose path leaves names `room` units: a file of each kind of character,
    // longer than that, and one shorter.
    void filesPast(const QByteArray &folder, int room)
    {
        for (int kind = 0; kind < 3; ++kind)
            makeFile(folder + "/" + named(QStringLiteral("%1-").arg(QLatin1Char("ACE"[kind])),
                                          room + random.bounded(8, 31), fillers[kind], QStringLiteral(".txt")));
        makeFile(folder + "/k.txt");
    }
    void fitting(int depth)
    {
        const int room = random.bounded(14, 41);
        filesPast(chain(root, QStringLiteral("fit%1-").arg(depth), pathUnits - 1 - room, depth - 1, emoji), room);
    }
    // Two folders a letter case apart, one of which gets " (2)": its names have the room its
    // new name leaves them.
    void clash()
    {
        const int units = random.bounded(20, std::min(nameUnits - 4, 60) + 1), room = random.bounded(14, 41);
        const QByteArray above = chain(root, QStringLiteral("fit-clash-"), pathUnits - room - 6 - units, 1, emoji);
        const QByteArray name = named(QStringLiteral("Clash"), units, QStringLiteral("x"));
        for (const QByteArray &each : {name, name.toUpper()}) {
            makeFolder(above + "/" + each);
            filesPast(above + "/" + each, room);
        }
    }
    // A folder past the limit with more inside: cut to fit, it leaves no room below it.
    void leftByTheCut()
    {
        const int units = random.bounded(std::max(pathUnits - 41, pathUnits + 9 - nameUnits), pathUnits - 14);
        const int past = std::min(random.bounded(pathUnits + 10 - units, pathUnits + 21 - units), nameUnits);
        const QByteArray folder = chain(root, QStringLiteral("left-cut-"), units, 1, false) + "/"
            + randomName(random, QStringLiteral("past-"), past, false);
        makeFolder(folder);
        makeFolder(folder + "/" + randomName(random, QStringLiteral("sub-"), random.bounded(14, 31), false));
        makeFile(folder + "/" + named(QStringLiteral("in-"), random.bounded(14, 31), QStringLiteral("b"), QStringLiteral(".txt")));
    }
    // Folders of names too short to cut, more of them than the path holds.
    void leftShort()
    {
        const QByteArray folder = chain(root, QStringLiteral("left-short"), (pathUnits + 12) / 11 * 11 + 10,
                                        (pathUnits + 12) / 11 + 1, false);
        makeFile(folder + "/f.txt");
    }
};

// The branch of the tree that a finding's path inside it lies in.
QByteArray branchOf(const QByteArray &path)
{
    return path.left(path.indexOf('/'));
}

// The long paths that the check for the targets finds in the tree, by branch; any other kind of
// finding in `others`.
QHash<QByteArray, int> longPaths(const QString &targets, const QString &tree, QStringList &others)
{
    QProcess process;
    process.setWorkingDirectory(tree);
    process.start(program, {QStringLiteral("--target"), targets, QStringLiteral("--format"), QStringLiteral("json"),
                            QStringLiteral(".")});
    QHash<QByteArray, int> found;
    if (!process.waitForFinished(120000)) {
        others.append(QStringLiteral("the check did not finish"));
        return found;
    }
    for (const QJsonValue &finding : QJsonDocument::fromJson(process.readAllStandardOutput()).array()) {
        const QByteArray path = finding[QLatin1String("path")].toString().toUtf8().mid(2); // "./"
        if (finding[QLatin1String("kind")].toString() == QLatin1String("long-path"))
            ++found[branchOf(path)];
        else
            others.append(finding[QLatin1String("kind")].toString() + QLatin1Char(' ') + QString::fromUtf8(path));
    }
    return found;
}
}

void TestPlan::deepPathsFitTheTargets_data()
{
    QTest::addColumn<QString>("targets");
    QTest::addColumn<int>("pathUnits"); // the fewest units a path holds on them, at any depth
    QTest::addColumn<int>("nameUnits"); // the most a name holds
    QTest::addColumn<int>("names");     // the most names a path holds; 0: no limit
    QTest::addColumn<bool>("emoji");    // whether they hold emoji as they are
    QTest::addColumn<QList<int>>("depths"); // where the files of the fitting branches lie
    QTest::newRow("windows") << "windows" << 256 << 255 << 0 << true << QList<int>{2, 4, 9, 23};
    QTest::newRow("fat32,windows") << "fat32,windows" << 256 << 255 << 0 << false << QList<int>{2, 6, 17};
    QTest::newRow("windows,iso9660-1999") << "windows,iso9660-1999" << 256 << 69 << 0 << true << QList<int>{5, 8, 14};
    QTest::newRow("udf,windows") << "udf,windows" << 256 << 127 << 7 << false << QList<int>{3, 7};
    QTest::newRow("windows,joliet") << "windows,joliet" << 119 << 64 << 7 << false << QList<int>{3, 5, 7};
    // The disc's own limit of bytes, as before.
    QTest::newRow("joliet") << "joliet" << 119 << 64 << 7 << false << QList<int>{3, 7};
}

void TestPlan::deepPathsFitTheTargets()
{
    // Once the plan is applied, no path is too long where the room its folder leaves allows a
    // name; where it does not, the path stays long and the check says so. Nothing is lost,
    // and the journal puts every name back.
    QFETCH(QString, targets);
    QFETCH(int, pathUnits);
    QFETCH(int, nameUnits);
    QFETCH(int, names);
    QFETCH(bool, emoji);
    QFETCH(QList<int>, depths);
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    const QByteArray told = "seed " + QByteArray::number(seed) + ": ";
    TempFolder place;
    place.createDir(QStringLiteral("tree"));
    const QString tree = place.filePath(QStringLiteral("tree"));
    DeepTree deep{QFile::encodeName(tree), pathUnits, nameUnits, emoji, random};
    for (int depth : depths)
        deep.fitting(depth);
    deep.clash();
    deep.leftByTheCut();
    // Names too short to cut pass the limit only deeper than a disc's paths go.
    if (names == 0)
        deep.leftShort();
    const Tree before = treeOf(tree);
    QSet<QByteArray> branches;
    for (auto entry = before.keyBegin(); entry != before.keyEnd(); ++entry)
        branches.insert(branchOf(entry->mid(1) + '/'));
    branches.remove({});
    QStringList others;
    const QHash<QByteArray, int> found = longPaths(targets, tree, others);
    QVERIFY2(QSet<QByteArray>(found.keyBegin(), found.keyEnd()) == branches, told + "a branch fits as it is");

    const QString plan = place.filePath(QStringLiteral("plan.csv"));
    QVERIFY2(check({QStringLiteral("--target"), targets, QStringLiteral("--plan"), plan, tree}).status == 1, told);
    const Outcome applied = check({QStringLiteral("--apply"), plan});
    QVERIFY2(applied.status == 0, told + applied.err.toUtf8());
    others.clear();
    const QHash<QByteArray, int> left = longPaths(targets, tree, others);
    QVERIFY2(others.isEmpty(), told + others.join(u';').toUtf8());
    for (const QByteArray &branch : std::as_const(branches))
        QVERIFY2(left.contains(branch) == branch.startsWith("left-"),
                 told + branch + ": " + QByteArray::number(left.value(branch)) + " long paths after the plan");
    // What is left is for the user to shorten: a plan made again has nothing to do.
    const QString again = place.filePath(QStringLiteral("again.csv"));
    QCOMPARE(check({QStringLiteral("--target"), targets, QStringLiteral("--plan"), again, tree}).status, 0);

    // Every entry is there, every file keeps its extension, and those that fit stay, as do the
    // names too short to cut.
    const Tree after = treeOf(tree);
    QCOMPARE(after.size(), before.size());
    QCOMPARE(QSet<quint64>(after.begin(), after.end()), QSet<quint64>(before.begin(), before.end()));
    QHash<quint64, QByteArray> pathOf;
    for (auto entry = after.begin(); entry != after.end(); ++entry) {
        pathOf.insert(entry.value(), entry.key());
        QVERIFY2(!S_ISREG(statusOf(QFile::encodeName(tree) + entry.key()).st_mode) || entry.key().endsWith(".txt"),
                 told + entry.key());
    }
    for (auto entry = before.begin(); entry != before.end(); ++entry) {
        QVERIFY2(!entry.key().endsWith("/k.txt") || pathOf.value(entry.value()).endsWith("/k.txt"), told + entry.key());
        QVERIFY2(!entry.key().startsWith("/left-short") || pathOf.value(entry.value()) == entry.key(), told + entry.key());
    }
    QCOMPARE(check({QStringLiteral("--apply"), plan + QStringLiteral(".journal")}).status, 0);
    QCOMPARE(treeOf(tree), before);
}

void TestPlan::atOddsWithItself_data()
{
    // Rows in the plan's CSV by the entries' names; "+" joins two faults in one plan.
    QTest::addColumn<QByteArrayList>("rows");
    QTest::addColumn<QStringList>("reasons");
    QTest::newRow("two rows, one new name") << QByteArrayList{"a.txt>same.txt", "b.txt>same.txt"}
        << QStringList{QStringLiteral("line 3: the new name is one on the disc with that of line 2")};
    QTest::newRow("new names a letter case apart") << QByteArrayList{"a.txt>SAME.txt", "b.txt>same.txt"}
        << QStringList{QStringLiteral("line 3: the new name is one on the disc with that of line 2 (letter case ignored)")};
    QTest::newRow("a new name a kept one") << QByteArrayList{"a.txt>a.txt", "b.txt>A.TXT"}
        << QStringList{QStringLiteral("line 3: the new name is one on the disc with that of line 2")};
    QTest::newRow("an entry twice") << QByteArrayList{"a.txt>one.txt", "a.txt>two.txt"}
        << QStringList{QStringLiteral("line 3: the entry is renamed on line 2 already")};
    QTest::newRow("every reason") << QByteArrayList{"a.txt>x?.txt", "b.txt>c.txt", "c.txt>C.txt"}
        << QStringList{QStringLiteral("line 2: a joliet disc cannot hold the new name"),
                       QStringLiteral("line 4: the new name is one on the disc with that of line 3")};
}

void TestPlan::atOddsWithItself()
{
    // A plan whose rows cannot all be applied as they are is refused whole, before the first
    // rename, with every reason.
    QFETCH(QByteArrayList, rows);
    QFETCH(QStringList, reasons);
    TempFolder place;
    const QByteArray root = QFile::encodeName(place.path());
    makeFolder(root + "/tree");
    QByteArray plan = planHeader;
    for (const QByteArray &row : rows) {
        const QByteArrayList names = row.split('>');
        if (!QFile::exists(QFile::decodeName(root + "/tree/" + names[0])))
            makeFile(root + "/tree/" + names[0]);
        plan += planRow(root + "/tree", root + "/tree", names[0], names[1], statusOf(root + "/tree/" + names[0]));
    }
    writeBytes(root + "/plan.csv", plan);
    const Tree before = treeOf(place.path());
    const Outcome applied = check({QStringLiteral("--apply"), place.filePath(QStringLiteral("plan.csv"))});
    QCOMPARE(applied.status, 2);
    for (const QString &reason : reasons)
        QVERIFY2(applied.err.contains(reason), qPrintable(applied.err));
    QCOMPARE(applied.err.count(QStringLiteral("brevitool-check: line ")), reasons.size());
    QVERIFY(applied.err.contains(QStringLiteral("nothing was renamed")));
    QCOMPARE(treeOf(place.path()), before);
}

void TestPlan::staleRows()
{
    TempFolder place;
    const QByteArray root = QFile::encodeName(place.path());
    for (const char *tag : {"moved", "replaced", "taken", "became a folder", "kept"})
        makeFile(root + "/" + tag + " " + bytes(longName) + ".txt");
    const QString plan = place.filePath(QStringLiteral("plan.csv"));
    QCOMPARE(check({QStringLiteral("--plan"), plan, place.path()}).status, 1);
    const QString text = readAll(plan);

    // Another program changes the folder after the plan was made.
    const auto at = [&](const char *tag) { return root + "/" + tag + " " + bytes(longName) + ".txt"; };
    QCOMPARE(rename(at("moved").constData(), (root + "/elsewhere.txt").constData()), 0);
    // Made while the old file still exists, so the two surely have different inodes. Deleting
    // first and creating afterwards could hand the same number out again.
    makeFile(root + "/replacement");
    QCOMPARE(rename((root + "/replacement").constData(), at("replaced").constData()), 0);
    const QString taken = newNameIn(text, QStringLiteral("taken "));
    QVERIFY(!taken.isEmpty());
    makeFile(root + "/" + bytes(taken));
    QCOMPARE(unlink(at("became a folder").constData()), 0);
    makeFolder(at("became a folder"));
    // Taken after the other program's changes and with plan.csv in it: this is the state that the
    // undo has to bring back.
    const Tree before = treeOf(place.path());

    const Outcome applied = check({QStringLiteral("--apply"), plan});
    QCOMPARE(applied.status, 1);
    QVERIFY2(applied.err.contains(QStringLiteral("1 renamed, 4 not renamed")), qPrintable(applied.err));
    // Asks for the name and its reason in one piece, so that a reason given for another row does
    // not count.
    const auto told = [&](const char *tag, const char *reason) {
        return applied.err.contains(QStringLiteral("/%1 %2.txt not renamed: %3").arg(QLatin1String(tag), longName, QLatin1String(reason)));
    };
    QVERIFY(told("moved", "it is not there any more"));
    QVERIFY(told("replaced", "it is another entry of that name now"));
    QVERIFY(told("taken", "the new name is taken"));
    QVERIFY(told("became a folder", "it is a folder now, not a file"));
    QVERIFY(QFile::exists(place.filePath(newNameIn(text, QStringLiteral("kept ")))));

    // The journal holds the one rename made; its undo puts the folder back as it was before.
    QCOMPARE(readAll(plan + QStringLiteral(".journal")).count(QStringLiteral("\r\n")), 2);
    const Outcome undone = check({QStringLiteral("--apply"), plan + QStringLiteral(".journal")});
    QCOMPARE(undone.status, 0);
    QVERIFY2(undone.err.contains(QStringLiteral("1 renamed, 0 not renamed, 0 unchanged")), qPrintable(undone.err));
    Tree after = treeOf(place.path());
    // Applying a journal writes a journal of its own, with the ending added once more. Neither
    // file was there when `before` was taken.
    after.remove("/plan.csv.journal");
    after.remove("/plan.csv.journal.journal");
    QCOMPARE(after, before);
}

void TestPlan::readOnlyFolder()
{
    // A folder its user may not write in; for root, who may write in any, a read-only volume.
    TempFolder place;
    std::optional<Volume> volume;
    QString folder = place.filePath(QStringLiteral("locked"));
    // Root may write whatever the permission bits say, so chmod alone would refuse nothing.
    if (geteuid() == 0) {
        volume.emplace(QStringLiteral("fusefat"), 8);
        if (!volume->problem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("run as root, only a read-only volume can refuse, and fusefat "
                                            "cannot be tried here: %1").arg(volume->problem)));
        folder = volume->path();
    } else {
        place.createDir(QStringLiteral("locked"));
    }
    const QByteArray locked = QFile::encodeName(folder);
    makeFile(locked + "/" + bytes(longName) + ".txt");
    // Locked before the plan is made: a volume mounted again is another device, whose entries
    // the plan would rightly take for others.
    if (volume)
        volume->remount({}, true);
    else
        QCOMPARE(chmod(locked.constData(), 0555), 0);
    // Outside the locked folder, because the plan and its journal have to be written even while
    // that folder refuses.
    const QString plan = place.filePath(QStringLiteral("plan.csv"));
    QCOMPARE(check({QStringLiteral("--plan"), plan, folder}).status, 1);
    const Outcome applied = check({QStringLiteral("--apply"), plan});
    // Unlocked before the first check of the result, since a check that fails leaves the function
    // at once, and the file in a locked folder could not be deleted.
    chmod(locked.constData(), 0755);
    QCOMPARE(applied.status, 1);
    QVERIFY2(applied.err.contains(volume ? QStringLiteral("not renamed: Read-only file system")
                                         : QStringLiteral("not renamed: Permission denied")),
             qPrintable(applied.err));
    QVERIFY(QFile::exists(QFile::decodeName(locked) + QStringLiteral("/") + longName + QStringLiteral(".txt")));
    // The rename that failed is taken back out of the journal.
    QCOMPARE(readAll(plan + QStringLiteral(".journal")).count(QStringLiteral("\r\n")), 1);
}

void TestPlan::fatVolume()
{
    Volume volume(QStringLiteral("fusefat"), 16);
    if (!volume.problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("fusefat cannot be tried here: %1").arg(volume.problem)));
    // Files in a subfolder, but no folder renamed: fusefat loses what a renamed folder holds.
    const QByteArray root = QFile::encodeName(volume.path());
    makeFolder(root + "/folder");
    makeFile(root + "/folder/" + bytes(longName) + ".txt");
    makeFile(root + "/" + bytes(longName) + ".txt");
    makeFile(root + "/Clash.txt");
    makeFile(root + "/other.txt");
    TempFolder place;
    const QString plan = place.filePath(QStringLiteral("plan.csv"));
    QCOMPARE(check({QStringLiteral("--plan"), plan, volume.path()}).status, 1);
    const Tree before = treeOf(volume.path());
    const Outcome applied = check({QStringLiteral("--apply"), plan});
    QVERIFY2(applied.status == 0, qPrintable(applied.err));
    QVERIFY2(applied.err.contains(QStringLiteral("2 renamed")), qPrintable(applied.err));
    QCOMPARE(check({QStringLiteral("--plan"), place.filePath(QStringLiteral("again")), volume.path()}).status, 0);
    const Outcome undone = check({QStringLiteral("--apply"), plan + QStringLiteral(".journal")});
    QVERIFY2(undone.status == 0, qPrintable(undone.err));
    QCOMPARE(treeOf(volume.path()).keys(), before.keys());

    // A folder to rename there refuses the plan before anything is renamed.
    makeFolder(root + "/" + bytes(longName) + " folder");
    makeFile(root + "/" + bytes(longName) + " folder/one.txt");
    makeFile(root + "/" + bytes(longName) + " folder/two.txt");
    const Tree withFolder = treeOf(volume.path());
    QCOMPARE(check({QStringLiteral("--plan"), plan, volume.path()}).status, 1);
    const Outcome refused = check({QStringLiteral("--apply"), plan});
    QCOMPARE(refused.status, 2);
    QVERIFY2(refused.err.contains(QStringLiteral("the folder is on a volume whose driver (fusefat) loses what a folder "
                                                 "holds when it is renamed")), qPrintable(refused.err));
    QCOMPARE(treeOf(volume.path()).keys(), withFolder.keys());
}

void TestPlan::killedAtRandomPoints_data()
{
    everyNameReadsBack_data();
}

void TestPlan::killedAtRandomPoints()
{
    // 10,000 renames in 20 folders whose own names are long: files, then their folders. A
    // journal in either format, cut anywhere, undoes what was done.
    QFETCH(QString, format);
    TempFolder place;
    place.createDir(QStringLiteral("tree"));
    const QString tree = place.filePath(QStringLiteral("tree"));
    const QByteArray root = QFile::encodeName(tree);
    for (int folder = 0; folder < 20; ++folder) {
        const QByteArray folderPath = root + "/" + bytes(longName) + " folder " + QByteArray::number(folder);
        makeFolder(folderPath);
        for (int file = 0; file < (folder < 19 ? 500 : 480); ++file)
            makeFile(folderPath + "/" + bytes(longName) + " file " + QByteArray::number(file) + ".dat");
    }
    const Tree before = treeOf(tree);
    const QString plan = place.filePath(QStringLiteral("plan.csv"));
    QCOMPARE(check({QStringLiteral("--plan"), plan, QStringLiteral("--format"), format, tree}).status, 1);
    QCOMPARE(readAll(plan).count(QLatin1Char('\n')), format == QLatin1String("csv") ? 10001 : 10002);

    // How long a whole apply takes here, so that the kills fall all over it.
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(check({QStringLiteral("--apply"), plan}).status, 0);
    const qint64 whole = std::max<qint64>(clock.elapsed(), 20);
    QCOMPARE(check({QStringLiteral("--apply"), plan + QStringLiteral(".journal")}).status, 0);
    QCOMPARE(treeOf(tree), before);

    QRandomGenerator random(QRandomGenerator::global()->generate());
    for (int round = 0; round < 10; ++round) {
        const QStringList journalsBefore = QDir(place.path()).entryList(QDir::Files);
        QProcess apply;
        apply.start(program, {QStringLiteral("--apply"), plan});
        QVERIFY(apply.waitForStarted());
        const qint64 wait = random.bounded(whole);
        QThread::usleep(quint64(wait) * 1000 + random.bounded(1000));
        apply.kill();
        QVERIFY(apply.waitForFinished());
        // Killed before its journal was made, it renamed nothing. Else the undo restores every
        // rename made, and finds those recorded but not made where they were.
        const bool renamedSome = treeOf(tree) != before;
        QStringList made = QDir(place.path()).entryList(QDir::Files);
        for (const QString &file : journalsBefore)
            made.removeAll(file);
        QVERIFY(made.size() <= 1);
        if (made.isEmpty()) {
            QVERIFY(!renamedSome);
            continue;
        }
        const QString journal = place.filePath(made.first());
        const Outcome undone = check({QStringLiteral("--apply"), journal});
        const QString told = QStringLiteral("killed after %1 ms: %2").arg(wait).arg(undone.err);
        QVERIFY2(undone.status == 0 || (undone.status == 2 && !renamedSome), qPrintable(told));
        QVERIFY2(treeOf(tree) == before, qPrintable(told));
    }
}

void TestPlan::killedAtTheClaim_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("folder");
    for (const char *format : {"csv", "json"}) {
        QTest::addRow("a file, %s", format) << format << false;
        QTest::addRow("a folder, %s", format) << format << true;
    }
}

void TestPlan::killedAtTheClaim()
{
    // Without links, an apply claims an entry's new name with an empty file, or an empty
    // folder for a folder, then renames the entry onto it. Killed just between the two, it
    // leaves both names; the undo removes the claim and leaves the entry as it was.
    QFETCH(QString, format);
    QFETCH(bool, folder);
    TempFolder place;
    const QByteArray root = QFile::encodeName(place.path());
    const QByteArray name = "/" + bytes(longName), entry = root + "/tree" + name;
    makeFolder(root + "/tree");
    if (folder) {
        makeFolder(entry);
        makeFile(entry + "/kept.txt");
    } else {
        makeFile(entry);
    }
    const QString tree = QFile::decodeName(root + "/tree"), plan = place.filePath(QStringLiteral("plan"));
    QCOMPARE(check({QStringLiteral("--plan"), plan, QStringLiteral("--format"), format, tree}).status, 1);
    const Tree before = treeOf(tree);

    killWhereHeld(plan, "held-rename", root + "/hold");
    if (QTest::currentTestFailed())
        return;
    // The entry has its name still, and its new one is claimed.
    const Tree killed = treeOf(tree);
    QCOMPARE(killed.value(name), before.value(name));
    QCOMPARE(killed.size(), before.size() + 1);

    const Outcome undone = check({QStringLiteral("--apply"), plan + QStringLiteral(".journal")});
    QVERIFY2(undone.status == 0 && undone.err.contains(QStringLiteral("0 renamed, 0 not renamed, 1 unchanged")),
             qPrintable(undone.err));
    QCOMPARE(treeOf(tree), before);
}

// What an entry holds: a file's bytes, or what a link names.
QByteArray contentOf(const QByteArray &path)
{
    char target[4096];
    const ssize_t length = readlink(path.constData(), target, sizeof target);
    if (length >= 0)
        return QByteArray(target, int(length));
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestPlan::killedChangingCase_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("appliedAgain");
    for (const char *format : {"csv", "json"}) {
        for (const bool link : {false, true}) {
            QTest::addRow("a %s, %s, undone", link ? "link" : "file", format) << format << link << false;
            QTest::addRow("a %s, %s, applied again", link ? "link" : "file", format) << format << link << true;
        }
    }
}

void TestPlan::killedChangingCase()
{
    // Where a change of letter case alone is a no-op, an apply moves the entry aside under a
    // temporary name, then to its new name. Killed between the two moves, it leaves the entry
    // under the temporary name: the undo moves it back to its name, and the plan applied again
    // gives it its new name.
    QFETCH(QString, format);
    QFETCH(bool, link);
    QFETCH(bool, appliedAgain);
    TempFolder place;
    const QByteArray root = QFile::encodeName(place.path()), tree = root + "/tree";
    const QByteArray name = "Song " + QByteArray::number(QRandomGenerator::global()->bounded(1000)) + ".mp3";
    const QByteArray newName = name.toUpper(), entry = tree + "/" + name;
    makeFolder(tree);
    // Other entries under temporary names, which neither the undo nor the apply takes for it.
    for (int decoy = 0; decoy < 4; ++decoy) {
        QByteArray temporary = "/.brevitool-";
        while (temporary.size() < 24)
            temporary += "abcdefghijklmnopqrstuvwxyz0123456789"[QRandomGenerator::global()->bounded(36)];
        makeFile(tree + temporary);
    }
    if (!link)
        makeFile(entry);
    else if (symlink(("target of " + name).constData(), entry.constData()) != 0)
        qFatal("cannot make a link");
    const QByteArray content = contentOf(entry);
    const struct stat status = statusOf(entry);
    const QString plan = place.filePath(QStringLiteral("plan"));
    if (format == QLatin1String("csv")) {
        writeBytes(QFile::encodeName(plan), planHeader + planRow(tree, tree, name, newName, status, link ? "link" : "file"));
    } else {
        writeBytes(QFile::encodeName(plan),
                   "[\n{\"folder\":\"" + tree + "\",\"name\":\"" + name + "\",\"new-name\":\"" + newName
                       + "\",\"device\":\"" + QByteArray::number(quint64(status.st_dev)) + "\",\"inode\":\""
                       + QByteArray::number(quint64(status.st_ino)) + "\",\"type\":\"" + (link ? "link" : "file")
                       + "\",\"tree\":\"" + tree + "\",\"target\":\"joliet\"}\n]\n");
    }
    const Tree before = treeOf(QFile::decodeName(tree));

    killWhereHeld(plan, "held-case", root + "/hold");
    if (QTest::currentTestFailed())
        return;
    // The entry has neither its name nor its new one, but a temporary one.
    const Tree killed = treeOf(QFile::decodeName(tree));
    QCOMPARE(killed.size(), before.size());
    QVERIFY(!killed.contains("/" + name) && !killed.contains("/" + newName));
    QCOMPARE(killed.keys(before.value("/" + name)).size(), 1);
    QVERIFY(killed.keys(before.value("/" + name)).first().startsWith("/.brevitool-"));

    QString journal = plan + QStringLiteral(".journal");
    if (appliedAgain) {
        const Outcome applied = check({QStringLiteral("--apply"), plan});
        QVERIFY2(applied.status == 0 && applied.err.contains(QStringLiteral("1 renamed, 0 not renamed")),
                 qPrintable(applied.err));
        QCOMPARE(treeOf(QFile::decodeName(tree)).value("/" + newName), before.value("/" + name));
        QCOMPARE(contentOf(tree + "/" + newName), content);
        journal += QStringLiteral("-2");
    }
    const Outcome undone = check({QStringLiteral("--apply"), journal});
    QVERIFY2(undone.status == 0 && undone.err.contains(QStringLiteral("0 not renamed")), qPrintable(undone.err));
    QCOMPARE(treeOf(QFile::decodeName(tree)), before);
    QCOMPARE(contentOf(entry), content);
}

void TestPlan::confinedToItsTrees()
{
    // A folder of the tree put aside and a link to another folder put in its place: the apply
    // reaches no folder through the link, and renames nothing outside the tree.
    TempFolder place;
    const QByteArray root = QFile::encodeName(place.path());
    const QByteArray tree = root + "/tree", outside = root + "/outside";
    makeFolder(tree);
    makeFolder(tree + "/sub");
    makeFolder(outside);
    const QByteArray name = bytes(longName) + ".txt";
    makeFile(tree + "/sub/" + name);
    makeFile(outside + "/" + name);
    const QString plan = place.filePath(QStringLiteral("plan.csv"));
    QCOMPARE(check({QStringLiteral("--plan"), plan, QFile::decodeName(tree)}).status, 1);
    // The plan says the outside file's identity, as whoever wrote it could have made it.
    QString text = readAll(plan);
    const struct stat inside = statusOf(tree + "/sub/" + name), there = statusOf(outside + "/" + name);
    text.replace(QStringLiteral(",%1,").arg(inside.st_ino), QStringLiteral(",%1,").arg(there.st_ino));
    writeAll(plan, text);
    QCOMPARE(rename((tree + "/sub").constData(), (root + "/aside").constData()), 0);
    QCOMPARE(symlink(outside.constData(), (tree + "/sub").constData()), 0);
    const Tree before = treeOf(place.path());

    const Outcome applied = check({QStringLiteral("--apply"), plan});
    QCOMPARE(applied.status, 1);
    QVERIFY2(applied.err.contains(QStringLiteral("not renamed: its folder cannot be reached from its tree")),
             qPrintable(applied.err));
    Tree after = treeOf(place.path());
    after.remove("/plan.csv.journal");
    QCOMPARE(after, before);
}

void TestPlan::anotherUsersPlan()
{
    // A plan that belongs to a user, applied by root, renames only in that user's folders:
    // what the user may see of root's files makes no plan that renames them.
    if (geteuid() != 0)
        QSKIP("only root applies a plan that belongs to another user");
    TempFolder place;
    const QByteArray root = QFile::encodeName(place.path());
    const QByteArray tree = root + "/tree";
    makeFolder(tree);
    const QByteArray name = bytes(longName) + ".txt";
    makeFile(tree + "/" + name);
    const QString plan = place.filePath(QStringLiteral("plan.csv"));
    QCOMPARE(check({QStringLiteral("--plan"), plan, QFile::decodeName(tree)}).status, 1);
    QCOMPARE(chown(QFile::encodeName(plan).constData(), user, group), 0);

    const Outcome refused = check({QStringLiteral("--apply"), plan});
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("not renamed: its folder belongs to another user than the plan")),
             qPrintable(refused.err));
    QVERIFY(QFile::exists(QFile::decodeName(tree + "/" + name)));

    // The user's own folder.
    QCOMPARE(chown(tree.constData(), user, group), 0);
    const Outcome applied = check({QStringLiteral("--apply"), plan});
    QVERIFY2(applied.status == 0, qPrintable(applied.err));
    QVERIFY(!QFile::exists(QFile::decodeName(tree + "/" + name)));
}

void TestPlan::linksToThePlan()
{
    TempFolder place;
    const QByteArray root = QFile::encodeName(place.path());
    makeFolder(root + "/tree");
    makeFolder(root + "/secret");
    makeFile(root + "/tree/" + bytes(longName) + ".txt");
    const QByteArray secret = "root:$6$ZmFrZWhhc2g$c2VjcmV0:19000:0:99999:7:::\n";
    writeBytes(root + "/secret/plan.csv", secret);
    const QString link = place.filePath(QStringLiteral("plan.csv"));
    QCOMPARE(symlink((root + "/secret/plan.csv").constData(), QFile::encodeName(link).constData()), 0);

    // A plan is read from no link, and nothing of what the link leads to is shown.
    const Outcome read = check({QStringLiteral("--apply"), link});
    QCOMPARE(read.status, 2);
    QVERIFY2(read.err.contains(QStringLiteral("it is a symbolic link, which is never followed; nothing was renamed")),
             qPrintable(read.err));
    QVERIFY(!read.err.contains(QStringLiteral("ZmFrZWhh")));
    QVERIFY(QDir(place.filePath(QStringLiteral("secret"))).entryList(QDir::Files) == QStringList{QStringLiteral("plan.csv")});

    // Nor is a plan read from a folder that is a link, nor its journal made there.
    const QString linkedFolder = place.filePath(QStringLiteral("plans"));
    QCOMPARE(symlink((root + "/secret").constData(), QFile::encodeName(linkedFolder).constData()), 0);
    QCOMPARE(check({QStringLiteral("--apply"), linkedFolder + QStringLiteral("/plan.csv")}).status, 2);
    QVERIFY(QDir(place.filePath(QStringLiteral("secret"))).entryList(QDir::Files) == QStringList{QStringLiteral("plan.csv")});

    // A plan written where a link is replaces the link itself, never what it leads to.
    QCOMPARE(check({QStringLiteral("--plan"), link, place.filePath(QStringLiteral("tree"))}).status, 1);
    QCOMPARE(readAll(place.filePath(QStringLiteral("secret/plan.csv"))).toUtf8(), secret);
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(readAll(link).startsWith(QString::fromUtf8(planHeader)));
    QCOMPARE(check({QStringLiteral("--plan"), linkedFolder + QStringLiteral("/plan.csv"),
                    place.filePath(QStringLiteral("tree"))}).status, 2);
    QCOMPARE(readAll(place.filePath(QStringLiteral("secret/plan.csv"))).toUtf8(), secret);
}

void TestPlan::journalsNeverReplace()
{
    // Each apply makes a journal of its own, past any entry that has the name already, a
    // link too, whose target stays as it was.
    TempFolder place;
    const QByteArray root = QFile::encodeName(place.path());
    makeFolder(root + "/tree");
    makeFile(root + "/tree/" + bytes(longName) + ".txt");
    makeFile(root + "/elsewhere");
    const QString plan = place.filePath(QStringLiteral("plan.csv"));
    QCOMPARE(check({QStringLiteral("--plan"), plan, place.filePath(QStringLiteral("tree"))}).status, 1);
    QCOMPARE(symlink((root + "/elsewhere").constData(), (root + "/plan.csv.journal-2").constData()), 0);
    QCOMPARE(check({QStringLiteral("--apply"), plan}).status, 0);
    const QString first = readAll(plan + QStringLiteral(".journal"));
    QCOMPARE(first.count(QStringLiteral("\r\n")), 2);
    const Outcome again = check({QStringLiteral("--apply"), plan});
    QCOMPARE(again.status, 1); // the entry has its new name already
    QVERIFY2(again.err.contains(QStringLiteral("--apply %1.journal-3").arg(plan)), qPrintable(again.err));
    QCOMPARE(readAll(plan + QStringLiteral(".journal")), first);
    QCOMPARE(readAll(place.filePath(QStringLiteral("elsewhere"))).toUtf8(), root + "/elsewhere");
    QCOMPARE(readAll(plan + QStringLiteral(".journal-3")).count(QStringLiteral("\r\n")), 1);
}

void TestPlan::claimLeftByAKill()
{
    // On a volume without links an apply claims the new name with an empty file first; one
    // killed between the claim and the rename leaves both names: the undo removes the claim.
    TempFolder place;
    const QByteArray root = QFile::encodeName(place.path());
    makeFolder(root + "/tree");
    makeFile(root + "/tree/old.txt");
    close(open((root + "/tree/new.txt").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    makeFile(root + "/tree/kept.txt");
    const struct stat old = statusOf(root + "/tree/old.txt"), kept = statusOf(root + "/tree/kept.txt");
    writeBytes(root + "/plan.csv.journal",
               "folder,name,old-name,device,inode,type,tree,target\r\n"
                   + planRow(root + "/tree", root + "/tree", "new.txt", "old.txt", old)
                   + planRow(root + "/tree", root + "/tree", "kept.txt", "other.txt", kept));
    const Outcome undone = check({QStringLiteral("--apply"), place.filePath(QStringLiteral("plan.csv.journal"))});
    QVERIFY2(undone.status == 0 && undone.err.contains(QStringLiteral("1 renamed, 0 not renamed, 1 unchanged")),
             qPrintable(undone.err));
    QVERIFY(!QFile::exists(place.filePath(QStringLiteral("tree/new.txt"))));
    QCOMPARE(statusOf(root + "/tree/old.txt").st_ino, old.st_ino);
    QVERIFY(QFile::exists(place.filePath(QStringLiteral("tree/other.txt"))));
}

void TestPlan::journalOnAFullVolume()
{
    if (geteuid() != 0)
        QSKIP("a full volume is made by mounting one, which only root may");
    TempFolder place;
    const QByteArray root = QFile::encodeName(place.path());
    makeFolder(root + "/tree");
    makeFolder(root + "/full");
    makeFile(root + "/tree/" + bytes(longName) + ".txt");
    if (mount("tmpfs", (root + "/full").constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP(qPrintable(QStringLiteral("no tmpfs can be mounted here: %1").arg(QString::fromLocal8Bit(strerror(errno)))));
    const QString plan = place.filePath(QStringLiteral("full/plan.csv"));
    const Outcome planned = check({QStringLiteral("--plan"), plan, place.filePath(QStringLiteral("tree"))});
    {
        QFile filler(place.filePath(QStringLiteral("full/filler")));
        filler.open(QIODevice::WriteOnly);
        while (filler.write(QByteArray(4096, 'x')) == 4096 && filler.flush()) {
        }
    }
    const Outcome applied = check({QStringLiteral("--apply"), plan});
    const QStringList left = QDir(place.filePath(QStringLiteral("full"))).entryList(QDir::Files);
    umount((root + "/full").constData());
    QCOMPARE(planned.status, 1);
    QCOMPARE(applied.status, 2);
    QVERIFY2(applied.err.contains(QStringLiteral("cannot make a journal beside %1: No space left on device; "
                                                 "nothing was renamed").arg(plan)), qPrintable(applied.err));
    QCOMPARE(left, (QStringList{QStringLiteral("filler"), QStringLiteral("plan.csv")}));
    QVERIFY(QFile::exists(place.filePath(QStringLiteral("tree/")) + longName + QStringLiteral(".txt")));
}

void TestPlan::beyondPathMax()
{
    // A chain of folders whose path is longer than the system takes in one go: every folder
    // is reached from the tree one name at a time.
    TempFolder place;
    const QByteArray root = QFile::encodeName(place.path());
    makeFolder(root + "/tree");
    const QByteArray name = bytes(longName);
    const int fd = open((root + "/tree").constData(), O_RDONLY | O_DIRECTORY);
    int at = fd;
    for (int depth = 0; depth < 80; ++depth) {
        QCOMPARE(mkdirat(at, name.constData(), 0755), 0);
        const int next = openat(at, name.constData(), O_RDONLY | O_DIRECTORY);
        if (at != fd)
            close(at);
        at = next;
    }
    close(openat(at, (name + ".txt").constData(), O_WRONLY | O_CREAT | O_EXCL, 0644));
    close(at);
    close(fd);
    QVERIFY(80 * name.size() > PATH_MAX);
    const Tree before = treeOf(place.filePath(QStringLiteral("tree")));
    const QString plan = place.filePath(QStringLiteral("plan.csv"));
    QCOMPARE(check({QStringLiteral("--plan"), plan, place.filePath(QStringLiteral("tree"))}).status, 1);
    // Begun with fewer files allowed open than the chain has folders, which the apply raises.
    QProcess limited;
    limited.start(QStringLiteral("prlimit"), {QStringLiteral("--nofile=40:"), program, QStringLiteral("--apply"), plan});
    QVERIFY(limited.waitForFinished(60000));
    const Outcome applied{limited.exitCode(), {}, QString::fromUtf8(limited.readAllStandardError())};
    QVERIFY2(applied.status == 0 && applied.err.contains(QStringLiteral("81 renamed, 0 not renamed")),
             qPrintable(applied.err.left(2000)));
    QVERIFY(treeOf(place.filePath(QStringLiteral("tree"))) != before);
    const Outcome undone = check({QStringLiteral("--apply"), plan + QStringLiteral(".journal")});
    QVERIFY2(undone.status == 0, qPrintable(undone.err.left(2000)));
    QCOMPARE(treeOf(place.filePath(QStringLiteral("tree"))), before);
    // Qt's removal cannot go so deep.
    QCOMPARE(QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), place.filePath(QStringLiteral("tree"))}), 0);
}

void TestPlan::racingUser_data()
{
    QTest::addColumn<QString>("race");
    QTest::newRow("a folder swapped for a link out of the tree") << "folder";
    QTest::newRow("the entry swapped for a FIFO") << "entry";
    QTest::newRow("the plan's folder swapped for a link") << "plan";
}

void TestPlan::racingUser()
{
    // Root applies a plan in a folder of a user who changes it over and over meanwhile: no
    // entry outside the tree is renamed, none but the planned one gets its new name, no
    // journal is made but beside the plan. Each try makes its folder anew where the racer
    // works; the count of tries where the user won is told.
    QFETCH(QString, race);
    if (geteuid() != 0)
        QSKIP("the racing user is another user than root's, which only root can start");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("setpriv, which starts the racing user, is not installed");
    constexpr int tries = 300;
    TempFolder place;
    const QByteArray root = QFile::encodeName(place.path());
    QCOMPARE(chown(root.constData(), user, group), 0);
    const QByteArray trial = root + "/trial", outside = root + "/outside", secret = root + "/secret";
    const QByteArray name = bytes(longName) + ".txt";
    const QByteArray newName = "renamed.txt";
    makeFolder(outside);
    makeFile(outside + "/" + name);
    QCOMPARE(chown(outside.constData(), user, group), 0);
    makeFolder(secret);
    QCOMPARE(chmod(secret.constData(), 0700), 0);
    const struct stat outsideFile = statusOf(outside + "/" + name);
    std::optional<Racer> racer;
    if (race == QLatin1String("folder"))
        racer.emplace(trial + "/sub", trial + "/link");
    else if (race == QLatin1String("entry"))
        racer.emplace(trial + "/" + name, trial + "/fifo");
    else
        racer.emplace(trial + "/plans", trial + "/link");
    QVERIFY(racer->ready);

    int won = 0;
    for (int attempt = 0; attempt < tries; ++attempt) {
        makeFolder(trial);
        QCOMPARE(chown(trial.constData(), user, group), 0);
        // What the racer swaps is made last: until then, it swaps nothing.
        QByteArray planPath = root + "/plan.csv";
        if (race == QLatin1String("folder")) {
            // The plan names the outside file's identity, as if it were in the tree.
            makeFolder(trial + "/sub");
            writeBytes(planPath, planHeader + planRow(trial, trial + "/sub", name, newName, outsideFile));
            QCOMPARE(symlink(outside.constData(), (trial + "/link").constData()), 0);
        } else if (race == QLatin1String("entry")) {
            makeFile(trial + "/" + name);
            writeBytes(planPath, planHeader + planRow(trial, trial, name, newName, statusOf(trial + "/" + name)));
            QCOMPARE(mkfifo((trial + "/fifo").constData(), 0644), 0);
        } else {
            makeFolder(trial + "/plans");
            planPath = trial + "/plans/plan.csv";
            writeBytes(planPath, planHeader);
            QCOMPARE(symlink(secret.constData(), (trial + "/link").constData()), 0);
        }
        check({QStringLiteral("--apply"), QFile::decodeName(planPath)});

        struct stat status;
        if (race == QLatin1String("folder")) {
            if (lstat((outside + "/" + newName).constData(), &status) == 0) {
                ++won;
                QCOMPARE(rename((outside + "/" + newName).constData(), (outside + "/" + name).constData()), 0);
            }
        } else if (race == QLatin1String("entry")) {
            if (lstat((trial + "/" + newName).constData(), &status) == 0 && !S_ISREG(status.st_mode))
                ++won;
        } else if (!QDir(QFile::decodeName(secret)).isEmpty()) {
            ++won;
            QDir(QFile::decodeName(secret)).removeRecursively();
            makeFolder(secret);
        }
        // The racer may swap an entry as it is removed: then the removal is begun again.
        int removals = 0;
        while (!QDir(QFile::decodeName(trial)).removeRecursively() && ++removals < 1000) {
        }
        QVERIFY(!QFileInfo::exists(QFile::decodeName(trial)));
        QFile::remove(QFile::decodeName(root + "/plan.csv.journal"));
    }
    qInfo("%s: the user won %d of %d tries", qPrintable(race), won, tries);
    QCOMPARE(won, 0);
}

void TestPlan::largeInodes()
{
    // Inodes beyond 2^53 (overlays give them) are read to their last digit in JSON.
    TempFolder place;
    const QByteArray root = QFile::encodeName(place.path());
    makeFile(root + "/old.txt");
    struct stat status = statusOf(root + "/old.txt");
    const QByteArray device = QByteArray::number(quint64(status.st_dev));
    const auto planOf = [&](const QByteArray &inode) {
        return "[{\"folder\":\"" + root + "\",\"name\":\"old.txt\",\"new-name\":\"new.txt\",\"device\":\""
            + device + "\",\"inode\":\"" + inode + "\",\"type\":\"file\",\"tree\":\"" + root
            + "\",\"target\":\"joliet\"}]\n";
    };
    const QString plan = place.filePath(QStringLiteral("plan.json"));
    writeBytes(QFile::encodeName(plan), planOf("18446744073709551615"));
    const Outcome other = check({QStringLiteral("--apply"), plan});
    QCOMPARE(other.status, 1);
    QVERIFY2(other.err.contains(QStringLiteral("not renamed: it is another entry of that name now")), qPrintable(other.err));
    // Its own inode, one away from the other: no rounding takes one for the other.
    QFile::remove(plan + QStringLiteral(".journal"));
    writeBytes(QFile::encodeName(plan), planOf(QByteArray::number(quint64(status.st_ino))));
    QCOMPARE(check({QStringLiteral("--apply"), plan}).status, 0);
    QVERIFY(QFile::exists(place.filePath(QStringLiteral("new.txt"))));
    QVERIFY(readAll(plan + QStringLiteral(".journal")).contains(QStringLiteral("\"inode\":\"%1\"").arg(status.st_ino)));
}

void TestPlan::argumentsKeepTheirBytes()
{
    // A tree and a plan whose names are no UTF-8, given as they are: the plan is written under
    // its own name, for that tree, and applied.
    TempFolder place;
    const QByteArray root = QFile::encodeName(place.path());
    makeFolder(root + "/\xfe");
    makeFile(root + "/\xfe/" + bytes(longName) + ".txt");
    QProcess shell;
    shell.setWorkingDirectory(place.path());
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"),
        QStringLiteral("\"$0\" --plan \"$(printf '\\377')\" \"$(printf '\\376')\" && exit 9; "
                       "\"$0\" --apply \"$(printf '\\377')\""), program});
    QVERIFY(shell.waitForFinished());
    const QByteArray err = shell.readAllStandardError();
    QVERIFY2(shell.exitCode() == 0, err.constData());
    QVERIFY(err.contains("cannot read") == false);
    // Qt cannot name them: they are looked at by their bytes.
    QCOMPARE(access((root + "/\xff").constData(), F_OK), 0);
    QCOMPARE(access((root + "/\xff.journal").constData(), F_OK), 0);
    QCOMPARE(access((root + "/\xfe/" + bytes(longName) + ".txt").constData(), F_OK), -1);
    QFile written;
    const int fd = open((root + "/\xff").constData(), O_RDONLY);
    QVERIFY(written.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    QVERIFY(written.readAll().contains("\r\n\\xfe,The quick brown fox"));
    for (const char *made : {"/\xff", "/\xff.journal"})
        QCOMPARE(unlink((root + made).constData()), 0);
    QCOMPARE(QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("rm -r \"$0\"/\"$(printf '\\376')\""),
                                                      place.path()}), 0);
}

// No window system is needed. The moc output is included below because the class with Q_OBJECT is
// defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestPlan)
#include "test_plan.moc"
