// brevitool-check, the real program, on a tree made for each case: its findings in every
// format, its exit statuses, and its agreement with the window.

#include "fixture.h"
#include "window/controls/listbox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// One finding as the output gives it: kind, length (empty where none), path and detail.
using Row = QStringList;

const QString program = QStringLiteral(BREVITOOL_CHECK);

// Entries named by exact bytes, below a folder.
void makeFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        qFatal("cannot create %s", path.constData());
    ::close(fd);
}

void makeFolder(const QByteArray &path)
{
    if (::mkdir(path.constData(), 0755) != 0)
        qFatal("cannot create folder %s", path.constData());
}

QByteArray bytes(const QString &text)
{
    return text.toUtf8();
}

struct Outcome
{
    int status = -1;
    QByteArray out, err;
};

// A text line: the kind, the length right-aligned in its column, the path, the detail in
// parentheses.
Row textRow(const QString &line)
{
    static const QRegularExpression form(QStringLiteral("^(\\S+) +(-?\\d+)?  (.+?)(?:  \\((.*)\\))?$"));
    const QRegularExpressionMatch match = form.match(line);
    if (!match.hasMatch())
        return {QStringLiteral("unparsed"), line};
    return {match.captured(1), match.captured(2), match.captured(3), match.captured(4)};
}

// A small reader of RFC 4180: fields in quotes may hold commas, doubled quotes and line
// breaks; every record ends in CR LF. Nothing when the text is not of that form.
std::optional<QList<Row>> csvRecords(const QString &text)
{
    QList<Row> records;
    Row record;
    QString field;
    qsizetype at = 0;
    while (at < text.size()) {
        if (text[at] == u'"') {
            for (++at;; ++at) {
                if (at >= text.size())
                    return std::nullopt;
                if (text[at] == u'"') {
                    if (at + 1 < text.size() && text[at + 1] == u'"')
                        ++at;
                    else
                        break;
                }
                field += text[at];
            }
            ++at;
        } else {
            while (at < text.size() && text[at] != u',' && text[at] != u'\r' && text[at] != u'\n'
                   && text[at] != u'"')
                field += text[at++];
        }
        record.append(std::exchange(field, QString()));
        if (at < text.size() && text[at] == u',') {
            ++at;
        } else if (text.mid(at, 2) == QLatin1String("\r\n")) {
            at += 2;
            records.append(std::exchange(record, Row()));
        } else {
            return std::nullopt;
        }
    }
    if (!record.isEmpty())
        return std::nullopt;
    return records;
}

// The findings of a run, read back from its format. A row "unparsed" where the output is
// not of that format.
QList<Row> parsed(const QByteArray &out, const QString &format)
{
    const QString text = QString::fromUtf8(out);
    QList<Row> rows;
    if (format == QLatin1String("text")) {
        if (!text.isEmpty() && !text.endsWith(u'\n'))
            return {{QStringLiteral("unparsed: no final line break")}};
        for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts))
            rows.append(textRow(line));
    } else if (format == QLatin1String("csv")) {
        const std::optional<QList<Row>> records = csvRecords(text);
        if (!records || records->isEmpty()
            || records->first() != Row{"kind", "length", "path", "detail"})
            return {{QStringLiteral("unparsed csv"), text}};
        rows = records->mid(1);
    } else {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(out, &error);
        if (error.error != QJsonParseError::NoError || !document.isArray())
            return {{QStringLiteral("unparsed json"), error.errorString()}};
        for (const QJsonValue &value : document.array()) {
            const QJsonObject object = value.toObject();
            const QJsonValue length = object.value(QLatin1String("length"));
            QStringList keys = object.keys();
            keys.removeOne(QStringLiteral("path_bytes"));
            if (keys != QStringList{"detail", "kind", "length", "path"} || !(length.isNull() || length.isDouble()))
                return {{QStringLiteral("unparsed json object"), QString::fromUtf8(QJsonDocument(object).toJson())}};
            rows.append({object.value(QLatin1String("kind")).toString(),
                         length.isNull() ? QString() : QString::number(length.toInt()),
                         object.value(QLatin1String("path")).toString(),
                         object.value(QLatin1String("detail")).toString()});
        }
    }
    return rows;
}

Row finding(const char *kind, int length, const QString &path, const QString &detail = {})
{
    return {QLatin1String(kind), length < 0 ? QString() : QString::number(length), path, detail};
}
}

class TestCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void findingsOfTheTree_data();
    void findingsOfTheTree();
    void summaryInTextAlone();
    void progressOnlyOnATerminal_data();
    void progressOnlyOnATerminal();
    void exitStatus_data();
    void exitStatus();
    void outputThatCannotBeWritten();
    void fileSystemLoop();
    void deeperThanOpenFilesAllowed_data();
    void deeperThanOpenFilesAllowed();
    void agreesWithTheWindow();

private:
    Outcome run(const QStringList &arguments, const QString &folder) const;
    QList<Row> expectedFindings(bool paths) const;

    TempFolder temp;
    QByteArray tree;
    QStringList runner; // what the program is started through; see initTestCase()
    bool lockedIsUnreadable = true;
};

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
    QProcess check;
    check.setWorkingDirectory(folder);
    const QStringList command = runner + QStringList{program} + arguments;
    check.start(command.first(), command.mid(1));
    if (!check.waitForFinished(60000) || check.exitStatus() != QProcess::NormalExit)
        return {};
    return {check.exitCode(), check.readAllStandardOutput(), check.readAllStandardError()};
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
                 "^brevitool-check: 51 entries checked, 5 long-name, 1 too-deep, 9 clash, 3 mapped-clash, "
                 "14 bad-character, 1 not-ucs2, 2 undecodable, 1 unreadable in \\d+\\.\\d\\d s\n$"))
                 .match(QString::fromUtf8(text.err)).hasMatch(),
             text.err.constData());
    for (const char *format : {"csv", "json"})
        QCOMPARE(run({QStringLiteral("--format"), QLatin1String(format), QStringLiteral("tree")},
                     temp.path()).err, QByteArray());
}

void TestCheck::progressOnlyOnATerminal_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::newRow("standard error a terminal") << true;
    QTest::newRow("standard error a pipe") << false;
}

// A check that lasts two seconds, its folders read slowly: a terminal sees how far it is, line
// by line in one place, and the place is cleared before the summary; a pipe gets the summary
// alone. The findings never get a progress line.
void TestCheck::progressOnlyOnATerminal()
{
    QFETCH(bool, terminal);
    TempFolder folder;
    for (int i = 0; i < 200; ++i)
        folder.createDir(QStringLiteral("t/folder-%1").arg(i));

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
    check.start(program, {QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("t")});
    QVERIFY(check.waitForFinished(60000));
    QCOMPARE(check.exitCode(), 0);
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

    const QString summary = QStringLiteral("brevitool-check: 200 entries checked, nothing found in \\d+\\.\\d\\d s\n$");
    const QString progress = QStringLiteral("\r\\x1b\\[Kbrevitool-check: \\d+ entries checked, 0 findings\\.\\.\\.");
    const QString expected = terminal ? QStringLiteral("^(%1)+\r\\x1b\\[K%2").arg(progress, summary)
                                      : QStringLiteral("^") + summary;
    QVERIFY2(QRegularExpression(expected).match(QString::fromUtf8(err)).hasMatch(), err.toPercentEncoding(" :,.").constData());
}

void TestCheck::exitStatus_data()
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
        {"no jobs", {"--jobs", "0", "f"}},
        {"unknown option", {"--bogus", "f"}},
        {"no folder", {"--paths"}},
    };
    for (const auto &[row, arguments] : usageErrors)
        QTest::newRow(row) << QStringList{nameOfLength(64)} << arguments << 2 << QByteArray();
}

void TestCheck::exitStatus()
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

// A folder mounted inside itself is entered once, and the loop is reported.
void TestCheck::fileSystemLoop()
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

void TestCheck::deeperThanOpenFilesAllowed_data()
{
    QTest::addColumn<QString>("jobs");
    QTest::newRow("1 thread") << QStringLiteral("1");
    QTest::newRow("4 threads") << QStringLiteral("4");
}

// A tree deeper than the files the program may hold open, with a second folder at every
// level that keeps the one above waiting, is still checked whole.
void TestCheck::deeperThanOpenFilesAllowed()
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
    QStringList listed = window.control<ListBox>("List1")->entries();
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

QTEST_MAIN(TestCheck)
#include "test_check.moc"
