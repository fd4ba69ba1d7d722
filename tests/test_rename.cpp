// SPDX-License-Identifier: MIT
// "Save" in a folder of the user's own: the backup copy, the rename that never replaces
// anything, what the user is told, and the listing after it; with names as their bytes are,
// new names that a disc cannot take, and folders changed between the listing and the click.
// Others' folders and racing users are in test_rename_owners, volumes in test_rename_volumes.

#include "fixture.h"
#include "save.h"
#include "tree.h"
#include "core/names.h"
#include "window/controls/filelist.h"
#include "window/controls/textbox.h"

#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using NamedFiles = QMap<QByteArray, QByteArray>; // each file's name, as bytes, and content

namespace {
const QString backup = QStringLiteral("Backup");
const QByteArray tail(63, 'x');
const QString t = QString::fromLatin1(tail);
const QString backupMade = QStringLiteral("Backup/ folder 0755");
// The listed file of most rows, its copy, and the two as they stay where the name is refused.
const QByteArray plain = 'p' + tail;
const QString plainCopy = "Backup/p" + t + " file 0644 plain";
const QStringList plainKept{backupMade, plainCopy, "p" + t + " file 0644 plain"};
}

class TestRename : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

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
    void noHandleToSpare();
    void relativeToTheStartFolder();
    void listsSixtyAfterSave();
    void exactListedName();

    // Names as the user gives them, names as their bytes are, and folders changed meanwhile.
    void editedName_data();
    void editedName();
    void listedNameBytes_data();
    void listedNameBytes();
    void hostileFolder_data();
    void hostileFolder();
    void replacedWhileHeld_data();
    void replacedWhileHeld();
    void listedFolderVanished();
    void sparseFile();
    void refusedNameShown_data();
    void refusedNameShown();

private:
    TempFolder state;
};

void TestRename::initTestCase()
{
    prepareSaves(state);
}

void TestRename::cleanup()
{
    const QString left = leftBehind();
    QVERIFY2(left.isEmpty(), qPrintable(left));
}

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
    window.control<QPushButton>(ObjectNames::delPaths)->click();
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entries(), QStringList{oldName});

    QCOMPARE(pickAndSave(window, 0, QStringLiteral("new name.txt")), QStringList());
    QCOMPARE(contentOf(folder.filePath(QStringLiteral("new name.txt"))), QByteArray("original bytes"));
    QVERIFY(!QFile::exists(folder.filePath(oldName)));
    const QString copy = folder.filePath(backup + QDir::separator() + oldName);
    QCOMPARE(contentOf(copy), QByteArray("original bytes"));
    QCOMPARE(QFileInfo(copy).lastModified(), modified);
    QCOMPARE(filesOf(folder.filePath(backup)).size(), 1);
    QCOMPARE(window.control<TextBox>(ObjectNames::nameEdit)->text(), QString());
    QCOMPARE(window->windowTitle(), QStringLiteral("Brevitool:  0"));
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entries(), QStringList{sixtyOne});
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->currentRow(), -1);
}

void TestRename::newName_data()
{
    // What the user typed, and the name the file bears afterwards (empty: it keeps its own).
    // What the user typed, the name the file bears afterwards (empty: it keeps its own), and
    // what the message says (none when the file bears the name asked for).
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("renamedTo");
    QTest::addColumn<QStringList>("message");
    const QString sep = QDir::separator();
    const QString keeps = QStringLiteral("keeps its name");
    const QString noName = QStringLiteral("no new name was given");
    const QString taken = QStringLiteral("another file or folder has that name already");
    QTest::newRow("spaces dropped") << "  short.txt  " << "short.txt" << QStringList();
    QTest::newRow("folder dropped") << sep + "elsewhere" + sep + "moved.txt" << "moved.txt" << QStringList();
    QTest::newRow("empty") << "" << "" << QStringList{keeps, noName};
    QTest::newRow("blank") << "   " << "" << QStringList{keeps, noName};
    QTest::newRow("ends in separator") << "name" + sep << "" << QStringList{keeps, noName};
    QTest::newRow("same name") << nameOfLength(70, QStringLiteral("old")) << "" << QStringList();
    QTest::newRow("another file's name") << "taken.txt" << "" << QStringList{keeps, "\"taken.txt\"", taken};
    QTest::newRow("a folder's name") << "folder" << "" << QStringList{keeps, "\"folder\"", taken};
    QTest::newRow("parent folder") << ".." << "" << QStringList{keeps, "\"..\"", taken};
}

void TestRename::newName()
{
    QFETCH(QString, edited);
    QFETCH(QString, renamedTo);
    QFETCH(QStringList, message);
    TempFolder folder;
    const QString oldName = nameOfLength(70, QStringLiteral("old"));
    folder.createFile(oldName, "picked file");
    folder.createFile(QStringLiteral("taken.txt"), "a file the user has");
    folder.createDir(QStringLiteral("folder"));
    WindowInFolder window(folder.path());
    window.control<QPushButton>(ObjectNames::delPaths)->click();

    const QStringList messages = pickAndSave(window, 0, edited);
    QVERIFY2(told(messages, message), qPrintable(messages.join(QLatin1Char('|'))));
    if (!message.isEmpty())
        QVERIFY(messages.first().contains(oldName) && messages.first().contains(folder.path()));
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
    QTest::addColumn<QStringList>("message");
    QTest::newRow("made anew") << "" << true << QStringList();
    QTest::newRow("folder exists") << "folder" << true << QStringList();
    QTest::newRow("a plain file named Backup") << "file" << false
        << QStringList{"No backup copy", "no folder Backup", qt_error_string(ENOTDIR)};
    QTest::newRow("an older copy of that name") << "older copy" << false
        << QStringList{"No backup copy", "Backup holds a file of that name already"};
}

void TestRename::backupFolder()
{
    QFETCH(QString, existing);
    QFETCH(bool, copied);
    QFETCH(QStringList, message);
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
    window.control<QPushButton>(ObjectNames::delPaths)->click();

    const QStringList messages = pickAndSave(window, 0, QStringLiteral("renamed"));
    QVERIFY2(told(messages, message), qPrintable(messages.join(QLatin1Char('|'))));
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
    window.control<QPushButton>(ObjectNames::delPaths)->click();
    folder.createFile(nameOfLength(60, QStringLiteral("new")));

    QCOMPARE(pickAndSave(window, -1, QStringLiteral("renamed")), QStringList());
    QVERIFY(QFileInfo(folder.filePath(backup)).isDir());
    QVERIFY(filesOf(folder.filePath(backup)).isEmpty());
    const QStringList both{name, nameOfLength(60, QStringLiteral("new"))};
    QCOMPARE(filesOf(folder.path()).keys(), both);
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entries(), both);
}

void TestRename::afterAddPaths()
{
    TempFolder folder;
    const QString name = nameOfLength(64);
    folder.createFile(name, "content");
    WindowInFolder window(folder.path());
    window.control<QPushButton>(ObjectNames::addPaths)->click();
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entry(0), folder.filePath(name));

    QCOMPARE(pickAndSave(window, 0, QStringLiteral("short")), QStringList());
    QCOMPARE(filesOf(folder.path()).keys(), QStringList{QStringLiteral("short")});
    QCOMPARE(filesOf(folder.filePath(backup)).value(name), QByteArray("content"));
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->count(), 0);
}

void TestRename::removedFile()
{
    TempFolder folder;
    const QString gone = nameOfLength(64, QStringLiteral("gone"));
    const QString stays = nameOfLength(64, QStringLiteral("stays"));
    folder.createFile(gone);
    folder.createFile(stays);
    WindowInFolder window(folder.path());
    window.control<QPushButton>(ObjectNames::delPaths)->click();
    QVERIFY(QFile::remove(folder.filePath(gone)));

    const QStringList messages = pickAndSave(window, 0, QStringLiteral("renamed"));
    QVERIFY2(told(messages, {gone, "neither backed up nor renamed", qt_error_string(ENOENT)}),
             qPrintable(messages.join(QLatin1Char('|'))));
    QCOMPARE(filesOf(folder.path()).keys(), QStringList{stays});
    QVERIFY(filesOf(folder.filePath(backup)).isEmpty());
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entries(), QStringList{stays});
}

// With every file descriptor in use, the Save cannot hold the listed folder and says so.
void TestRename::noHandleToSpare()
{
    TempFolder folder;
    const QString name = nameOfLength(64);
    folder.createFile(name, "kept");
    WindowInFolder window(folder.path());
    window.control<QPushButton>(ObjectNames::delPaths)->click();

    rlimit limit{};
    QVERIFY(getrlimit(RLIMIT_NOFILE, &limit) == 0);
    const rlimit lowered{std::min<rlim_t>(limit.rlim_cur, 256), limit.rlim_max};
    QVERIFY(setrlimit(RLIMIT_NOFILE, &lowered) == 0);
    std::vector<int> taken;
    const auto release = qScopeGuard([&] {
        for (const int fd : taken)
            close(fd);
        setrlimit(RLIMIT_NOFILE, &limit);
    });
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    QCOMPARE(errno, EMFILE);

    // The descriptors are given back at the first event that the Save lets through, once it
    // has tried to hold the folder, so that its message and the listing after it can be shown.
    QTimer::singleShot(0, [&] {
        for (const int fd : taken)
            close(fd);
        taken.clear();
    });
    const QStringList messages = pickAndSave(window, 0, QStringLiteral("renamed"));
    QVERIFY2(told(messages, {name, "neither backed up nor renamed", "cannot be held",
                             qt_error_string(EMFILE)}),
             qPrintable(messages.join(QLatin1Char('|'))));
    QCOMPARE(filesOf(folder.path()), (QMap<QString, QByteArray>{{name, "kept"}}));
    QVERIFY(!QFileInfo::exists(folder.filePath(backup)));
}

void TestRename::relativeToTheStartFolder()
{
    TempFolder folder;
    const QString name = nameOfLength(66);
    folder.createFile(name, "start folder");
    WindowInFolder window(folder.path());
    QCOMPARE(window->folderPath(), QString());

    QCOMPARE(pickAndSave(window, 0, QStringLiteral("renamed")), QStringList());
    QCOMPARE(filesOf(folder.path()).keys(), QStringList{QStringLiteral("renamed")});
    QCOMPARE(filesOf(folder.filePath(backup)).value(name), QByteArray("start folder"));
}

void TestRename::listsSixtyAfterSave()
{
    TempFolder folder;
    for (int length : {59, 60, 63, 64, 70})
        folder.createFile(nameOfLength(length, QString::number(length)));
    WindowInFolder window(folder.path());
    window.control<QPushButton>(ObjectNames::delPaths)->click();
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->count(), 2);

    QCOMPARE(pickAndSave(window, 1, QStringLiteral("renamed")), QStringList());
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entries(), (QStringList{nameOfLength(60, QStringLiteral("60")), nameOfLength(63, QStringLiteral("63")), nameOfLength(64, QStringLiteral("64"))}));
    window.control<QPushButton>(ObjectNames::delPaths)->click();
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entries(), QStringList{nameOfLength(64, QStringLiteral("64"))});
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
    window.control<QPushButton>(ObjectNames::delPaths)->click();
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entries(), (QStringList{bare, spaced}));

    QCOMPARE(pickAndSave(window, 1, QStringLiteral("renamed")), QStringList());
    QCOMPARE(filesOf(folder.path()), (QMap<QString, QByteArray>{{bare, "bare"}, {QStringLiteral("renamed"), "spaced"}}));
    QCOMPARE(filesOf(folder.filePath(backup)), (QMap<QString, QByteArray>{{spaced, "spaced"}}));
}

void TestRename::editedName_data()
{
    // The files beside the listed one, the entry picked, the new name (typed key by key when
    // `typed`), the preload's mode the row needs, the list, the folder afterwards and the message.
    QTest::addColumn<NamedFiles>("others");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("message");
    const QStringList one{"p" + t};
    const QString keeps = QStringLiteral("keeps its name"), control = QStringLiteral("control character");
    QTest::newRow("typed Enter") << NamedFiles() << 0 << "short.txt\r\n" << true << QByteArray() << one << plainKept
        << QStringList{keeps, "\"short.txt\u240d\u240a\"", control};
    QTest::newRow("a new name with a next line U+0085") << NamedFiles() << 0 << "a\u0085b" << false << QByteArray()
        << one << plainKept << QStringList{keeps, control, "a disc cannot record it"};
    // The C1 controls end at U+009F: U+009B begins a terminal's control sequence.
    for (const char16_t c1 : {u'\u009b', u'\u009f'}) {
        QTest::addRow("a new name with the C1 control U+%04X", unsigned(c1)) << NamedFiles() << 0
            << QStringLiteral("a") + QChar(c1) + QStringLiteral("b") << false << QByteArray() << one << plainKept
            << QStringList{keeps, control, "a disc cannot record it"};
    }
    QTest::newRow("a new name with a no-break space U+00A0, just past them") << NamedFiles() << 0 << "a\u00a0b" << false
        << QByteArray() << one << QStringList{backupMade, plainCopy, "a\\xc2\\xa0b file 0644 plain"} << QStringList();
    QTest::newRow("a new name with a line separator U+2028") << NamedFiles() << 0 << "a\u2028b" << false << QByteArray()
        << one << plainKept << QStringList{keeps, control, "easily mistaken"};
    QTest::newRow("a new name ending in a dot") << NamedFiles() << 0 << "short." << false << QByteArray() << one
        << plainKept << QStringList{keeps, "\"short.\"", "ends in a dot"};
    QTest::newRow("a pasted NUL") << NamedFiles() << 0 << QStringLiteral("cut") + QChar(0) + "short" << false
        << QByteArray() << one << plainKept << QStringList{keeps, "\"cut\u2400short\"", control};
    QTest::newRow("a taken name") << NamedFiles{{"taken.txt", "taken"}} << 0 << "taken.txt" << false << QByteArray()
        << one << plainKept + QStringList{"taken.txt file 0644 taken"}
        << QStringList{keeps, "\"taken.txt\"", "another file or folder has that name already"};
    // Where case counts, a change of case alone is a rename onto another file's exact name.
    QTest::newRow("a change of case onto an exact twin") << NamedFiles{{'P' + tail, "twin"}} << 1 << "P" + t << false
        << QByteArray() << QStringList{"P" + t, "p" + t}
        << QStringList{backupMade, plainCopy, "P" + t + " file 0644 twin", "p" + t + " file 0644 plain"}
        << QStringList{keeps, "\"P" + t + "\"", "another file or folder has that name already"};
    // FAT through the kernel takes a change of case alone for done and keeps the old spelling.
    QTest::newRow("a change of case that the volume keeps") << NamedFiles() << 0 << "P" + t << false
        << QByteArray("keeps-case") << one << QStringList{backupMade, plainCopy, "P" + t + " file 0644 plain"}
        << QStringList();
}

void TestRename::editedName()
{
    QFETCH(NamedFiles, others);
    QFETCH(int, row);
    QFETCH(QString, edited);
    QFETCH(bool, typed);
    QFETCH(QByteArray, mode);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, after);
    QFETCH(QStringList, message);
    if (!mode.isEmpty() && qgetenv("BREVITOOL_FAKE_FS") != mode)
        QSKIP(qPrintable(QStringLiteral("needs the preload's mode %1, in which test_rename_%1 runs it")
                             .arg(QString::fromLatin1(mode))));
    TempFolder folder;
    const QByteArray in = bytesOf(folder.path()) + '/';
    createRaw(in + plain, "plain");
    for (auto other = others.cbegin(); other != others.cend(); ++other)
        createRaw(in + other.key(), other.value());
    WindowInFolder window(folder.path());
    window.control<QPushButton>(ObjectNames::delPaths)->click();
    auto *list = window.control<ListBox>(ObjectNames::longNames);
    QCOMPARE(list->entries(), listed);

    list->setCurrentIndex(list->model()->index(row, 0));
    auto *text = window.control<TextBox>(ObjectNames::nameEdit);
    if (typed) {
        text->setText(QString());
        text->setFocus();
        QTest::keyClicks(text, edited.chopped(2));
        QTest::keyClick(text, Qt::Key_Return);
        QCOMPARE(text->text(), edited);
    } else {
        text->setText(edited);
    }
    const QStringList messages = saveWatched(window.control<QPushButton>(ObjectNames::save));
    QCOMPARE(takeTree(bytesOf(folder.path())), after);
    QVERIFY2(told(messages, message), qPrintable(messages.join(QLatin1Char('|'))));
}

void TestRename::listedNameBytes_data()
{
    // The folder's files, the entry picked, the new name (null: left as the pick wrote it), how
    // the list shows the names, and the folder afterwards; no row has a message.
    QTest::addColumn<NamedFiles>("files");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("after");
    // Three names that show alike: two are not UTF-8, the third is a real U+FFFD.
    const QString replaced = QChar(QChar::ReplacementCharacter) + t;
    QTest::newRow("undecodable names side by side")
        << NamedFiles{{"\xff" + tail, "ff"}, {"\xfe" + tail, "fe"}, {"\xef\xbf\xbd" + tail, "fffd"}} << 1 << "renamed"
        << QStringList{replaced, replaced, replaced}
        << QStringList{backupMade, "Backup/\\xfe" + t + " file 0644 fe", "\\xef\\xbf\\xbd" + t + " file 0644 fffd",
                       "\\xff" + t + " file 0644 ff", "renamed file 0644 fe"};
    QTest::newRow("untouched, with a no-break space") << NamedFiles{{"a\xc2\xa0" + tail, "nbsp"}} << 0 << QString()
        << QStringList{"a\u00a0" + t}
        << QStringList{backupMade, "Backup/a\\xc2\\xa0" + t + " file 0644 nbsp", "a\\xc2\\xa0" + t + " file 0644 nbsp"};
    QTest::newRow("untouched, with a line feed") << NamedFiles{{"a\n" + tail, "lf"}} << 0 << QString()
        << QStringList{"a\n" + t}
        << QStringList{backupMade, "Backup/a\\x0a" + t + " file 0644 lf", "a\\x0a" + t + " file 0644 lf"};
    // Left as it shows, a name that is not UTF-8 is still the file's own name.
    QTest::newRow("untouched, not UTF-8") << NamedFiles{{"a\xff" + tail, "ff"}} << 0 << QString()
        << QStringList{"a\ufffd" + t}
        << QStringList{backupMade, "Backup/a\\xff" + t + " file 0644 ff", "a\\xff" + t + " file 0644 ff"};
    // Its blanks at the ends go, and only they: the bytes that are not UTF-8 stay as they were.
    QTest::newRow("untouched, not UTF-8, with a blank at the end") << NamedFiles{{"a\xff" + tail + ' ', "ff"}} << 0
        << QString() << QStringList{"a\ufffd" + t + " "}
        << QStringList{backupMade, "Backup/a\\xff" + t + "\\x20 file 0644 ff", "a\\xff" + t + " file 0644 ff"};
}

void TestRename::listedNameBytes()
{
    QFETCH(NamedFiles, files);
    QFETCH(int, row);
    QFETCH(QString, edited);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, after);
    TempFolder folder;
    const QByteArray in = bytesOf(folder.path()) + '/';
    for (auto file = files.cbegin(); file != files.cend(); ++file)
        createRaw(in + file.key(), file.value());
    WindowInFolder window(folder.path());
    window.control<QPushButton>(ObjectNames::delPaths)->click();
    auto *list = window.control<ListBox>(ObjectNames::longNames);
    QCOMPARE(list->entries(), listed);

    list->setCurrentIndex(list->model()->index(row, 0));
    auto *text = window.control<TextBox>(ObjectNames::nameEdit);
    if (edited.isNull())
        QCOMPARE(text->text(), QString::fromUtf8(list->nativeEntry(row).data(), list->nativeEntry(row).size()));
    else
        text->setText(edited);
    const QStringList messages = saveWatched(window.control<QPushButton>(ObjectNames::save));
    QCOMPARE(takeTree(bytesOf(folder.path())), after);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('|'))));
}

void TestRename::hostileFolder_data()
{
    // How the folder is made before the listing, and between the listing and the click; whether
    // the row cannot be tried by root, who may write and search every folder; the folder
    // afterwards, and the message. The new name is always "renamed".
    QTest::addColumn<Arrange>("arrange");
    QTest::addColumn<Arrange>("afterListing");
    QTest::addColumn<bool>("notByRoot");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("message");
    const QString noLongerAFile = QStringLiteral("neither backed up nor renamed");
    const Arrange listedFile = [](const HostileFolders &f) {
        createRaw(f.in() + 'f' + tail, "listed");
        return QString();
    };
    const Arrange plainFile = [](const HostileFolders &f) {
        createRaw(f.in() + plain, "plain");
        return QString();
    };
    // The listed folder's mode, changed after the listing.
    const auto folderMode = [](mode_t mode) {
        return Arrange([mode](const HostileFolders &f) {
            return chmod(f.in(), mode) == 0 ? QString() : QStringLiteral("cannot change the folder's mode");
        });
    };
    QTest::newRow("Backup a link to another folder") << Arrange([](const HostileFolders &f) {
        createRaw(f.in() + 'l' + tail, "content");
        if (symlink(f.elsewherePath(), f.in() + "Backup") != 0)
            qFatal("cannot make the link");
        return QString();
    }) << Arrange() << false << QStringList{"Backup link -> <elsewhere>", "renamed file 0644 content"}
        << QStringList{"No backup copy", "no folder Backup", qt_error_string(ENOTDIR)};
    QTest::newRow("FIFO swapped in") << listedFile << Arrange([](const HostileFolders &f) {
        const QByteArray listed = f.in() + 'f' + tail;
        return unlink(listed) == 0 && mkfifo(listed, 0644) == 0 ? QString() : QStringLiteral("cannot swap a FIFO in");
    }) << false << QStringList{backupMade, "f" + t + " fifo 0644"}
        << QStringList{noLongerAFile, qt_error_string(EOPNOTSUPP)};
    QTest::newRow("folder swapped in") << listedFile << Arrange([](const HostileFolders &f) {
        const QByteArray listed = f.in() + 'f' + tail;
        return unlink(listed) == 0 && mkdir(listed, 0755) == 0 ? QString() : QStringLiteral("cannot swap a folder in");
    }) << false << QStringList{backupMade, "f" + t + "/ folder 0755"}
        << QStringList{noLongerAFile, qt_error_string(EISDIR)};
    QTest::newRow("a read-only folder") << plainFile << folderMode(0555) << true
        << QStringList{"p" + t + " file 0644 plain"}
        << QStringList{"No backup copy", "keeps its name", qt_error_string(EACCES)};
    // Read, but not searched: the entry is a file all the same, only out of reach.
    QTest::newRow("a folder that cannot be searched") << plainFile << folderMode(0644) << true
        << QStringList{"p" + t + " file 0644 plain"}
        << QStringList{noLongerAFile, "cannot be opened as a file", qt_error_string(EACCES)};
}

void TestRename::hostileFolder()
{
    QFETCH(Arrange, arrange);
    QFETCH(Arrange, afterListing);
    QFETCH(bool, notByRoot);
    QFETCH(QStringList, after);
    QFETCH(QStringList, message);
    if (notByRoot && geteuid() == 0)
        QSKIP("run as root, every folder can be written and searched; readOnlyVolume covers a read-only volume");
    saveInHostileFolder(arrange, afterListing, QStringLiteral("renamed"), after, message);
}

void TestRename::replacedWhileHeld_data()
{
    // The preload's mode that holds the Save, whether a FIFO or a file takes the listed file's
    // place meanwhile, the folder afterwards and the message.
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("message");
    const QString replaced = QStringLiteral("replaced by another file while it was backed up");
    // A FIFO put in the listed file's place as the copy opens it again, where /proc is missing:
    // it is never opened, and keeps the listed name. Root opens the listed file by its handle
    // and backs it up; a user cannot, and is told why.
    if (geteuid() == 0) {
        QTest::newRow("a FIFO swapped in where /proc is missing") << QByteArray("no-proc") << true
            << QStringList{backupMade, plainCopy, "p" + t + " fifo 0644"} << QStringList{"keeps its name", replaced};
    } else {
        QTest::newRow("a FIFO swapped in where /proc is missing") << QByteArray("no-proc") << true
            << QStringList{backupMade, "p" + t + " fifo 0644"}
            << QStringList{"No backup copy", "cannot be opened safely without /proc", "keeps its name",
                           qt_error_string(EOPNOTSUPP)};
    }
    // Another file put in the picked one's place while its copy, whole, waits to be named: the
    // copy is of the picked file, and no file gets the new name.
    QTest::newRow("the file replaced at the copy's last step") << QByteArray("held-naming") << false
        << QStringList{backupMade, plainCopy, "p" + t + " file 0644 swapped"} << QStringList{"keeps its name", replaced};
}

void TestRename::replacedWhileHeld()
{
    // The preload holds the Save at a step while the file "hold" exists; the test swaps an entry
    // in once the step is reached, and lets the Save go on.
    QFETCH(QByteArray, mode);
    QFETCH(bool, fifo);
    QFETCH(QStringList, after);
    QFETCH(QStringList, message);
    if (qgetenv("BREVITOOL_FAKE_FS") != mode)
        QSKIP(qPrintable(QStringLiteral("needs the preload's mode %1, in which test_rename_%1 runs it")
                             .arg(QString::fromLatin1(mode))));
    TempFolder folder, control;
    const QByteArray in = bytesOf(folder.path()) + '/', listed = in + plain;
    createRaw(listed, "plain");
    WindowInFolder window(folder.path());
    window.control<QPushButton>(ObjectNames::delPaths)->click();
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->count(), 1);
    const QByteArray hold = bytesOf(control.path()) + "/hold";
    qputenv("BREVITOOL_HOLD", hold);
    createRaw(hold, {});
    bool swapped = false;
    int watch = -1;
    auto *list = window.control<ListBox>(ObjectNames::longNames);
    list->setCurrentIndex(list->model()->index(0, 0));
    window.control<TextBox>(ObjectNames::nameEdit)->setText(QStringLiteral("renamed"));
    const QStringList messages = saveWatched(window.control<QPushButton>(ObjectNames::save), [&](QProgressDialog *) {
        if (swapped || access(hold + "-reached", F_OK) != 0)
            return;
        if (fifo) {
            swapped = unlink(listed) == 0 && mkfifo(listed, 0644) == 0;
            watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            inotify_add_watch(watch, listed, IN_OPEN);
        } else {
            createRaw(in + "swapped", "swapped");
            swapped = rename(in + "swapped", listed) == 0;
        }
        unlink(hold);
    });
    unlink(hold);
    QVERIFY(swapped);
    if (watch >= 0) {
        char events[4096];
        QVERIFY2(read(watch, events, sizeof events) <= 0, "the FIFO was opened");
        close(watch);
    }
    QCOMPARE(takeTree(bytesOf(folder.path())), after);
    QVERIFY2(told(messages, message), qPrintable(messages.join(QLatin1Char('|'))));
}

void TestRename::listedFolderVanished()
{
    // The folder is gone: Save works nowhere else, the root least of all.
    TempFolder parent;
    parent.createDir(QStringLiteral("listed"));
    const QString listed = parent.filePath(QStringLiteral("listed"));
    parent.createFile(QStringLiteral("listed/") + nameOfLength(64), "content");
    const bool rootBackup = QFileInfo::exists(QStringLiteral("/Backup"));
    WindowInFolder window(listed);
    window.control<QPushButton>(ObjectNames::delPaths)->click();
    auto *list = window.control<ListBox>(ObjectNames::longNames);
    list->setCurrentIndex(list->model()->index(0, 0));
    QVERIFY(QDir(listed).removeRecursively());

    const QStringList messages = pickAndSave(window, 0, QStringLiteral("renamed"));
    QVERIFY2(told(messages, {listed, qt_error_string(ENOENT)}), qPrintable(messages.join(QLatin1Char('|'))));
    QCOMPARE(QFileInfo::exists(QStringLiteral("/Backup")), rootBackup);
    QCOMPARE(window->folderPath(), withTrailingSeparator(listed));
    QCOMPARE(treeOf(bytesOf(parent.path())), QStringList());
}

void TestRename::sparseFile()
{
    // 64 MiB that are nearly all hole: the copy keeps the holes.
    TempFolder folder;
    const QString name = nameOfLength(64);
    const QByteArray path = bytesOf(folder.filePath(name));
    {
        const int fd = open(path.constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        QVERIFY(pwrite(fd, "head", 4, 0) == 4);
        QVERIFY(pwrite(fd, "middle", 6, 32 << 20) == 6);
        QVERIFY(ftruncate(fd, 64 << 20) == 0);
        close(fd);
    }
    struct stat original;
    QVERIFY(stat(path.constData(), &original) == 0);
    if (original.st_blocks * 512 >= original.st_size)
        QSKIP("the file system of the temporary folder keeps no holes");
    WindowInFolder window(folder.path());
    QCOMPARE(pickAndSave(window, 0, QStringLiteral("renamed")), QStringList());
    const QByteArray copy = bytesOf(folder.filePath(backup + QLatin1Char('/') + name));
    struct stat copied;
    QVERIFY(stat(copy.constData(), &copied) == 0);
    QCOMPARE(copied.st_size, original.st_size);
    QVERIFY2(copied.st_blocks <= original.st_blocks,
             qPrintable(QStringLiteral("%1 blocks for %2").arg(copied.st_blocks).arg(original.st_blocks)));
    QCOMPARE(contentOf(QFile::decodeName(copy)), contentOf(folder.filePath(QStringLiteral("renamed"))));
}

void TestRename::refusedNameShown_data()
{
    // A new name with a control character, as the refusal shows it: C0 and DEL as their
    // pictures, C1, which has none, by its code point, and never as U+FFFD, which stands for
    // bytes that are not UTF-8.
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("shown");
    QTest::newRow("line feed") << "a\nb" << "\"a\u240ab\"";
    QTest::newRow("DEL") << "a\u007fb" << "\"a\u2421b\"";
    QTest::newRow("U+0080, the first of C1") << "a\u0080b" << "\"a<U+0080>b\"";
    QTest::newRow("next line U+0085") << "a\u0085b" << "\"a<U+0085>b\"";
    QTest::newRow("U+009B, which a terminal takes as ESC [") << "a\u009bb" << "\"a<U+009B>b\"";
    QTest::newRow("U+009F, the last of C1") << "\u009f" << "\"<U+009F>\"";
}

void TestRename::refusedNameShown()
{
    QFETCH(QString, edited);
    QFETCH(QString, shown);
    TempFolder folder;
    folder.createFile(nameOfLength(64), "plain");
    WindowInFolder window(folder.path());
    pickFirst(window, edited);
    const QStringList messages = saveWatched(window.control<QPushButton>(ObjectNames::save));
    QVERIFY2(told(messages, {"keeps its name", "control character", shown}), qPrintable(messages.join(QLatin1Char('|'))));
    QVERIFY2(!messages.first().contains(QChar(QChar::ReplacementCharacter)), qPrintable(messages.first()));
}

QTEST_MAIN(TestRename)
#include "test_rename.moc"
