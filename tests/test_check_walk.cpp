// SPDX-License-Identifier: MIT
// brevitool-check's walk and exit statuses, the real program on trees made for each case: the
// progress line, the statuses and their output, large folders and clashes, loops, and trees
// deeper than the files it may open.

#include "checkoutput.h"
#include "fixture.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace {
const QString program = QStringLiteral(BREVITOOL_CHECK);
}

class TestCheckWalk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void progressOnlyOnATerminal_data();
    void progressOnlyOnATerminal();
    void exitStatus_data();
    void exitStatus();
    void largeClashNamesThreeOthers();
    void largeFolderSharedOverThreads();
    void overlappingFoldersInAFixedOrder();
    void manyFindingsWrittenInOrder_data();
    void manyFindingsWrittenInOrder();
    void helpAllShowsTheHelp();
    void helpIsWrappedBetweenWords();
    void summaryCountsOne_data();
    void summaryCountsOne();
    void manualPageParses();
    void fileSystemLoop();
    void deeperThanOpenFilesAllowed_data();
    void deeperThanOpenFilesAllowed();

private:
    static Outcome run(const QStringList &arguments, const QString &folder)
    {
        return runIn(QStringList{program} + arguments, folder);
    }
};

void TestCheckWalk::progressOnlyOnATerminal_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<bool>("plan");
    QTest::newRow("standard error a terminal") << true << false;
    QTest::newRow("standard error a pipe") << false << false;
    QTest::newRow("a plan, standard error a terminal") << true << true;
    QTest::newRow("a plan, standard error a pipe") << false << true;
}

// A check that lasts two seconds, its folders read slowly: a terminal sees how far it is, line
// by line in one place, and the place is cleared before the summary; a pipe gets the summary
// alone. The findings never get a progress line. A plan's progress counts its rows, each
// folder's long name one.
void TestCheckWalk::progressOnlyOnATerminal()
{
    QFETCH(bool, terminal);
    QFETCH(bool, plan);
    TempFolder folder;
    for (int i = 0; i < 200; ++i) {
        folder.createDir(QStringLiteral("t/folder-%1").arg(i));
        if (plan)
            folder.createFile(QStringLiteral("t/folder-%1/%2").arg(i).arg(nameOfLength(70)));
    }

    int terminalSide = -1, ours = -1;
    if (terminal)
        QVERIFY(openpty(&ours, &terminalSide, nullptr, nullptr, nullptr) == 0);
    const auto closeTerminal = qScopeGuard([&] {
        for (int fd : {ours, terminalSide}) {
            if (fd >= 0)
                ::close(fd);
        }
    });
    QProcess check;
    check.setWorkingDirectory(folder.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(BREVITOOL_FAKEFS));
    environment.insert(QStringLiteral("BREVITOOL_FAKE_FS"), QStringLiteral("slow-folders"));
    // A sanitized program wants its runtime loaded first; here the preload comes first.
    if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    check.setProcessEnvironment(environment);
    if (terminal)
        check.setChildProcessModifier([terminalSide] { ::dup2(terminalSide, STDERR_FILENO); });
    QStringList arguments{QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("t")};
    if (plan)
        arguments = QStringList{QStringLiteral("--plan"), QStringLiteral("plan.csv")} + arguments;
    check.start(program, arguments);
    QVERIFY(check.waitForFinished(60000));
    QCOMPARE(check.exitCode(), plan ? 1 : 0);
    QByteArray err = check.readAllStandardError();
    if (terminal) {
        ::close(std::exchange(terminalSide, -1));
        QVERIFY(fcntl(ours, F_SETFL, O_NONBLOCK) == 0);
        char buffer[4096];
        for (ssize_t n; (n = ::read(ours, buffer, sizeof buffer)) > 0;)
            err.append(buffer, n);
        err.replace("\r\n", "\n"); // the terminal's own line ends
    }
    QVERIFY(!check.readAllStandardOutput().contains('\033'));

    const QString summary = plan
        ? QStringLiteral("brevitool-check: 400 entries checked, 200 to rename in the plan plan.csv\n$")
        : QStringLiteral("brevitool-check: 200 entries checked, nothing found in \\d+\\.\\d\\d s\n$");
    // A second into the walk, a hundred folders or so are read: some of their rows are counted.
    const QString progress = plan
        ? QStringLiteral("\r\\x1b\\[Kbrevitool-check: \\d+ entries checked, [1-9]\\d* to rename\\.\\.\\.")
        : QStringLiteral("\r\\x1b\\[Kbrevitool-check: \\d+ entries checked, 0 findings\\.\\.\\.");
    const QString expected = terminal ? QStringLiteral("^(%1)+\r\\x1b\\[K%2").arg(progress, summary)
                                      : QStringLiteral("^") + summary;
    QVERIFY2(QRegularExpression(expected).match(QString::fromUtf8(err)).hasMatch(), err.toPercentEncoding(" :,.").constData());
}

void TestCheckWalk::exitStatus_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("arguments"); // the folder to check is the last
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("json");
    const QString short63 = nameOfLength(63);
    const QByteArray long64 = bytes(nameOfLength(64));
    QTest::newRow("nothing found") << QStringList{short63, "b"} << QStringList{"f"} << 0 << QByteArray("[]\n");
    // A Joliet disc holds a name of 64 units; the window's rule calls it long.
    QTest::newRow("nothing found: 64 fits on the disc") << QStringList{nameOfLength(64)} << QStringList{"f"} << 0
        << QByteArray("[]\n");
    QTest::newRow("found") << QStringList{nameOfLength(65)} << QStringList{"f"} << 1
        << "[\n{\"kind\":\"long-name\",\"length\":65,\"path\":\"f/" + bytes(nameOfLength(65)) + "\",\"detail\":\"\"}\n]\n";
    QTest::newRow("found by the window's rule") << QStringList{nameOfLength(64)} << QStringList{"--limit", "64", "f"} << 1
        << "[\n{\"kind\":\"long-name\",\"length\":64,\"path\":\"f/" + long64 + "\",\"detail\":\"\"}\n]\n";
    QTest::newRow("longer names on joliet-long") << QStringList{nameOfLength(103, "a"), nameOfLength(104, "b")}
        << QStringList{"--target", "joliet-long", "f"} << 1
        << "[\n{\"kind\":\"long-name\",\"length\":104,\"path\":\"f/" + bytes(nameOfLength(104, "b"))
           + "\",\"detail\":\"\"}\n]\n";
    QTest::newRow("several targets name theirs") << QStringList{QStringLiteral("a:b"), QStringLiteral("con.txt")}
        << QStringList{"--target", "joliet,windows,fat32,windows", "f"} << 1
        << QByteArray("[\n{\"kind\":\"bad-character\",\"length\":null,\"path\":\"f/a:b\",\"detail\":\"joliet,windows,fat32: :\"},"
                      "\n{\"kind\":\"reserved-name\",\"length\":null,\"path\":\"f/con.txt\",\"detail\":\"windows,fat32: CON\"}\n]\n");
    QTest::newRow("limit in the window's form, rounded to 64") << QStringList{short63}
        << QStringList{"--limit", " 63.5", "f"} << 0 << QByteArray("[]\n");
    QTest::newRow("limit below zero makes every name long") << QStringList{"a"}
        << QStringList{"--limit", "-5", "f"} << 1
        << QByteArray("[\n{\"kind\":\"long-name\",\"length\":1,\"path\":\"f/a\",\"detail\":\"\"}\n]\n");
    // U+009B starts an escape sequence on a terminal as ESC [ does; U+0085 breaks the line.
    QTest::newRow("C1 control characters shown escaped") << QStringList{QStringLiteral("a\u009b2J\u0085")}
        << QStringList{"--limit", "0", "f"} << 1
        << QByteArray("[\n{\"kind\":\"long-name\",\"length\":5,\"path\":\"f/a\\\\xc2\\\\x9b2J\\\\xc2\\\\x85\","
                      "\"path_bytes\":\"Zi9hwpsySsKF\",\"detail\":\"\"}\n]\n");
    QTest::newRow("no such folder") << QStringList{} << QStringList{"missing"} << 2
        << QByteArray("[\n{\"kind\":\"unreadable\",\"length\":null,\"path\":\"missing\","
                      "\"detail\":\"No such file or directory\"}\n]\n");
    QTest::newRow("a file, not a folder") << QStringList{"a"} << QStringList{"f/a"} << 2
        << QByteArray("[\n{\"kind\":\"unreadable\",\"length\":null,\"path\":\"f/a\","
                      "\"detail\":\"Not a directory\"}\n]\n");
    const std::initializer_list<std::pair<const char *, QStringList>> usageErrors{
        {"limit no number", {"--limit", "abc", "f"}},
        {"limit beyond 16 bits", {"--limit", "32768", "f"}},
        {"unknown format", {"--format", "xml", "f"}},
        {"unknown target", {"--target", "romeo", "f"}},
        {"unknown target among others", {"--target", "fat32,romeo", "f"}},
        {"an empty target among others", {"--target", "fat32,", "f"}},
        {"no jobs", {"--jobs", "0", "f"}},
        {"unknown option", {"--bogus", "f"}},
        {"no folder", {"--paths"}},
    };
    for (const auto &[row, arguments] : usageErrors)
        QTest::newRow(row) << QStringList{nameOfLength(64)} << arguments << 2 << QByteArray();
}

void TestCheckWalk::exitStatus()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, json);
    TempFolder folder;
    folder.createDir(QStringLiteral("f"));
    for (const QString &name : names)
        folder.createFile(QStringLiteral("f/") + name);
    const Outcome outcome = run(QStringList{QStringLiteral("--format"), QStringLiteral("json")} + arguments,
                                folder.path());
    QCOMPARE(outcome.status, status);
    QCOMPARE(outcome.out, json);
    if (json.isEmpty())
        QVERIFY2(outcome.err.contains("Try 'brevitool-check --help'"), outcome.err.constData());
}

// Each member of a large clash names three others and counts the rest, so that a group of
// thousands does not write each name thousands of times.
void TestCheckWalk::largeClashNamesThreeOthers()
{
    TempFolder folder;
    folder.createDir(QStringLiteral("f"));
    QStringList names;
    for (int variant = 0; variant < 8; ++variant) {
        QString name = QStringLiteral("abc");
        for (int letter = 0; letter < 3; ++letter) {
            if (variant & (1 << letter))
                name[letter] = name[letter].toUpper();
        }
        folder.createFile(QStringLiteral("f/") + name);
        names.append(name);
    }
    const Outcome outcome = run({QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("f")}, folder.path());
    QCOMPARE(outcome.status, 1);
    const QList<Row> rows = parsed(outcome.out, QStringLiteral("csv"));
    QCOMPARE(rows.size(), 8);
    const QRegularExpression detail(QStringLiteral("^([a-cA-C]{3})/([a-cA-C]{3})/([a-cA-C]{3}) and 4 others$"));
    for (const Row &row : rows) {
        QCOMPARE(row[0], QStringLiteral("clash"));
        const QRegularExpressionMatch match = detail.match(row[3]);
        QVERIFY2(match.hasMatch(), qPrintable(row[3]));
        for (int named = 1; named <= 3; ++named)
            QVERIFY(match.captured(named) != row[2].mid(2) && names.contains(match.captured(named)));
    }
}

// The names of a folder too large for one thread are shared out over several once it is read:
// what they find together is what one thread finds alone, nothing lost and nothing twice.
void TestCheckWalk::largeFolderSharedOverThreads()
{
    TempFolder folder;
    const QByteArray large = QFile::encodeName(folder.filePath(QStringLiteral("large")));
    makeFolder(large);
    for (int file = 0; file < 140000; ++file) {
        QByteArray name = "file-" + QByteArray::number(file);
        if (file % 10000 == 9999)
            name += QByteArray(70, 'l');
        makeFile(large + '/' + name);
    }
    for (const char *name : {"Clash", "CLASH", "m:1", "m;1", "m_1"})
        makeFile(large + '/' + name);
    const Outcome alone = run({QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("--jobs"),
                               QStringLiteral("1"), QStringLiteral("large")}, folder.path());
    const Outcome shared = run({QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("--jobs"),
                                QStringLiteral("8"), QStringLiteral("large")}, folder.path());
    QCOMPARE(shared.status, 1);
    QCOMPARE(shared.out, alone.out);
    QMap<QString, int> kinds;
    for (const Row &row : parsed(shared.out, QStringLiteral("csv")))
        ++kinds[row[0]];
    QCOMPARE(kinds, (QMap<QString, int>{{"long-name", 14}, {"clash", 2}, {"mapped-clash", 3}, {"bad-character", 2}}));
}

void TestCheckWalk::manyFindingsWrittenInOrder_data()
{
    QTest::addColumn<QString>("format");
    for (const char *format : {"text", "csv", "json"})
        QTest::newRow(format) << QString::fromLatin1(format);
}

// Findings enough that they are formatted in several parts on several threads: each is
// written once, in the order of its path's bytes, with its whole path, and the output is the
// same as one thread's.
void TestCheckWalk::manyFindingsWrittenInOrder()
{
    QFETCH(QString, format);
    TempFolder folder;
    makeFolder(QFile::encodeName(folder.filePath(QStringLiteral("t"))));
    QList<QByteArray> expected;
    for (int outer = 0; outer < 60; ++outer) {
        const QByteArray above = "t/f" + QByteArray::number(outer);
        // Folders side by side whose findings follow one another, and now and then findings
        // of the folder above between them.
        for (const QByteArray &at : {above, above + "/g", above + "/h"})
            makeFolder(QFile::encodeName(folder.path()) + '/' + at);
        for (const QByteArray &at : {above + "/g", above + "/h", outer % 3 == 0 ? above : QByteArray()}) {
            if (at.isEmpty())
                continue;
            for (int file = 0; file < 150; ++file) {
                const QByteArray path = at + "/n" + QByteArray::number(file * 7 % 150) + QByteArray(70, 'l');
                makeFile(QFile::encodeName(folder.path()) + '/' + path);
                expected.append(path);
            }
        }
    }
    std::sort(expected.begin(), expected.end());
    const auto check = [&](const char *jobs) {
        return run({QStringLiteral("--format"), format, QStringLiteral("--jobs"), QLatin1String(jobs), QStringLiteral("t")},
                   folder.path());
    };
    const Outcome shared = check("8");
    QCOMPARE(shared.status, 1);
    const QList<Row> rows = parsed(shared.out, format);
    QCOMPARE(rows.size(), expected.size());
    for (int row = 0; row < rows.size(); ++row) {
        QCOMPARE(rows[row][0], QStringLiteral("long-name"));
        QCOMPARE(rows[row][2], QString::fromLatin1(expected[row]));
    }
    QCOMPARE(shared.out, check("1").out);
}

// Two FOLDERs that overlap give the same findings twice, each FOLDER's in the order given,
// and the same bytes on every run whatever the threads do.
void TestCheckWalk::overlappingFoldersInAFixedOrder()
{
    TempFolder folder;
    folder.createDir(QStringLiteral("f/sub"));
    for (int i = 0; i < 20; ++i) {
        folder.createFile(QStringLiteral("f/sub/") + nameOfLength(70, QString::number(i)));
        folder.createFile(QStringLiteral("f/") + nameOfLength(70, QString::number(i)));
    }
    const QStringList arguments{QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("--jobs"),
                                QStringLiteral("8"), QStringLiteral("f/sub"), QStringLiteral("f"), QStringLiteral("f/sub")};
    const Outcome first = run(arguments, folder.path());
    QCOMPARE(first.status, 1);
    const QList<Row> rows = parsed(first.out, QStringLiteral("csv"));
    QCOMPARE(rows.size(), 80);
    QVERIFY(rows[0][2].startsWith(QLatin1String("f/sub/")) && rows[20][2].startsWith(QLatin1String("f/")));
    QCOMPARE(rows.mid(0, 20), rows.mid(60, 20));
    for (int run = 0; run < 5; ++run)
        QCOMPARE(this->run(arguments, folder.path()).out, first.out);
}

// --help-all is offered by the help and shows it, rather than being ignored.
void TestCheckWalk::helpAllShowsTheHelp()
{
    TempFolder folder;
    const Outcome help = run({QStringLiteral("--help-all"), QStringLiteral(".")}, folder.path());
    QCOMPARE(help.status, 0);
    QVERIFY2(help.out.startsWith("Usage: ") && help.out.contains("--target"), help.out.constData());
    QCOMPARE(run({QStringLiteral("--help")}, folder.path()).out, help.out);
}

// The help is for a terminal of 80 columns: a description goes on to its next line only where
// the next word would not fit, so that no line ends short in mid-sentence; the usage line
// names the program, whatever path it was started by, and nothing speaks of options of the
// toolkit, which the program does not take.
void TestCheckWalk::helpIsWrappedBetweenWords()
{
    TempFolder folder;
    const QString help = QString::fromUtf8(run({QStringLiteral("--help")}, folder.path()).out);
    QVERIFY2(help.startsWith(QLatin1String("Usage: brevitool-check [options] FOLDER...\n")), qPrintable(help));
    QVERIFY2(!help.contains(QLatin1String("Qt")), qPrintable(help));
    const QStringList lines = help.split(u'\n');
    const qsizetype optionsFrom = lines.indexOf(QStringLiteral("Options:"));
    QVERIFY(optionsFrom > 0);
    int continued = 0;
    for (qsizetype at = 0; at + 1 < lines.size(); ++at) {
        QVERIFY2(lines[at].size() <= 79, qPrintable(lines[at]));
        // A line of an option's description that the next one continues.
        const QString &next = lines[at + 1];
        const qsizetype indent = next.size() - next.trimmed().size();
        if (at <= optionsFrom || next.trimmed().isEmpty() || indent < 10 || next.trimmed().startsWith(u'-'))
            continue;
        ++continued;
        const QString firstWord = next.trimmed().section(u' ', 0, 0);
        QVERIFY2(lines[at].size() + 1 + firstWord.size() > 79, qPrintable(lines[at] + u'\n' + next));
    }
    QVERIFY(continued >= 5);
}

void TestCheckWalk::summaryCountsOne_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("counted");
    QTest::newRow("one") << 1 << QStringLiteral("1 entry");
    QTest::newRow("two") << 2 << QStringLiteral("2 entries");
    QTest::newRow("none") << 0 << QStringLiteral("0 entries");
}

void TestCheckWalk::summaryCountsOne()
{
    QFETCH(int, entries);
    QFETCH(QString, counted);
    TempFolder folder;
    folder.createDir(QStringLiteral("tree"));
    for (int entry = 0; entry < entries; ++entry)
        folder.createFile(QStringLiteral("tree/f%1").arg(entry));
    const Outcome check = run({QStringLiteral("tree")}, folder.path());
    QVERIFY2(check.err.startsWith(QStringLiteral("brevitool-check: %1 checked, nothing found").arg(counted).toUtf8()),
             check.err.constData());
}

// The manual page parses without a warning (style remarks aside).
void TestCheckWalk::manualPageParses()
{
    if (QStandardPaths::findExecutable(QStringLiteral("mandoc")).isEmpty())
        QSKIP("mandoc is not installed (scripts/install-deps installs it)");
    QProcess lint;
    lint.start(QStringLiteral("mandoc"), {QStringLiteral("-T"), QStringLiteral("lint"), QStringLiteral("-W"),
                                          QStringLiteral("warning"), QStringLiteral(BREVITOOL_MANUAL)});
    QVERIFY(lint.waitForFinished());
    QCOMPARE(lint.readAllStandardOutput() + lint.readAllStandardError(), QByteArray());
    QCOMPARE(lint.exitCode(), 0);
}

// A folder mounted inside itself is entered once, and the loop is reported.
void TestCheckWalk::fileSystemLoop()
{
    TempFolder folder;
    folder.createDir(QStringLiteral("t/inside"));
    folder.createFile(QStringLiteral("t/") + nameOfLength(64));
    QProcess check;
    check.setWorkingDirectory(folder.path());
    // A mount namespace of its own, so the mount goes when the check ends.
    check.start(QStringLiteral("unshare"),
                {QStringLiteral("--mount"), QStringLiteral("--map-root-user"), QStringLiteral("sh"),
                 QStringLiteral("-c"), QStringLiteral("mount --bind t t/inside && exec \"$0\" --limit 64 --format csv t"),
                 program});
    QVERIFY(check.waitForFinished());
    const QByteArray out = check.readAllStandardOutput();
    if (!out.startsWith("kind,"))
        QSKIP(qPrintable(QStringLiteral("no mount namespace here to mount a folder inside itself: ")
                         + QString::fromLocal8Bit(check.readAllStandardError()).trimmed()));
    QCOMPARE(parsed(out, QStringLiteral("csv")),
             (QList<Row>{finding("unreadable", -1, "t/inside", "the folder holds itself (a file system loop)"),
                         finding("long-name", 64, "t/" + nameOfLength(64))}));
    QCOMPARE(check.exitCode(), 2);
}

void TestCheckWalk::deeperThanOpenFilesAllowed_data()
{
    QTest::addColumn<QString>("jobs");
    QTest::newRow("1 thread") << QStringLiteral("1");
    QTest::newRow("4 threads") << QStringLiteral("4");
}

// A tree deeper than the files the program may hold open, with a second folder at every
// level that keeps the one above waiting, is still checked whole.
void TestCheckWalk::deeperThanOpenFilesAllowed()
{
    QFETCH(QString, jobs);
    TempFolder folder;
    QString deep = QStringLiteral("t");
    for (int level = 0; level < 150; ++level) {
        folder.createDir(deep + QStringLiteral("/s"));
        deep += QStringLiteral("/d");
    }
    folder.createDir(deep);
    folder.createFile(deep + QLatin1Char('/') + nameOfLength(64));
    QProcess check;
    check.setWorkingDirectory(folder.path());
    check.start(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("ulimit -n 64 && exec \"$0\" --limit 64 --format csv --jobs \"$1\" t"),
                 program, jobs});
    QVERIFY(check.waitForFinished());
    // The depth and the paths are found too; what matters here is that the bottom is reached.
    QList<Row> found = parsed(check.readAllStandardOutput(), QStringLiteral("csv"));
    found.removeIf([](const Row &row) { return row[0] == QLatin1String("too-deep") || row[0] == QLatin1String("long-path"); });
    QCOMPARE(found, QList<Row>{finding("long-name", 64, deep + QLatin1Char('/') + nameOfLength(64))});
    QCOMPARE(check.exitCode(), 1);
}


QTEST_MAIN(TestCheckWalk)
#include "test_check_walk.moc"
