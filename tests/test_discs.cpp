// SPDX-License-Identifier: MIT
// brevitool-check held against the programs that write discs. A generated tree of many small
// hostile cases is made into four Joliet images (genisoimage and xorriso, with and without
// -joliet-long), and every entry of every image is read back out of its Joliet directory
// records and told apart by its content. Whatever a program changes, leaves out, writes
// twice or refuses must be found on that entry itself (or on the entry that the disc leaves
// out, for what goes with it), and nothing that both programs keep as it is may be flagged.

#include "checkoutput.h"
#include "fixture.h"

#include <QDirIterator>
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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <memory>

namespace {
const QString program = QStringLiteral(BREVITOOL_CHECK);

// ---- The generated tree -------------------------------------------------------------------

enum class Kind
{
    File,
    Folder,
    Link,
    Fifo,
    Socket,
};

struct TreeEntry
{
    QByteArray path; // inside the tree, as bytes
    Kind kind;
    int caseIndex;   // the case it belongs to
    int parent;      // its folder's entry, or -1 for the tree itself
    int depth;       // names in its path
    QByteArray name() const { return path.mid(path.lastIndexOf('/') + 1); }
};

// One case: a folder of its own at the top of the tree, with the entries made in it; the
// folder's own name is part of the case (it is the first name of every path in it).
struct Case
{
    QString family;
    QByteArray top;
};

class Tree
{
public:
    std::vector<Case> cases;
    std::vector<TreeEntry> entries;
    QHash<QByteArray, int> byPath;

    // A case of the family whose top folder has this name (made unique by its number at the
    // start) and the entries below it, given by their paths inside the top folder; folders
    // on the way are made as entries of their own.
    void addCase(const QString &family, const QByteArray &topName, const QList<std::pair<QByteArray, Kind>> &inside)
    {
        const int index = int(cases.size());
        const QByteArray top = QByteArray("K") + QByteArray::number(index) + '-' + topName;
        cases.push_back({family, top});
        add(top, Kind::Folder, index);
        for (const auto &[path, kind] : inside) {
            const QList<QByteArray> parts = path.split('/');
            QByteArray at = top;
            for (qsizetype level = 0; level + 1 < parts.size(); ++level) {
                at += '/' + parts[level];
                if (!byPath.contains(at))
                    add(at, Kind::Folder, index);
            }
            add(top + '/' + path, kind, index);
        }
    }
    // The same with every entry a file.
    void addFiles(const QString &family, const QByteArray &topName, const QList<QByteArray> &files)
    {
        QList<std::pair<QByteArray, Kind>> inside;
        for (const QByteArray &file : files)
            inside.append({file, Kind::File});
        addCase(family, topName, inside);
    }

    // Makes the tree below `root`, each file holding its own number.
    void make(const QByteArray &root) const
    {
        if (::mkdir(root.constData(), 0755) != 0)
            qFatal("cannot make %s: %s", root.constData(), strerror(errno));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const TreeEntry &entry = entries[i];
            const QByteArray path = root + '/' + entry.path;
            bool made = false;
            switch (entry.kind) {
            case Kind::Folder:
                made = ::mkdir(path.constData(), 0755) == 0;
                break;
            case Kind::File: {
                const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                const QByteArray content = contentOf(int(i));
                made = fd >= 0 && ::write(fd, content.constData(), size_t(content.size())) == content.size();
                made = fd >= 0 && ::close(fd) == 0 && made;
                break;
            }
            case Kind::Link:
                made = ::symlink(entry.name().endsWith("nowhere") ? "nowhere-at-all" : ".", path.constData()) == 0;
                break;
            case Kind::Fifo:
                made = ::mknod(path.constData(), S_IFIFO | 0644, 0) == 0;
                break;
            case Kind::Socket:
                made = ::mknod(path.constData(), S_IFSOCK | 0644, 0) == 0;
                break;
            }
            if (!made)
                qFatal("cannot make %s: %s", path.constData(), strerror(errno));
        }
    }
    static QByteArray contentOf(int entry) { return "#" + QByteArray::number(entry) + '\n'; }

private:
    void add(const QByteArray &path, Kind kind, int caseIndex)
    {
        const qsizetype cut = path.lastIndexOf('/');
        const int parent = cut < 0 ? -1 : byPath.value(path.left(cut), -1);
        byPath.insert(path, int(entries.size()));
        entries.push_back({path, kind, caseIndex, parent, int(path.count('/')) + 1});
    }
};

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

// A name of `units` UTF-16 units: the tag, then the filler as often as it fits, then `end`,
// padded with "x" where a filler of two units does not fit.
QString sized(const QString &tag, int units, const QString &filler, const QString &end = {})
{
    QString name = tag;
    while (name.size() + filler.size() + end.size() <= units)
        name += filler;
    while (name.size() + end.size() < units)
        name += u'x';
    return name + end;
}

// The names of a path of `names` names that xorriso's Joliet tree holds in `bytes` bytes:
// 1 + the sum of 1 + 2 × units over its names, the first `taken` units of the first name
// already spoken for. The last is a file; the units are spread evenly.
QList<QString> pathOfBytes(int names, int bytes, const QString &filler, int taken)
{
    const int units = (bytes - 1 - names) / 2;
    QList<QString> parts;
    for (int i = 0; i < names; ++i) {
        const int share = units / names + (i < units % names ? 1 : 0) - (i == 0 ? taken : 0);
        parts.append(sized(QString(QChar(u'A' + i)), share, filler));
    }
    return parts;
}

// Every case, by family.
Tree generatedTree()
{
    Tree tree;
    const QString emoji = QStringLiteral("\U0001F600");
    const QString cjk = QStringLiteral("\u540d");
    const QString ideographB = QStringLiteral("\U00020000");

    // Names at and around both lengths, of every script; each name begins with a tag of its
    // own so that no two are cut to one.
    const QList<std::pair<QString, QString>> scripts{
        {QStringLiteral("ascii"), QStringLiteral("a")}, {QStringLiteral("cjk"), cjk},
        {QStringLiteral("latin"), QStringLiteral("\u00e9")}};
    for (const auto &[script, filler] : scripts) {
        QList<QByteArray> files;
        int tag = 0;
        for (int units : {62, 63, 64, 65, 66, 70, 101, 102, 103, 104, 105, 110}) {
            for (const QString &end : {QString(), QStringLiteral(".txt"), QStringLiteral(".tar.gz"), QStringLiteral(".")}) {
                QStringList names{sized(QStringLiteral("n%1-").arg(tag++), units, filler, end)};
                // The same length with a character outside UCS-2 where the cut falls.
                if (units == 65 || units == 104)
                    names.append(sized(QStringLiteral("n%1-").arg(tag++), units - 2, filler, emoji + end));
                // A name takes at most 255 bytes on Linux: CJK no more than 85 characters.
                for (const QString &name : names) {
                    if (utf8(name).size() <= 255)
                        files.append(utf8(name));
                }
            }
        }
        tree.addFiles(QStringLiteral("length, ") + script, utf8(script), files);
        // Folders of those lengths, each with a file.
        QList<QByteArray> inFolders;
        for (int units : {64, 65, 103, 104}) {
            for (const QString &end : {QString(), QStringLiteral(".txt")}) {
                const QByteArray name = utf8(sized(QStringLiteral("d%1%2-").arg(units).arg(end.size()), units, filler, end));
                if (name.size() <= 255)
                    inFolders.append(name + "/f");
            }
        }
        tree.addFiles(QStringLiteral("length, folders, ") + script, utf8(script), inFolders);
    }

    // Characters: those the programs replace, and others they keep.
    {
        QList<QByteArray> files;
        int tag = 0;
        for (const char *character : {"\x01", "\x1f", "\x7f", "*", ":", ";", "?", "\\", "\n", "\t"})
            files.append("c" + QByteArray::number(tag++) + '-' + character + 'x');
        tree.addFiles(QStringLiteral("characters replaced"), "replaced", files);
        files.clear();
        for (const QString &name : {QStringLiteral("a \"b\", c=d"), QStringLiteral("[x] {y} +z @w ~v 'u'"),
                                    QStringLiteral("\u00dcn\u00efc\u00f6d\u00e9 \u540d\u524d.txt"), QStringLiteral(".hidden"),
                                    QStringLiteral("-dash"), QStringLiteral("%percent&"), sized(QString(), 64, cjk)})
            files.append(utf8(name));
        tree.addFiles(QStringLiteral("characters kept"), "kept", files);
    }

    // Characters outside UCS-2, each case alone: a program may refuse the whole image for one.
    for (const QString &name : {QStringLiteral("x") + emoji + u'y', QStringLiteral("xy") + emoji, emoji + u'z', emoji,
                                QStringLiteral("two") + emoji + emoji, QStringLiteral("b") + ideographB + u'c'})
        tree.addFiles(QStringLiteral("outside UCS-2"), "u", {utf8(name)});

    // Bytes that are not UTF-8, at the start, in the middle and at the end, each case alone.
    for (const char *bytes : {"\x80", "\xff", "\xfe", "\xc3", "\xe9", "\xe2\x82", "\xf0\x9f\x98", "\xed\xa0\x80", "\xc0\xaf"}) {
        for (int place = 0; place < 3; ++place) {
            const QByteArray name = place == 0 ? bytes + QByteArray("pq") : place == 1 ? "p" + QByteArray(bytes) + 'q'
                                                                                    : "pq" + QByteArray(bytes);
            tree.addFiles(QStringLiteral("not UTF-8"), "b", {name});
        }
    }

    // Siblings that the disc makes equal, one of them a name that fits as it stands.
    QList<QList<QByteArray>> siblings;
    for (const char *bytes : {"\xe9", "\xff", "\xff\xfe", "\xe2\x82"}) {
        const QByteArray bad(bytes);
        const QByteArray underscores(bad.size(), '_');
        siblings.push_back(QList<QByteArray>{"caf" + bad, "caf" + underscores});
        siblings.push_back(QList<QByteArray>{"caf" + bad, "caf"});
        siblings.push_back(QList<QByteArray>{"caf" + bad, "CAF" + underscores});
        siblings.push_back(QList<QByteArray>{"x" + bad + "y", "x" + underscores + "y"});
        siblings.push_back(QList<QByteArray>{bad, underscores});
    }
    for (const QString &withEmoji : {QStringLiteral("ab") + emoji, QStringLiteral("ab") + emoji + QStringLiteral("cd")}) {
        siblings.push_back(QList<QByteArray>{utf8(withEmoji), "ab"});
        siblings.push_back(QList<QByteArray>{utf8(withEmoji), utf8(QString(withEmoji).replace(emoji, QStringLiteral("_")))});
    }
    siblings.push_back(QList<QByteArray>{utf8(sized(QString(), 63, QStringLiteral("a")) + emoji), utf8(sized(QString(), 63, QStringLiteral("a")))});
    siblings.push_back(QList<QByteArray>{"a:b", "a;b", "a_b"});
    siblings.push_back(QList<QByteArray>{"a*b", "a_b"});
    siblings.push_back(QList<QByteArray>{"Summer.jpg", "SUMMER.JPG"});
    for (int units : {70, 110}) {
        const QString stem = sized(QString(), units, QStringLiteral("c"));
        siblings.push_back(QList<QByteArray>{utf8(stem + u'1'), utf8(stem + u'2')});
        siblings.push_back(QList<QByteArray>{utf8(stem + u'1'), utf8(stem.left(units == 70 ? 64 : 103))});
    }
    siblings.push_back(QList<QByteArray>{utf8(sized(QString(), 70, QStringLiteral("e"), QStringLiteral(".txt"))),
                     utf8(sized(QString(), 65, QStringLiteral("e"), QStringLiteral(".txt")))});
    for (const QList<QByteArray> &names : siblings)
        tree.addFiles(QStringLiteral("siblings made equal"), "s", names);

    // Paths of 2 to 7 names, the top folder the first, around xorriso's 240 bytes.
    for (int names = 2; names <= 7; ++names) {
        for (int bytes = 236; bytes <= 245; ++bytes) {
            if ((bytes - 1 - names) % 2 != 0)
                continue;
            for (const QString &filler : {QStringLiteral("a"), cjk}) {
                // The path itself, ending in a file, and the same path as a folder with a
                // short file inside, so that the folder is the first name too long.
                for (const QByteArray &last : {QByteArray(), QByteArray("/f")}) {
                    const int prefix = int(QStringLiteral("K%1-").arg(tree.cases.size()).size());
                    QList<QString> parts = pathOfBytes(names, bytes, filler, prefix);
                    if (std::any_of(parts.begin(), parts.end(), [&](const QString &part) { return part.size() + prefix > 64; }))
                        continue;
                    const QByteArray top = utf8(parts.takeFirst());
                    QList<QByteArray> inside;
                    for (const QString &part : parts)
                        inside.append(utf8(part));
                    tree.addFiles(QStringLiteral("paths of %1 names").arg(names), top, {inside.join('/') + last});
                }
            }
        }
    }
    // Paths whose middle name xorriso writes at another length than it has: an emoji, two
    // units, becomes one "_"; an unfinished character of two bytes, one unit decoded,
    // becomes two.
    for (const QByteArray &piece : {utf8(emoji), QByteArray("\xe2\x82")}) {
        const int written = piece.size() == 4 ? 1 : 2;
        for (int names : {3, 5}) {
            for (int bytes = 236; bytes <= 245; ++bytes) {
                if ((bytes - 1 - names) % 2 != 0)
                    continue;
                const int prefix = int(QStringLiteral("K%1-").arg(tree.cases.size()).size());
                const QList<QString> parts = pathOfBytes(names, bytes, QStringLiteral("a"), prefix);
                // The middle name, written as long as its plain form: "M" and the pieces.
                const int middle = names / 2;
                QList<QByteArray> inside;
                for (int i = 1; i < names; ++i) {
                    const int units = int(parts[i].size());
                    inside.append(i == middle ? "M" + piece.repeated((units - 1) / written)
                                                    + QByteArray((units - 1) % written, 'x')
                                              : utf8(parts[i]));
                }
                tree.addFiles(QStringLiteral("paths with names written otherwise"), utf8(parts[0]), {inside.join('/')});
            }
        }
    }

    // A long name in a path: xorriso counts it as long as it writes it.
    // The top folder's name has `top` units, its number included: with a dot, xorriso writes
    // 65 units and keeps the file up to 53, without one 64 and up to 54.
    for (const QString &end : {QStringLiteral(".txt"), QString()}) {
        for (int top : {52, 53, 54, 55}) {
            const int prefix = int(QStringLiteral("K%1-").arg(tree.cases.size()).size());
            tree.addFiles(QStringLiteral("paths with a long name"), utf8(sized(QString(), top - prefix, QStringLiteral("E"))),
                          {utf8(sized(QString(), 70, QStringLiteral("e"), end))});
        }
    }

    // Depth: 7, 8 and 9 names, the top folder the first.
    for (int names : {7, 8, 9}) {
        QList<QByteArray> parts;
        for (int level = 1; level < names; ++level)
            parts.append("d" + QByteArray::number(level));
        tree.addFiles(QStringLiteral("depth"), "deep", {parts.join('/')});
        tree.addFiles(QStringLiteral("depth"), "deep", {parts.join('/') + "/f"});
    }

    // What a disc may leave out: links, FIFOs and sockets.
    tree.addCase(QStringLiteral("links and others"), "special",
                 {{"plain", Kind::File}, {"link", Kind::Link}, {"nowhere", Kind::Link}, {"fifo", Kind::Fifo},
                  {"socket", Kind::Socket}, {"folder/inside", Kind::File}, {"folder/link", Kind::Link},
                  {utf8(sized(QStringLiteral("long-link"), 70, QStringLiteral("l"))), Kind::Link}});
    return tree;
}

// ---- The images ---------------------------------------------------------------------------

struct ImageEntry
{
    int parent; // -1: the root
    QString name;
    bool folder;
    QByteArray content;
};

// A small reader of the Joliet tree of an image: the supplementary volume descriptor with a
// UCS-2 escape sequence, then each directory's records, names in UCS-2 big-endian. Every
// record counts, twins included. Nothing where the image has no Joliet tree.
std::optional<std::vector<ImageEntry>> jolietEntries(const QString &image)
{
    QFile file(image);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    constexpr qsizetype sector = 2048;
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    for (qsizetype descriptor = 16 * sector; descriptor + sector <= bytes.size(); descriptor += sector) {
        const QByteArray head = bytes.mid(descriptor, 6);
        if (head == QByteArray("\xff" "CD001", 6))
            break;
        const QByteArray escape = bytes.mid(descriptor + 88, 3);
        if (head != QByteArray("\x02" "CD001", 6) || !(escape == "%/@" || escape == "%/C" || escape == "%/E"))
            continue;
        std::vector<ImageEntry> entries;
        // Folders still to read: their place, size and entry.
        QList<std::tuple<quint32, quint32, int>> folders{{u32(descriptor + 156 + 2), u32(descriptor + 156 + 10), -1}};
        while (!folders.isEmpty()) {
            const auto [extent, size, folder] = folders.takeLast();
            const qsizetype begin = qsizetype(extent) * sector;
            for (qsizetype at = begin; at < begin + size && at + 33 < bytes.size();) {
                const int length = quint8(bytes[at]);
                if (length == 0) { // records do not cross a sector's end
                    at = (at / sector + 1) * sector;
                    continue;
                }
                const bool isFolder = quint8(bytes[at + 25]) & 2;
                const int nameLength = quint8(bytes[at + 32]);
                const QByteArray raw = bytes.mid(at + 33, nameLength);
                if (!(nameLength == 1 && (raw[0] == 0 || raw[0] == 1))) { // not . or ..
                    QString name;
                    for (int i = 0; i + 1 < raw.size(); i += 2)
                        name += QChar(qFromBigEndian<quint16>(raw.constData() + i));
                    if (!isFolder && name.endsWith(QLatin1String(";1")))
                        name.chop(2);
                    const qsizetype data = qsizetype(u32(at + 2)) * sector;
                    entries.push_back({folder, name, isFolder,
                                       isFolder ? QByteArray() : bytes.mid(data, std::min<qsizetype>(u32(at + 10), 32))});
                    if (isFolder)
                        folders.append({u32(at + 2), u32(at + 10), int(entries.size()) - 1});
                }
                at += length;
            }
        }
        return entries;
    }
    return std::nullopt;
}

// A path for a message: as it is where it is UTF-8 without control characters, else with each
// such byte as \xNN.
QString shown(const QByteArray &path)
{
    const QString decoded = QString::fromUtf8(path);
    if (QUtf8StringView(path).isValidUtf8() && std::none_of(path.begin(), path.end(), [](char c) { return c >= 0 && c < 0x20; }))
        return decoded;
    QString text;
    for (char byte : path) {
        const auto c = static_cast<unsigned char>(byte);
        text += c >= 0x20 && c < 0x7f ? QString(QChar(c)) : QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    return text;
}

// What a program did with one entry of the tree.
enum class Fate
{
    Kept,       // the same name, and no other entry of its folder the same, case ignored
    Changed,    // another name
    Twin,       // another entry of its folder has the same name on the disc, case ignored
    LeftOut,    // not on the disc, while its folder is
    GoneWith,   // not on the disc, as a folder above it is not
    Refused,    // the program refused the image, naming this entry
    NotSeen,    // the program refused the image for another entry of its case
};
constexpr int outcomeCount = 7;
const char *outcomeName(Fate outcome)
{
    static const char *const names[] = {"kept", "changed", "twin", "left out", "gone with a folder", "refused", "not seen"};
    return names[int(outcome)];
}

struct Writer
{
    QString program;
    QStringList options;
    bool longer; // -joliet-long
    QString label() const { return program + (longer ? QStringLiteral(" -J -joliet-long") : QStringLiteral(" -J")); }
};

// One program's image of the tree, made again without each case that it refuses.
struct Imaged
{
    std::vector<Fate> outcomes;   // for each entry of the tree
    std::vector<QString> onDisc;     // the name it has on the disc, where it has one
    QStringList refusals;            // the programs' messages
    QStringList problems;            // what the test could not tell apart
};

// The entries still in the tree that a refusal names, by the paths or the name it quotes.
// genisoimage quotes no more than the end of a name it cannot read, from shortly before the
// first character it cannot; where several names end so, each is tried again with its
// siblings alone.
QList<int> refusedEntries(const Tree &tree, const Imaged &result, const QByteArray &message, const QByteArray &root,
                          const Writer &writer)
{
    static const QByteArray encoded("Incorrectly encoded string (");
    const qsizetype start = message.indexOf(encoded);
    const qsizetype end = message.indexOf(") encountered", start);
    const QByteArray quoted = start >= 0 && end > start ? message.mid(start + encoded.size(), end - start - encoded.size())
                                                        : QByteArray();
    QList<int> named, endingSo;
    for (std::size_t i = 0; i < tree.entries.size(); ++i) {
        const TreeEntry &entry = tree.entries[i];
        if (result.outcomes[i] == Fate::Refused || result.outcomes[i] == Fate::NotSeen)
            continue;
        if (message.contains(root + entry.path + " and ") || message.contains(" and " + root + entry.path + " have "))
            named.append(int(i));
        else if (!quoted.isEmpty() && entry.name().endsWith(quoted))
            endingSo.append(int(i));
    }
    if (endingSo.size() == 1)
        return named + endingSo;
    for (int entry : endingSo) {
        // A refusal may depend on the names beside it: the entry is tried with its siblings.
        TempFolder scratch;
        const QByteArray copy = QFile::encodeName(scratch.path()) + "/probe";
        ::mkdir(copy.constData(), 0755);
        for (const TreeEntry &sibling : tree.entries) {
            if (sibling.parent != tree.entries[size_t(entry)].parent)
                continue;
            const QByteArray path = copy + '/' + sibling.name();
            if (sibling.kind == Kind::Folder)
                ::mkdir(path.constData(), 0755);
            else if (const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644); fd >= 0)
                ::close(fd);
        }
        const Outcome alone = runIn(writer.program, writer.options + QStringList{"-o", "probe.iso", "probe"}, scratch.path());
        if (alone.status != 0 && alone.err.contains(encoded + quoted + ')'))
            named.append(entry);
    }
    return named;
}

// Matches each entry of the image to the entry of the tree it was made from: files by their
// content, folders by a file below them, and the rest (folders with no file that made it,
// the empty files that stand for FIFOs and sockets) by name or as their folder's only one
// of their kind left.
void matchImage(const Tree &tree, const std::vector<ImageEntry> &image, Imaged &result)
{
    std::vector<int> match(image.size(), -1);
    std::vector<int> depth(image.size(), 1);
    for (std::size_t i = 0; i < image.size(); ++i)
        depth[i] = image[i].parent < 0 ? 1 : depth[size_t(image[i].parent)] + 1;
    for (std::size_t i = 0; i < image.size(); ++i) {
        const QByteArray &content = image[i].content;
        if (image[i].folder || !content.startsWith('#'))
            continue;
        bool ok = false;
        const int entry = content.mid(1).trimmed().toInt(&ok);
        if (!ok || entry < 0 || entry >= int(tree.entries.size()))
            continue;
        match[i] = entry;
        // Each folder above it is the entry's ancestor at the folder's depth.
        int ancestor = tree.entries[size_t(entry)].parent;
        for (int up = image[i].parent; up >= 0; up = image[size_t(up)].parent) {
            while (ancestor >= 0 && tree.entries[size_t(ancestor)].depth > depth[size_t(up)])
                ancestor = tree.entries[size_t(ancestor)].parent;
            if (match[size_t(up)] >= 0 && match[size_t(up)] != ancestor)
                result.problems.append(QStringLiteral("a folder of the image holds files of two folders: %1")
                                           .arg(image[size_t(up)].name));
            match[size_t(up)] = ancestor;
        }
    }
    // The rest, parents first (the reader gives a folder before what it holds).
    std::vector<bool> taken(tree.entries.size());
    for (int m : match) {
        if (m >= 0)
            taken[size_t(m)] = true;
    }
    for (std::size_t i = 0; i < image.size(); ++i) {
        if (match[i] >= 0)
            continue;
        const int parent = image[i].parent < 0 ? -1 : match[size_t(image[i].parent)];
        std::vector<int> candidates;
        for (std::size_t t = 0; t < tree.entries.size(); ++t) {
            const TreeEntry &entry = tree.entries[t];
            const bool kindFits = image[i].folder ? entry.kind == Kind::Folder
                                                  : entry.kind != Kind::Folder && entry.kind != Kind::File;
            if (!taken[t] && entry.parent == parent && kindFits)
                candidates.push_back(int(t));
        }
        int found = -1;
        for (int candidate : candidates) {
            if (QString::fromUtf8(tree.entries[size_t(candidate)].name()) == image[i].name)
                found = candidate;
        }
        if (found < 0 && candidates.size() == 1)
            found = candidates.front();
        if (found < 0) {
            result.problems.append(QStringLiteral("an entry of the image the test cannot tell apart: %1").arg(image[i].name));
            continue;
        }
        match[i] = found;
        taken[size_t(found)] = true;
    }

    std::vector<int> copies(tree.entries.size());
    std::vector<int> imageOf(tree.entries.size(), -1);
    for (std::size_t i = 0; i < image.size(); ++i) {
        if (match[i] >= 0) {
            ++copies[size_t(match[i])];
            imageOf[size_t(match[i])] = int(i);
        }
    }
    // Names of one folder of the image, case ignored, and how many entries have each.
    QHash<std::pair<int, QString>, int> namesInFolder;
    for (const ImageEntry &entry : image)
        ++namesInFolder[{entry.parent, entry.name.toCaseFolded()}];
    for (std::size_t t = 0; t < tree.entries.size(); ++t) {
        if (result.outcomes[t] == Fate::NotSeen || result.outcomes[t] == Fate::Refused)
            continue;
        const TreeEntry &entry = tree.entries[t];
        if (copies[t] > 1)
            result.problems.append(QStringLiteral("%1 entries of the image for %2").arg(copies[t]).arg(QString::fromUtf8(entry.path)));
        if (copies[t] == 0) {
            const bool parentThere = entry.parent < 0 || imageOf[size_t(entry.parent)] >= 0;
            result.outcomes[t] = parentThere ? Fate::LeftOut : Fate::GoneWith;
            continue;
        }
        const ImageEntry &onDisc = image[size_t(imageOf[t])];
        result.onDisc[t] = onDisc.name;
        if (namesInFolder.value({onDisc.parent, onDisc.name.toCaseFolded()}) > 1)
            result.outcomes[t] = Fate::Twin;
        else if (onDisc.name != QString::fromUtf8(entry.name()) || !QUtf8StringView(entry.name()).isValidUtf8())
            result.outcomes[t] = Fate::Changed;
        else
            result.outcomes[t] = Fate::Kept;
    }
}

// Makes the images of all writers at once, each again without the entries it refused until
// one is made.
std::vector<Imaged> makeImages(const Tree &tree, const TempFolder &folder, const QList<Writer> &writers)
{
    std::vector<Imaged> results(size_t(writers.size()));
    for (qsizetype w = 0; w < writers.size(); ++w)
        tree.make(QFile::encodeName(folder.filePath(QStringLiteral("tree%1").arg(w))));
    std::vector<bool> done(size_t(writers.size()));
    for (Imaged &result : results) {
        result.outcomes.assign(tree.entries.size(), Fate::Kept);
        result.onDisc.assign(tree.entries.size(), QString());
    }
    while (std::find(done.begin(), done.end(), false) != done.end()) {
        std::vector<std::unique_ptr<QProcess>> processes(size_t(writers.size()));
        for (qsizetype w = 0; w < writers.size(); ++w) {
            if (done[size_t(w)])
                continue;
            const QStringList arguments = writers[w].options
                + QStringList{QStringLiteral("-o"), QStringLiteral("image%1.iso").arg(w), QStringLiteral("tree%1").arg(w)};
            auto &process = processes[size_t(w)];
            process = std::make_unique<QProcess>();
            process->setWorkingDirectory(folder.path());
            process->start(writers[w].program, arguments);
        }
        for (qsizetype w = 0; w < writers.size(); ++w) {
            QProcess *process = processes[size_t(w)].get();
            if (!process)
                continue;
            Imaged &result = results[size_t(w)];
            const bool finished = process->waitForFinished(120000) && process->exitStatus() == QProcess::NormalExit;
            const QByteArray message = process->readAllStandardError();
            if (finished && process->exitCode() == 0) {
                const auto image = jolietEntries(folder.filePath(QStringLiteral("image%1.iso").arg(w)));
                if (image)
                    matchImage(tree, *image, result);
                else
                    result.problems.append(QStringLiteral("%1 wrote no Joliet tree").arg(writers[w].label()));
                done[size_t(w)] = true;
                continue;
            }
            const QList<int> named = finished ? refusedEntries(tree, result, message, QByteArray("tree") + QByteArray::number(w) + '/',
                                                               writers[w])
                                              : QList<int>();
            if (named.isEmpty()) {
                result.problems.append(QStringLiteral("%1 failed: %2").arg(writers[w].label(), QString::fromLocal8Bit(message.right(400))));
                done[size_t(w)] = true;
                continue;
            }
            result.refusals.append(QString::fromLocal8Bit(message).trimmed());
            // The image is made again with the entries refused moved out of this program's
            // copy of the tree, and with them what they hold.
            for (int entry : named) {
                const QByteArray path = tree.entries[size_t(entry)].path;
                for (std::size_t t = 0; t < tree.entries.size(); ++t) {
                    if (tree.entries[t].path.startsWith(path + '/'))
                        result.outcomes[t] = Fate::NotSeen;
                }
                result.outcomes[size_t(entry)] = Fate::Refused;
                const QByteArray from = QFile::encodeName(folder.filePath(QStringLiteral("tree%1/").arg(w))) + path;
                const QByteArray to = QFile::encodeName(folder.filePath(QStringLiteral("aside%1-%2").arg(w).arg(entry)));
                if (::rename(from.constData(), to.constData()) != 0)
                    result.problems.append(QStringLiteral("cannot move %1 aside: %2").arg(shown(path), QString::fromLocal8Bit(strerror(errno))));
            }
        }
    }
    return results;
}

// The kinds of finding of each path inside the tree.

bool holdsAny(const QSet<QString> &kinds, std::initializer_list<const char *> wanted)
{
    return std::any_of(wanted.begin(), wanted.end(), [&](const char *kind) { return kinds.contains(QLatin1String(kind)); });
}

// UTF-16 units of a name decoded as the Unicode Standard recommends: one U+FFFD for each
// maximal subpart of a sequence that is not UTF-8.
int decodedUnits(const QByteArray &name)
{
    int units = 0;
    for (qsizetype at = 0; at < name.size();) {
        const auto lead = quint8(name[at]);
        int length = 0;
        quint8 low = 0x80, high = 0xbf; // the bounds of the second byte
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            low = lead == 0xe0 ? 0xa0 : low;
            high = lead == 0xed ? 0x9f : high;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            low = lead == 0xf0 ? 0x90 : low;
            high = lead == 0xf4 ? 0x8f : high;
        }
        int taken = 1;
        for (; taken < length && at + taken < name.size(); ++taken) {
            const auto next = quint8(name[at + taken]);
            if (next < (taken == 1 ? low : 0x80) || next > (taken == 1 ? high : 0xbf))
                break;
        }
        units += taken == length && length == 4 ? 2 : 1;
        at += taken;
    }
    return units;
}

// Units of a path inside the tree, its separators counted, as --paths counts them.
int unitsOf(const QByteArray &path)
{
    const QList<QByteArray> names = path.split('/');
    int units = int(names.size()) - 1;
    for (const QByteArray &name : names)
        units += decodedUnits(name);
    return units;
}
}

class TestDiscs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void whatTheProgramsDoIsFoundOnTheEntry_data();
    void whatTheProgramsDoIsFoundOnTheEntry();
    void pathsCountEveryPathFromTheLimit_data();
    void pathsCountEveryPathFromTheLimit();
    void afterApplyTheProgramsKeepEveryName();

private:
    QStringList missing;
};

void TestDiscs::initTestCase()
{
    for (const char *tool : {"genisoimage", "xorriso"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            missing.append(QLatin1String(tool));
    }
}

void TestDiscs::whatTheProgramsDoIsFoundOnTheEntry_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("joliet") << QStringLiteral("joliet");
    QTest::newRow("joliet-long") << QStringLiteral("joliet-long");
}

void TestDiscs::whatTheProgramsDoIsFoundOnTheEntry()
{
    QFETCH(QString, target);
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("not installed: %1 (scripts/install-deps installs them)").arg(missing.join(u' '))));
    const Tree tree = generatedTree();
    TempFolder folder;
    tree.make(QFile::encodeName(folder.filePath(QStringLiteral("tree"))));
    const bool longer = target == QLatin1String("joliet-long");
    // The names are UTF-8 whatever the locale says.
    const QStringList common{"-quiet", "-input-charset", "utf-8", "-J"};
    const QStringList extra = longer ? QStringList{"-joliet-long"} : QStringList{};
    const QList<Writer> writers{
        {QStringLiteral("genisoimage"), common + extra, longer},
        {QStringLiteral("xorriso"), QStringList{"-as", "mkisofs"} + common + extra, longer},
    };
    const Outcome check = runIn(program, {"--target", target, "--format", "json", "tree"}, folder.path());
    QVERIFY2(check.status == 0 || check.status == 1, check.err.constData());
    const QHash<QByteArray, QSet<QString>> found = findingsByPath(check.out);
    QCOMPARE(check.status, found.isEmpty() ? 0 : 1);
    const std::vector<Imaged> images = makeImages(tree, folder, writers);

    QStringList disagreements;
    for (std::size_t w = 0; w < images.size(); ++w)
        disagreements += images[w].problems;
    // The table: for each family and writer, what the program did and what the checker said.
    struct Row
    {
        std::array<int, outcomeCount> did{};
        QMap<QString, int> said;
        int entries = 0, missed = 0, falseAlarms = 0;
    };
    std::map<std::pair<QString, QString>, Row> table;
    for (std::size_t t = 0; t < tree.entries.size(); ++t) {
        const TreeEntry &entry = tree.entries[t];
        const QSet<QString> kinds = found.value(entry.path);
        const QString family = tree.cases[size_t(entry.caseIndex)].family;
        bool damaged = false;
        for (qsizetype w = 0; w < writers.size(); ++w) {
            const Fate outcome = images[size_t(w)].outcomes[t];
            Row &row = table[{family, writers[w].label()}];
            ++row.entries;
            ++row.did[size_t(outcome)];
            for (const QString &kind : kinds)
                ++row.said[kind];
            bool covered = true;
            switch (outcome) {
            case Fate::Kept:
            case Fate::NotSeen:
            case Fate::GoneWith:
                break;
            case Fate::Changed:
                covered = holdsAny(kinds, {"long-name", "bad-character", "not-ucs2", "undecodable", "mapped-clash"});
                break;
            case Fate::Twin:
                covered = holdsAny(kinds, {"clash", "mapped-clash"});
                break;
            case Fate::LeftOut:
                covered = holdsAny(kinds, {"left-out", "long-path", "too-deep"});
                break;
            case Fate::Refused:
                covered = !kinds.isEmpty();
                break;
            }
            damaged = damaged || (outcome != Fate::Kept && outcome != Fate::NotSeen);
            if (!covered) {
                ++row.missed;
                disagreements.append(QStringLiteral("%1: %2 (as %3), but the checker says %4: %5")
                                         .arg(writers[w].label(), QLatin1String(outcomeName(outcome)),
                                              images[size_t(w)].onDisc[t], kinds.isEmpty() ? QStringLiteral("nothing") : QStringList(kinds.begin(), kinds.end()).join(u','),
                                              shown(entry.path)));
            }
        }
        // A clash is a matter of readers that ignore case; the programs keep such names.
        QSet<QString> ofTheDisc = kinds;
        ofTheDisc.remove(QStringLiteral("clash"));
        if (!damaged && !ofTheDisc.isEmpty()) {
            for (const Writer &writer : writers)
                ++table[{family, writer.label()}].falseAlarms;
            disagreements.append(QStringLiteral("both programs keep it as it is, but the checker says %1: %2")
                                     .arg(QStringList(ofTheDisc.begin(), ofTheDisc.end()).join(u','), shown(entry.path)));
        }
    }
    QString text = QStringLiteral("\n%1 cases, %2 entries; target %3\n").arg(tree.cases.size()).arg(tree.entries.size()).arg(target);
    for (const auto &[key, row] : table) {
        QStringList did, said;
        for (int o = 0; o < outcomeCount; ++o) {
            if (row.did[size_t(o)] > 0)
                did.append(QStringLiteral("%1 %2").arg(row.did[size_t(o)]).arg(QLatin1String(outcomeName(Fate(o)))));
        }
        for (auto kind = row.said.begin(); kind != row.said.end(); ++kind)
            said.append(QStringLiteral("%1 %2").arg(kind.value()).arg(kind.key()));
        text += QStringLiteral("%1 | %2 | %3 | %4 | missed %5, false alarms %6\n")
                    .arg(key.first, key.second, did.join(QLatin1String(", ")),
                         said.isEmpty() ? QStringLiteral("nothing") : said.join(QLatin1String(", ")))
                    .arg(row.missed).arg(row.falseAlarms);
    }
    for (std::size_t w = 0; w < images.size(); ++w) {
        for (const QString &refusal : images[w].refusals)
            text += writers[qsizetype(w)].label() + QStringLiteral(" refused: ") + refusal.right(200).simplified() + u'\n';
    }
    qInfo().noquote() << text;
    // Every disagreement, in full: a failure's own message is cut short.
    for (const QString &disagreement : disagreements)
        qWarning().noquote() << disagreement;
    QVERIFY2(disagreements.isEmpty(), qPrintable(QStringLiteral("%1 disagreements, the first: %2")
                                                 .arg(disagreements.size()).arg(disagreements.value(0))));
}

void TestDiscs::pathsCountEveryPathFromTheLimit_data()
{
    QTest::addColumn<int>("limit");
    for (int limit : {-32768, -1, 0, 1, 2, 10, 64, 65, 103, 119, 120, 121, 200, 32767})
        QTest::newRow(qPrintable(QString::number(limit))) << limit;
}

void TestDiscs::pathsCountEveryPathFromTheLimit()
{
    QFETCH(int, limit);
    // The same tree, counted here on its own: every name and every path of at least the limit.
    const Tree tree = generatedTree();
    TempFolder folder;
    tree.make(QFile::encodeName(folder.filePath(QStringLiteral("tree"))));
    using Long = std::tuple<QString, QByteArray, int>;
    std::set<Long> expected;
    for (const TreeEntry &entry : tree.entries) {
        const int units = unitsOf(entry.path);
        const int nameUnits = decodedUnits(entry.name());
        if (units >= limit)
            expected.insert({QStringLiteral("long-path"), entry.path, units});
        if (nameUnits >= limit)
            expected.insert({QStringLiteral("long-name"), entry.path, nameUnits});
    }
    const Outcome check = runIn(program, {"--limit", QString::number(limit), "--paths", "--format", "json", "tree"},
                                 folder.path());
    QCOMPARE(check.status, 1);
    std::set<Long> reported;
    for (const QJsonValue &finding : QJsonDocument::fromJson(check.out).array()) {
        const QString kind = finding[QLatin1String("kind")].toString();
        if (kind != QLatin1String("long-path") && kind != QLatin1String("long-name"))
            continue;
        const QJsonValue exact = finding[QLatin1String("path_bytes")];
        const QByteArray path = exact.isUndefined() ? finding[QLatin1String("path")].toString().toUtf8()
                                                    : QByteArray::fromBase64(exact.toString().toLatin1());
        reported.insert({kind, path.mid(int(qstrlen("tree/"))), finding[QLatin1String("length")].toInt()});
    }
    QStringList differences;
    const auto differ = [&](const std::set<Long> &these, const std::set<Long> &others, const QString &what) {
        for (const Long &item : these) {
            if (!others.count(item))
                differences.append(QStringLiteral("%1 %2 %3 %4").arg(what, std::get<0>(item)).arg(std::get<2>(item)).arg(shown(std::get<1>(item))));
        }
    };
    differ(expected, reported, QStringLiteral("missing"));
    differ(reported, expected, QStringLiteral("extra"));
    QVERIFY2(differences.isEmpty(), qPrintable(QStringLiteral("%1 differences:\n").arg(differences.size())
                                               + differences.mid(0, 20).join(u'\n')));
}

void TestDiscs::afterApplyTheProgramsKeepEveryName()
{
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("not installed: %1 (scripts/install-deps installs them)").arg(missing.join(u' '))));
    // Names of every kind the disc cannot hold, in paths that it can once the names are short.
    const QStringList files{
        nameOfLength(110, QStringLiteral("long")) + QStringLiteral(".txt"), QStringLiteral("a:b"), QStringLiteral("a;b"),
        QStringLiteral("a_b"), QStringLiteral("Clash.txt"), QStringLiteral("CLASH.TXT"),
        QStringLiteral("Party \U0001F389.jpg"), nameOfLength(70, QStringLiteral("c")) + "1",
        nameOfLength(70, QStringLiteral("c")) + "2",
        nameOfLength(80, QStringLiteral("folder")) + QStringLiteral("/short.txt"),
        QStringLiteral("sub/") + nameOfLength(90, QStringLiteral("inner")) + QStringLiteral(".dat")};
    for (const char *target : {"joliet", "joliet-long"}) {
        TempFolder folder;
        folder.createDir(QStringLiteral("tree"));
        for (const QString &file : files) {
            if (file.contains(u'/'))
                folder.createDir(QStringLiteral("tree/") + file.section(u'/', 0, 0));
            folder.createFile(QStringLiteral("tree/") + file);
        }
        const QString plan = folder.filePath(QStringLiteral("plan.csv"));
        QCOMPARE(runIn(program, {"--target", QLatin1String(target), "--plan", plan, "tree"}, folder.path()).status, 1);
        const Outcome applied = runIn(program, {"--target", QLatin1String(target), "--apply", plan}, folder.path());
        QVERIFY2(applied.status == 0, applied.err.constData());
        const Outcome check = runIn(program, {"--target", QLatin1String(target), "tree"}, folder.path());
        QVERIFY2(check.status == 0, check.out.constData());

        QStringList written;
        QDirIterator entries(folder.filePath(QStringLiteral("tree")), QDir::AllEntries | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext())
            written.append(entries.next().mid(folder.filePath(QStringLiteral("tree/")).size()));
        QCOMPARE(written.size(), files.size() + 2);
        written.sort();
        const QStringList longer = target == QLatin1String("joliet-long") ? QStringList{"-joliet-long"} : QStringList{};
        for (const char *writer : {"genisoimage", "xorriso"}) {
            const QStringList options = writer == QLatin1String("xorriso") ? QStringList{"-as", "mkisofs"} : QStringList{};
            const QString image = folder.filePath(QStringLiteral("image.iso"));
            QFile::remove(image);
            const Outcome made = runIn(QLatin1String(writer), options + QStringList{"-quiet", "-input-charset", "utf-8", "-J"}
                                        + longer + QStringList{"-o", image, "tree"}, folder.path());
            const auto read = made.status == 0 ? jolietEntries(image) : std::nullopt;
            QVERIFY2(read, made.err.constData());
            // Every entry once, under the name it has in the tree.
            QStringList onDisc;
            for (const ImageEntry &entry : *read) {
                QString path = entry.name;
                for (int up = entry.parent; up >= 0; up = (*read)[size_t(up)].parent)
                    path.prepend((*read)[size_t(up)].name + u'/');
                onDisc.append(path);
            }
            onDisc.sort();
            QCOMPARE(onDisc, written);
        }
    }
}

QTEST_MAIN(TestDiscs)
#include "test_discs.moc"
