// SPDX-License-Identifier: MIT
// brevitool-check held against the programs that write discs: each small tree is made into a
// Joliet image by genisoimage and by xorriso, for each target, and the names are read back out
// of the image. Every name a program changed, cut, left out or refused must be among the
// checker's findings (or lie below one), and a tree the checker passes must come out as it went
// in.

#include "fixture.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

namespace {
const QString program = QStringLiteral(BREVITOOL_CHECK);

struct Ran
{
    int status = -1;
    QByteArray out, err;
};

Ran runProgram(const QString &command, const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(command, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// A small reader of the Joliet tree of an image: the supplementary volume descriptor with a
// UCS-2 escape sequence, then each directory's records, names in UCS-2 big-endian. Gives the
// paths inside the image, folders and files, or nothing when the image has no Joliet tree.
std::optional<QStringList> jolietPaths(const QString &image)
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
        QStringList paths;
        // Folders still to read: their place, size and path.
        QList<std::tuple<quint32, quint32, QString>> folders{{u32(descriptor + 156 + 2), u32(descriptor + 156 + 10), {}}};
        while (!folders.isEmpty()) {
            const auto [extent, size, path] = folders.takeLast();
            const qsizetype begin = qsizetype(extent) * sector;
            for (qsizetype at = begin; at < begin + size && at < bytes.size();) {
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
                    const QString inside = path.isEmpty() ? name : path + u'/' + name;
                    paths.append(inside);
                    if (isFolder)
                        folders.append({u32(at + 2), u32(at + 10), inside});
                }
                at += length;
            }
        }
        return paths;
    }
    return std::nullopt;
}

// The paths inside FOLDER of the checker's findings.
QSet<QString> foundPaths(const QByteArray &json)
{
    QSet<QString> paths;
    for (const QJsonValue &finding : QJsonDocument::fromJson(json).array()) {
        const QJsonValue exact = finding[QLatin1String("path_bytes")];
        const QString path = exact.isUndefined()
            ? finding[QLatin1String("path")].toString()
            : QString::fromUtf8(QByteArray::fromBase64(exact.toString().toLatin1()));
        paths.insert(path.mid(QStringLiteral("tree/").size()));
    }
    return paths;
}

// Whether the path or a folder above it was found.
bool reported(const QSet<QString> &found, QString path)
{
    for (;;) {
        if (found.contains(path))
            return true;
        const qsizetype cut = path.lastIndexOf(u'/');
        if (cut < 0)
            return false;
        path.truncate(cut);
    }
}

// A path of `levels` folders whose names have `length` units, ending in a file.
QString chain(int levels, int length, const QString &file)
{
    QStringList parts;
    for (int level = 0; level < levels; ++level)
        parts.append(nameOfLength(length, QStringLiteral("d%1").arg(level)));
    parts.append(file);
    return parts.join(u'/');
}
}

class TestDiscs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void whatTheProgramsChangeIsReported_data();
    void whatTheProgramsChangeIsReported();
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

void TestDiscs::whatTheProgramsChangeIsReported_data()
{
    QTest::addColumn<QStringList>("files"); // paths inside the tree; folders are made on the way
    QTest::addColumn<bool>("clean");
    // A name of exactly the limit, the characters a disc records, folders as deep as the
    // hierarchy allows and a path as long as the target allows are all kept.
    QTest::newRow("clean") << QStringList{
        nameOfLength(64), QStringLiteral("\u00dcn\u00efc\u00f6d\u00e9 \u540d\u524d.txt"), QStringLiteral("a \"b\", c=d"),
        QStringLiteral("[x] {y} +z @w ~v 'u'"), chain(6, 2, QStringLiteral("f")),
        nameOfLength(58, QStringLiteral("p")) + u'/' + nameOfLength(60, QStringLiteral("q"))} << true;
    QTest::newRow("long names") << QStringList{nameOfLength(65), nameOfLength(70, QStringLiteral("z")) + ".txt",
                                               nameOfLength(104, QStringLiteral("w"))} << false;
    QTest::newRow("characters the disc replaces") << QStringList{
        "a*", "b:", "c;", "d?", "e\\", QStringLiteral("f\u0001"), QStringLiteral("g\u001f"), QStringLiteral("h\u007f"),
        QStringLiteral("i\n")} << false;
    QTest::newRow("outside UCS-2") << QStringList{QStringLiteral("x\U0001F600y")} << false;
    QTest::newRow("outside UCS-2 at the start") << QStringList{QStringLiteral("\U0001F600z")} << false;
    QTest::newRow("equal once replaced") << QStringList{"a:b", "a;b", "a_b"} << false;
    QTest::newRow("equal once cut") << QStringList{nameOfLength(70, QStringLiteral("c")) + "1",
                                                   nameOfLength(70, QStringLiteral("c")) + "2"} << false;
    QTest::newRow("too deep") << QStringList{chain(8, 2, QStringLiteral("f")), chain(7, 2, QStringLiteral("g"))} << false;
    QTest::newRow("long path") << QStringList{chain(3, 50, QStringLiteral("f")), chain(2, 50, QStringLiteral("g"))} << false;
}

void TestDiscs::whatTheProgramsChangeIsReported()
{
    QFETCH(QStringList, files);
    QFETCH(bool, clean);
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("not installed: %1 (scripts/install-deps installs them)").arg(missing.join(u' '))));
    TempFolder folder;
    folder.createDir(QStringLiteral("tree"));
    QSet<QString> written;
    for (const QString &file : files) {
        const QStringList parts = file.split(u'/');
        for (qsizetype level = 1; level < parts.size(); ++level) {
            const QString inside = parts.mid(0, level).join(u'/');
            if (!written.contains(inside)) {
                folder.createDir(QStringLiteral("tree/") + inside);
                written.insert(inside);
            }
        }
        folder.createFile(QStringLiteral("tree/") + file);
        written.insert(file);
    }
    for (const char *target : {"joliet", "joliet-long"}) {
        const QStringList longer = target == QLatin1String("joliet-long") ? QStringList{"-joliet-long"} : QStringList{};
        const Ran check = runProgram(program, {"--target", QLatin1String(target), "--format", "json", "tree"}, folder.path());
        // Every kind is a finding for Joliet; the longer form holds some of them.
        const bool joliet = target == QLatin1String("joliet");
        QVERIFY2(clean ? check.status == 0 : joliet ? check.status == 1 : check.status == 0 || check.status == 1,
                 check.out.constData());
        const QSet<QString> found = foundPaths(check.out);
        const QList<std::pair<const char *, QStringList>> writers{
            {"genisoimage", QStringList{"-quiet", "-input-charset", "utf-8"}},
            {"xorriso", QStringList{"-as", "mkisofs", "-quiet", "-input-charset", "utf-8"}},
        };
        for (const auto &[writer, options] : writers) {
            const QString image = folder.filePath(QStringLiteral("image.iso"));
            QFile::remove(image);
            const Ran made = runProgram(QLatin1String(writer), options + QStringList{"-J"} + longer
                                        + QStringList{"-o", image, "tree"}, folder.path());
            const QString context = QStringLiteral("%1 for %2: %3").arg(QLatin1String(writer), QLatin1String(target),
                                                                      QString::fromLocal8Bit(made.err).trimmed());
            const std::optional<QStringList> read = made.status == 0 ? jolietPaths(image) : std::nullopt;
            if (!read) {
                // The program refused the whole tree: the checker must have found something.
                QVERIFY2(!clean && !found.isEmpty(), qPrintable(context));
                continue;
            }
            const QSet<QString> onDisc(read->begin(), read->end());
            if (clean)
                QVERIFY2(onDisc == written, qPrintable(context));
            for (const QString &path : written) {
                if (!onDisc.contains(path))
                    QVERIFY2(reported(found, path), qPrintable(path + QStringLiteral(" changed by ") + context));
            }
        }
    }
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
        QCOMPARE(runProgram(program, {"--target", QLatin1String(target), "--plan", plan, "tree"}, folder.path()).status, 1);
        const Ran applied = runProgram(program, {"--target", QLatin1String(target), "--apply", plan}, folder.path());
        QVERIFY2(applied.status == 0, applied.err.constData());
        const Ran check = runProgram(program, {"--target", QLatin1String(target), "tree"}, folder.path());
        QVERIFY2(check.status == 0, check.out.constData());

        QSet<QString> written;
        QDirIterator entries(folder.filePath(QStringLiteral("tree")), QDir::AllEntries | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext())
            written.insert(entries.next().mid(folder.filePath(QStringLiteral("tree/")).size()));
        QCOMPARE(written.size(), files.size() + 2);
        const QStringList longer = target == QLatin1String("joliet-long") ? QStringList{"-joliet-long"} : QStringList{};
        for (const char *writer : {"genisoimage", "xorriso"}) {
            const QStringList options = writer == QLatin1String("xorriso") ? QStringList{"-as", "mkisofs"} : QStringList{};
            const QString image = folder.filePath(QStringLiteral("image.iso"));
            QFile::remove(image);
            const Ran made = runProgram(QLatin1String(writer), options + QStringList{"-quiet", "-input-charset", "utf-8", "-J"}
                                        + longer + QStringList{"-o", image, "tree"}, folder.path());
            const std::optional<QStringList> read = made.status == 0 ? jolietPaths(image) : std::nullopt;
            QVERIFY2(read, made.err.constData());
            QCOMPARE(QSet<QString>(read->begin(), read->end()), written);
        }
    }
}

QTEST_MAIN(TestDiscs)
#include "test_discs.moc"
