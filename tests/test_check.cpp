// SPDX-License-Identifier: MIT
// brevitool-check, the real program, on a tree made for the purpose: its findings in every
// format, the summary, and its agreement with the window.

#include "checkoutput.h"
#include "fixture.h"
#include "window/controls/listbox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString program = QStringLiteral(BREVITOOL_CHECK);
}

class TestCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void initTestCase();
    void cleanupTestCase();
    void findingsOfTheTree_data();
    void findingsOfTheTree();
    void summaryInTextAlone();
    void outputThatCannotBeWritten();
    void agreesWithTheWindow();
    void readmeShowsRealOutput();

private:
    Outcome run(const QStringList &arguments, const QString &folder) const;
    QList<Row> expectedFindings(bool paths) const;

    TempFolder temp;
    QByteArray tree;
    QStringList runner; // what the program is started through; see initTestCase()
    bool lockedIsUnreadable = true;
};

// A test leaves no window and no volume behind.
void TestCheck::cleanup()
{
    const QString left = leftBehind();
    QVERIFY2(left.isEmpty(), qPrintable(left));
}

// The tree: a long name and one just short of the limit, a hidden long name, a long folder
// name, a long path of short names, a clash of three and one found only by full case folding,
// each character a disc cannot record, names that are not UTF-8 (one of them long), a FIFO,
// a folder no one may read, and links that loop.
void TestCheck::initTestCase()
{
    tree = QFile::encodeName(temp.filePath(QStringLiteral("tree")));
    makeFolder(tree);
    makeFile(tree + '/' + bytes(nameOfLength(64, QStringLiteral("long"))));
    makeFile(tree + '/' + bytes(nameOfLength(63, QStringLiteral("short"))));
    makeFile(tree + '/' + bytes(nameOfLength(64, QStringLiteral(".hidden"))));
    const QByteArray longFolder = tree + '/' + bytes(nameOfLength(64, QStringLiteral("folder")));
    makeFolder(longFolder);
    makeFile(longFolder + "/inner.txt");

    QByteArray deep = tree + "/path";
    makeFolder(deep);
    for (int level = 0; level < 6; ++level) {
        deep += "/segment-" + QByteArray::number(level);
        makeFolder(deep);
    }
    makeFile(deep + "/end.txt");

    makeFolder(tree + "/clash");
    for (const char *name : {"Report.txt", "REPORT.TXT", "report.txt", "Stra\xc3\x9f" "e", "STRASSE", "unique.txt",
                             "\"Q\",1.txt", "\"q\",1.txt", "-x", "-X"})
        makeFile(tree + "/clash/" + name);

    makeFolder(tree + "/bad");
    // The slash and U+0000 cannot be in a name at all. Each stem differs, so that the disc
    // makes none of them equal.
    for (const char *name : {"1*b", "2:b", "3;b", "4?b", "5\\b", "6\x01" "b", "7\x1f" "b", "8\nb", "9\x7f" "b",
                             "x?y:z?", "a-b", "say \"hi\", ok?"})
        makeFile(tree + "/bad/" + name);

    makeFolder(tree + "/mapped");
    for (const char *name : {"m:1", "m;1", "m_1", "x\xf0\x9f\x98\x80"})
        makeFile(tree + "/mapped/" + name);

    makeFolder(tree + "/odd");
    makeFile(tree + "/odd/caf\xe9");
    makeFile(tree + "/odd/" + QByteArray(63, 'u') + "\xff");
    QVERIFY(::mkfifo(tree + "/odd/pipe?", 0644) == 0);

    makeFolder(tree + "/links");
    QVERIFY(::symlink(".", tree + "/links/loop") == 0);
    QVERIFY(::symlink("self", tree + "/links/self") == 0);
    QVERIFY(::symlink("..", tree + "/links/" + bytes(nameOfLength(64, QStringLiteral("link")))) == 0);

    makeFolder(tree + "/locked");
    makeFile(tree + "/locked/" + bytes(nameOfLength(70, QStringLiteral("unseen"))));
    QVERIFY(::chmod(tree + "/locked", 0) == 0);

    // Root reads every folder whatever its mode. Then the program runs without the two
    // capabilities that allow it, so the modes bind it as they bind everyone.
    if (geteuid() == 0) {
        runner = QStringList{QStringLiteral("setpriv"),
                             QStringLiteral("--bounding-set=-dac_override,-dac_read_search"),
                             QStringLiteral("--")};
        QProcess probe;
        probe.start(runner.first(), runner.mid(1) << QStringLiteral("true"));
        lockedIsUnreadable = probe.waitForFinished() && probe.exitStatus() == QProcess::NormalExit
            && probe.exitCode() == 0;
        if (!lockedIsUnreadable)
            runner.clear();
    }
}

// The temporary folder goes by decoded names, so the names that are not UTF-8 go first.
void TestCheck::cleanupTestCase()
{
    ::chmod(tree + "/locked", 0755);
    ::unlink(tree + "/odd/caf\xe9");
    ::unlink(tree + "/odd/" + QByteArray(63, 'u') + "\xff");
}

Outcome TestCheck::run(const QStringList &arguments, const QString &folder) const
{
    return runIn(runner + QStringList{program} + arguments, folder);
}

QList<Row> TestCheck::expectedFindings(bool paths) const
{
    const QString longName = QStringLiteral("tree/") + nameOfLength(64, QStringLiteral("long"));
    const QString hidden = QStringLiteral("tree/") + nameOfLength(64, QStringLiteral(".hidden"));
    const QString folder = QStringLiteral("tree/") + nameOfLength(64, QStringLiteral("folder"));
    const QString link = QStringLiteral("tree/links/") + nameOfLength(64, QStringLiteral("link"));
    const QString deep = QStringLiteral("tree/path/segment-0/segment-1/segment-2/segment-3/segment-4/segment-5");
    const QString u63 = QString(63, u'u');
    const int none = -1;
    const QString linkLeftOut = QStringLiteral("a symbolic link, which both programs leave out");
    // In byte order of the paths; for one path in the order of the kinds.
    QList<Row> all{
        finding("long-name", 64, hidden),
        finding("long-path", 64, hidden),
        finding("bad-character", none, "tree/bad/1*b", "*"),
        finding("bad-character", none, "tree/bad/2:b", ":"),
        finding("bad-character", none, "tree/bad/3;b", ";"),
        finding("bad-character", none, "tree/bad/4?b", "?"),
        finding("bad-character", none, "tree/bad/5\\\\b", "\\\\"),
        finding("bad-character", none, "tree/bad/6\\x01b", "\\x01"),
        finding("bad-character", none, "tree/bad/7\\x1fb", "\\x1f"),
        finding("bad-character", none, "tree/bad/8\\x0ab", "\\x0a"),
        finding("bad-character", none, "tree/bad/9\\x7fb", "\\x7f"),
        finding("bad-character", none, "tree/bad/say \"hi\", ok?", "?"),
        finding("bad-character", none, "tree/bad/x?y:z?", "? :"),
        finding("clash", none, "tree/clash/\"Q\",1.txt", "\"q\",1.txt"),
        finding("clash", none, "tree/clash/\"q\",1.txt", "\"Q\",1.txt"),
        finding("clash", none, "tree/clash/-X", "-x"),
        finding("clash", none, "tree/clash/-x", "-X"),
        finding("clash", none, "tree/clash/REPORT.TXT", "Report.txt/report.txt"),
        finding("clash", none, "tree/clash/Report.txt", "REPORT.TXT/report.txt"),
        finding("clash", none, "tree/clash/STRASSE", QStringLiteral("Stra\u00dfe")),
        finding("clash", none, QStringLiteral("tree/clash/Stra\u00dfe"), "STRASSE"),
        finding("clash", none, "tree/clash/report.txt", "REPORT.TXT/Report.txt"),
        finding("long-name", 64, folder),
        finding("long-path", 64, folder),
        finding("long-path", 74, folder + "/inner.txt"),
        finding("long-name", 64, link),
        finding("long-path", 70, link),
        finding("left-out", none, link, linkLeftOut),
        finding("left-out", none, "tree/links/loop", linkLeftOut),
        finding("left-out", none, "tree/links/self", linkLeftOut),
        finding("unreadable", none, "tree/locked", "Permission denied"),
        finding("long-name", 64, longName),
        finding("long-path", 64, longName),
        finding("mapped-clash", none, "tree/mapped/m:1", "m;1/m_1"),
        finding("bad-character", none, "tree/mapped/m:1", ":"),
        finding("mapped-clash", none, "tree/mapped/m;1", "m:1/m_1"),
        finding("bad-character", none, "tree/mapped/m;1", ";"),
        finding("mapped-clash", none, "tree/mapped/m_1", "m:1/m;1"),
        finding("not-ucs2", none, QStringLiteral("tree/mapped/x\U0001F600"), QStringLiteral("\U0001F600")),
        finding("undecodable", none, "tree/odd/caf\\xe9", QStringLiteral("caf\ufffd")),
        finding("left-out", none, "tree/odd/pipe?", "a FIFO, socket or device, which xorriso leaves out"),
        finding("bad-character", none, "tree/odd/pipe?", "?"),
        finding("long-name", 64, "tree/odd/" + u63 + "\\xff"),
        finding("long-path", 68, "tree/odd/" + u63 + "\\xff"),
        finding("undecodable", none, "tree/odd/" + u63 + "\\xff", u63 + QChar(0xfffd)),
        finding("long-path", 64, deep),
        finding("long-path", 72, deep + "/end.txt"),
        finding("too-deep", 8, deep + "/end.txt"),
    };
    if (!paths)
        all.removeIf([](const Row &row) { return row[0] == QLatin1String("long-path"); });
    return all;
}

void TestCheck::findingsOfTheTree_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("paths");
    QTest::addColumn<QString>("jobs");
    for (const char *format : {"text", "csv", "json"}) {
        for (bool paths : {false, true}) {
            for (const char *jobs : {"1", "8"}) {
                QTest::addRow("%s%s, %s threads", format, paths ? " with paths" : "", jobs)
                    << QString::fromLatin1(format) << paths << QString::fromLatin1(jobs);
            }
        }
    }
}

void TestCheck::findingsOfTheTree()
{
    QFETCH(QString, format);
    QFETCH(bool, paths);
    QFETCH(QString, jobs);
    if (!lockedIsUnreadable)
        QSKIP("running as root without setpriv to drop the capabilities that read every folder");
    QStringList arguments{QStringLiteral("--limit"), QStringLiteral("64"), QStringLiteral("--format"), format,
                          QStringLiteral("--jobs"), jobs};
    if (paths)
        arguments.append(QStringLiteral("--paths"));
    const Outcome outcome = run(arguments << QStringLiteral("tree"), temp.path());
    QList<Row> expected = expectedFindings(paths);
    // A spreadsheet takes a field that begins so for a formula; a leading ' keeps it text.
    if (format == QLatin1String("csv")) {
        for (Row &row : expected) {
            for (QString &field : row) {
                if (!field.isEmpty() && QStringLiteral("=+-@\t\r").contains(field[0]))
                    field.prepend(u'\'');
            }
        }
    }
    QCOMPARE(parsed(outcome.out, format), expected);
    QCOMPARE(outcome.status, 2); // for the locked folder, whose findings are still written
    if (format != QLatin1String("json"))
        return;
    // A path shown escaped has its exact bytes beside it, and they name the entry found.
    int escaped = 0;
    for (const QJsonValue &value : QJsonDocument::fromJson(outcome.out).array()) {
        const QString shown = value[QLatin1String("path")].toString();
        const QJsonValue exact = value[QLatin1String("path_bytes")];
        if (!shown.contains(u'\\')) {
            QVERIFY2(exact.isUndefined(), qPrintable(shown));
            continue;
        }
        const QByteArray path = QByteArray::fromBase64(exact.toString().toLatin1());
        struct stat status;
        QVERIFY2(::lstat(QFile::encodeName(temp.path()) + '/' + path, &status) == 0, qPrintable(shown));
        ++escaped;
    }
    QCOMPARE(escaped, 5 + 1 + (paths ? 3 : 2));
}

// The summary goes to standard error after the text, and no progress line appears on an
// error output that is no terminal.
void TestCheck::summaryInTextAlone()
{
    if (!lockedIsUnreadable)
        QSKIP("running as root without setpriv to drop the capabilities that read every folder");
    const Outcome text = run({QStringLiteral("--limit"), QStringLiteral("64"), QStringLiteral("tree")}, temp.path());
    QVERIFY2(QRegularExpression(QStringLiteral(
                 "^brevitool-check: 51 entries checked, 5 long-name, 1 too-deep, 4 left-out, 9 clash, 3 mapped-clash, "
                 "14 bad-character, 1 not-ucs2, 2 undecodable, 1 unreadable in \\d+\\.\\d\\d s\n$"))
                 .match(QString::fromUtf8(text.err)).hasMatch(),
             text.err.constData());
    for (const char *format : {"csv", "json"})
        QCOMPARE(run({QStringLiteral("--format"), QLatin1String(format), QStringLiteral("tree")},
                     temp.path()).err, QByteArray());
}





// A failed write of the findings is no success.
void TestCheck::outputThatCannotBeWritten()
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here to write to");
    QProcess check;
    check.setWorkingDirectory(temp.path());
    check.setStandardOutputFile(QStringLiteral("/dev/full"));
    check.start(program, {QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("tree/clash")});
    QVERIFY(check.waitForFinished());
    QCOMPARE(check.exitCode(), 2);
    QVERIFY(check.readAllStandardError().contains("cannot write the findings"));
}





// For one folder, the long names the checker finds are the ones the window lists, counted
// alike: names around the limit, letters that take two UTF-16 units, combining accents and a
// name that is not UTF-8. The window lists files only, so the folder holds only files.
void TestCheck::agreesWithTheWindow()
{
    TempFolder folder;
    const QByteArray base = QFile::encodeName(folder.path());
    const QList<QByteArray> names{
        bytes(nameOfLength(62)), bytes(nameOfLength(63)), bytes(nameOfLength(64)),
        bytes(nameOfLength(65)), bytes(nameOfLength(100)),
        bytes(QStringLiteral("\U0001F600").repeated(31) + QStringLiteral("ab")), // 64 units, 33 letters
        bytes(QStringLiteral("\U0001F600").repeated(31) + QStringLiteral("a")),  // 63 units
        bytes(QStringLiteral("e\u0301").repeated(32)),                // 64 units
        bytes(nameOfLength(63)).replace('x', 'y') + "\xff",           // 64 with U+FFFD
        bytes(nameOfLength(62)).replace('x', 'z') + "\xff",           // 63 with U+FFFD
    };
    for (const QByteArray &name : names)
        makeFile(base + '/' + name);
    const auto removeNamesQtCannotDecode = qScopeGuard([&] {
        for (const QByteArray &name : names)
            ::unlink(base + '/' + name);
    });

    WindowInFolder window(folder.path());
    QStringList listed = window.control<ListBox>(ObjectNames::longNames)->entries();
    QCOMPARE(listed.size(), 6);

    QProcess check;
    check.start(program, {QStringLiteral("--limit"), QStringLiteral("64"), QStringLiteral("--format"),
                          QStringLiteral("json"), folder.path()});
    QVERIFY(check.waitForFinished());
    QCOMPARE(check.exitCode(), 1);
    const QJsonArray findings = QJsonDocument::fromJson(check.readAllStandardOutput()).array();
    // A name that is not UTF-8 is shown escaped; its undecodable finding gives the form
    // the window shows.
    QMap<QString, QString> windowForms;
    for (const QJsonValue &finding : findings) {
        if (finding[QLatin1String("kind")] == QLatin1String("undecodable"))
            windowForms.insert(finding[QLatin1String("path")].toString(), finding[QLatin1String("detail")].toString());
    }
    QStringList found;
    const QString prefix = folder.path() + QLatin1Char('/');
    for (const QJsonValue &finding : findings) {
        if (finding[QLatin1String("kind")] != QLatin1String("long-name"))
            continue;
        const QString path = finding[QLatin1String("path")].toString();
        QVERIFY(path.startsWith(prefix));
        const QString name = windowForms.value(path, path.mid(prefix.size()));
        QCOMPARE(finding[QLatin1String("length")].toInt(), name.size());
        found.append(name);
    }
    std::sort(listed.begin(), listed.end());
    std::sort(found.begin(), found.end());
    QCOMPARE(found, listed);
}

// The README's examples, run as a user would on the tree they describe: each command's output
// there is what the program prints, but for times and the numbers of a disc's entries.
void TestCheck::readmeShowsRealOutput()
{
    QFile readme(QStringLiteral(BREVITOOL_README));
    QVERIFY(readme.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(readme.readAll());
    TempFolder folder;
    const QByteArray disc = QFile::encodeName(folder.filePath(QStringLiteral("Disc")));
    makeFolder(disc);
    makeFolder(disc + "/Music");
    makeFolder(disc + "/Photos");
    for (const char *name : {"Music/01 - The Very Long Title of a Song That Goes On and On (Live at the Hall).flac",
                             "Photos/Notes: day 1.txt", "Photos/SUMMER.JPG", "Photos/Smile \xf0\x9f\x98\x80.jpg",
                             "Photos/Summer.jpg"})
        makeFile(disc + '/' + name);

    const auto normalised = [](QString output) {
        static const QRegularExpression time(QStringLiteral(" in [0-9]+\\.[0-9]{2} s")),
            identity(QStringLiteral(",[0-9]+,[0-9]+,(file|folder|link|other),"));
        return output.replace(time, QStringLiteral(" in T s")).replace(identity, QStringLiteral(",D,I,\\1,"));
    };
    int commands = 0;
    int status = -1;
    static const QRegularExpression block(QStringLiteral("```\n(\\$ brevitool-check[^`]*)```"));
    for (const QRegularExpressionMatch &match : block.globalMatch(text)) {
        const QStringList lines = match.captured(1).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (qsizetype at = 0; at < lines.size(); ++at) {
            QVERIFY2(lines[at].startsWith(QLatin1String("$ ")), qPrintable(lines[at]));
            QStringList words = lines[at].mid(2).split(QLatin1Char(' '));
            QStringList expected;
            while (at + 1 < lines.size() && !lines[at + 1].startsWith(QLatin1String("$ ")))
                expected << lines[++at];
            QString shown;
            if (words.first() == QLatin1String("echo") && words.value(1) == QLatin1String("$?")) {
                shown = QString::number(status) + QLatin1Char('\n');
            } else if (words.first() == QLatin1String("cat")) {
                QFile file(folder.filePath(words.value(1)));
                QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(lines[at]));
                shown = QString::fromUtf8(file.readAll()).remove(QLatin1Char('\r'));
            } else {
                QCOMPARE(words.takeFirst(), QStringLiteral("brevitool-check"));
                QString into;
                if (words.size() > 2 && words[words.size() - 2] == QLatin1String(">")) {
                    into = words.takeLast();
                    words.removeLast();
                }
                const Outcome outcome = runIn(QStringList{program} + words, folder.path());
                status = outcome.status;
                if (into.isEmpty()) {
                    shown = QString::fromUtf8(outcome.out + outcome.err);
                } else {
                    QFile file(folder.filePath(into));
                    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(outcome.out) == outcome.out.size());
                    shown = QString::fromUtf8(outcome.err);
                }
            }
            ++commands;
            QCOMPARE(normalised(shown).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                     normalised(expected.join(QLatin1Char('\n'))).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
        }
    }
    QVERIFY2(commands >= 8, "the README's examples were not found");
}

QTEST_MAIN(TestCheck)
#include "test_check.moc"
