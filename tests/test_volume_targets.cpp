// SPDX-License-Identifier: MIT
// brevitool-check's volume targets held against the programs that write such volumes. A
// generated tree of small hostile cases is copied onto a FAT32 image by mtools, which needs no
// driver, and every entry of the image is read back out of its directory entries and told
// apart by its content; and it is made entry by entry on NTFS and exFAT volumes mounted by
// their FUSE drivers, and read back from them. Whatever the program changes, leaves out or refuses must be found on
// that entry, and nothing it keeps as it is may be flagged, but for the rules of Windows that
// the program does not enforce (reserved names, dots and blanks at the end), which the table
// counts apart.

#include "checkoutput.h"
#include "fixture.h"
#include "oracletree.h"
#include "volume.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <map>

namespace {
const QString checker = QStringLiteral(BREVITOOL_CHECK);

// Each file holds its own number.
QByteArray contentOf(int entry)
{
    return "#" + QByteArray::number(entry) + '\n';
}

// Every case of the rules of Windows's names, by family.
Tree generatedTree()
{
    Tree tree;
    const QString emoji = QStringLiteral("\U0001F600");
    const QString cjk = QStringLiteral("\u540d");

    // Each refused character, and characters kept, once at the start, in the middle and at
    // the end of a name (a Linux name holds no "/").
    for (const char *character : {"\"", "*", ":", "<", ">", "?", "\\", "|", "\x01", "\x1f", "\t", "\n"})
        tree.addFiles(QStringLiteral("characters refused"),
                      {character + QByteArray("ab"), "a" + QByteArray(character) + "b.txt", "ab" + QByteArray(character)});
    {
        QList<QByteArray> kept;
        int tag = 0;
        for (const char *character : {";", "+", ",", "=", "[", "]", "'", "~", "@", "#", "%", "&", "!", "{", "\x7f"})
            kept.append("k" + QByteArray::number(tag++) + '-' + character + 'x');
        kept.append({"a \"b\"c", ".hidden", "-dash", " lead", utf8(QStringLiteral("\u00dcn\u00efc\u00f6d\u00e9 \u540d\u524d.txt"))});
        tree.addFiles(QStringLiteral("characters kept"), kept);
    }

    // Device names, bare, in other cases, with one and two extensions, with blanks before the
    // dot, and as folders; and names that only look like them.
    for (const char *device : {"CON", "PRN", "AUX", "NUL", "COM1", "COM9", "LPT1", "LPT9"}) {
        const QByteArray upper(device), lower = upper.toLower(), mixed = lower.left(1).toUpper() + lower.mid(1);
        tree.addFiles(QStringLiteral("reserved names"), {upper});
        tree.addFiles(QStringLiteral("reserved names"), {lower + ".txt", mixed + ".tar.gz", upper + " .x"});
        tree.addCase(QStringLiteral("reserved names, folders"), {{mixed + "/f", Kind::File}});
    }
    tree.addFiles(QStringLiteral("reserved names with a dot or blank at the end"), {"con.txt.", "NUL ", "Aux.."});
    tree.addFiles(QStringLiteral("names like reserved ones"),
                  {"COM0", "LPT0", "COM10", "CONIN$", "CONSOLE", "xCON", "NULL.txt", "AUX1", "con-x.txt"});

    // Dots and blanks at the end, and names the volume makes equal by dropping them.
    for (const char *name : {"end.", "end..", "end ", "end. ", "end .", "end.txt.", "...", ". x"})
        tree.addFiles(QStringLiteral("dots and blanks at the end"), {name});
    for (const QList<QByteArray> &names : QList<QList<QByteArray>>{{"same.", "same"}, {"same ", "same"}, {"same. .", "SAME"}})
        tree.addFiles(QStringLiteral("made equal by the end"), names);
    tree.addCase(QStringLiteral("dots and blanks at the end, folders"), {{"dir./f", Kind::File}, {"dir /g", Kind::File}});

    // Names at the limit of 255 units: a Linux name takes at most 255 bytes, so only ASCII
    // reaches the limit; CJK and emoji names as long as Linux lets them be. Each is alone:
    // mcopy fails on a name of 254 units beside one of 255 ("No directory slots").
    {
        for (int units : {254, 255})
            tree.addFiles(QStringLiteral("lengths"), {sized(QStringLiteral("n%1-").arg(units), units, QStringLiteral("a"), QStringLiteral(".txt"))});
        tree.addFiles(QStringLiteral("lengths"), {sized(QStringLiteral("c-"), 85, cjk)});
        tree.addFiles(QStringLiteral("lengths"), {sized(QStringLiteral("e-"), 127, emoji)});
        tree.addFiles(QStringLiteral("lengths"), {utf8(QStringLiteral("party ") + emoji + QStringLiteral(" time.txt"))});
        tree.addCase(QStringLiteral("lengths, folders"), {{sized(QStringLiteral("d-"), 255, QStringLiteral("d")) + "/f", Kind::File}});
    }

    // Case: names the upcase table makes one, and names it keeps apart that full folding
    // would make one.
    const QList<QList<QString>> pairs{
        {QStringLiteral("Summer.jpg"), QStringLiteral("SUMMER.JPG")},
        {QStringLiteral("caf\u00e9 menu.txt"), QStringLiteral("CAF\u00c9 MENU.TXT")},
        {QStringLiteral("\u00e9"), QStringLiteral("\u00c9")},
        {QStringLiteral("Stra\u00dfe"), QStringLiteral("STRASSE")},
        {QStringLiteral("Stra\u00dfe in town.txt"), QStringLiteral("STRASSE in town.txt")},
        {QStringLiteral("\u212a"), QStringLiteral("K")},
        {QStringLiteral("\u212aelvin scale.txt"), QStringLiteral("Kelvin scale.txt")},
        {QStringLiteral("\u0130"), QStringLiteral("i")},
        {QStringLiteral("\u0130stanbul trip.txt"), QStringLiteral("istanbul trip.txt")},
        {QStringLiteral("\u0130stanbul trip.txt"), QStringLiteral("Istanbul trip.txt")},
        {QStringLiteral("\u0131stanbul trip.txt"), QStringLiteral("Istanbul trip.txt")},
        {QStringLiteral("\u03a3\u03bf\u03c6\u03af\u03b1 notes.txt"), QStringLiteral("\u03a3\u039f\u03a6\u038a\u0391 NOTES.TXT")},
        {QStringLiteral("\u01c5 digraph.txt"), QStringLiteral("\u01c4 digraph.txt")},
    };
    for (const QList<QString> &pair : pairs)
        tree.addFiles(QStringLiteral("case"), {utf8(pair[0]), utf8(pair[1])});

    // Bytes that are not UTF-8.
    for (const char *bytes : {"\xff", "\xe9", "\xe2\x82", "\xc0\xaf"})
        tree.addFiles(QStringLiteral("not UTF-8"), {"p" + QByteArray(bytes) + "q.txt"});

    // Depth and paths that no Joliet disc holds, and a FAT32 volume does.
    {
        QList<QByteArray> deep;
        for (int level = 1; level < 20; ++level)
            deep.append("d" + QByteArray::number(level));
        tree.addFiles(QStringLiteral("depth"), {deep.join('/') + "/f"});
        tree.addFiles(QStringLiteral("long paths"), {sized(QStringLiteral("a-"), 200, QStringLiteral("a")) + '/'
                                                     + sized(QStringLiteral("b-"), 200, QStringLiteral("b"))});
    }

    // Paths of 256 and 257 units, the top folder's name the first, each as a file and as a
    // folder with a file in it: Explorer takes 259 with the drive.
    for (int units : {256, 257}) {
        for (const QByteArray &last : {QByteArray(), QByteArray("/f")}) {
            const int rest = units - int(QByteArray::number(tree.tops.size()).size()) - 2; // "K", its number and "/"
            const QByteArray first = sized(QStringLiteral("p-"), rest / 2, QStringLiteral("p"));
            tree.addFiles(QStringLiteral("paths at Explorer's limit"),
                          {first + '/' + sized(QStringLiteral("q-"), rest - rest / 2 - 1, QStringLiteral("q")) + last});
        }
    }

    // Links and sockets (FIFOs are tried on their own: a program may wait on one for ever).
    tree.addCase(QStringLiteral("links and others"),
                 {{"plain", Kind::File}, {"link", Kind::Link}, {"nowhere", Kind::Link}, {"socket", Kind::Socket}});
    return tree;
}

// ---- A FAT32 image, read back ---------------------------------------------------------

struct ImageEntry
{
    int parent; // -1: the root
    QString name;
    bool longName; // whether a long name was recorded, or the short name alone
    bool folder;
    QByteArray content;
};

// A small reader of a FAT32 image: the boot sector's geometry, the chains of clusters, and
// each folder's 32-byte entries, a long name in the entries before its short one. A short
// name's bytes beyond ASCII are in a code page and come back as U+FFFD.
std::optional<std::vector<ImageEntry>> fatEntries(const QString &image)
{
    QFile file(image);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 512)
        return std::nullopt;
    const auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    const qsizetype sector = u16(11), perCluster = quint8(bytes[13]);
    const qsizetype fat = u16(14) * sector;
    const qsizetype data = fat + qsizetype(quint8(bytes[16])) * u32(36) * sector;
    const qsizetype clusterBytes = sector * perCluster;
    const auto chain = [&](quint32 first) {
        QByteArray all;
        for (quint32 cluster = first; cluster >= 2 && cluster < 0x0ffffff8 && all.size() < bytes.size();) {
            all += bytes.mid(data + qsizetype(cluster - 2) * clusterBytes, clusterBytes);
            cluster = u32(fat + qsizetype(cluster) * 4) & 0x0fffffff;
        }
        return all;
    };
    std::vector<ImageEntry> entries;
    QList<std::pair<quint32, int>> folders{{u32(44), -1}};
    while (!folders.isEmpty()) {
        const auto [first, folder] = folders.takeLast();
        const QByteArray records = chain(first);
        QString longName;
        for (qsizetype at = 0; at + 32 <= records.size(); at += 32) {
            const char *record = records.constData() + at;
            const auto lead = quint8(record[0]), attributes = quint8(record[11]);
            if (lead == 0)
                break;
            if (lead == 0xe5) {
                longName.clear();
                continue;
            }
            if (attributes == 0x0f) {
                // The parts come last first, each of 13 units at three places in the entry.
                QString part;
                for (qsizetype offset : {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30}) {
                    const char16_t unit = qFromLittleEndian<quint16>(record + offset);
                    if (unit == 0 || unit == 0xffff)
                        break;
                    part += QChar(unit);
                }
                longName = (lead & 0x40 ? QString() : longName).prepend(part);
                continue;
            }
            const QByteArray shortName(record, 11);
            if ((attributes & 0x08) || shortName.startsWith(". ") || shortName.startsWith(".. ")) {
                longName.clear();
                continue;
            }
            // Windows's flags for a short name's lower-case base and extension.
            const auto part = [&](QByteArray text, bool lower) {
                text = text.trimmed();
                QString shown;
                for (char c : text)
                    shown += quint8(c) < 0x80 ? QChar(lower ? QChar::toLower(char16_t(quint8(c))) : char16_t(quint8(c)))
                                              : QChar(QChar::ReplacementCharacter);
                return shown;
            };
            QString name = part(shortName.left(8), record[12] & 0x08);
            const QString extension = part(shortName.mid(8), record[12] & 0x10);
            if (!extension.isEmpty())
                name += u'.' + extension;
            const bool isFolder = attributes & 0x10;
            const quint32 cluster = quint32(qFromLittleEndian<quint16>(record + 20)) << 16
                | qFromLittleEndian<quint16>(record + 26);
            const bool hasLong = !longName.isEmpty();
            entries.push_back({folder, hasLong ? longName : name, hasLong, isFolder,
                               isFolder ? QByteArray() : chain(cluster).left(qFromLittleEndian<quint32>(record + 28))});
            if (isFolder)
                folders.append({cluster, int(entries.size()) - 1});
            longName.clear();
        }
    }
    return entries;
}

// What the program did with one entry of the tree.
enum class Fate
{
    Kept,     // the same name and kind
    Changed,  // another name, or another kind of entry
    CodePage, // a name beyond ASCII written as a short name alone, in the program's code page
    LeftOut,  // not on the image, while its folder is: refused, or written over by a sibling
    Refused,  // its making failed, while its folder was made
    GoneWith, // not on the image, as its folder is not
    Hung,     // in a case on which the program did not finish
};
constexpr int outcomeCount = 7;
const char *outcomeName(Fate outcome)
{
    static const char *const names[] = {"kept", "changed", "short name in a code page", "left out", "refused",
                                        "gone with a folder", "hung"};
    return names[int(outcome)];
}

// Matches each entry of the image to the entry of the tree it was made from: files by their
// content, folders by a file below them, and the rest by name among the entries of their
// folder not yet matched.
std::vector<Fate> matchImage(const Tree &tree, const std::vector<ImageEntry> &image, std::vector<QString> &onImage,
                                QStringList &problems)
{
    std::vector<int> match(image.size(), -1);
    for (std::size_t i = 0; i < image.size(); ++i) {
        if (image[i].folder || !image[i].content.startsWith('#'))
            continue;
        bool ok = false;
        const int entry = image[i].content.mid(1).trimmed().toInt(&ok);
        if (!ok || entry < 0 || entry >= int(tree.entries.size()))
            continue;
        match[i] = entry;
        for (int up = image[i].parent, ancestor = tree.entries[size_t(entry)].parent; up >= 0 && ancestor >= 0;
             up = image[size_t(up)].parent, ancestor = tree.entries[size_t(ancestor)].parent)
            match[size_t(up)] = ancestor;
    }
    std::vector<bool> taken(tree.entries.size());
    for (int m : match) {
        if (m >= 0)
            taken[size_t(m)] = true;
    }
    for (std::size_t i = 0; i < image.size(); ++i) {
        if (match[i] >= 0)
            continue;
        const int parent = image[i].parent < 0 ? -1 : match[size_t(image[i].parent)];
        const QString top = image[i].parent < 0 ? image[i].name : QString();
        for (std::size_t t = 0; t < tree.entries.size() && match[i] < 0; ++t) {
            const TreeEntry &entry = tree.entries[t];
            const bool there = parent >= 0 ? entry.parent == parent : (entry.parent < 0 && entry.path == top.toUtf8());
            if (!taken[t] && there && (parent < 0 || entry.kind != Kind::File || image[i].content.isEmpty())) {
                match[i] = int(t);
                taken[t] = true;
            }
        }
        if (match[i] < 0)
            problems.append(QStringLiteral("an entry of the image the test cannot tell apart: %1").arg(image[i].name));
    }
    std::vector<int> imageOf(tree.entries.size(), -1);
    for (std::size_t i = 0; i < image.size(); ++i) {
        if (match[i] >= 0)
            imageOf[size_t(match[i])] = int(i);
    }
    std::vector<Fate> outcomes(tree.entries.size());
    for (std::size_t t = 0; t < tree.entries.size(); ++t) {
        const TreeEntry &entry = tree.entries[t];
        if (imageOf[t] < 0) {
            const bool parentThere = entry.parent < 0 || imageOf[size_t(entry.parent)] >= 0;
            outcomes[t] = parentThere ? Fate::LeftOut : Fate::GoneWith;
            continue;
        }
        const ImageEntry &written = image[size_t(imageOf[t])];
        onImage[t] = written.name;
        const bool sameKind = written.folder == (entry.kind == Kind::Folder) && entry.kind != Kind::Link
            && entry.kind != Kind::Socket;
        const QString name = QString::fromUtf8(entry.name());
        if (sameKind && name == written.name && QUtf8StringView(entry.name()).isValidUtf8())
            outcomes[t] = Fate::Kept;
        else if (!written.longName && QUtf8StringView(entry.name()).isValidUtf8()
                 && std::any_of(entry.name().begin(), entry.name().end(), [](char c) { return quint8(c) >= 0x80; }))
            outcomes[t] = Fate::CodePage;
        else
            outcomes[t] = Fate::Changed;
    }
    return outcomes;
}

}

namespace {
// Holds what the program did with each entry against what the checker found there, and
// shows the table of both by family. Every entry the program changes, leaves out or refuses
// must be found; nothing it keeps may be, but for a clash (a matter of the names beside it,
// which the program may keep both of) and for the rules of Windows that the program does not
// enforce, `stricter`, which the table counts apart. Where the program itself takes names
// equal but for case for one (`caseIgnored`), a clash is flagged only beside a sibling left
// out. A case on which the program did not finish is found where any entry of it is. Returns
// the disagreements.
QStringList judge(const Tree &tree, const QHash<QByteArray, QSet<QString>> &found, const std::vector<Fate> &outcomes,
                  const std::vector<QString> &written, const QSet<QString> &stricter, const QString &label,
                  bool caseIgnored = false)
{
    QStringList disagreements;
    QSet<int> withSiblingLeftOut;
    for (std::size_t t = 0; t < tree.entries.size(); ++t) {
        if (outcomes[t] == Fate::LeftOut)
            withSiblingLeftOut.insert(tree.entries[t].parent);
    }
    QSet<QString> flaggedCases;
    for (const TreeEntry &entry : tree.entries) {
        if (!found.value(entry.path).isEmpty())
            flaggedCases.insert(QString::fromUtf8(entry.path.split('/').first()));
    }
    struct Row
    {
        std::array<int, outcomeCount> did{};
        QMap<QString, int> said;
        int missed = 0, falseAlarms = 0, stricter = 0;
    };
    std::map<QString, Row> table;
    for (std::size_t t = 0; t < tree.entries.size(); ++t) {
        const TreeEntry &entry = tree.entries[t];
        const QSet<QString> kinds = found.value(entry.path);
        Row &row = table[entry.family];
        ++row.did[size_t(outcomes[t])];
        for (const QString &kind : kinds)
            ++row.said[kind];
        const Fate outcome = outcomes[t];
        bool covered = true;
        if (outcome == Fate::Changed || outcome == Fate::LeftOut || outcome == Fate::Refused)
            covered = !kinds.isEmpty();
        if (outcome == Fate::Hung)
            covered = flaggedCases.contains(QString::fromUtf8(entry.path.split('/').first()));
        if (!covered) {
            ++row.missed;
            disagreements.append(QStringLiteral("%1: %2 (as %3), but the checker says nothing: %4")
                                     .arg(label, QLatin1String(outcomeName(outcome)), written[t], shown(entry.path)));
        }
        QSet<QString> ofTheVolume = kinds;
        if (!caseIgnored || withSiblingLeftOut.contains(entry.parent))
            ofTheVolume.remove(QStringLiteral("clash"));
        if (outcome == Fate::Kept && !ofTheVolume.isEmpty()) {
            if ((ofTheVolume - stricter).isEmpty()) {
                ++row.stricter;
            } else {
                ++row.falseAlarms;
                disagreements.append(QStringLiteral("%1 keeps it as it is, but the checker says %2: %3")
                                         .arg(label, QStringList(ofTheVolume.begin(), ofTheVolume.end()).join(u','), shown(entry.path)));
            }
        }
    }
    QString text = QStringLiteral("\n%1 entries; %2\n").arg(tree.entries.size()).arg(label);
    for (const auto &[family, row] : table) {
        QStringList did, said;
        for (int o = 0; o < outcomeCount; ++o) {
            if (row.did[size_t(o)] > 0)
                did.append(QStringLiteral("%1 %2").arg(row.did[size_t(o)]).arg(QLatin1String(outcomeName(Fate(o)))));
        }
        for (auto kind = row.said.begin(); kind != row.said.end(); ++kind)
            said.append(QStringLiteral("%1 %2").arg(kind.value()).arg(kind.key()));
        text += QStringLiteral("%1 | %2 | %3 | missed %4, false alarms %5, stricter than the program %6\n")
                    .arg(family, did.join(QLatin1String(", ")), said.isEmpty() ? QStringLiteral("nothing") : said.join(QLatin1String(", ")))
                    .arg(row.missed).arg(row.falseAlarms).arg(row.stricter);
    }
    qInfo().noquote() << text;
    for (const QString &disagreement : disagreements)
        qWarning().noquote() << disagreement;
    return disagreements;
}

}

class TestVolumeTargets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void whatMtoolsDoesIsFoundOnTheEntry();
    void aFifoIsFoundBeforeMtoolsWaitsOnIt();
    void whatNtfs3gRefusesIsFoundOnTheEntry();
    void whatExfatFuseRefusesIsFoundOnTheEntry();
    void afterPlanAndApplyNtfs3gKeepsEveryName();
    void severalTargetsFindWhatEachFindsNamingThem_data();
    void severalTargetsFindWhatEachFindsNamingThem();
};

namespace {
// An empty FAT32 image of 40 MiB, or why none can be made.
QString makeFatImage(const TempFolder &folder, const QString &name)
{
    if (QStandardPaths::findExecutable(QStringLiteral("mformat")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("mcopy")).isEmpty())
        return QStringLiteral("not installed: mtools (scripts/install-deps installs it)");
    const Outcome made = runIn(QStringLiteral("mformat"), {"-C", "-i", name, "-h", "64", "-s", "32", "-t", "40", "-F", "::"},
                                folder.path());
    return made.finished && made.status == 0 ? QString() : QStringLiteral("mformat failed: ") + QString::fromLocal8Bit(made.err);
}
}

// The programs the test starts read and write names as UTF-8 whatever the caller's locale, on
// the real file system.
void TestVolumeTargets::initTestCase()
{
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LD_PRELOAD");
}

void TestVolumeTargets::whatMtoolsDoesIsFoundOnTheEntry()
{
    const Tree tree = generatedTree();
    TempFolder folder;
    if (const QString problem = makeFatImage(folder, QStringLiteral("image.fat")); !problem.isEmpty())
        QSKIP(qPrintable(problem));
    tree.make(QFile::encodeName(folder.filePath(QStringLiteral("tree"))), contentOf);
    const Outcome check = runIn(checker, {"--target", "fat32", "--format", "json", "tree"}, folder.path());
    QVERIFY2(check.status == 0 || check.status == 1, check.err.constData());
    const QHash<QByteArray, QSet<QString>> found = findingsByPath(check.out);

    // Each case on an image of its own, a sibling written over left out: mcopy may spin for
    // ever on a case (on "same." beside "same"), which is then stopped and its image dropped.
    std::vector<ImageEntry> image;
    std::vector<bool> hung(tree.entries.size());
    QStringList said;
    for (std::size_t top = 0; top < tree.entries.size(); ++top) {
        if (tree.entries[top].parent >= 0)
            continue;
        QFile::remove(folder.filePath(QStringLiteral("image.fat")));
        QVERIFY(makeFatImage(folder, QStringLiteral("image.fat")).isEmpty());
        const QString path = QStringLiteral("tree/") + QString::fromUtf8(tree.entries[top].path);
        const Outcome copied = runIn(QStringLiteral("mcopy"), {"-s", "-D", "oA", "-i", "image.fat", path, "::"},
                                      folder.path(), 4);
        said.append(copied.finished ? QString::fromUtf8(copied.err).simplified() : path + QStringLiteral(": did not finish"));
        if (!copied.finished) {
            for (std::size_t t = top; t < tree.entries.size() && tree.entries[t].path.split('/').first() == tree.entries[top].path; ++t)
                hung[t] = true;
            continue;
        }
        const auto entries = fatEntries(folder.filePath(QStringLiteral("image.fat")));
        QVERIFY(entries);
        const int offset = int(image.size());
        for (ImageEntry entry : *entries) {
            entry.parent += entry.parent < 0 ? 0 : offset;
            image.push_back(entry);
        }
    }
    QStringList disagreements;
    std::vector<QString> onImage(tree.entries.size());
    std::vector<Fate> outcomes = matchImage(tree, image, onImage, disagreements);
    for (std::size_t t = 0; t < tree.entries.size(); ++t) {
        if (hung[t])
            outcomes[t] = Fate::Hung;
    }

    said.removeAll(QString());
    qInfo().noquote() << QStringLiteral("mcopy said: ") + said.join(QLatin1String("; ")).left(1500);
    // What Windows refuses and mtools lets through: reserved names, and dots and blanks at the
    // end (mtools drops one, Windows all, which may make the name another's).
    disagreements += judge(tree, found, outcomes, onImage,
                           {QStringLiteral("reserved-name"), QStringLiteral("trailing-dot"), QStringLiteral("mapped-clash")},
                           QStringLiteral("target fat32, mtools (mcopy -s -D oA, a case an image)"));
    QVERIFY2(disagreements.isEmpty(), qPrintable(QStringLiteral("%1 disagreements, the first: %2")
                                                 .arg(disagreements.size()).arg(disagreements.value(0))));
}

void TestVolumeTargets::aFifoIsFoundBeforeMtoolsWaitsOnIt()
{
    TempFolder folder;
    if (const QString problem = makeFatImage(folder, QStringLiteral("image.fat")); !problem.isEmpty())
        QSKIP(qPrintable(problem));
    folder.createDir(QStringLiteral("tree"));
    QCOMPARE(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("tree/fifo"))).constData(), 0644), 0);
    // mcopy opens the FIFO to read it, and waits for a writer that never comes.
    const Outcome copied = runIn(QStringLiteral("mcopy"), {"-s", "-i", "image.fat", "tree", "::"}, folder.path(), 5);
    const Outcome check = runIn(checker, {"--target", "fat32", "--format", "json", "tree"}, folder.path());
    QCOMPARE(check.status, 1);
    QCOMPARE(findingsByPath(check.out).value("fifo"), QSet<QString>{QStringLiteral("left-out")});
    qInfo("mcopy %s", copied.finished ? "finished" : "waited on the FIFO until it was stopped");
}

namespace {
// Makes each entry of the tree on the mounted volume, parents first, and reads each folder
// back: what the driver refuses, what it takes for a name it has already, and what it lists
// under another name.
std::vector<Fate> makeOnVolume(const Tree &tree, const QByteArray &mount, std::vector<QString> &listed)
{
    std::vector<Fate> outcomes(tree.entries.size(), Fate::Kept);
    for (std::size_t i = 0; i < tree.entries.size(); ++i) {
        const TreeEntry &entry = tree.entries[i];
        if (entry.parent >= 0 && outcomes[size_t(entry.parent)] != Fate::Kept) {
            outcomes[i] = Fate::GoneWith;
            continue;
        }
        const QByteArray path = mount + '/' + entry.path;
        int made = -1;
        switch (entry.kind) {
        case Kind::Folder:
            made = ::mkdir(path.constData(), 0755);
            break;
        case Kind::File:
            made = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            made = made >= 0 ? ::close(made) : made;
            break;
        case Kind::Link:
            made = ::symlink(".", path.constData());
            break;
        case Kind::Socket:
            made = ::mknod(path.constData(), S_IFSOCK | 0644, 0);
            break;
        }
        if (made != 0)
            outcomes[i] = errno == EEXIST ? Fate::LeftOut : Fate::Refused;
    }
    // The names each folder lists, as bytes.
    QHash<QByteArray, QSet<QByteArray>> names;
    for (std::size_t i = 0; i < tree.entries.size(); ++i) {
        const TreeEntry &entry = tree.entries[i];
        const QByteArray folder = entry.path.left(std::max<qsizetype>(entry.path.lastIndexOf('/'), 0));
        if (outcomes[i] != Fate::Kept || names.contains(folder))
            continue;
        QSet<QByteArray> &inFolder = names[folder];
        if (DIR *dir = ::opendir((mount + '/' + folder).constData())) {
            while (const dirent *item = ::readdir(dir))
                inFolder.insert(QByteArray(item->d_name));
            ::closedir(dir);
        }
    }
    for (std::size_t i = 0; i < tree.entries.size(); ++i) {
        const TreeEntry &entry = tree.entries[i];
        const QByteArray folder = entry.path.left(std::max<qsizetype>(entry.path.lastIndexOf('/'), 0));
        if (outcomes[i] == Fate::Kept && !names.value(folder).contains(entry.name()))
            outcomes[i] = Fate::Changed;
        listed[i] = outcomes[i] == Fate::Kept ? QString::fromUtf8(entry.name()) : QString();
    }
    return outcomes;
}
}

namespace {
// The generated tree made entry by entry on a volume mounted by its FUSE driver, held against
// the checker's findings for the target; nothing where the volume cannot be mounted here.
QStringList judgedOnVolume(const Volume &volume, const QString &target, const QSet<QString> &stricter,
                           const QString &label, bool caseIgnored)
{
    const Tree tree = generatedTree();
    TempFolder folder;
    tree.make(QFile::encodeName(folder.filePath(QStringLiteral("tree"))), contentOf);
    const Outcome check = runIn(checker, {"--target", target, "--format", "json", "tree"}, folder.path());
    if (check.status != 0 && check.status != 1)
        return {QStringLiteral("the checker failed: ") + QString::fromLocal8Bit(check.err)};
    std::vector<QString> listed(tree.entries.size());
    const std::vector<Fate> outcomes = makeOnVolume(tree, QFile::encodeName(volume.path()), listed);
    return judge(tree, findingsByPath(check.out), outcomes, listed, stricter, label, caseIgnored);
}
}

void TestVolumeTargets::whatNtfs3gRefusesIsFoundOnTheEntry()
{
    // ntfs-3g with windows_names refuses every name that Windows cannot use.
    const Volume volume(QStringLiteral("ntfs-3g"), 32, {}, QStringLiteral("windows_names"));
    if (!volume.problem.isEmpty())
        QSKIP(qPrintable(volume.problem));
    // What Windows refuses and ntfs-3g lets through: a path past Explorer's, links and sockets
    // (in forms of ntfs-3g's own), "CON .x", names equal but for case (ntfs-3g keeps both, as
    // Linux names), and a name beside its twin with a dot at the end, which Windows writes as
    // the name itself and ntfs-3g refuses.
    const QStringList disagreements = judgedOnVolume(
        volume, QStringLiteral("windows"),
        {QStringLiteral("long-path"), QStringLiteral("left-out"), QStringLiteral("reserved-name"), QStringLiteral("mapped-clash")},
        QStringLiteral("target windows, ntfs-3g -o windows_names"), false);
    QVERIFY2(disagreements.isEmpty(), qPrintable(QStringLiteral("%1 disagreements, the first: %2")
                                                 .arg(disagreements.size()).arg(disagreements.value(0))));
}

void TestVolumeTargets::whatExfatFuseRefusesIsFoundOnTheEntry()
{
    const Volume volume(QStringLiteral("exfat-fuse"), 32);
    if (!volume.problem.isEmpty())
        QSKIP(qPrintable(volume.problem));
    // What Windows refuses and exfat-fuse lets through: reserved names, and dots and blanks at
    // the end, which may make a name another's. exfat-fuse takes names equal but for case for
    // one, by the volume's upcase table.
    const QStringList disagreements = judgedOnVolume(
        volume, QStringLiteral("exfat"),
        {QStringLiteral("reserved-name"), QStringLiteral("trailing-dot"), QStringLiteral("mapped-clash")},
        QStringLiteral("target exfat, exfat-fuse on a volume of mkfs.exfat"), true);
    QVERIFY2(disagreements.isEmpty(), qPrintable(QStringLiteral("%1 disagreements, the first: %2")
                                                 .arg(disagreements.size()).arg(disagreements.value(0))));
}

// A plan for Windows (and FAT32 and exFAT with it), applied, leaves names that ntfs-3g with
// windows_names takes, every one, in paths that Explorer takes where the plan could cut them.
void TestVolumeTargets::afterPlanAndApplyNtfs3gKeepsEveryName()
{
    const Volume volume(QStringLiteral("ntfs-3g"), 32, {}, QStringLiteral("windows_names"));
    if (!volume.problem.isEmpty())
        QSKIP(qPrintable(volume.problem));
    const Tree tree = generatedTree();
    TempFolder folder;
    const QByteArray root = QFile::encodeName(folder.filePath(QStringLiteral("tree")));
    tree.make(root, contentOf);
    const QString targets = QStringLiteral("windows,fat32,exfat");
    const Outcome plan = runIn(checker, {"--target", targets, "--plan", "plan.csv", "tree"}, folder.path());
    QVERIFY2(plan.status == 1, plan.err.constData()); // rows to rename
    const Outcome apply = runIn(checker, {"--target", targets, "--apply", "plan.csv"}, folder.path());
    QVERIFY2(apply.status == 0, apply.err.constData());
    // Where a folder's path leaves a name room enough, the names in it were cut to fit
    // Explorer's paths: what is still too long lies in a folder that leaves less than 12 units.
    const Outcome after = runIn(checker, {"--target", "windows", "--format", "json", "tree"}, folder.path());
    const QHash<QByteArray, QSet<QString>> found = findingsByPath(after.out);
    for (auto entry = found.begin(); entry != found.end(); ++entry) {
        const qsizetype above = QString::fromUtf8(entry.key().left(entry.key().lastIndexOf('/'))).size();
        QVERIFY2(!entry.value().contains(QStringLiteral("long-path")) || 256 - above - 1 < 12, qPrintable(shown(entry.key())));
    }
    const Tree renamed = renamedTree(tree, root, [](const QByteArray &path, qint64) {
        QFile file(QFile::decodeName(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll().mid(1).trimmed().toInt() : -1;
    });
    std::vector<QString> listed(renamed.entries.size());
    const std::vector<Fate> outcomes = makeOnVolume(renamed, QFile::encodeName(volume.path()), listed);
    QStringList changed;
    for (std::size_t t = 0; t < outcomes.size(); ++t) {
        if (outcomes[t] != Fate::Kept)
            changed.append(QStringLiteral("%1: %2").arg(QLatin1String(outcomeName(outcomes[t])), shown(renamed.entries[t].path)));
    }
    QVERIFY(std::count(outcomes.begin(), outcomes.end(), Fate::Kept) == qsizetype(tree.entries.size()) - changed.size());
    QVERIFY2(changed.isEmpty(), qPrintable(QStringLiteral("%1 not kept, the first: %2").arg(changed.size()).arg(changed.value(0))));
}

namespace {
// Each finding of a run by its path, kind, length and detail, with the targets it concerns:
// those that its detail begins with where several are given, else `target`.
using Found = std::map<std::tuple<QByteArray, QString, int, QString>, QSet<QString>>;
void addFindings(Found &all, const QByteArray &json, const QString &target)
{
    for (const QJsonValue &finding : QJsonDocument::fromJson(json).array()) {
        const QJsonValue exact = finding[QLatin1String("path_bytes")];
        const QByteArray path = exact.isUndefined() ? finding[QLatin1String("path")].toString().toUtf8()
                                                    : QByteArray::fromBase64(exact.toString().toLatin1());
        QString detail = finding[QLatin1String("detail")].toString();
        QStringList targets{target};
        if (target.isEmpty()) {
            const qsizetype colon = detail.indexOf(QLatin1String(": "));
            targets = detail.left(colon).split(u',');
            detail = colon < 0 ? QString() : detail.mid(colon + 2);
        }
        QSet<QString> &concerned = all[{path, finding[QLatin1String("kind")].toString(),
                                        finding[QLatin1String("length")].toInt(-1), detail}];
        for (const QString &name : targets)
            concerned.insert(name);
    }
}
}

void TestVolumeTargets::severalTargetsFindWhatEachFindsNamingThem_data()
{
    QTest::addColumn<QString>("targets");
    QTest::newRow("fat32,windows") << QStringLiteral("fat32,windows");
    QTest::newRow("exfat,joliet,windows") << QStringLiteral("exfat,joliet,windows");
    QTest::newRow("every target") << QStringLiteral("joliet,joliet-long,fat32,windows,exfat,iso9660,iso9660-2,iso9660-1999,udf");
}

void TestVolumeTargets::severalTargetsFindWhatEachFindsNamingThem()
{
    QFETCH(QString, targets);
    const Tree tree = generatedTree();
    TempFolder folder;
    tree.make(QFile::encodeName(folder.filePath(QStringLiteral("tree"))), contentOf);
    Found each, together;
    for (const QString &target : targets.split(u',')) {
        const Outcome alone = runIn(checker, {"--target", target, "--format", "json", "tree"}, folder.path());
        QCOMPARE(alone.status, 1);
        addFindings(each, alone.out, target);
    }
    const Outcome all = runIn(checker, {"--target", targets, "--format", "json", "tree"}, folder.path());
    QCOMPARE(all.status, 1);
    addFindings(together, all.out, QString());
    QStringList differences;
    for (const auto &[finding, concerned] : each) {
        if (together.count(finding) == 0 || together.at(finding) != concerned)
            differences.append(QStringLiteral("%1 %2 (%3): alone for %4, together for %5")
                                   .arg(std::get<1>(finding), shown(std::get<0>(finding)), std::get<3>(finding),
                                        QStringList(concerned.begin(), concerned.end()).join(u','),
                                        together.count(finding) ? QStringList(together.at(finding).begin(), together.at(finding).end()).join(u',')
                                                                : QStringLiteral("none")));
    }
    for (const auto &[finding, concerned] : together) {
        if (each.count(finding) == 0)
            differences.append(QStringLiteral("%1 %2 (%3): together only").arg(std::get<1>(finding), shown(std::get<0>(finding)), std::get<3>(finding)));
    }
    QVERIFY(!each.empty());
    QVERIFY2(differences.isEmpty(), qPrintable(QStringLiteral("%1 differences, the first: %2")
                                               .arg(differences.size()).arg(differences.value(0))));
}

QTEST_MAIN(TestVolumeTargets)
#include "test_volume_targets.moc"
