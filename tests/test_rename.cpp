// "Save": the backup copy, the rename that never replaces anything, and the listing after it.

#include "fixture.h"
#include "helpers/names.h"
#include "helpers/nativenames.h"
#include "platform/files.h"
#include "window/controls/filelist.h"
#include "window/controls/textbox.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

namespace {
const QString backup = QStringLiteral("Backup");

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Picks entry `row` of the list as the user does (or none for -1), edits the name, saves.
void pickAndSave(WindowInFolder &window, int row, const QString &edited)
{
    auto *list = window.control<ListBox>("List1");
    if (row >= 0)
        list->setCurrentIndex(list->model()->index(row, 0));
    else
        list->clearSelection();
    window.control<TextBox>("Text1")->setText(edited);
    window.control<QPushButton>("Command1")->click();
}

// Every file a folder holds, by name, with its bytes.
QMap<QString, QByteArray> filesOf(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        files.insert(name, contentOf(withTrailingSeparator(folder) + name));
    return files;
}
}

class TestRename : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nameParts_data();
    void nameParts();

    void workedExample();
    void newName_data();
    void newName();
    void backupFolder_data();
    void backupFolder();
    void noEntrySelected();
    void afterAddPaths();
    void removedFile();
    void relativeToTheStartFolder();
    void listsSixtyAfterSave();
    void exactListedName();

    void copyIsWholeOrAbsent();
    void renameNeverReplaces();
};

void TestRename::nameParts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("part");
    const QString sep = QDir::separator();
    QTest::newRow("full path") << sep + "data" + sep + "report.txt" << "report.txt";
    QTest::newRow("bare name") << "report.txt" << "report.txt";
    QTest::newRow("ends in separator") << "data" + sep << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("only spaces") << "    " << "";
    QTest::newRow("spaces around") << "  my report.txt   " << "my report.txt";
    QTest::newRow("spaces after separator") << "data" + sep + "  x  " << "x";
    QTest::newRow("tab and line break stay") << "\tname\r\n" << "\tname\r\n";
    QTest::newRow("separator beyond 32767") << QString(40000, 'a') + sep + "tail" << "tail";
    QTest::newRow("long name") << QString(40000, 'b') << QString(40000, 'b');
}

void TestRename::nameParts()
{
    QFETCH(QString, text);
    QFETCH(QString, part);
    QCOMPARE(fileNamePart(text), part);
}

void TestRename::workedExample()
{
    TempFolder folder;
    const QString oldName = nameOfLength(70, QStringLiteral("old"));
    const QString sixtyOne = nameOfLength(61, QStringLiteral("other"));
    folder.createFile(oldName, "original bytes");
    folder.createFile(sixtyOne);
    folder.createFile(QStringLiteral("short"));
    const QDateTime modified = QFileInfo(folder.filePath(oldName)).lastModified();
    WindowInFolder window(folder.path());
    window.control<QPushButton>("Command3")->click();
    QCOMPARE(window.control<ListBox>("List1")->entries(), QStringList{oldName});

    pickAndSave(window, 0, QStringLiteral("new name.txt"));
    QCOMPARE(contentOf(folder.filePath(QStringLiteral("new name.txt"))), QByteArray("original bytes"));
    QVERIFY(!QFile::exists(folder.filePath(oldName)));
    const QString copy = folder.filePath(backup + QDir::separator() + oldName);
    QCOMPARE(contentOf(copy), QByteArray("original bytes"));
    QCOMPARE(QFileInfo(copy).lastModified(), modified);
    QCOMPARE(filesOf(folder.filePath(backup)).size(), 1);
    QCOMPARE(window.control<TextBox>("Text1")->text(), QString());
    QCOMPARE(window->windowTitle(), QStringLiteral("Brevitool:  0"));
    QCOMPARE(window.control<ListBox>("List1")->entries(), QStringList{sixtyOne});
    QCOMPARE(window.control<ListBox>("List1")->currentRow(), -1);
}

void TestRename::newName_data()
{
    // What the user typed, and the name the file bears afterwards (empty: it keeps its own).
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("renamedTo");
    const QString sep = QDir::separator();
    QTest::newRow("spaces dropped") << "  short.txt  " << "short.txt";
    QTest::newRow("folder dropped") << sep + "elsewhere" + sep + "moved.txt" << "moved.txt";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blank") << "   " << "";
    QTest::newRow("ends in separator") << "name" + sep << "";
    QTest::newRow("same name") << nameOfLength(70, QStringLiteral("old")) << "";
    QTest::newRow("another file's name") << "taken.txt" << "";
    QTest::newRow("a folder's name") << "folder" << "";
    QTest::newRow("parent folder") << ".." << "";
}

void TestRename::newName()
{
    QFETCH(QString, edited);
    QFETCH(QString, renamedTo);
    TempFolder folder;
    const QString oldName = nameOfLength(70, QStringLiteral("old"));
    folder.createFile(oldName, "picked file");
    folder.createFile(QStringLiteral("taken.txt"), "a file the user has");
    folder.createDir(QStringLiteral("folder"));
    WindowInFolder window(folder.path());
    window.control<QPushButton>("Command3")->click();

    pickAndSave(window, 0, edited);
    QMap<QString, QByteArray> expected{{QStringLiteral("taken.txt"), "a file the user has"}};
    expected.insert(renamedTo.isEmpty() ? oldName : renamedTo, "picked file");
    QCOMPARE(filesOf(folder.path()), expected);
    QVERIFY(QFileInfo(folder.filePath(QStringLiteral("folder"))).isDir());
    QCOMPARE(filesOf(folder.filePath(backup)), (QMap<QString, QByteArray>{{oldName, "picked file"}}));
}

void TestRename::backupFolder_data()
{
    QTest::addColumn<QString>("existing");
    QTest::addColumn<bool>("copied");
    QTest::newRow("made anew") << "" << true;
    QTest::newRow("folder exists") << "folder" << true;
    QTest::newRow("a plain file named Backup") << "file" << false;
    QTest::newRow("an older copy of that name") << "older copy" << false;
}

void TestRename::backupFolder()
{
    QFETCH(QString, existing);
    QFETCH(bool, copied);
    TempFolder folder;
    const QString oldName = nameOfLength(64);
    folder.createFile(oldName, "today");
    if (existing == QLatin1String("file"))
        folder.createFile(backup, "not a folder");
    if (existing == QLatin1String("folder") || existing == QLatin1String("older copy"))
        folder.createDir(backup);
    if (existing == QLatin1String("folder"))
        folder.createFile(backup + QDir::separator() + QStringLiteral("kept.txt"), "kept");
    if (existing == QLatin1String("older copy"))
        folder.createFile(backup + QDir::separator() + oldName, "yesterday");
    WindowInFolder window(folder.path());
    window.control<QPushButton>("Command3")->click();

    pickAndSave(window, 0, QStringLiteral("renamed"));
    QCOMPARE(contentOf(folder.filePath(QStringLiteral("renamed"))), QByteArray("today"));
    QVERIFY(!QFile::exists(folder.filePath(oldName)));
    if (existing == QLatin1String("file")) {
        QCOMPARE(contentOf(folder.filePath(backup)), QByteArray("not a folder"));
        return;
    }
    const QMap<QString, QByteArray> inBackup = filesOf(folder.filePath(backup));
    QCOMPARE(inBackup.value(oldName), QByteArray(copied ? "today" : "yesterday"));
    if (existing == QLatin1String("folder"))
        QCOMPARE(inBackup.value(QStringLiteral("kept.txt")), QByteArray("kept"));
    QCOMPARE(inBackup.size(), existing == QLatin1String("folder") ? 2 : 1);
}

void TestRename::noEntrySelected()
{
    TempFolder folder;
    const QString name = nameOfLength(64);
    folder.createFile(name);
    WindowInFolder window(folder.path());
    window.control<QPushButton>("Command3")->click();
    folder.createFile(nameOfLength(60, QStringLiteral("new")));

    pickAndSave(window, -1, QStringLiteral("renamed"));
    QVERIFY(QFileInfo(folder.filePath(backup)).isDir());
    QVERIFY(filesOf(folder.filePath(backup)).isEmpty());
    const QStringList both{name, nameOfLength(60, QStringLiteral("new"))};
    QCOMPARE(filesOf(folder.path()).keys(), both);
    QCOMPARE(window.control<ListBox>("List1")->entries(), both);
}

void TestRename::afterAddPaths()
{
    TempFolder folder;
    const QString name = nameOfLength(64);
    folder.createFile(name, "content");
    WindowInFolder window(folder.path());
    window.control<QPushButton>("Command2")->click();
    QCOMPARE(window.control<ListBox>("List1")->entry(0), folder.filePath(name));

    pickAndSave(window, 0, QStringLiteral("short"));
    QCOMPARE(filesOf(folder.path()).keys(), QStringList{QStringLiteral("short")});
    QCOMPARE(filesOf(folder.filePath(backup)).value(name), QByteArray("content"));
    QCOMPARE(window.control<ListBox>("List1")->count(), 0);
}

void TestRename::removedFile()
{
    TempFolder folder;
    const QString gone = nameOfLength(64, QStringLiteral("gone"));
    const QString stays = nameOfLength(64, QStringLiteral("stays"));
    folder.createFile(gone);
    folder.createFile(stays);
    WindowInFolder window(folder.path());
    window.control<QPushButton>("Command3")->click();
    QVERIFY(QFile::remove(folder.filePath(gone)));

    pickAndSave(window, 0, QStringLiteral("renamed"));
    QCOMPARE(filesOf(folder.path()).keys(), QStringList{stays});
    QVERIFY(filesOf(folder.filePath(backup)).isEmpty());
    QCOMPARE(window.control<ListBox>("List1")->entries(), QStringList{stays});
}

void TestRename::relativeToTheStartFolder()
{
    TempFolder folder;
    const QString name = nameOfLength(66);
    folder.createFile(name, "start folder");
    WindowInFolder window(folder.path());
    QCOMPARE(window->folderPath(), QString());

    pickAndSave(window, 0, QStringLiteral("renamed"));
    QCOMPARE(filesOf(folder.path()).keys(), QStringList{QStringLiteral("renamed")});
    QCOMPARE(filesOf(folder.filePath(backup)).value(name), QByteArray("start folder"));
}

void TestRename::listsSixtyAfterSave()
{
    TempFolder folder;
    for (int length : {59, 60, 63, 64, 70})
        folder.createFile(nameOfLength(length, QString::number(length)));
    WindowInFolder window(folder.path());
    window.control<QPushButton>("Command3")->click();
    QCOMPARE(window.control<ListBox>("List1")->count(), 2);

    pickAndSave(window, 1, QStringLiteral("renamed"));
    QCOMPARE(window.control<ListBox>("List1")->entries(), (QStringList{nameOfLength(60, QStringLiteral("60")), nameOfLength(63, QStringLiteral("63")), nameOfLength(64, QStringLiteral("64"))}));
    window.control<QPushButton>("Command3")->click();
    QCOMPARE(window.control<ListBox>("List1")->entries(), QStringList{nameOfLength(64, QStringLiteral("64"))});
}

void TestRename::exactListedName()
{
    // Two files whose names differ only by a final space: the picked one is the one saved.
    TempFolder folder;
    const QString bare = nameOfLength(70);
    const QString spaced = bare + QLatin1Char(' ');
    folder.createFile(bare, "bare");
    folder.createFile(spaced, "spaced");
    WindowInFolder window(folder.path());
    window.control<QPushButton>("Command3")->click();
    QCOMPARE(window.control<ListBox>("List1")->entries(), (QStringList{bare, spaced}));

    pickAndSave(window, 1, QStringLiteral("renamed"));
    QCOMPARE(filesOf(folder.path()), (QMap<QString, QByteArray>{{bare, "bare"}, {QStringLiteral("renamed"), "spaced"}}));
    QCOMPARE(filesOf(folder.filePath(backup)), (QMap<QString, QByteArray>{{spaced, "spaced"}}));
}

void TestRename::copyIsWholeOrAbsent()
{
    TempFolder folder;
    const QByteArray bytes(3 << 20, 'x');
    folder.createFile(QStringLiteral("source"), bytes);
    platform::Folder listed, inBackup;
    QVERIFY(platform::Folder::open(nativeName(folder.path()), listed));
    QVERIFY(listed.openSubfolder("Backup", inBackup));
    const QString backupPath = folder.filePath(backup);

    // A whole copy, with the progress reaching its end.
    qint64 reported = -1;
    QVERIFY(listed.copyFile("source", inBackup, "copy", [&](qint64 done, qint64 total) {
        reported = done == total ? done : reported;
        return true;
    }));
    QCOMPARE(contentOf(backupPath + "/copy"), bytes);
    QCOMPARE(reported, qint64(bytes.size()));

    // A taken destination stays as it was.
    folder.createFile(backup + "/taken", "mine");
    const platform::Status taken = listed.copyFile("source", inBackup, "taken");
    QVERIFY(!taken);
    QVERIFY(taken.nameTaken());
    QCOMPARE(contentOf(backupPath + "/taken"), QByteArray("mine"));

    // A copy that fails, or is cancelled, leaves nothing behind, under any name.
    platform::Folder proc;
    QVERIFY(platform::Folder::open("/proc/self", proc));
    QVERIFY(!proc.copyFile("mem", inBackup, "unreadable"));
    QVERIFY(!listed.copyFile("missing", inBackup, "missing"));
    QCOMPARE(listed.copyFile("source", inBackup, "cancelled", [](qint64, qint64) { return false; }).code(),
             ECANCELED);
    QCOMPARE(QDir(backupPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("copy"), QStringLiteral("taken")}));
}

void TestRename::renameNeverReplaces()
{
    TempFolder folder;
    folder.createFile(QStringLiteral("a"), "a");
    folder.createFile(QStringLiteral("b"), "b");
    folder.createDir(QStringLiteral("d"));
    platform::Folder listed;
    QVERIFY(platform::Folder::open(nativeName(folder.path()), listed));
    QVERIFY(listed.renameFile("a", "b").nameTaken());
    QVERIFY(listed.renameFile("a", "d").nameTaken());
    QCOMPARE(listed.renameFile("missing", "c").code(), ENOENT);
    QCOMPARE(listed.renameFile("d", "e").code(), EISDIR);
    QCOMPARE(filesOf(folder.path()), (QMap<QString, QByteArray>{{"a", "a"}, {"b", "b"}}));
    QVERIFY(listed.renameFile("a", "c"));
    QCOMPARE(filesOf(folder.path()), (QMap<QString, QByteArray>{{"b", "b"}, {"c", "a"}}));
}

QTEST_MAIN(TestRename)
#include "test_rename.moc"
