// SPDX-License-Identifier: MIT
// brevitool-check --plan, --apply and the undo through the journal, run as the program they
// are, on real folders: a whole round trip, plans edited by hand or made stale by another
// program, folders that refuse, a FAT volume, and applies killed at random points.

#include "fixture.h"
#include "volume.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <optional>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString program = QStringLiteral(BREVITOOL_CHECK);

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
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return outcome;
    outcome.status = process.exitCode();
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

void makeFile(const QByteArray &path)
{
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
Tree *walked = nullptr;
size_t rootLength = 0;

Tree treeOf(const QString &folder)
{
    Tree tree;
    walked = &tree;
    const QByteArray root = QFile::encodeName(folder);
    rootLength = size_t(root.size());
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
        if (fields.size() == 6 && fields[1].startsWith(nameStart))
            return fields[2];
    }
    return {};
}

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
    static const QByteArrayList starts{"", "-", "=", "+", "@", "\"", ",", "\\x40", "\\", " ", "."};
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
    void roundTrip_data();
    void roundTrip();
    void everyNameReadsBack_data();
    void everyNameReadsBack();
    void planEditedByHand();
    void strictReading_data();
    void strictReading();
    void staleRows();
    void readOnlyFolder();
    void fatVolume();
    void killedAtRandomPoints_data();
    void killedAtRandomPoints();

private:
    // A tree with each kind of name a disc cannot hold, in `folder`.
    static void makeFixture(const QString &folder);
};

void TestPlan::makeFixture(const QString &folder)
{
    const QByteArray root = QFile::encodeName(folder);
    const QByteArray deep = root + "/" + bytes(longName) + " folder";
    makeFolder(deep);
    makeFolder(deep + "/" + bytes(longName) + " inner folder");
    makeFile(deep + "/" + bytes(longName) + " inner folder/" + bytes(longName) + ".txt");
    makeFile(deep + "/" + bytes(longName) + ".txt");
    makeFile(root + "/" + bytes(longName) + ".mp3");
    makeFile(root + "/" + bytes(longName) + " and more.mp3");
    makeFile(root + "/What? Why: because*.txt");
    makeFile(root + "/Clash.txt");
    makeFile(root + "/CLASH.TXT");
    makeFile(root + "/caf\xe9.txt");
    makeFile(root + "/Party \xf0\x9f\x8e\x89.jpg");
    makeFile(root + "/short.txt");
    if (symlink("short.txt", (root + "/" + bytes(longName) + " link").constData()) != 0)
        qFatal("cannot make a link");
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
    const QString plan = place.filePath(QStringLiteral("plan"));

    const Outcome planned = check({QStringLiteral("--plan"), plan, QStringLiteral("--format"), format, tree});
    QCOMPARE(planned.status, 1);
    QCOMPARE(treeOf(tree), before); // a plan renames nothing
    const Outcome applied = check({QStringLiteral("--apply"), plan});
    QCOMPARE(applied.err.count(QStringLiteral("not renamed:")), 0);
    QCOMPARE(applied.status, 0);
    QVERIFY2(applied.err.contains(QStringLiteral("12 renamed, 0 not renamed")), qPrintable(applied.err));

    // Every entry is still there, each with a name the disc holds: a new plan has nothing to do.
    const Tree after = treeOf(tree);
    QCOMPARE(after.size(), before.size());
    QCOMPARE(QSet<quint64>(after.begin(), after.end()), QSet<quint64>(before.begin(), before.end()));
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

    // A new name the target cannot hold is refused, with its reason, and nothing else is done:
    // the other rows of the plan in JSON are stale now.
    QString json = readAll(place.filePath(QStringLiteral("plan.json")));
    QVERIFY(json.contains(four));
    json.replace(four, QStringLiteral("four: too.txt"));
    writeAll(place.filePath(QStringLiteral("plan.json")), json);
    const Outcome refused = check({QStringLiteral("--apply"), place.filePath(QStringLiteral("plan.json"))});
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("not renamed: a joliet disc cannot hold the new name")),
             qPrintable(refused.err));
    QVERIFY(QFile::exists(place.filePath(four)));
}

void TestPlan::strictReading_data()
{
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("unshown"); // what the message must not hold
    const QString header = QStringLiteral("folder,name,new-name,device,inode,type\n");
    const QString row = QStringLiteral("%1,old.txt,new.txt,%2,%3,file\n");
    QTest::newRow("the findings, not a plan")
        << "kind,length,path,detail\nlong-name,70,a,\n" << "line 1: it is no plan: its first line names none"
        << "kind";
    QTest::newRow("a secret, not a plan")
        << "root:$6$ZmFrZWhhc2g$c2VjcmV0:19000:0:99999:7:::\n" << "line 1: it is no plan" << "ZmFrZWhhc2g";
    QTest::newRow("separated by semicolons")
        << QString(header).replace(QLatin1Char(','), QLatin1Char(';')) + "DIR;old.txt;new.txt;DEV;INO;file\n"
        << "line 1: its fields are separated by semicolons, not commas; save it as CSV with commas" << "DIR";
    QTest::newRow("a control character in a column")
        << "folder,name,new-name,device,inode,type,\u001b[2Jx\n" << "line 1: '\\x1b[2Jx' is no column"
        << "\u001b";
    QTest::newRow("a NUL in a number")
        << header + QStringLiteral("DIR,old.txt,new.txt,1\u00002,INO,file\n") << "line 2: the device '1\\x002' is no number"
        << QStringLiteral("\u0000");
    QTest::newRow("unknown column") << "folder,name,new-name,device,inode,type,note\n" << "line 1: 'note' is no column" << QString();
    QTest::newRow("missing column") << "folder,name,new-name,device,type\n" << "line 1: the column 'inode' is missing" << QString();
    QTest::newRow("a column twice") << "folder,name,name,new-name,device,inode,type\n" << "line 1: the column 'name' comes twice" << QString();
    QTest::newRow("too few fields") << header + row + "DIR,old.txt,new.txt,1,2\n" << "line 3: the row has 5 fields" << QString();
    QTest::newRow("too many fields") << header + "DIR,old.txt,new.txt,DEV,INO,Smith, John.txt\n"
                                     << "line 2: the row has 7 fields" << QString();
    QTest::newRow("a separator in the new name") << header + "DIR,old.txt,sub/new.txt,DEV,INO,file\n"
                                                 << "line 2: the new name 'sub/new.txt' holds a separator" << QString();
    QTest::newRow("a NUL in the name") << header + "DIR,old\\x00.txt,new.txt,DEV,INO,file\n"
                                       << "line 2: the name 'old\\x00.txt' holds a separator or a NUL" << QString();
    QTest::newRow("a lone backslash") << header + "DIR,old.txt,new\\name.txt,DEV,INO,file\n"
                                      << "line 2: the new name is not UTF-8, or has a backslash" << QString();
    QTest::newRow("dot dot") << header + "DIR,old.txt,..,DEV,INO,file\n" << "line 2: the new name '..' is no name" << QString();
    QTest::newRow("not a number") << header + "DIR,old.txt,new.txt,12a,INO,file\n" << "line 2: the device '12a' is no number" << QString();
    QTest::newRow("unknown type") << header + "DIR,old.txt,new.txt,DEV,INO,pipe\n" << "line 2: the type 'pipe' is none of" << QString();
    QTest::newRow("an unclosed quote") << header + "DIR,\"old.txt,new.txt,DEV,INO,file\n" << "line 2: a quoted field is not closed" << QString();
    QTest::newRow("an empty file") << QString() << "line 1: the file is empty" << QString();
    QTest::newRow("JSON that is not") << "[\n{\"folder\":\"DIR\",\n" << "line 3: this is no JSON" << QString();
    QTest::newRow("JSON with an unknown key")
        << "[\n{\"folder\":\"DIR\",\"name\":\"old.txt\",\"new-name\":\"new.txt\",\"device\":DEV,\"inode\":INO,\"type\":\"file\"},\n"
           "{\"folder\":\"DIR\",\"name\":\"old.txt\",\"new-name\":\"x.txt\",\"device\":DEV,\"inode\":INO,\"type\":\"file\",\"x\":1}\n]\n"
        << "line 3: 'x' is no column" << QString();
    QTest::newRow("JSON with a number as a string")
        << "[{\"folder\":\"DIR\",\"name\":\"old.txt\",\"new-name\":\"new.txt\",\"device\":\"DEV\",\"inode\":INO,\"type\":\"file\"}]"
        << "line 1: the device is not a whole number" << QString();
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
    makeFile(root + "/replacement");
    QCOMPARE(rename((root + "/replacement").constData(), at("replaced").constData()), 0);
    const QString taken = newNameIn(text, QStringLiteral("taken "));
    QVERIFY(!taken.isEmpty());
    makeFile(root + "/" + bytes(taken));
    QCOMPARE(unlink(at("became a folder").constData()), 0);
    makeFolder(at("became a folder"));
    const Tree before = treeOf(place.path());

    const Outcome applied = check({QStringLiteral("--apply"), plan});
    QCOMPARE(applied.status, 1);
    QVERIFY2(applied.err.contains(QStringLiteral("1 renamed, 4 not renamed")), qPrintable(applied.err));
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
    const QString plan = place.filePath(QStringLiteral("plan.csv"));
    QCOMPARE(check({QStringLiteral("--plan"), plan, folder}).status, 1);
    const Outcome applied = check({QStringLiteral("--apply"), plan});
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

QTEST_GUILESS_MAIN(TestPlan)
#include "test_plan.moc"
