// SPDX-License-Identifier: MIT
// The tree checker's library, called directly: its command line, its walk's typed results, and
// the progress it shows.

#include "check/checkoptions.h"
#include "check/checkrun.h"
#include "check/numbers.h"
#include "check/walkprogress.h"
#include "core/names.h"
#include "core/nativenames.h"
#include "core/shownname.h"
#include "core/targets.h"
#include "platform/walk.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {
// A name of bytes that are not UTF-8: a lead byte without what must follow it, among letters.
std::string undecodableName(QRandomGenerator &random)
{
    // The upper bound is exclusive, so there are 1 to 11 letters and the name is never empty.
    // Without a slash, a comma or a leading dash, the result can serve as a file name and as a
    // command line argument.
    std::string name;
    for (int i = 0, length = random.bounded(1, 12); i < length; ++i)
        name += char('a' + random.bounded(26));
    // The place runs from 0 to size() inclusive, so the byte can also come last. It is one of 0xc0
    // to 0xdf, which UTF-8 allows only before a continuation byte; here a letter or the end
    // follows, so decoding must fail.
    name.insert(size_t(random.bounded(int(name.size()) + 1)), 1, char(0xc0 + random.bounded(0x20)));
    return name;
}

// What the stream was given since it was made.
std::string contentOf(std::FILE *file)
{
    // The write position is the length, as the stream is written from its start. Rewinding lets
    // the same stream be read, and reading exactly that many bytes leaves the position at the end
    // again, so later output is appended and the next call returns the old text and the new
    // together.
    std::fflush(file);
    std::string text(size_t(std::ftell(file)), '\0');
    std::rewind(file);
    text.resize(std::fread(text.data(), 1, text.size(), file));
    return text;
}
}

// Qt Test runs each private slot as one test, and a slot of the same name ending in _data first
// fills the table of rows that the test reads with QFETCH, once for each row. Generated input
// comes from QRandomGenerator with fixed seeds, so a failing round fails again on the next run.
// The tests share no members: each makes its own folders, lists and streams.
class TestChecker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void options_data();
    void options();
    void exactBytesOfArguments();
    void findingsAreTypedResults();
    void madeEqualByEachProgram_data();
    void madeEqualByEachProgram();
    void findingListsTakenWhole_data();
    void findingListsTakenWhole();
    void findingListSortedFromAPlace_data();
    void findingListSortedFromAPlace();
    void findingsInOutputOrder_data();
    void findingsInOutputOrder();
    void findingTextsAsWritten_data();
    void findingTextsAsWritten();
    void numbersAreGroupedByThousands();
    void progressIsShownAfterASecond();
    void folderAsTheWalkSeesIt();
};

// Each row gives a command line without the program's name and what parsing it must yield. Rows
// for help, version and errors fill the last columns with empty lists and zeros only because a row
// needs a value for each column; options() returns before it compares them.
void TestChecker::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("said");      // the start of the message, for help, version or error
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<int>("limit");         // -1: none
    QTest::addColumn<int>("format");

    using Mode = CheckOptions::Mode;
    // The expected number of jobs wherever a row gives no --jobs.
    const int cores = QThread::idealThreadCount();
    const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
    row("folder") << QStringList{"T"} << int(Mode::Check) << "" << QStringList{"joliet"} << cores << -1
                  << int(OutputFormat::Text);
    // A target named twice is kept once, at its first place: "fat32,joliet,fat32" becomes fat32,
    // joliet. The row also mixes the --option=VALUE form with the form of two arguments.
    row("targets, once each") << QStringList{"--target=fat32,joliet,fat32", "--jobs", "3", "T"} << int(Mode::Check)
                              << "" << QStringList{"fat32", "joliet"} << 3 << -1 << int(OutputFormat::Text);
    // A value that starts with a dash, -12, must be taken as the limit and not as another option.
    // A limit of -1 could not be tested this way, since that number stands for no limit in this
    // table.
    row("limit and json") << QStringList{"--limit", "-12", "--format", "json", "T", "U"} << int(Mode::Check) << ""
                          << QStringList{"joliet"} << cores << -12 << int(OutputFormat::Json);
    row("plan") << QStringList{"--plan", "p.csv", "--format=csv", "T"} << int(Mode::Plan) << ""
                << QStringList{"joliet"} << cores << -1 << int(OutputFormat::Csv);
    row("apply") << QStringList{"--apply", "p.csv"} << int(Mode::Apply) << "" << QStringList{"joliet"} << cores
                 << -1 << int(OutputFormat::Text);
    // Asking for help wins over the job count of 0 beside it: the mode is Help, not UsageError.
    row("help") << QStringList{"--help-all", "--jobs=0"} << int(Mode::Help) << "Usage: test_checker [options]"
                << QStringList{} << 0 << 0 << 0;
    row("version") << QStringList{"-v"} << int(Mode::Version) << "test_checker 9.8.7" << QStringList{} << 0 << 0 << 0;
    row("no folder") << QStringList{} << int(Mode::UsageError) << "no FOLDER to check" << QStringList{} << 0 << 0 << 0;
    // One unknown name spoils the whole list, although joliet before it is known.
    row("unknown target") << QStringList{"--target", "joliet,cd", "T"} << int(Mode::UsageError)
                          << "the target must be one of" << QStringList{} << 0 << 0 << 0;
    row("plan for two targets") << QStringList{"--target", "joliet,fat32", "--plan", "p", "--jobs=2", "T"}
                                << int(Mode::Plan) << "" << QStringList{"joliet", "fat32"} << 2 << -1
                                << int(OutputFormat::Text);
    row("plan for plain ISO 9660") << QStringList{"--target", "udf,iso9660-2", "--plan", "p", "--jobs=2", "T"}
                                   << int(Mode::Plan) << "" << QStringList{"udf", "iso9660-2"} << 2 << -1
                                   << int(OutputFormat::Text);
    row("plan for several targets, one of plain ISO 9660")
        << QStringList{"--target", "joliet,iso9660", "--plan", "p", "--jobs=2", "T"} << int(Mode::Plan) << ""
        << QStringList{"joliet", "iso9660"} << 2 << -1 << int(OutputFormat::Text);
    // Applying takes several targets too; only a folder beside the plan is refused, as a later row
    // shows.
    row("apply for plain ISO 9660") << QStringList{"--target", "windows,iso9660", "--apply", "p.csv"}
                                    << int(Mode::Apply) << "" << QStringList{"windows", "iso9660"} << cores << -1
                                    << int(OutputFormat::Text);
    row("limit too large") << QStringList{"--limit", "32768", "T"} << int(Mode::UsageError)
                           << "the limit must be a number" << QStringList{} << 0 << 0 << 0;
    row("format") << QStringList{"--format", "xml", "T"} << int(Mode::UsageError) << "the format must be"
                  << QStringList{} << 0 << 0 << 0;
    row("jobs") << QStringList{"--jobs", "1025", "T"} << int(Mode::UsageError) << "the number of jobs"
                << QStringList{} << 0 << 0 << 0;
    row("apply with a folder") << QStringList{"--apply", "p", "T"} << int(Mode::UsageError)
                               << "--apply takes a plan alone" << QStringList{} << 0 << 0 << 0;
    row("unknown option") << QStringList{"--colour", "T"} << int(Mode::UsageError) << "Unknown option"
                          << QStringList{} << 0 << 0 << 0;
}

void TestChecker::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, mode);
    QFETCH(QString, said);
    QFETCH(QStringList, targets);
    QFETCH(int, jobs);
    QFETCH(int, limit);
    QFETCH(int, format);

    // The parser expects the program's own path first, as in argv. The help and version rows
    // expect the name without these folders.
    std::vector<std::string> given{"/some/where/test_checker"};
    for (const QString &argument : arguments)
        given.push_back(argument.toStdString());
    const CheckOptions options = parseCheckOptions(given);
    // The mode is compared first, since it decides which of the other results mean anything.
    QCOMPARE(int(options.mode), mode);
    if (said.isEmpty())
        QVERIFY2(options.message.isEmpty(), qPrintable(options.message));
    else
        QVERIFY2(options.message.startsWith(said), qPrintable(options.message));
    // Nothing is to be run in these modes, so the rules and the format are not looked at.
    if (mode == int(CheckOptions::Mode::Help) || mode == int(CheckOptions::Mode::Version)
        || mode == int(CheckOptions::Mode::UsageError))
        return;
    QStringList targetNames;
    for (const DiscTarget *target : options.rules.targets)
        targetNames.append(target->name.toString());
    QCOMPARE(targetNames, targets);
    // Pointers are compared: the parser must end up with the very object that discTarget gives for
    // the names joined by commas, in the order left after repeats are dropped, such as
    // "fat32,joliet".
    QCOMPARE(options.rules.target, discTarget(targets.join(u',')));
    QCOMPARE(options.rules.jobs, jobs);
    // An absent limit is turned into -1 to match the table's column.
    QCOMPARE(options.rules.limit.value_or(-1), limit);
    QCOMPARE(int(options.format), format);
}

// Folders and files named by bytes that are not UTF-8 come through as those bytes, whether
// alone or as the value of --option=VALUE.
void TestChecker::exactBytesOfArguments()
{
    // The seed is the first letter of this function's name, so it is the same on every run, but
    // renaming the function may change the generated names.
    QRandomGenerator random(QTest::currentTestFunction()[0]);
    for (int round = 0; round < 50; ++round) {
        const std::vector<std::string> folders{undecodableName(random), "plain", undecodableName(random)};
        const std::string plan = undecodableName(random);
        // The plan's name is glued to its option here and stands as an argument of its own in the
        // second command line below, so both ways of passing a value are tried with the same
        // bytes.
        std::vector<std::string> given{"test_checker", "--plan=" + plan};
        given.insert(given.end(), folders.begin(), folders.end());
        const CheckOptions planning = parseCheckOptions(given);
        QCOMPARE(int(planning.mode), int(CheckOptions::Mode::Plan));
        QVERIFY(planning.folders == folders);
        QCOMPARE(planning.planFile, plan);

        const CheckOptions applying = parseCheckOptions({"test_checker", "--target", "joliet", "--apply", plan});
        QCOMPARE(int(applying.mode), int(CheckOptions::Mode::Apply));
        QCOMPARE(applying.planFile, plan);
        // Targets are single shared objects, so comparing addresses is enough to tell that the
        // right one was chosen.
        QCOMPARE(applying.applyTarget, &discTarget(DiscTarget::Joliet));
    }
}

// The walk hands back the rules it ran, typed, with every finding of every thread: a name of at
// least the limit is long wherever it lies, in whichever folder a thread read.
void TestChecker::findingsAreTypedResults()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QRandomGenerator random(7);
    constexpr int limit = 20;
    // A multiset, because two folders may hold the same name, and each occurrence has to be
    // reported.
    std::multiset<std::string> longNames;
    std::uint64_t entries = 0;
    for (int folder = 0; folder < 24; ++folder) {
        const std::string path = root.path().toStdString() + "/f" + std::to_string(folder);
        QVERIFY(mkdir(path.c_str(), 0700) == 0);
        // Folders count as entries just as files do, but the given root does not: 24 folders and
        // 24 times 10 files make 264.
        ++entries;
        for (int file = 0; file < 10; ++file) {
            // One digit and 15 to 24 letters give names of 16 to 25 bytes, on both sides of the
            // limit of 20. The digit differs for each file of a folder, so no two names there
            // collide and every open makes a new file.
            const std::string name = std::to_string(file) + std::string(size_t(random.bounded(limit - 5, limit + 5)), 'x');
            const int fd = ::open((path + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            QVERIFY(fd >= 0);
            close(fd);
            ++entries;
            // A name of exactly 20 bytes is already long, so the comparison includes the limit.
            if (name.size() >= size_t(limit))
                longNames.insert(name);
        }
    }
    // Without a single long name the comparison at the end would hold for a walk that reports
    // nothing.
    QVERIFY(!longNames.empty());
    CheckRules rules;
    // The list of targets is filled from the default single target, so that both fields agree, as
    // they do after parsing.
    rules.targets = {rules.target};
    rules.limit = limit;
    // Several threads share the 24 folders, so findings gathered by different threads have to be
    // joined without loss or repeats.
    rules.jobs = 4;
    const TreeFindings found = findingsOf({root.path().toStdString()}, rules, false);
    QVERIFY(!found.rules.empty());
    QCOMPARE(found.entries, entries);
    std::multiset<std::string> reported;
    for (const Finding &finding : found.findings) {
        // The names are short plain letters and digits, so no other kind of finding may turn up.
        QCOMPARE(finding.kind, FindingKind::LongName);
        // The given root has depth 0, and the folders that hold the files lie directly in it.
        QCOMPARE(finding.folder->depth, 1);
        reported.insert(std::string(finding.name));
    }
    QVERIFY(reported == longNames);
}

// One row for each target. The test works out the expected clashes anew for each, from what the
// programs would write for it.
void TestChecker::madeEqualByEachProgram_data()
{
    QTest::addColumn<QString>("target");
    for (const char *target : {"joliet", "joliet-long", "iso9660", "iso9660-2"})
        QTest::newRow(target) << QString::fromLatin1(target);
}

// Which names each program makes equal to others, against a plain comparison of what each
// writes for every two names of a folder: names that differ even when case is ignored, one of
// which the program changes. Generated folders of names that the programs write alike, apart,
// or not at all alike, in folders of plain ASCII names and of others.
void TestChecker::madeEqualByEachProgram()
{
    QFETCH(QString, target);
    const DiscTarget &disc = *discTarget(target);
    // The pieces are chosen to meet the programs' rules from several sides: upper and lower case,
    // dots, punctuation, a space, a control character and a letter outside ASCII. Joining up to
    // three of them makes many names that nearly match.
    const std::vector<std::string> pieces{"a", "A", "b", "_", ".", "-", " ", "\x7f", "\xc3\xa9", "x.y", ";", ":"};
    QRandomGenerator random(11);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // For each entry, by its path: the programs that make it equal to another.
    std::map<std::string, std::set<int>> expected;
    int folderCount = 0;
    // Folders of both sorts are mixed in one tree, so a walk that carried something over from a
    // folder of plain ASCII names to the next would be noticed.
    for (const bool asciiOnly : {true, false, false, true, false}) {
        const std::string folder = root.path().toStdString() + "/f" + std::to_string(folderCount++);
        QVERIFY(mkdir(folder.c_str(), 0700) == 0);
        std::set<std::string> names;
        // The set drops repeats, so the loop goes on until there are 40 different names.
        while (names.size() < 40) {
            std::string name;
            for (int i = 0, length = random.bounded(1, 4); i < length; ++i) {
                const std::string &piece = pieces[size_t(random.bounded(int(pieces.size())))];
                // In an ASCII folder other pieces are left out and not drawn again, so a name may
                // come out empty. That is why the check below asks for a non-empty name, besides
                // ruling out "." and "..", which no file can be called.
                if (!asciiOnly || isAsciiText(piece))
                    name += piece;
            }
            if (!name.empty() && name != "." && name != "..")
                names.insert(name);
        }
        for (const std::string &name : names) {
            const int fd = ::open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            QVERIFY(fd >= 0);
            close(fd);
        }
        for (int writer = 0; writer < discWriterCount; ++writer) {
            const auto written = [&](const std::string &name) {
                return writtenName(disc, DiscWriter(writer), name, false);
            };
            // Every ordered pair is tried, so both names of a clash get marked, each in its turn
            // as the first one. This costs 1600 pairs for each program and folder, but it needs no
            // grouping that could share a mistake with the code under test.
            for (const std::string &one : names) {
                for (const std::string &other : names) {
                    const std::optional<QString> a = written(one), b = written(other);
                    // One changed name of the two is enough, for instance when a program turns one
                    // name into another that was there already and is written as it is.
                    const bool changes = a != displayName(one) || b != displayName(other);
                    // A pair counts only if the program writes both names, they then match without
                    // regard to case, and they did not match so before. "a" and "A" are left out
                    // by the last condition, since they clash before any program touches them.
                    if (one != other && a && b && caseFolded(*a) == caseFolded(*b) && changes
                        && foldedName(one) != foldedName(other))
                        expected[folder + "/" + one].insert(writer);
                }
            }
        }
    }
    QVERIFY(!expected.empty());
    CheckRules rules;
    rules.target = &disc;
    rules.targets = {rules.target};
    rules.jobs = 3;
    const TreeFindings found = findingsOf({root.path().toStdString()}, rules, false);
    std::map<std::string, std::set<int>> reported;
    for (const Finding &finding : found.findings) {
        // Names this odd may also draw findings of other kinds, which are not at issue here.
        if (finding.kind != FindingKind::MappedClash)
            continue;
        // The path can be put together from the root, one folder and the name because no folder
        // lies deeper than one level.
        const std::string path = root.path().toStdString() + "/" + finding.folder->name + "/" + std::string(finding.name);
        // "genisoimage: ..." or "xorriso: ..." where one program alone makes it so.
        std::set<int> &by = reported[path];
        for (int writer = 0; writer < discWriterCount; ++writer) {
            const std::string named = std::string(discWriterName(DiscWriter(writer))) + ": ";
            if (finding.detail.substr(0, named.size()) == named)
                by.insert(writer);
        }
        // A detail that names no program means that both make the names equal, so both numbers are
        // entered.
        if (by.empty())
            by = {0, 1};
    }
    // The counts have to be compared before the loop, because reported[path] adds an empty set for
    // a path that is absent. With equal counts and every expected path found with its programs, no
    // unexpected path can be left over.
    QCOMPARE(reported.size(), expected.size());
    for (const auto &[path, writers] : expected)
        QVERIFY2(reported[path] == writers, path.c_str());
}

void TestChecker::findingListsTakenWhole_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 6; ++seed)
        QTest::newRow(qPrintable(QString::number(seed))) << seed;
}

// Lists of many findings, of any sizes, one taken into another: each finding is there once,
// by its place and by going through, and the lists taken from are left empty.
void TestChecker::findingListsTakenWhole()
{
    // One to five lists are built and taken in turn. The seed decides their number and sizes.
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    FindingList all;
    int made = 0;
    for (int list = 0, lists = random.bounded(1, 6); list < lists; ++list) {
        FindingList some;
        // About one list in three is empty, so taking nothing is tried as well; the others hold up
        // to 49,999 findings. The length field serves as a serial number that runs on across the
        // lists, which lets each finding be recognised later.
        for (int i = 0, size = random.bounded(3) == 0 ? 0 : random.bounded(1, 50000); i < size; ++i)
            some.push_back({nullptr, {}, FindingKind::LongName, made++, {}});
        all.take(std::move(some));
        // A list that was moved from must still be usable as an empty one, both when asked and
        // when gone through.
        QVERIFY(some.empty());
        QVERIFY(some.begin() == some.end());
    }
    QCOMPARE(all.size(), std::size_t(made));
    std::vector<int> seen(static_cast<std::size_t>(made));
    std::size_t at = 0;
    // The iterator and the index advance together, so a mistake at a join between lists shows as a
    // difference between the two ways of reaching a finding.
    for (const Finding &finding : all) {
        QCOMPARE(finding.length, all[at++].length);
        // The range is checked before the length is used as an index into the counters.
        QVERIFY(finding.length >= 0 && finding.length < made);
        ++seen[std::size_t(finding.length)];
    }
    QCOMPARE(at, all.size());
    // Together with the equal size, a count of one for each serial number means that nothing was
    // lost or doubled.
    QVERIFY(std::all_of(seen.begin(), seen.end(), [](int times) { return times == 1; }));
}

// The same six seeds serve for this test.
void TestChecker::findingListSortedFromAPlace_data()
{
    findingListsTakenWhole_data();
}

// A list sorted from some place on, within its last block or across blocks: the findings
// before it stay as they were, and those after it are the same ones, by name, kind, length
// and detail.
void TestChecker::findingListSortedFromAPlace()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    // The findings hold only views of these strings, so the vector must neither change nor go away
    // while the list is in use.
    std::vector<std::string> names(50);
    for (std::string &name : names)
        name = undecodableName(random);
    // The folder is left out, as it is null in every finding here; the other four fields decide
    // the order.
    const auto key = [](const Finding &finding) {
        return std::make_tuple(finding.name, finding.kind, finding.length, finding.detail);
    };
    FindingList list;
    std::vector<Finding> made;
    for (int i = 0, size = random.bounded(1, 60000); i < size; ++i) {
        const std::string &name = names[size_t(random.bounded(int(names.size())))];
        // Few different values are drawn on purpose: 50 names, lengths from -1 to 2 and details of
        // at most two bytes. Many findings then agree in their first fields, and the later ones
        // have to settle the order.
        made.push_back({nullptr, name, FindingKind(random.bounded(findingKindCount)), random.bounded(-1, 3),
                        std::string_view(name).substr(0, size_t(random.bounded(3)))});
        list.push_back(made.back());
    }
    // From 0 to one less than the size, so the sorted part has at least one finding and may be the
    // whole list.
    const std::size_t first = size_t(random.bounded(int(made.size())));
    list.sortFrom(first);
    QCOMPARE(list.size(), made.size());
    std::multiset<std::tuple<std::string_view, FindingKind, int, std::string_view>> expected, sorted;
    for (std::size_t at = 0; at < made.size(); ++at) {
        if (at < first) {
            QVERIFY(key(list[at]) == key(made[at]));
            continue;
        }
        // Comparing the two multisets shows that sorting only moved findings about, whatever order
        // equal ones end up in.
        expected.insert(key(made[at]));
        sorted.insert(key(list[at]));
        // The first sorted finding is not compared with the one before it, which belongs to the
        // untouched part and may well be greater.
        if (at > first)
            QVERIFY(!(key(list[at]) < key(list[at - 1])));
    }
    QVERIFY(sorted == expected);
}

// Small and middling inputs go to one thread and to four, with four seeds each. The last row has
// 100,000 findings in long runs, so that single folders get very many.
void TestChecker::findingsInOutputOrder_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("findings");
    QTest::addColumn<int>("threads");
    for (quint32 seed = 1; seed <= 4; ++seed) {
        QTest::newRow(qPrintable(QStringLiteral("few %1").arg(seed))) << seed << 300 << 1;
        QTest::newRow(qPrintable(QStringLiteral("shared %1").arg(seed))) << seed << 3000 << 4;
    }
    QTest::newRow("one large folder") << 9u << 100000 << 4;
}

// Findings of folders in two FOLDERs, in runs of one folder each, a folder's in several runs,
// in no order: they are ordered by FOLDER, by the bytes of their whole paths, and by kind,
// length and detail. A folder's own findings come with what lies inside it, as if at its path
// followed by the separator: after an entry "a.b" beside it, as "a/x" does.
void TestChecker::findingsInOutputOrder()
{
    QFETCH(quint32, seed);
    QFETCH(int, findings);
    QFETCH(int, threads);
    QRandomGenerator random(seed);
    // These names sort closely around the separator: '-' and '.' come before '/', and '0' comes
    // after it. The byte 0xff sorts last only if bytes are compared as unsigned.
    const std::vector<std::string> names{"a", "a.b", "a-", "a0", "a\x2e", "b", "\xff", "a\x01", "ab", "A"};
    std::vector<std::shared_ptr<WalkedFolder>> folders;
    std::vector<std::string> paths; // each folder's path inside its FOLDER
    // Both roots bear the same name, so only their number can tell their findings apart.
    for (int root = 0; root < 2; ++root) {
        folders.push_back(std::make_shared<WalkedFolder>());
        folders.back()->name = "given";
        folders.back()->root = root;
        paths.emplace_back();
    }
    for (int made = 0; made < 40; ++made) {
        const std::size_t parent = size_t(random.bounded(int(folders.size())));
        const std::string &name = names[size_t(random.bounded(int(names.size())))];
        // Paths are kept relative to their root, whose own path is empty, so no separator is put
        // in front at the first level.
        const std::string path = paths[parent].empty() ? name : paths[parent] + '/' + name;
        bool there = false; // names are unique in a folder
        for (std::size_t other = 0; other < folders.size(); ++other)
            there = there || (paths[other] == path && folders[other]->root == folders[parent]->root);
        // Folders go three levels deep at most. A draw that would go deeper, or repeat a path, is
        // dropped and not drawn again, so there may be fewer than 40 new folders.
        if (folders[parent]->depth == 3 || there)
            continue;
        auto folder = std::make_shared<WalkedFolder>();
        folder->parent = folders[parent];
        folder->name = name;
        folder->depth = folders[parent]->depth + 1;
        folder->root = folders[parent]->root;
        folders.push_back(folder);
        paths.push_back(path);
    }
    FindingList list;
    // Kept in step with the list: the entry at an index is the number of that finding's folder, so
    // its path can be looked up.
    std::vector<std::size_t> folderOf;
    while (list.size() < std::size_t(findings)) {
        const std::size_t folder = size_t(random.bounded(int(folders.size())));
        // A run has 1 to 19 findings, or up to 1,999 for the large row. The last run may carry the
        // list past the number asked for, which is why later checks use the list's own size.
        for (int i = 0, run = random.bounded(1, folders.size() > 1 && findings > 50000 ? 2000 : 20); i < run; ++i) {
            // A draw of -1 stands for a finding about the folder itself, which has an empty name.
            const int name = random.bounded(-1, int(names.size()));
            list.push_back({folders[folder].get(), name < 0 ? std::string_view() : std::string_view(names[size_t(name)]),
                            FindingKind(random.bounded(3)), random.bounded(-1, 2), names[size_t(random.bounded(2))]});
            folderOf.push_back(folder);
        }
    }
    // The expected order is spelled out in the simplest way, by building each whole path. For a
    // folder's own finding the empty name leaves the separator at the end: "a/" sorts after "a.b",
    // since '.' is 0x2e and '/' is 0x2f. A root's own finding has an empty path and comes first.
    const auto key = [&](std::uint32_t at) {
        const Finding &finding = list[at];
        const std::string &folder = paths[folderOf[at]];
        const std::string path = folder.empty() ? std::string(finding.name) : folder + '/' + std::string(finding.name);
        return std::make_tuple(finding.folder->root, path, finding.kind, finding.length, finding.detail);
    };
    // The result is a list of indices; the findings stay where they are.
    const std::vector<std::uint32_t> order = inOutputOrder(list, threads);
    QCOMPARE(order.size(), list.size());
    std::vector<bool> seen(list.size());
    for (std::size_t at = 0; at < order.size(); ++at) {
        // Each index must be in range and new. With the equal size checked above, this makes the
        // order a full permutation.
        QVERIFY(order[at] < list.size() && !seen[order[at]]);
        seen[order[at]] = true;
        if (at > 0)
            QVERIFY(!(key(order[at]) < key(order[at - 1])));
    }
}

// The given folder is tried plain, with a separator already at its end, and with a backslash in
// it, each with the bytes asked for and without.
void TestChecker::findingTextsAsWritten_data()
{
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<bool>("withBytes");
    for (const char *given : {"given", "given/", "gi\\ven"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, shown").arg(given))) << QByteArray(given) << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, bytes").arg(given))) << QByteArray(given) << true;
    }
}

// The texts of findings taken one after the other, from folders up and down a tree and names
// and details now the same bytes as the last, now not: each path is its names shown, one
// separator between them, with its bytes where asked for, and each detail shown.
void TestChecker::findingTextsAsWritten()
{
    QFETCH(QByteArray, given);
    QFETCH(bool, withBytes);
    QRandomGenerator random(given.size() + withBytes);
    // One plain name, one with a control character, one with a byte that is not UTF-8, one with a
    // backslash and one with a valid letter outside ASCII, so the shown form and the bytes can
    // differ in several ways.
    const std::vector<std::string> names{"a", "b\x01", "c\xff", "d\\e", "caf\xc3\xa9"};
    const std::string details = "lower case - \x7f";
    std::vector<std::shared_ptr<WalkedFolder>> folders{std::make_shared<WalkedFolder>()};
    folders[0]->name = given.toStdString();
    // For each folder, its path as shown and its path in bytes, built step by step next to the
    // folders themselves.
    std::vector<std::pair<std::string, std::string>> pathOf{{shownName(folders[0]->name), folders[0]->name}};
    // A path that ends in a separator gets no second one: "given/" and "a0" make "given/a0". The
    // path is never empty, as it starts with the given name, so back() is valid.
    const auto joined = [](const std::string &path, const std::string &name) {
        return path.back() == '/' ? path + name : path + '/' + name;
    };
    for (int made = 0; made < 12; ++made) {
        const std::size_t parent = size_t(random.bounded(int(folders.size())));
        folders.push_back(std::make_shared<WalkedFolder>());
        folders.back()->parent = folders[parent];
        // The number at the end makes every folder name different, even though the five names are
        // used in turn.
        folders.back()->name = names[size_t(made) % names.size()] + std::to_string(made);
        folders.back()->depth = folders[parent]->depth + 1;
        pathOf.emplace_back(joined(pathOf[parent].first, shownName(folders.back()->name)),
                            joined(pathOf[parent].second, folders.back()->name));
    }
    std::vector<std::string> copies(names.begin(), names.end()); // the same bytes elsewhere
    FindingTexts texts(withBytes);
    std::vector<Finding> findings;
    // Exactly 400 findings are added, so the vector never reallocates and the addresses of earlier
    // ones stay valid.
    findings.reserve(400); // where the texts find the last one
    std::size_t folder = 0;
    for (int at = 0; at < 400; ++at) {
        // The folder is drawn anew only for every third finding, so the texts meet both the same
        // folder again and a jump to another.
        if (at % 3 == 0)
            folder = size_t(random.bounded(int(folders.size())));
        const int name = random.bounded(-1, int(names.size()));
        // Equal bytes come now from the same address and now from another, so neither equal nor
        // different addresses alone may decide the text. For a name of -1, index 0 only keeps the
        // reference valid; the bytes are not used.
        const std::string &bytes = random.bounded(2) ? names[size_t(std::max(name, 0))] : copies[size_t(std::max(name, 0))];
        // All details start at one address and differ only in length, so a detail cannot be
        // recognised by its address.
        findings.push_back({folders[folder].get(), name < 0 ? std::string_view() : std::string_view(bytes), FindingKind::LongName,
                            -1, std::string_view(details).substr(0, size_t(random.bounded(int(details.size()) + 1)))});
        // One object makes all the texts in turn, so anything it keeps from the finding before
        // must not leak into this one.
        const FindingText &text = texts.textOf(findings.back());
        const auto &[shown, path] = pathOf[folder];
        QCOMPARE(text.path, name < 0 ? shown : joined(shown, shownName(bytes)));
        QCOMPARE(text.pathBytes, !withBytes ? std::string() : name < 0 ? path : joined(path, bytes));
        QCOMPARE(std::string(text.detail), shownName(findings.back().detail));
    }
}

// Every number, of any count of digits, in groups of three from the right, as a terminal
// line shows it; and what it counts, in the singular for one alone.
void TestChecker::numbersAreGroupedByThousands()
{
    QRandomGenerator random(5);
    for (int round = 0; round < 2000; ++round) {
        // Shifting by 0 to 63 bits spreads the numbers over all sizes. Unshifted ones would nearly
        // all have 19 or 20 digits, while a shift of 63 leaves 0 or 1, which also brings up the
        // singular.
        const std::uint64_t n = random.generate64() >> random.bounded(64);
        const QString text = grouped(n);
        const QStringList groups = text.split(u',');
        // Taking the commas out must give back the plain digits, so grouping may neither lose nor
        // add any. The checks after it fix where the commas stand: 1234567 has to split into 1,
        // 234 and 567.
        QCOMPARE(groups.join(QString()), QString::number(n));
        QVERIFY2(!groups.front().isEmpty() && groups.front().size() <= 3, qPrintable(text));
        for (qsizetype group = 1; group < groups.size(); ++group)
            QVERIFY2(groups[group].size() == 3, qPrintable(text));
        QCOMPARE(counted(n, "entry", "entries"), text + (n == 1 ? QString(" entry") : QString(" entries")));
    }
    QCOMPARE(grouped(0), QString("0"));
    // The largest value has 20 digits, so its first group is two digits long.
    QCOMPARE(grouped(UINT64_MAX), QString("18,446,744,073,709,551,615"));
}

void TestChecker::progressIsShownAfterASecond()
{
    std::FILE *out = std::tmpfile();
    QVERIFY(out);
    // The guard closes the stream only when the test returns, after the inner block has destroyed
    // the progress object that still writes to it.
    const auto closeOut = qScopeGuard([out] { std::fclose(out); });
    std::FILE *silent = std::tmpfile();
    QVERIFY(silent);
    const auto closeSilent = qScopeGuard([silent] { std::fclose(silent); });
    {
        // The block ends the life of both objects before the streams are read for the last time,
        // since the final clearing is part of what is tested.
        WalkProgress progress(true, "finding", "findings", out);
        WalkProgress quiet(false, "finding", "findings", silent);
        progress.show(5, 1);
        QCOMPARE(contentOf(out), std::string()); // not within the first second
        // Long enough to pass the first second, before which nothing may be shown.
        QThread::msleep(1100);
        QVERIFY(progress.seconds() >= 1.0);
        progress.show(1, 1);
        // The carriage return and the erase sequence wipe the line that stood there, so a shorter
        // text leaves no remains of a longer one.
        const std::string one = "\r\033[Kbrevitool-check: 1 entry checked, 1 finding...";
        QCOMPARE(contentOf(out), one);
        // A second call straight after the first is shown as well: the wait applies only to the
        // start.
        progress.show(1234567, 1000);
        const std::string many = "\r\033[Kbrevitool-check: 1,234,567 entries checked, 1,000 findings...";
        QCOMPARE(contentOf(out), one + many);
        progress.clear();
        QCOMPARE(contentOf(out), one + many + "\r\033[K");
        // Shown and deliberately not cleared, so that the end of the block has something to wipe.
        progress.show(2, 2);
        // More than a second has passed here too, so only the false given to the constructor can
        // keep this one silent.
        quiet.show(2, 2);
    }
    // What is shown last is cleared when the walk is done; nothing where nothing was to be shown.
    QVERIFY(QByteArray::fromStdString(contentOf(out)).endsWith("2 findings...\r\033[K"));
    QCOMPARE(contentOf(silent), std::string());
}

// The handle the walk and the plans read through: each entry with what it is, links never
// followed, and a plan read only from a regular file.
void TestChecker::folderAsTheWalkSeesIt()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const std::string base = root.path().toStdString();
    QRandomGenerator random(11);
    // Up to 199,999 bytes, so that reading and writing are tried with contents well beyond a few
    // kilobytes as well as with short ones.
    const std::string content(size_t(random.bounded(1, 200000)), char('a' + random.bounded(26)));
    platform::Folder folder;
    QVERIFY(platform::Folder::openGiven(base, folder));
    // A new file is created in the folder, given its content and then finished; its size is asked
    // for before that last step.
    platform::Folder::NewFile file;
    QVERIFY(folder.createFile("file", file));
    QVERIFY(file.append(content));
    QCOMPARE(file.size(), std::uint64_t(content.size()));
    QVERIFY(file.finish());
    platform::Folder::NewFile again;
    // Creating never replaces: the taken name is reported as such, and the content read back
    // further down shows that the first file was left alone.
    QVERIFY(folder.createFile("file", again).nameTaken());
    QVERIFY(mkdir((base + "/sub").c_str(), 0700) == 0);
    // The targets are relative, so they are resolved from the folder that holds the links,
    // wherever the temporary folder lies.
    QVERIFY(symlink("sub", (base + "/to-sub").c_str()) == 0);
    QVERIFY(symlink("file", (base + "/to-file").c_str()) == 0);
    // Opening a FIFO for reading normally waits for a writer, and here there is none. Reading it
    // as a plan has to end with an error and not hang.
    QVERIFY(mkfifo((base + "/fifo").c_str(), 0600) == 0);

    std::map<std::string, std::pair<bool, int>> seen; // folder, listed type (-1: none)
    // The identity may be null when the listing alone does not tell it, and then -1 is noted. The
    // pointer is used only inside the call, and the name is copied from its view.
    QVERIFY(folder.readEntries([&](std::string_view name, bool isFolder, const platform::EntryIdentity *listed) {
        seen[std::string(name)] = {isFolder, listed ? int(listed->type) : -1};
    }));
    // Five entries were made, so "." and ".." must not be handed over.
    QCOMPARE(seen.size(), size_t(5));
    QCOMPARE(seen["sub"].first, true);
    // The link to a folder is no folder here, which is what keeps a walk from going through links.
    for (const char *name : {"file", "to-sub", "to-file", "fifo"})
        QVERIFY2(!seen[name].first, name);
    const std::map<std::string, platform::EntryType> types{{"file", platform::EntryType::File},
        {"to-sub", platform::EntryType::Link}, {"to-file", platform::EntryType::Link},
        {"fifo", platform::EntryType::Other}, {"sub", platform::EntryType::Folder}};
    for (const auto &[name, type] : types) {
        platform::EntryIdentity identity;
        QVERIFY(folder.identifyEntry(name, identity));
        QCOMPARE(int(identity.type), int(type));
        // A type given by the listing has to agree with the one found by asking for the entry;
        // where the listing gave none, there is nothing to compare.
        if (seen[name].second >= 0)
            QCOMPARE(seen[name].second, int(type));
    }

    platform::Folder sub, linked;
    QVERIFY(folder.openExisting("sub", sub));
    QCOMPARE(sub.identity().device, folder.identity().device);
    // Both lie on one device, so the identity must hold more than the device to tell them apart.
    QVERIFY(!(sub.identity() == folder.identity()));
    QCOMPARE(sub.owner(), platform::currentUser());
    // Opening an entry inside a folder never goes through a link, even one that leads to a good
    // folder.
    QVERIFY(!folder.openExisting("to-sub", linked));
    QVERIFY(!folder.openExisting("missing", linked));
    // The path given by the user is treated differently: a link there is followed unless the last
    // argument says no. The identity below shows that following it reaches the folder itself.
    QVERIFY(!platform::Folder::openGiven(base + "/to-sub", linked, false));
    QVERIFY(platform::Folder::openGiven(base + "/to-sub", linked));
    QVERIFY(linked.identity() == sub.identity());
    QVERIFY(!platform::Folder::openGiven("", linked)); // the empty path names no folder

    std::string read;
    // Starts at 1 so that, for any user but that one, the match below can only come from a value
    // set by readFile.
    std::uint32_t owner = 1;
    QVERIFY(folder.readFile("file", read, owner));
    QVERIFY(read == content);
    QCOMPARE(owner, platform::currentUser());
    // Each refusal has its own code: a link is refused as a link though its target is a regular
    // file, while a FIFO and a folder are both refused for not being regular files.
    QCOMPARE(folder.readFile("to-file", read, owner).code(), platform::Status::linkNotFollowed);
    QCOMPARE(folder.readFile("fifo", read, owner).code(), platform::Status::notRegularFile);
    QCOMPARE(folder.readFile("sub", read, owner).code(), platform::Status::notRegularFile);
    QCOMPARE(folder.readFile("fifo", read, owner).reason(), std::string("it is no regular file"));
}

// The application object comes before the tests, and the name and version set here are the ones
// that the help and version rows expect, so they have to be changed together. The number of
// failures becomes the exit status, zero when all passed.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("test_checker"));
    QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));
    TestChecker test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_checker.moc"
