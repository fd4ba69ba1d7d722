// SPDX-License-Identifier: MIT
// brevitool-check's targets of plain ISO 9660 and of UDF held against the programs that write
// them. A generated tree of small hostile cases is made into an image for each case by each
// program (genisoimage and xorriso at the target's levels, with no Joliet or Rock Ridge; and
// genisoimage -udf), and read back entry by entry: the ISO 9660 directories through isoinfo -l,
// the UDF tree through 7-Zip (7z l -slt). Every file holds as many bytes as its number in the
// tree and is told apart by its size. Whatever a program changes, leaves out or refuses must
// be found on that entry, and nothing that every program of the target keeps as it is may be
// flagged, but for a clash beside a name that a program changes.

#include "checkoutput.h"
#include "fixture.h"
#include "oracletree.h"

#include "core/names.h"
#include "core/nativenames.h"
#include "core/targets.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace {
const QString checker = QStringLiteral(BREVITOOL_CHECK);

// Each file holds as many bytes as its number and one, which tell it apart on the image.
QByteArray sizedContent(int entry)
{
    return QByteArray(entry + 1, 'x');
}

void addCharacters(Tree &tree)
{
    // Every printable ASCII character but letters, digits and "/", and some controls, at the
    // start, in the middle and at the end of a name that is otherwise one of d-characters
    // (isoinfo lists one name a line: no line feed).
    QList<QByteArray> characters;
    for (char c = 0x20; c < 0x7f; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/')
            characters.append(QByteArray(1, c));
    }
    characters += {"\x01", "\x1f", "\t", "\x7f"};
    for (const QByteArray &c : characters)
        tree.addFiles(QStringLiteral("characters"), {c + "AB", "A" + c + "B.TXT", "AB" + c});
    tree.addFiles(QStringLiteral("characters kept"), {"ABC123", "A_B.TXT", "README", "X.ABC", "_", "9"});
    tree.addFiles(QStringLiteral("lower case"), {"lower.txt", "Mixed Case.Txt", "x", "README.txt"});
    tree.addFiles(QStringLiteral("device names"), {"CON", "NUL.TXT", "AUX. ", "COM1.X", "con.txt"});
    tree.addFiles(QStringLiteral("beyond ASCII"),
                  {utf8(QStringLiteral("Stra\u00dfe.TXT")), utf8(QStringLiteral("\u540d\u524d.TXT")),
                   utf8(QStringLiteral("\u00c9T\u00c9")), utf8(QStringLiteral("caf\u00e9 menu.txt"))});
    tree.addFiles(QStringLiteral("outside UCS-2"), {utf8(QStringLiteral("X\U0001F600Y"))});
    tree.addFiles(QStringLiteral("outside UCS-2"), {utf8(QStringLiteral("\U0001F600.TXT"))});
    for (const char *bytes : {"\xff", "\xe9", "\xc0\xaf"})
        tree.addFiles(QStringLiteral("not UTF-8"), {"P" + QByteArray(bytes) + "Q.TXT"});
    tree.addFiles(QStringLiteral("not UTF-8"), {"PQ\xe2\x82"});
}

void addDots(Tree &tree)
{
    tree.addFiles(QStringLiteral("dots"), {".HIDDEN", "A.B.C", "TRAIL.", "TRAIL2..", "A..B", "X.TAR.GZ", "NOEXT", ".X",
                                           ".Y.", "..Z.", "A.B.", ".AB.C."});
    tree.addCase(QStringLiteral("dots, folders"),
                 {{"DIR./F", Kind::File}, {"A.B/F", Kind::File}, {"A.B.C/F", Kind::File}, {".D/F", Kind::File}});
}

void addLengths(Tree &tree)
{
    // Level 1: 8.3; levels 2 and 3: 31, 29 without an extension, 30 for a folder.
    const QList<QByteArray> short83{"ABCDEFGH", "ABCDEFGHI", "ABCDEFGH.TXT", "ABCDEFGH.TEXT", "ABCDEFGHI.TXT", "A.BCD"};
    for (const QByteArray &name : short83)
        tree.addFiles(QStringLiteral("lengths, 8.3"), {name});
    tree.addCase(QStringLiteral("lengths, 8.3, folders"), {{"ABCDEFGH/F", Kind::File}});
    tree.addCase(QStringLiteral("lengths, 8.3, folders"), {{"ABCDEFGHI/F", Kind::File}});
    tree.addCase(QStringLiteral("lengths, 8.3, folders"), {{"ABC.DEF/F", Kind::File}});
    for (int units : {29, 30, 31, 32}) {
        tree.addFiles(QStringLiteral("lengths, 31"), {sized(QStringLiteral("N%1").arg(units), units, QStringLiteral("N"), {}, u'X')});
        tree.addFiles(QStringLiteral("lengths, 31"), {sized(QStringLiteral("E%1").arg(units), units, QStringLiteral("E"), QStringLiteral(".TXT"), u'X')});
        tree.addCase(QStringLiteral("lengths, 31, folders"), {{sized(QStringLiteral("D%1").arg(units), units, QStringLiteral("D"), {}, u'X') + "/F", Kind::File}});
    }
    // Level 4: 207 bytes, in ASCII, CJK (3 bytes a character) and emoji (4); UDF: 254
    // characters of Latin-1, or 127 units of UTF-16 where any is not.
    const QString cjk = QStringLiteral("\u540d"), emoji = QStringLiteral("\U0001F600");
    for (int bytes : {206, 207, 208})
        tree.addFiles(QStringLiteral("lengths, bytes"), {sized(QStringLiteral("B%1-").arg(bytes), bytes, QStringLiteral("B"), {}, u'X')});
    // Bytes that are not UTF-8 count one each, however they are shown.
    for (int bytes : {207, 208})
        tree.addFiles(QStringLiteral("lengths, bytes"), {QByteArray(bytes - 3, 'Y') + "\xff\xfe\xfd"});
    tree.addFiles(QStringLiteral("lengths, bytes"), {utf8(cjk.repeated(69))});
    tree.addFiles(QStringLiteral("lengths, bytes"), {utf8(cjk.repeated(70))});
    tree.addFiles(QStringLiteral("lengths, bytes"), {"E" + utf8(emoji.repeated(51))});
    tree.addFiles(QStringLiteral("lengths, bytes"), {utf8(emoji.repeated(52))});
    for (int units : {254, 255})
        tree.addFiles(QStringLiteral("lengths, d-string"), {sized(QStringLiteral("U%1-").arg(units), units, QStringLiteral("u"), {}, u'X')});
    tree.addFiles(QStringLiteral("lengths, d-string"), {utf8(QStringLiteral("\u00e9").repeated(127))});
    for (int units : {127, 128})
        tree.addFiles(QStringLiteral("lengths, d-string"), {utf8(QStringLiteral("\u03a3") + QString(units - 1, u'a'))});
    tree.addFiles(QStringLiteral("lengths, d-string"), {utf8(cjk.repeated(85))});
}

void addClashes(Tree &tree)
{
    const QList<QList<QString>> pairs{
        {QStringLiteral("Summer.jpg"), QStringLiteral("SUMMER.JPG")},
        {QStringLiteral("ABC.TXT"), QStringLiteral("abc.txt")},
        {QStringLiteral("A-B.TXT"), QStringLiteral("A_B.TXT")},
        {QStringLiteral("A;B"), QStringLiteral("A:B")},
        {QStringLiteral("LONGNAME1.TXT"), QStringLiteral("LONGNAME2.TXT")},
        {QStringLiteral("Stra\u00dfe"), QStringLiteral("STRASSE")},
        {QStringLiteral("\u212a"), QStringLiteral("K")},
        {QStringLiteral("\u540d\u524d"), QStringLiteral("\u5b57\u5b57")},
        {QStringLiteral("TWO.TAR.GZ"), QStringLiteral("TWO.TGZ")},
        {QStringLiteral("one.tar.gz"), QStringLiteral("ONE.TGZ")},
    };
    for (const QList<QString> &pair : pairs)
        tree.addFiles(QStringLiteral("made alike"), {utf8(pair[0]), utf8(pair[1])});
}

void addDepthAndPaths(Tree &tree)
{
    // Folders nine deep, a file at each depth; and paths of names of 200 bytes.
    QList<std::pair<QByteArray, Kind>> deep;
    QByteArray path;
    for (int level = 1; level < 10; ++level) {
        path += "D" + QByteArray::number(level) + '/';
        deep.append({path + "F" + QByteArray::number(level), Kind::File});
    }
    tree.addCase(QStringLiteral("depth"), deep);
    QByteArray longPath;
    for (int level = 0; level < 5; ++level)
        longPath += sized(QStringLiteral("P%1-").arg(level), 200, QStringLiteral("P"), {}, u'X') + '/';
    tree.addCase(QStringLiteral("long paths"), {{longPath + "F", Kind::File}});
    tree.addCase(QStringLiteral("links and others"),
                 {{"PLAIN", Kind::File}, {"LINK", Kind::Link}, {"NOWHERE", Kind::Link}, {"FIFO", Kind::Fifo}});
}

Tree generatedTree()
{
    Tree tree;
    addCharacters(tree);
    addDots(tree);
    addLengths(tree);
    addClashes(tree);
    addDepthAndPaths(tree);
    return tree;
}

// ---- The images, read back ----------------------------------------------------------------

struct ImageEntry
{
    int parent; // -1: the image's root
    QByteArray name;
    bool folder;
    qint64 size;
};

// A name as readers show it: without its version, and without the dot before a version that
// stands for no extension.
QByteArray withoutVersion(QByteArray name)
{
    static const QRegularExpression version(QStringLiteral(";[0-9]+$"));
    const QRegularExpressionMatch match = version.match(QString::fromLatin1(name));
    if (!match.hasMatch())
        return name;
    name.chop(match.capturedLength());
    if (name.endsWith('.'))
        name.chop(1);
    return name;
}

// The entries of an ISO 9660 image as `isoinfo -l` lists them: a block for each folder,
// headed by its path, each line a record with its size and, after the extent, its name.
std::optional<std::vector<ImageEntry>> isoEntries(const QString &image)
{
    const Outcome listed = runIn(QStringLiteral("isoinfo"), {"-i", image, "-l"}, QStringLiteral("."));
    if (!listed.finished || listed.status != 0)
        return std::nullopt;
    std::vector<ImageEntry> entries;
    QHash<QByteArray, int> folders{{"/", -1}};
    int parent = -1;
    QByteArray folderPath;
    for (const QByteArray &line : listed.out.split('\n')) {
        if (line.startsWith("Directory listing of ")) {
            folderPath = line.mid(21);
            parent = folders.value(folderPath, -2);
            continue;
        }
        const qsizetype extent = line.indexOf("]  ");
        if (extent < 0 || parent == -2)
            continue;
        QByteArray name = line.mid(extent + 3);
        name.chop(1); // isoinfo puts a blank after each name
        if (name == "." || name == "..")
            continue;
        const bool folder = line.startsWith('d');
        const QList<QByteArray> fields = line.left(extent).simplified().split(' ');
        entries.push_back({parent, folder ? name : withoutVersion(name), folder, fields.value(4).toLongLong()});
        if (folder)
            folders.insert(folderPath + name + '/', int(entries.size()) - 1);
    }
    return entries;
}

// The entries of the UDF tree of an image, as `7z l -slt` lists them; nothing where 7-Zip
// reads another tree of it (the ISO 9660 one, where the UDF tree is damaged).
std::optional<std::vector<ImageEntry>> udfEntries(const QString &image)
{
    const Outcome listed = runIn(QStringLiteral("7z"), {"l", "-slt", image}, QStringLiteral("."));
    if (!listed.finished || listed.status != 0 || !listed.out.contains("\nType = Udf\n"))
        return std::nullopt;
    std::vector<ImageEntry> entries;
    QHash<QByteArray, int> folders;
    const QList<QByteArray> blocks = listed.out.mid(listed.out.indexOf("\n----------\n") + 12).split('\n');
    QHash<QByteArray, QByteArray> fields;
    const auto take = [&] {
        const QByteArray path = fields.value("Path");
        if (path.isEmpty())
            return;
        const qsizetype cut = path.lastIndexOf('/');
        const bool folder = fields.value("Folder") == "+";
        entries.push_back({cut < 0 ? -1 : folders.value(path.left(cut), -2), path.mid(cut + 1), folder,
                           fields.value("Size").toLongLong()});
        if (folder)
            folders.insert(path, int(entries.size()) - 1);
    };
    for (const QByteArray &line : blocks) {
        if (line.isEmpty()) {
            take();
            fields.clear();
        }
        const qsizetype equals = line.indexOf(" = ");
        if (equals > 0)
            fields.insert(line.left(equals), line.mid(equals + 3));
    }
    take();
    return entries;
}

enum class Fate
{
    Kept,     // the same name and kind
    Changed,  // another name, or another kind of entry
    LeftOut,  // not on the image, while its folder is
    GoneWith, // not on the image, as its folder is not
    Refused,  // the program made no image (or, for UDF, no UDF tree) of its case
};
constexpr int fateCount = 5;
const char *fateName(Fate fate)
{
    static const char *const names[] = {"kept", "changed", "left out", "gone with a folder", "refused"};
    return names[int(fate)];
}

// Matches the entries of an image to the tree's, those of the case `top` or, with -1, of
// every case: the cases' folders by name, files by their size, folders by a file below them,
// and the rest, in order, among the unmatched entries of their folder.
void matchImage(const Tree &tree, int top, const std::vector<ImageEntry> &image, std::vector<Fate> &fates,
                std::vector<QByteArray> &written)
{
    std::vector<int> match(image.size(), -1);
    for (std::size_t i = 0; i < image.size(); ++i) {
        const qint64 entry = image[i].size - 1;
        if (image[i].folder || entry < 0 || entry >= qint64(tree.entries.size())
            || tree.entries[size_t(entry)].kind != Kind::File)
            continue;
        match[i] = int(entry);
        for (int up = image[i].parent, ancestor = tree.entries[size_t(entry)].parent; up >= 0 && ancestor >= 0;
             up = image[size_t(up)].parent, ancestor = tree.entries[size_t(ancestor)].parent)
            match[size_t(up)] = ancestor;
    }
    QSet<int> taken(match.begin(), match.end());
    for (std::size_t i = 0; i < image.size(); ++i) {
        const int parent = image[i].parent < 0 ? -1 : match[size_t(image[i].parent)];
        for (std::size_t t = 0; t < tree.entries.size() && match[i] < 0; ++t) {
            const TreeEntry &entry = tree.entries[t];
            const bool there = image[i].parent < 0 ? entry.parent < 0 && entry.path == image[i].name
                                                   : entry.parent == parent && parent >= 0;
            if (there && !taken.contains(int(t)) && (entry.kind == Kind::Folder) == image[i].folder) {
                match[i] = int(t);
                taken.insert(int(t));
            }
        }
    }
    std::vector<int> imageOf(tree.entries.size(), -1);
    for (std::size_t i = 0; i < image.size(); ++i) {
        if (match[i] >= 0)
            imageOf[size_t(match[i])] = int(i);
    }
    for (std::size_t t = 0; t < tree.entries.size(); ++t) {
        const TreeEntry &entry = tree.entries[t];
        if (top >= 0 && entry.top() != tree.entries[size_t(top)].path)
            continue;
        if (imageOf[t] < 0) {
            fates[t] = entry.parent < 0 || imageOf[size_t(entry.parent)] >= 0 ? Fate::LeftOut : Fate::GoneWith;
            continue;
        }
        const ImageEntry &onImage = image[size_t(imageOf[t])];
        written[t] = onImage.name;
        const bool sameKind = onImage.folder == (entry.kind == Kind::Folder) && entry.kind != Kind::Link && entry.kind != Kind::Fifo;
        fates[t] = sameKind && onImage.name == entry.name() ? Fate::Kept : Fate::Changed;
    }
}

// One program's way of writing an image of the target.
struct Writer
{
    QString label;
    QStringList command; // the image's file, then the graft of the case, follow it
    bool udf = false;    // read back the UDF tree, not the ISO 9660 one
};

// What the writer made of each entry of the tree: of the whole tree in one image, or, where
// the program refuses it or leaves it unreadable, of each case in an image of its own.
std::vector<Fate> imaged(const Tree &tree, const TempFolder &folder, const Writer &writer,
                         std::vector<QByteArray> &written)
{
    std::vector<Fate> fates(tree.entries.size(), Fate::Refused);
    const QString image = folder.filePath(QStringLiteral("tree.iso"));
    const auto read = [&](const QStringList &sources) -> std::optional<std::vector<ImageEntry>> {
        QFile::remove(image);
        const Outcome made = runIn(writer.command + QStringList{"-o", image} + sources, folder.path(), 60);
        if (!made.finished || made.status != 0)
            return std::nullopt;
        return writer.udf ? udfEntries(image) : isoEntries(image);
    };
    if (const auto whole = read({QStringLiteral("tree")})) {
        matchImage(tree, -1, *whole, fates, written);
        return fates;
    }
    for (int top : tree.tops) {
        const QString name = QString::fromUtf8(tree.entries[size_t(top)].path);
        if (const auto entries = read({"-graft-points", QStringLiteral("/%1/=tree/%1").arg(name)}))
            matchImage(tree, top, *entries, fates, written);
    }
    return fates;
}

// Holds what the writers did with each entry against what the checker found there, and
// shows the table of both by family. Every entry that a writer changes, leaves out or refuses
// must be found (a refused case: on any of its entries); nothing that every writer keeps may
// be, but for a clash in a case where a writer changes some name. Returns the disagreements.
QStringList judge(const Tree &tree, const QHash<QByteArray, QSet<QString>> &found, const QList<Writer> &writers,
                  const std::vector<std::vector<Fate>> &fates, const std::vector<std::vector<QByteArray>> &written,
                  const QString &target)
{
    QStringList disagreements;
    QSet<QByteArray> flaggedCases, changedCases;
    for (std::size_t t = 0; t < tree.entries.size(); ++t) {
        const TreeEntry &entry = tree.entries[t];
        if (!found.value(entry.path).isEmpty())
            flaggedCases.insert(entry.top());
        for (const std::vector<Fate> &of : fates) {
            if (of[t] != Fate::Kept)
                changedCases.insert(entry.top());
        }
    }
    struct Row
    {
        std::vector<std::array<int, fateCount>> did;
        QMap<QString, int> said;
        int entries = 0, missed = 0, falseAlarms = 0;
    };
    std::map<QString, Row> table;
    for (std::size_t t = 0; t < tree.entries.size(); ++t) {
        const TreeEntry &entry = tree.entries[t];
        const QSet<QString> kinds = found.value(entry.path);
        Row &row = table[entry.family];
        row.did.resize(size_t(writers.size()));
        ++row.entries;
        for (const QString &kind : kinds)
            ++row.said[kind];
        bool keptByAll = true;
        for (qsizetype w = 0; w < writers.size(); ++w) {
            const Fate fate = fates[size_t(w)][t];
            ++row.did[size_t(w)][size_t(fate)];
            keptByAll = keptByAll && fate == Fate::Kept;
            const bool covered = fate == Fate::Kept || fate == Fate::GoneWith || !kinds.isEmpty()
                || (fate == Fate::Refused && flaggedCases.contains(entry.top()));
            if (!covered) {
                ++row.missed;
                disagreements.append(QStringLiteral("%1: %2 (as %3), but the checker says nothing: %4")
                                         .arg(writers[w].label, QLatin1String(fateName(fate)),
                                              shown(written[size_t(w)][t]), shown(entry.path)));
            }
        }
        QSet<QString> alarms = kinds;
        if (changedCases.contains(entry.top()))
            alarms -= {QStringLiteral("clash"), QStringLiteral("mapped-clash")};
        if (keptByAll && !alarms.isEmpty()) {
            ++row.falseAlarms;
            disagreements.append(QStringLiteral("every program of %1 keeps it as it is, but the checker says %2: %3")
                                     .arg(target, QStringList(alarms.begin(), alarms.end()).join(u','), shown(entry.path)));
        }
    }
    QString text = QStringLiteral("target %1, %2 entries:\n").arg(target).arg(tree.entries.size());
    for (const auto &[family, row] : table) {
        QStringList did;
        for (qsizetype w = 0; w < writers.size(); ++w) {
            QStringList fatesSeen;
            for (int f = 0; f < fateCount; ++f) {
                if (row.did[size_t(w)][size_t(f)] > 0)
                    fatesSeen.append(QStringLiteral("%1 %2").arg(row.did[size_t(w)][size_t(f)]).arg(QLatin1String(fateName(Fate(f)))));
            }
            did.append(writers[w].label + QStringLiteral(": ") + fatesSeen.join(QLatin1String(", ")));
        }
        QStringList said;
        for (auto it = row.said.begin(); it != row.said.end(); ++it)
            said.append(QStringLiteral("%1 %2").arg(it.value()).arg(it.key()));
        text += QStringLiteral("  %1 (%2 entries) | %3 | checker: %4 | missed %5, false alarms %6\n")
                    .arg(family).arg(row.entries).arg(did.join(QLatin1String("; ")))
                    .arg(said.isEmpty() ? QStringLiteral("nothing") : said.join(QLatin1String(", ")))
                    .arg(row.missed).arg(row.falseAlarms);
    }
    qInfo().noquote() << text;
    for (const QString &disagreement : disagreements)
        qWarning().noquote() << disagreement;
    return disagreements;
}

// A program writing plain ISO 9660 of a level, with no Joliet or Rock Ridge tree.
Writer isoWriter(const QString &program, int level)
{
    QStringList command{program};
    if (program == u"xorriso")
        command += {"-as", "mkisofs"};
    command += {"-quiet", "-iso-level", QString::number(level)};
    return Writer{QStringLiteral("%1 -iso-level %2").arg(program).arg(level), command};
}

// The findings on the tree that a new name could mend: all but paths too deep or too long,
// and entries that no disc holds.
QStringList renameableFindings(const QByteArray &json)
{
    const QSet<QString> unmendable{QStringLiteral("too-deep"), QStringLiteral("left-out"), QStringLiteral("long-path")};
    QStringList renameable;
    const QHash<QByteArray, QSet<QString>> found = findingsByPath(json);
    for (auto it = found.begin(); it != found.end(); ++it) {
        const QSet<QString> kinds = it.value() - unmendable;
        if (!kinds.isEmpty())
            renameable.append(QStringList(kinds.begin(), kinds.end()).join(u',') + u' ' + shown(it.key()));
    }
    return renameable;
}

QString missing(const QStringList &programs)
{
    QStringList absent;
    for (const QString &program : programs) {
        if (QStandardPaths::findExecutable(program).isEmpty())
            absent.append(program);
    }
    return absent.isEmpty() ? QString()
                            : QStringLiteral("not installed: %1 (scripts/install-deps installs it)").arg(absent.join(u' '));
}
}

Q_DECLARE_METATYPE(Writer)

class TestDiscTargets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void whatTheProgramsDoIsFoundOnTheEntry_data();
    void whatTheProgramsDoIsFoundOnTheEntry();
    void refusedCharactersAreEachNamesOwn();
    void writtenNamesAreTheProgramsOwn_data();
    void writtenNamesAreTheProgramsOwn();
    void afterPlanAndApplyTheProgramsKeepEveryName_data();
    void afterPlanAndApplyTheProgramsKeepEveryName();
};

// The programs read and write names as UTF-8 whatever the caller's locale.
void TestDiscTargets::initTestCase()
{
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LD_PRELOAD");
}

void TestDiscTargets::whatTheProgramsDoIsFoundOnTheEntry_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QList<Writer>>("writers");
    QTest::addColumn<QStringList>("programs");
    const QStringList both{"genisoimage", "xorriso", "isoinfo"};
    QTest::newRow("iso9660") << QStringLiteral("iso9660")
                             << QList<Writer>{isoWriter(QStringLiteral("genisoimage"), 1), isoWriter(QStringLiteral("xorriso"), 1)} << both;
    QTest::newRow("iso9660-2") << QStringLiteral("iso9660-2")
                               << QList<Writer>{isoWriter(QStringLiteral("genisoimage"), 2), isoWriter(QStringLiteral("xorriso"), 2),
                                                isoWriter(QStringLiteral("genisoimage"), 3), isoWriter(QStringLiteral("xorriso"), 3)}
                               << both;
    QTest::newRow("iso9660-1999") << QStringLiteral("iso9660-1999")
                                  << QList<Writer>{isoWriter(QStringLiteral("genisoimage"), 4)}
                                  << QStringList{"genisoimage", "isoinfo"};
    QTest::newRow("udf") << QStringLiteral("udf")
                         << QList<Writer>{{QStringLiteral("genisoimage -udf"), {"genisoimage", "-quiet", "-udf"}, true}}
                         << QStringList{"genisoimage", "7z"};
}

void TestDiscTargets::whatTheProgramsDoIsFoundOnTheEntry()
{
    QFETCH(QString, target);
    QFETCH(QList<Writer>, writers);
    QFETCH(QStringList, programs);
    if (const QString problem = missing(programs); !problem.isEmpty())
        QSKIP(qPrintable(problem));
    const Tree tree = generatedTree();
    TempFolder folder;
    tree.make(QFile::encodeName(folder.filePath(QStringLiteral("tree"))), sizedContent);
    const Outcome check = runIn(checker, {"--target", target, "--format", "json", "tree"}, folder.path());
    QVERIFY2(check.status == 0 || check.status == 1, check.err.constData());

    std::vector<std::vector<Fate>> fates;
    std::vector<std::vector<QByteArray>> written;
    for (const Writer &writer : writers) {
        written.emplace_back(tree.entries.size());
        fates.push_back(imaged(tree, folder, writer, written.back()));
        // Every entry of the tree has its fate, and a writer that refused every case or kept
        // every name is no writer of this tree.
        QCOMPARE(fates.back().size(), tree.entries.size());
        QVERIFY2(std::count(fates.back().begin(), fates.back().end(), Fate::Kept) > 0, qPrintable(writer.label));
        QVERIFY2(std::count(fates.back().begin(), fates.back().end(), Fate::Kept) < qsizetype(tree.entries.size()),
                 qPrintable(writer.label));
    }
    const QStringList disagreements = judge(tree, findingsByPath(check.out), writers, fates, written, target);
    QVERIFY2(disagreements.isEmpty(), qPrintable(QStringLiteral("%1 disagreements, the first: %2")
                                                 .arg(disagreements.size()).arg(disagreements.value(0))));
}

// The characters that a bad-character finding lists are those of its own name, for each level,
// in every folder, with a blank between them.
void TestDiscTargets::refusedCharactersAreEachNamesOwn()
{
    TempFolder folder;
    const QList<std::pair<QByteArray, QByteArray>> named{
        {"tree/A/a-b.txt", "lower case -"}, {"tree/B/A;B", ";"}, {"tree/C/X Y+Z.Q.R", "blank + ."},
        {"tree/D/\xc3\xa9\xc3\xa9\xe5\x90\x8d", "\xc3\xa9 \xe5\x90\x8d"}};
    folder.createDir(QStringLiteral("tree"));
    for (const auto &[path, detail] : named) {
        folder.createRawDir(path.left(6));
        folder.createRawFile(path);
    }
    // One thread, which reads every folder.
    const Outcome check = runIn(checker, {"--jobs", "1", "--target", "iso9660,iso9660-2", "--format", "json", "tree"},
                                folder.path());
    QCOMPARE(check.status, 1);
    for (const auto &[path, detail] : named) {
        const QByteArray expected = "\"path\":\"" + path + "\",\"detail\":\"iso9660,iso9660-2: " + detail + "\"";
        QVERIFY2(check.out.contains(expected), qPrintable(QString::fromUtf8(check.out)));
    }
}

void TestDiscTargets::writtenNamesAreTheProgramsOwn_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<int>("program"); // a DiscWriter
    for (int level : {1, 2, 3, 4}) {
        for (const char *program : {"genisoimage", "xorriso"}) {
            // xorriso writes no level 4, and levels 2 and 3 differ only in files of over 4 GiB.
            if (level == 4 && program == std::string_view("xorriso"))
                continue;
            const QString target = level == 4 ? QStringLiteral("iso9660-1999") : level == 1 ? QStringLiteral("iso9660") : QStringLiteral("iso9660-2");
            const int writer = int(program == std::string_view("xorriso") ? DiscWriter::Xorriso : DiscWriter::Genisoimage);
            QTest::addRow("%s level %d", program, level) << target << isoWriter(QString::fromLatin1(program), level) << writer;
        }
    }
}

// The name the checker takes each program to write for an entry is the one the program wrote,
// for every entry of the generated tree on the image, but those of a folder that the program
// wrote alike and then numbered.
void TestDiscTargets::writtenNamesAreTheProgramsOwn()
{
    QFETCH(QString, target);
    QFETCH(Writer, writer);
    QFETCH(int, program);
    if (const QString problem = missing({writer.command.first(), QStringLiteral("isoinfo")}); !problem.isEmpty())
        QSKIP(qPrintable(problem));
    const Tree tree = generatedTree();
    TempFolder folder;
    tree.make(QFile::encodeName(folder.filePath(QStringLiteral("tree"))), sizedContent);
    std::vector<QByteArray> written(tree.entries.size());
    const std::vector<Fate> fates = imaged(tree, folder, writer, written);
    const DiscTarget &disc = *discTarget(target);
    std::vector<std::optional<QString>> expected(tree.entries.size());
    QHash<std::pair<int, QString>, int> alike; // names of a folder written alike, case ignored
    for (std::size_t t = 0; t < tree.entries.size(); ++t) {
        const TreeEntry &entry = tree.entries[t];
        expected[t] = writtenName(disc, DiscWriter(program), entry.name().toStdString(), entry.kind == Kind::Folder);
        if (expected[t])
            ++alike[{entry.parent, caseFolded(*expected[t])}];
    }
    int compared = 0;
    QStringList wrong;
    for (std::size_t t = 0; t < tree.entries.size(); ++t) {
        const TreeEntry &entry = tree.entries[t];
        // Links and FIFOs are written as empty files, known apart by their order alone.
        const bool identified = entry.kind == Kind::File || entry.kind == Kind::Folder;
        if ((fates[t] != Fate::Kept && fates[t] != Fate::Changed) || !identified || !expected[t] || entry.parent < 0
            || alike.value({entry.parent, caseFolded(*expected[t])}) > 1)
            continue;
        ++compared;
        if (distinctName(written[t].toStdString()) != *expected[t])
            wrong.append(QStringLiteral("%1 as %2, not %3").arg(shown(entry.path), shown(written[t]), *expected[t]));
    }
    QVERIFY(compared > tree.entries.size() / 2);
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("%1 of %2 written otherwise: %3").arg(wrong.size()).arg(compared).arg(wrong.join(QLatin1String("; ")))));
}

void TestDiscTargets::afterPlanAndApplyTheProgramsKeepEveryName_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QList<Writer>>("writers");
    const Writer level4{QStringLiteral("genisoimage -iso-level 4"), {"genisoimage", "-quiet", "-iso-level", "4"}};
    const Writer udf{QStringLiteral("genisoimage -udf"), {"genisoimage", "-quiet", "-udf"}, true};
    const QString genisoimage = QStringLiteral("genisoimage"), xorriso = QStringLiteral("xorriso");
    QTest::newRow("iso9660") << QStringLiteral("iso9660") << QList<Writer>{isoWriter(genisoimage, 1), isoWriter(xorriso, 1)};
    QTest::newRow("iso9660-2") << QStringLiteral("iso9660-2")
                               << QList<Writer>{isoWriter(genisoimage, 2), isoWriter(xorriso, 2),
                                                isoWriter(genisoimage, 3), isoWriter(xorriso, 3)};
    QTest::newRow("iso9660,windows") << QStringLiteral("iso9660,windows")
                                     << QList<Writer>{isoWriter(genisoimage, 1), isoWriter(xorriso, 1)};
    QTest::newRow("iso9660-1999") << QStringLiteral("iso9660-1999") << QList<Writer>{level4};
    QTest::newRow("udf") << QStringLiteral("udf") << QList<Writer>{udf};
    QTest::newRow("udf,iso9660-1999,windows") << QStringLiteral("udf,iso9660-1999,windows") << QList<Writer>{udf, level4};
}

// A plan for the targets, applied, leaves names that the programs keep, every one: what
// they still change is an entry that no name can mend (a link, a FIFO, what lies too deep).
void TestDiscTargets::afterPlanAndApplyTheProgramsKeepEveryName()
{
    QFETCH(QString, target);
    QFETCH(QList<Writer>, writers);
    QStringList programs{"isoinfo", "7z"};
    for (const Writer &writer : writers)
        programs.append(writer.command.first());
    programs.removeDuplicates();
    if (const QString problem = missing(programs); !problem.isEmpty())
        QSKIP(qPrintable(problem));
    const Tree tree = generatedTree();
    TempFolder folder;
    tree.make(QFile::encodeName(folder.filePath(QStringLiteral("tree"))), sizedContent);
    const Outcome plan = runIn(checker, {"--target", target, "--plan", "plan.csv", "tree"}, folder.path());
    QVERIFY2(plan.status == 1, plan.err.constData()); // rows to rename
    const Outcome apply = runIn(checker, {"--target", target, "--apply", "plan.csv"}, folder.path());
    QVERIFY2(apply.status == 0, apply.err.constData());
    const Tree renamed = renamedTree(tree, QFile::encodeName(folder.filePath(QStringLiteral("tree"))),
                                     [](const QByteArray &, qint64 size) { return int(size) - 1; });
    QStringList changed;
    for (const Writer &writer : writers) {
        std::vector<QByteArray> written(renamed.entries.size());
        const std::vector<Fate> fates = imaged(renamed, folder, writer, written);
        for (std::size_t t = 0; t < fates.size(); ++t) {
            const TreeEntry &entry = renamed.entries[t];
            const bool unmendable = entry.kind == Kind::Link || entry.kind == Kind::Fifo || entry.family == u"depth";
            if (fates[t] != Fate::Kept && !unmendable)
                changed.append(QStringLiteral("%1: %2 (as %3): %4").arg(writer.label, QLatin1String(fateName(fates[t])),
                                                                    shown(written[t]), shown(entry.path)));
        }
    }
    // The renames were made: the tree is no longer what the programs change.
    QVERIFY(renamed.entries.size() == tree.entries.size());
    QVERIFY(std::any_of(tree.entries.begin(), tree.entries.end(), [&](const TreeEntry &entry) {
        return renamed.entries[size_t(&entry - tree.entries.data())].path != entry.path;
    }));
    QVERIFY2(changed.isEmpty(), qPrintable(QStringLiteral("%1 names changed, the first: %2").arg(changed.size()).arg(changed.value(0))));
    // And the checker, which made the plan, finds nothing left that a name could mend.
    const Outcome check = runIn(checker, {"--target", target, "--format", "json", "tree"}, folder.path());
    QVERIFY2(check.status == 0 || check.status == 1, check.err.constData());
    const QStringList left = renameableFindings(check.out);
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("%1 left, the first: %2").arg(left.size()).arg(left.value(0))));
}

QTEST_MAIN(TestDiscTargets)
#include "test_disc_targets.moc"
