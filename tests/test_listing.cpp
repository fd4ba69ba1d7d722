// SPDX-License-Identifier: MIT
// The listing commands: folder and drive changes, "Add Paths", "Del Paths" and the limit.

#include "fixture.h"
#include "core/limit.h"
#include "core/names.h"
#include "core/nativenames.h"
#include "core/volumes.h"
#include "listing/listingcommands.h"
#include "listing/longnamelisting.h"
#include "window/controls/drivelist.h"
#include "window/controls/filelist.h"
#include "window/controls/folderlist.h"
#include "window/controls/textbox.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTest>

#include <set>
#include <unistd.h>

namespace {
// An empty name is allowed and gives the folder with its closing separator alone. That is the form
// folderPath() is compared with in the tests below.
QString joined(const QString &folder, const QString &name)
{
    return withTrailingSeparator(folder) + name;
}

// The item of a folder list that stands for one of the open folder's subfolders.
QModelIndex subfolderItem(FolderList *folders, const QString &name)
{
    // The search starts at the first top-level item and goes down through the whole tree, stopping
    // at the first exact match. A folder higher up in the chain with the same text would be found
    // before the subfolder, so the names asked for should not occur in the path above.
    const QModelIndexList found = folders->model()->match(
        folders->model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly | Qt::MatchRecursive);
    // With no match, value(0) gives an invalid index instead of reading past the end of an empty
    // list, so callers check isValid() before they use it.
    return found.value(0);
}

// Answers the limit dialog: with a reply, or by Cancel when there is none. It records the
// dialog's texts.
struct LimitDialogSeen
{
    // All three stay null until a limit dialog has been seen, so an empty title tells a test that
    // the dialog never came up.
    QString title, prompt, initial;
};
// Call this before the action that opens the dialog, because the answer is set up for the next
// modal window. The result is filled in later, while the dialog is open. Caller and callback share
// its ownership, so it stays valid whichever of them lets go first.
std::shared_ptr<LimitDialogSeen> answerLimitDialog(const std::optional<QString> &reply)
{
    auto seen = std::make_shared<LimitDialogSeen>();
    answerNextModal([seen, reply](QWidget *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        // Some other modal window is closed without an answer, which ends its wait. The recorded
        // texts then stay empty, and the test fails on its checks.
        if (!input) {
            dialog->close();
            return;
        }
        // The texts are read before the reply is typed in. Afterwards, textValue() would return
        // the reply and no longer the value the dialog offered at first.
        seen->title = input->windowTitle();
        seen->prompt = input->labelText();
        seen->initial = input->textValue();
        if (reply) {
            input->setTextValue(*reply);
            input->accept();
        } else {
            input->reject();
        }
    });
    return seen;
}

// The window's lists as the listing commands see them, without a window: a folder of files
// whose names are given, and what the commands put into the list box.
class FakeLists : public ListingControls
{
public:
    platform::NativeString opened;
    // The names the commands choose from. They are the same whatever folder was asked for, so a
    // test fills them once before it runs a command.
    NativeNames names;
    QStringList shown;      // the list box
    bool edited = true;     // the edit box holds a name
    int rereads = 0;
    // Stays empty until showFilesOf() is called, which is how a test tells a command that points
    // the file list at a folder from one that just rereads it.
    platform::NativeString filesOf;

    QString pickedDrive() const override { return QStringLiteral("/"); }
    void showDriveOfOpenFolder() override {}
    const platform::NativeString &openedFolder() const override { return opened; }
    bool openFolder(const QString &) override { return true; }
    bool showFilesOf(const platform::NativeString &folder) override
    {
        filesOf = folder;
        return true;
    }
    // Only counts the calls, as the names given do not change. A test can then check that a
    // command reread the files exactly once or not at all.
    void rereadFiles() override { ++rereads; }
    const platform::NativeString &filesFolder() const override { return filesOf; }
    const NativeNames &files() const override { return names; }
    void clearLongNames() override { shown.clear(); }
    // Adds to what is there and does not replace it, so entries from an earlier listing remain
    // unless the command has called clearLongNames() first. The names are kept as displayed text,
    // which is what the tests compare.
    void appendLongNames(NativeNames entries) override
    {
        for (qsizetype i = 0; i < entries.size(); ++i)
            shown << displayName(entries.at(i));
    }
    void clearEditedName() override { edited = false; }
};
}

// Qt Test runs the private slots as tests in the order they are declared. A slot whose name ends
// in _data is not a test itself: it fills the table of rows for the slot of the same name without
// the ending, which then runs once for each row.
class TestListing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void limitReply_data();
    void limitReply();
    void longNames_data();
    void longNames();
    void takenLimit();
    void volumeFilter_data();
    void volumeFilter();
    void rootAlwaysOffered_data();
    void rootAlwaysOffered();

    void lengthDialog();
    void lengthDialogFitsItsTitle();
    void refusedReplyChangesNothing_data();
    void refusedReplyChangesNothing();
    void limitListsAgain_data();
    void limitListsAgain();
    void addPathsBeforeAnyFolderChange();
    void addPathsInRootFolder();
    void delPathsReadsTheFolderAgain();
    void folderChangeListsBareNames();
    void driveChangeListsEachNameOnce();
    void listedFolderRemoved();
    void foldersThatShowAlike();
    void folderListRows();
    void unreadableFolderKeepsTheLastOne_data();
    void unreadableFolderKeepsTheLastOne();
    void unreadableStartFolderIsLeft_data();
    void unreadableStartFolderIsLeft();
    void pickOfTheShownDrive_data();
    void pickOfTheShownDrive();
    void busyCursorWhileListing();
    void commandsOnTheirLists_data();
    void commandsOnTheirLists();

private:
    // Declared outside the slots section, so that Qt Test does not take it for a test.
    void triggerLength(Searcher &window, const std::optional<QString> &reply);
};

void TestListing::limitReply_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("limit"); // -99999: refused
    // Lies outside the range of qint16, so it cannot be mistaken for a limit that a reply really
    // gives.
    const int refused = -99999;
    QTest::newRow("plain") << "70" << 70;
    QTest::newRow("blanks around") << "  126 " << 126;
    QTest::newRow("plus sign") << "+5" << 5;
    QTest::newRow("negative") << "-3" << -3;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("leading zeros") << "0064" << 64;
    // A reply with a fraction is rounded, and an exact half goes to the even neighbour: 70.5 lies
    // between 70 and 71 and gives 70, while 71.5 gives 72. Rounding halves upwards would pass the
    // second row but fail this one.
    QTest::newRow("half goes to even, down") << "70.5" << 70;
    QTest::newRow("half goes to even, up") << "71.5" << 72;
    QTest::newRow("above a half") << "70.51" << 71;
    QTest::newRow("below a half") << "70.49" << 70;
    QTest::newRow("negative half") << "-70.5" << -70;
    QTest::newRow("fraction only") << ".6" << 1;
    QTest::newRow("largest") << "32767" << 32767;
    QTest::newRow("smallest") << "-32768" << -32768;
    // The range is checked on the rounded value. 32767.5 lies halfway between the odd 32767 and
    // the even 32768, so it becomes 32768, which no longer fits a qint16.
    QTest::newRow("rounds past largest") << "32767.5" << refused;
    QTest::newRow("one too large") << "32768" << refused;
    QTest::newRow("one too small") << "-32769" << refused;
    QTest::newRow("huge") << "123456789012345678901" << refused;
    QTest::newRow("word") << "seventy" << refused;
    QTest::newRow("number and word") << "70 chars" << refused;
    QTest::newRow("empty") << "" << refused;
    QTest::newRow("blanks") << "   " << refused;
    QTest::newRow("point alone") << "." << refused;
    QTest::newRow("sign alone") << "-" << refused;
}

void TestListing::limitReply()
{
    QFETCH(QString, reply);
    QFETCH(int, limit);
    const std::optional<qint16> parsed = parseNameLimit(reply);
    // A refused reply has to give an empty optional, not a limit of 0, since 0 is a valid reply
    // with a row of its own. When the check fails, the message shows the number that was parsed by
    // mistake.
    if (limit == -99999)
        QVERIFY2(!parsed, qPrintable(QString::number(parsed.value_or(0))));
    else
        QCOMPARE(parsed, std::optional<qint16>(qint16(limit)));
}

// The listing alone, without a window: the names, or folder and name, that reach the limit,
// counted in the characters shown, with a name that is not UTF-8 kept to its exact bytes.
void TestListing::longNames_data()
{
    QTest::addColumn<QByteArray>("folder"); // empty: the bare names are listed
    QTest::addColumn<int>("threshold");     // for the bare names
    QTest::addColumn<QList<QByteArray>>("files");
    QTest::addColumn<QList<QByteArray>>("listed");
    // One character below the limit of 64, exactly on it and one above. ASCII letters make the
    // byte count and the character count the same, so these names test the comparison alone.
    const QByteArray a63(63, 'a'), a64(64, 'a'), a65(65, 'a');
    QTest::newRow("63 is short, 64 and 65 reach the limit")
        << QByteArray() << 64 << QList<QByteArray>{a63, a64, a65} << QList<QByteArray>{a64, a65};
    QTest::newRow("any threshold") << QByteArray() << 60 << QList<QByteArray>{a63, "b"}
                                   << QList<QByteArray>{a63};
    // The stray byte 0xff counts as one character, so with 63 letters the first name reaches 64
    // and is listed. The second begins with two bytes of an unfinished three-byte sequence, which
    // together count as one: 1 + 62 = 63, too short. Counting each bad byte by itself would make
    // it 64 and list it.
    QTest::newRow("a byte that is not UTF-8 counts as one character")
        << QByteArray() << 64 << QList<QByteArray>{"\xff" + a63, "\xe2\x82" + QByteArray(62, 'a')}
        << QList<QByteArray>{"\xff" + a63};
    // Forty times U+00E9 takes 80 bytes in UTF-8 but shows as 40 characters, so it stays below 64.
    // A count of bytes would list it.
    QTest::newRow("characters, not bytes") << QByteArray() << 64
        << QList<QByteArray>{QString(40, QChar(0xe9)).toUtf8()} << QList<QByteArray>();
    // The prefix "/f/" adds 3 characters: 3 + 61 = 64 is listed, 3 + 60 = 63 is not. The threshold
    // column is not read in rows that have a folder.
    QTest::newRow("the folder with its separator counts") << QByteArray("/f") << 0
        << QList<QByteArray>{QByteArray(61, 'a'), QByteArray(60, 'b')}
        << QList<QByteArray>{"/f/" + QByteArray(61, 'a')};
    // For the root the prefix is the single character "/": 1 + 63 = 64 is listed, 1 + 62 = 63 is
    // not. Adding another separator would bring the second name up to 64 and list it too.
    QTest::newRow("the root has a separator of its own") << QByteArray("/") << 0
        << QList<QByteArray>{a63, QByteArray(62, 'b')} << QList<QByteArray>{"/" + a63};
}

void TestListing::longNames()
{
    QFETCH(QByteArray, folder);
    QFETCH(int, threshold);
    QFETCH(QList<QByteArray>, files);
    QFETCH(QList<QByteArray>, listed);
    NativeNames names;
    for (const QByteArray &file : std::as_const(files))
        names.append(file.toStdString());
    LongNameListing listing;
    QCOMPARE(listing.folder(), QString());
    NativeNames found;
    // Bare names are picked by a static function that is handed its threshold. Whole paths depend
    // on what the listing object holds, its folder and its limit, so the folder has to be set
    // before longPaths() is called. The limit is left at its starting value.
    if (folder.isEmpty()) {
        found = LongNameListing::namesAtLeast(names, threshold);
    } else {
        listing.setFolder(folder.toStdString());
        QCOMPARE(listing.folder(), withTrailingSeparator(QString::fromUtf8(folder)));
        found = listing.longPaths(names);
    }
    // The entries are compared as raw bytes taken with their size, not as displayed text, because
    // two different names that are not UTF-8 can look the same once displayed.
    QList<QByteArray> got;
    for (qsizetype i = 0; i < found.size(); ++i)
        got << QByteArray(found.at(i).data(), qsizetype(found.at(i).size()));
    QCOMPARE(got, listed);
}

// An accepted reply replaces the limit and takeLimit() returns true. A refused one returns false
// and has to leave the last accepted limit in place, so 70 is still there after a word and after a
// null string.
void TestListing::takenLimit()
{
    LongNameListing listing;
    QCOMPARE(listing.limit(), qint16(64));
    QVERIFY(listing.takeLimit(QStringLiteral(" 70 ")));
    QCOMPARE(listing.limit(), qint16(70));
    QVERIFY(!listing.takeLimit(QStringLiteral("seventy")));
    QVERIFY(!listing.takeLimit(QString()));
    QCOMPARE(listing.limit(), qint16(70));
}

void TestListing::volumeFilter_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("offered");
    QTest::newRow("root even as overlay") << "/" << QByteArray("overlay") << true;
    QTest::newRow("home") << "/home" << QByteArray("ext4") << true;
    QTest::newRow("usb stick") << "/media/ann/STICK" << QByteArray("vfat") << true;
    QTest::newRow("removable under /run") << "/run/media/ann/CD" << QByteArray("iso9660") << true;
    // This row and the tmpfs one at /mnt/scratch both lie under /mnt and differ in the answer, so
    // the place of the mount alone cannot decide: the file system type has to count as well.
    QTest::newRow("network share") << "/mnt/share" << QByteArray("nfs4") << true;
    QTest::newRow("proc") << "/proc" << QByteArray("proc") << false;
    QTest::newRow("sysfs") << "/sys" << QByteArray("sysfs") << false;
    QTest::newRow("cgroup") << "/sys/fs/cgroup" << QByteArray("cgroup2") << false;
    QTest::newRow("devices") << "/dev" << QByteArray("devtmpfs") << false;
    QTest::newRow("tmpfs under /run") << "/run/user/1000" << QByteArray("tmpfs") << false;
    QTest::newRow("memory, not a volume") << "/mnt/scratch" << QByteArray("tmpfs") << false;
    QTest::newRow("snap") << "/snap/core/1" << QByteArray("squashfs") << false;
}

void TestListing::volumeFilter()
{
    QFETCH(QString, root);
    QFETCH(QByteArray, type);
    QFETCH(bool, offered);
    QCOMPARE(isUserVolume(root, type), offered);
}

void TestListing::rootAlwaysOffered_data()
{
    // Each entry of this column is written as mount point, colon, file system type, and the test
    // takes it apart again.
    QTest::addColumn<QStringList>("mounted");
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("root mounted") << QStringList{"/:ext4", "/proc:proc", "/home:ext4"}
                                  << QStringList{"/", "/home"};
    // The root folder is expected first in the result although no mount with that path is given.
    // The other volumes follow in the order they were mounted in.
    QTest::newRow("root no mount point") << QStringList{"/proc:proc", "/home:ext4", "/media/ann/CD:iso9660"}
                                         << QStringList{"/", "/home", "/media/ann/CD"};
    QTest::newRow("only kernel file systems") << QStringList{"/proc:proc", "/sys:sysfs"} << QStringList{"/"};
    QTest::newRow("nothing mounted") << QStringList{} << QStringList{"/"};
}

void TestListing::rootAlwaysOffered()
{
    QFETCH(QStringList, mounted);
    QFETCH(QStringList, offered);
    QList<MountedVolume> volumes;
    // The first section up to the colon is the mount point, the rest is the type: "/home:ext4"
    // gives "/home" and "ext4". The last member is left empty, as the comparison uses the root
    // paths alone.
    for (const QString &volume : mounted)
        volumes.append({volume.section(u':', 0, 0), volume.section(u':', 1).toLatin1(), QString()});
    QStringList roots;
    for (const MountedVolume &volume : offeredVolumes(volumes))
        roots << volume.rootPath;
    QCOMPARE(roots, offered);
}

// Runs the length command with a prepared answer. The answer comes first because the dialog is
// modal and has been dealt with by the time trigger() returns. A failed check here leaves this
// helper but not the test that called it, which goes on to its own checks.
void TestListing::triggerLength(Searcher &window, const std::optional<QString> &reply)
{
    const std::shared_ptr<LimitDialogSeen> seen = answerLimitDialog(reply);
    window.findChild<QAction *>(ObjectNames::lengthItem)->trigger();
    QVERIFY(!seen->title.isEmpty());
}

void TestListing::lengthDialog()
{
    TempFolder folder;
    // The lengths lie on both sides of the starting limit of 64 and of the new limit of 70, so a
    // limit that is off by one changes the list: 69 must drop out and 70 must stay.
    for (int length : {63, 64, 69, 70, 80})
        folder.createFile(nameOfLength(length));
    WindowInFolder window(folder.path());

    std::shared_ptr<LimitDialogSeen> seen = answerLimitDialog(QStringLiteral("70"));
    window->findChild<QAction *>(ObjectNames::lengthItem)->trigger();
    QCOMPARE(seen->title, QStringLiteral("New FileName Length (Joliet = 64 & Romeo = 126)"));
    QCOMPARE(seen->prompt, QStringLiteral("Enter a New FileName Length"));
    QCOMPARE(seen->initial, QStringLiteral("64"));
    QCOMPARE(window->nameLimit(), qint16(70));
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entries(), (QStringList{nameOfLength(70), nameOfLength(80)}));

    // A negative number is a valid limit. The dialog opened here still offers 70, and the one
    // after it has to offer -5, so each dialog starts from the limit the previous one set.
    seen = answerLimitDialog(QStringLiteral("-5"));
    window->findChild<QAction *>(ObjectNames::lengthItem)->trigger();
    QCOMPARE(seen->initial, QStringLiteral("70"));
    // This dialog is opened just to see the value it offers, then cancelled, so the limit is not
    // changed again.
    seen = answerLimitDialog(std::nullopt);
    window->findChild<QAction *>(ObjectNames::lengthItem)->trigger();
    QCOMPARE(seen->initial, QStringLiteral("-5"));
    QVERIFY(!QApplication::activeModalWidget());
}

void TestListing::lengthDialogFitsItsTitle()
{
    TempFolder folder;
    WindowInFolder window(folder.path());
    int width = 0;
    // The width is taken while the dialog is open, since its frame exists only then. It stays 0 if
    // no dialog comes up, and the check below fails.
    answerNextModal([&width](QWidget *dialog) {
        width = dialog->frameGeometry().width();
        dialog->close();
    });
    window->findChild<QAction *>(ObjectNames::lengthItem)->trigger();

    // A title bar shows its title beside the window's icon and at least two buttons, each
    // about as wide as the bar is high, in a font that is often bold.
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    const int title = metrics.horizontalAdvance(QStringLiteral("New FileName Length (Joliet = 64 & Romeo = 126)"));
    // Three bar heights stand for the icon and two buttons. With a title of 500 pixels and a font
    // height of 20, the dialog has to be at least 560 pixels wide.
    QVERIFY2(width >= title + 3 * metrics.height(),
             qPrintable(QStringLiteral("%1 pixels for a title of %2").arg(width).arg(title)));
    QVERIFY(width <= window->screen()->availableGeometry().width());
}

void TestListing::refusedReplyChangesNothing_data()
{
    QTest::addColumn<std::optional<QString>>("reply");
    // An optional without a value presses Cancel. The next row has a value that is an empty
    // string, which accepts the dialog with an empty field. These are two different ways out, and
    // both must leave the window alone.
    QTest::newRow("cancel") << std::optional<QString>();
    QTest::newRow("empty field") << std::optional<QString>(QString());
    QTest::newRow("word") << std::optional<QString>(QStringLiteral("long"));
    QTest::newRow("out of range") << std::optional<QString>(QStringLiteral("32768"));
}

void TestListing::refusedReplyChangesNothing()
{
    QFETCH(std::optional<QString>, reply);
    TempFolder folder;
    folder.createFile(nameOfLength(64, QStringLiteral("a")));
    folder.createFile(nameOfLength(70, QStringLiteral("b")));
    WindowInFolder window(folder.path());
    auto *list = window.control<ListBox>(ObjectNames::longNames);
    auto *text = window.control<TextBox>(ObjectNames::nameEdit);
    // The row is selected before the text is set, because selecting an entry puts text into the
    // edit box and would overwrite what is meant to be under way.
    list->setCurrentIndex(list->model()->index(1, 0));
    text->setText(QStringLiteral("being edited"));
    folder.createFile(nameOfLength(90, QStringLiteral("c"))); // would show in a new listing

    triggerLength(*window, reply);
    QCOMPARE(window->nameLimit(), qint16(64));
    QCOMPARE(text->text(), QStringLiteral("being edited"));
    // Still two entries, although the folder now holds a third file of 90 characters that is over
    // the limit. A new listing would show three and lose the selected row.
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->currentRow(), 1);
}

void TestListing::limitListsAgain_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QList<int>>("listed");
    // Accepting the limit that is already in force still lists again: the file of 99 characters,
    // made after the window, has to appear.
    QTest::newRow("unchanged limit") << "64" << QList<int>{64, 70, 99};
    QTest::newRow("zero lists every file") << "0" << QList<int>{1, 63, 64, 70, 99};
    QTest::newRow("negative lists every file") << "-40" << QList<int>{1, 63, 64, 70, 99};
    // The longest file has 99 characters, so a limit of 126 leaves the list empty.
    QTest::newRow("romeo") << "126" << QList<int>{};
}

void TestListing::limitListsAgain()
{
    QFETCH(QString, reply);
    QFETCH(QList<int>, listed);
    TempFolder folder;
    // Each file is tagged with its own length. As text, these tags sort in the same order as the
    // numbers, so the expected entries can be built in the order of the row.
    for (int length : {1, 63, 64, 70})
        folder.createFile(nameOfLength(length, QString::number(length)));
    WindowInFolder window(folder.path());
    // After "Add Paths" and an edit, the limit lists bare names of a folder read anew.
    window.control<QPushButton>(ObjectNames::addPaths)->click();
    // Set after the click on "Add Paths", so that it is the limit command that has to clear it.
    window.control<TextBox>(ObjectNames::nameEdit)->setText(QStringLiteral("edited"));
    folder.createFile(nameOfLength(99, QStringLiteral("99")));

    triggerLength(*window, reply);
    QStringList expected;
    // Bare names are expected although whole paths were in the list before, so the new limit does
    // not carry the path listing on.
    for (int length : listed)
        expected << nameOfLength(length, QString::number(length));
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entries(), expected);
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->currentRow(), -1);
    QCOMPARE(window.control<TextBox>(ObjectNames::nameEdit)->text(), QString());
    QCOMPARE(window->windowTitle(), QStringLiteral("Brevitool:  0"));
}

void TestListing::addPathsBeforeAnyFolderChange()
{
    TempFolder folder;
    const QString prefix = joined(folder.path(), QString());
    // The length of name that brings folder and name to exactly 64 characters. With a prefix of 20
    // it is 44: the name of 43 makes 63 and is left out, 44 makes 64 and is listed, and 74 makes
    // 94.
    const int shortest = 64 - int(prefix.size());
    // A long path to the temporary folder would leave too little room for the names, as even the
    // shorter one needs space for its tag.
    QVERIFY(shortest > 2);
    const QStringList names{nameOfLength(shortest - 1, QStringLiteral("a")), nameOfLength(shortest, QStringLiteral("b")),
                            nameOfLength(shortest + 30, QStringLiteral("c"))};
    for (const QString &name : names)
        folder.createFile(name);
    WindowInFolder window(folder.path());
    // The window has a folder open from the start, but folderPath() stays empty until a command
    // has listed it. "Add Paths" therefore has to find the folder itself.
    QCOMPARE(window->folderPath(), QString());

    window.control<QPushButton>(ObjectNames::addPaths)->click();
    QCOMPARE(window->folderPath(), prefix);
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entries(), (QStringList{prefix + names[1], prefix + names[2]}));
}

void TestListing::addPathsInRootFolder()
{
    TempFolder folder;
    WindowInFolder window(folder.path());
    auto *folders = window.control<FolderList>(ObjectNames::folders);
    QVERIFY(folders->setPath(QDir::rootPath()));
    QCOMPARE(folders->path(), QDir::toNativeSeparators(QDir::rootPath()));
    // A limit of 0 lets each file of the root folder through, so the number of entries can be
    // compared with the file list without knowing what the folder holds.
    triggerLength(*window, QStringLiteral("0"));
    window.control<QPushButton>(ObjectNames::addPaths)->click();

    QCOMPARE(window->folderPath(), QDir::toNativeSeparators(QDir::rootPath()));
    const QStringList entries = window.control<ListBox>(ObjectNames::longNames)->entries();
    QCOMPARE(entries.size(), window.control<FileList>(ObjectNames::files)->count());
    for (const QString &entry : entries) {
        QVERIFY2(entry.startsWith(window->folderPath()), qPrintable(entry));
        // The root path already ends with the separator, so what follows the prefix must be the
        // name itself: "/name" and not "//name".
        QVERIFY2(!entry.mid(window->folderPath().size()).startsWith(QDir::separator()), qPrintable(entry));
    }
}

void TestListing::delPathsReadsTheFolderAgain()
{
    TempFolder folder;
    folder.createFile(nameOfLength(64, QStringLiteral("old")));
    WindowInFolder window(folder.path());
    auto *list = window.control<ListBox>(ObjectNames::longNames);
    auto *text = window.control<TextBox>(ObjectNames::nameEdit);
    window.control<QPushButton>(ObjectNames::addPaths)->click();
    QCOMPARE(list->entries(), QStringList{joined(folder.path(), nameOfLength(64, QStringLiteral("old")))});

    // Selecting the entry fills the edit box, as the next check confirms. Without that, the later
    // check for an empty box would prove nothing.
    list->setCurrentIndex(list->model()->index(0, 0));
    QVERIFY(!text->text().isEmpty());
    // Made after the listing, so it can appear only if the button reads the folder again.
    folder.createFile(nameOfLength(65, QStringLiteral("new")));
    window.control<QPushButton>(ObjectNames::delPaths)->click();
    // The file tagged "new" was made last but is expected first: the order is neither that of
    // creation nor that of the earlier list.
    QCOMPARE(list->entries(), (QStringList{nameOfLength(65, QStringLiteral("new")), nameOfLength(64, QStringLiteral("old"))}));
    QCOMPARE(list->currentRow(), -1);
    QCOMPARE(text->text(), QString());
    QCOMPARE(window->windowTitle(), QStringLiteral("Brevitool:  0"));
}

void TestListing::folderChangeListsBareNames()
{
    TempFolder folder;
    folder.createFile(nameOfLength(64, QStringLiteral("top")));
    folder.createDir(QStringLiteral("inner"));
    folder.createFile(QStringLiteral("inner/") + nameOfLength(70, QStringLiteral("in")));
    WindowInFolder window(folder.path());
    auto *folders = window.control<FolderList>(ObjectNames::folders);

    // Opening the subfolder as the user does: select it and press Enter.
    const QModelIndex inner = subfolderItem(folders, QStringLiteral("inner"));
    QVERIFY(inner.isValid());
    folders->setCurrentIndex(inner);
    QTest::keyClick(folders, Qt::Key_Return);

    const QString innerPath = joined(folder.path(), QStringLiteral("inner"));
    // The folder list, the file list and the window's own folder path have to agree after the
    // change. Only the last of them ends with a separator. The list box must hold the subfolder's
    // file alone, without the one from the folder above.
    QCOMPARE(folders->path(), innerPath);
    QCOMPARE(window.control<FileList>(ObjectNames::files)->path(), innerPath);
    QCOMPARE(window->folderPath(), joined(innerPath, QString()));
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entries(), QStringList{nameOfLength(70, QStringLiteral("in"))});
}

void TestListing::driveChangeListsEachNameOnce()
{
    TempFolder start, other;
    start.createFile(nameOfLength(64, QStringLiteral("start")));
    for (const QString &tag : {QStringLiteral("a"), QStringLiteral("b")})
        other.createFile(nameOfLength(64, tag));
    other.createFile(QStringLiteral("short"));
    WindowInFolder window(start.path());
    auto *drives = window.control<DriveList>(ObjectNames::drives);
    // Two temporary folders stand in for drives, so the test needs no second volume.
    drives->setDrives({start.path(), other.path()});
    window.control<TextBox>(ObjectNames::nameEdit)->setText(QStringLiteral("edited"));

    drives->setDrive(other.path());
    QCOMPARE(window.control<FolderList>(ObjectNames::folders)->path(), other.path());
    QCOMPARE(window.control<FileList>(ObjectNames::files)->path(), other.path());
    QCOMPARE(window->folderPath(), joined(other.path(), QString()));
    // A change of drive also changes the folder, so the listing could be added twice. Comparing
    // the whole list catches a repeated name as well as one left from the first folder. "short"
    // stays below the limit.
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entries(), (QStringList{nameOfLength(64, QStringLiteral("a")), nameOfLength(64, QStringLiteral("b"))}));
    QCOMPARE(window.control<TextBox>(ObjectNames::nameEdit)->text(), QString());
}

void TestListing::listedFolderRemoved()
{
    TempFolder parent;
    parent.createDir(QStringLiteral("listed"));
    const QString listed = joined(parent.path(), QStringLiteral("listed"));
    parent.createFile(QStringLiteral("listed/") + nameOfLength(64));
    WindowInFolder window(listed);
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->count(), 1);
    // The folder goes away without the window being told, so its entry is still in the list box
    // when the button is clicked.
    QVERIFY(QDir(listed).removeRecursively());

    // The answer has to be ready before the click, as the warning is modal and would otherwise
    // keep the click from returning.
    const std::shared_ptr<MessageSeen> message = acceptNextMessage();
    window.control<QPushButton>(ObjectNames::delPaths)->click();
    QVERIFY2(message->text.contains(listed), qPrintable(message->text));
    QVERIFY(message->warningWithOk);
    // The old entry must not outlive the failed reading, while the folder path still names the
    // folder that was listed.
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->count(), 0);
    QCOMPARE(window->folderPath(), joined(listed, QString()));
}

void TestListing::foldersThatShowAlike()
{
    // A folder whose name is not UTF-8 shows like one named with a real U+FFFD; each opens as
    // itself, and its files are listed by their exact bytes.
    TempFolder folder;
    // The literals are written in two parts because a hexadecimal escape takes in each hex digit
    // that follows it: in "\xffdir" the d would become part of the escape.
    for (const QByteArray &name : {QByteArray("\xff" "dir"), QByteArray("\xef\xbf\xbd" "dir")}) {
        folder.createRawDir(name);
        // The file's name starts with the name of its folder, so the entry listed later shows
        // which of the two folders was really opened.
        folder.createRawFile(name + '/' + name + QByteArray(64, 'x'));
    }
    const QString shown = QChar(QChar::ReplacementCharacter) + QStringLiteral("dir");
    {
        WindowInFolder window(folder.path());
        auto *folders = window.control<FolderList>(ObjectNames::folders);
        // Collects the folders that were opened, as which of the two items comes first is not
        // settled here. Two different names at the end prove that each item opened its own folder.
        std::set<platform::NativeString> seen;
        for (int k = 0; k < 2; ++k) {
            // The list is built anew on each opening, so its items are looked up again.
            const QModelIndexList items = folders->model()->match(folders->model()->index(0, 0),
                Qt::DisplayRole, shown, -1, Qt::MatchExactly | Qt::MatchRecursive);
            QCOMPARE(items.size(), 2);
            folders->setCurrentIndex(items.at(k));
            QTest::keyClick(folders, Qt::Key_Return);
            const platform::NativeString opened = folders->nativePath();
            // The last component of the path in its exact bytes: "/tmp/t/name" gives "name". The
            // displayed path would not do, since both folders look the same there.
            const platform::NativeString name = opened.substr(opened.rfind('/') + 1);
            auto *list = window.control<ListBox>(ObjectNames::longNames);
            QCOMPARE(list->count(), 1);
            QCOMPARE(platform::NativeString(list->nativeEntry(0)), name + std::string(64, 'x'));
            QCOMPARE(window.control<FileList>(ObjectNames::files)->nativePath(), opened);
            seen.insert(name);
            // Back to the parent, where both folders are listed again for the next round.
            folders->setPath(folder.path());
        }
        QCOMPARE(seen, (std::set<platform::NativeString>{"\xff" "dir", "\xef\xbf\xbd" "dir"}));
    }
}

void TestListing::unreadableFolderKeepsTheLastOne_data()
{
    QTest::addColumn<bool>("byDrive");
    QTest::newRow("drive not ready") << true;
    QTest::newRow("folder vanished") << false;
}

void TestListing::unreadableFolderKeepsTheLastOne()
{
    QFETCH(bool, byDrive);
    TempFolder folder;
    folder.createFile(nameOfLength(64));
    folder.createDir(QStringLiteral("doomed"));
    const QString missing = byDrive ? joined(folder.path(), QStringLiteral("not-mounted"))
                                    : joined(folder.path(), QStringLiteral("doomed"));
    WindowInFolder window(folder.path());
    auto *drives = window.control<DriveList>(ObjectNames::drives);
    auto *folders = window.control<FolderList>(ObjectNames::folders);
    // Lists the folder once by command, since folderPath() is empty until then and the test checks
    // at the end that it has been kept.
    window.control<QPushButton>(ObjectNames::delPaths)->click();
    const QStringList listed = window.control<ListBox>(ObjectNames::longNames)->entries();
    if (byDrive)
        drives->setDrives({folder.path(), missing});
    const QString drive = drives->drive();

    const std::shared_ptr<MessageSeen> message = acceptNextMessage();
    if (byDrive) {
        drives->setDrive(missing);
    } else {
        // The item is looked up while the folder still exists, and the folder is removed after
        // that. The list then still shows a row that can no longer be opened, as happens when a
        // folder vanishes behind the window.
        const QModelIndex doomed = subfolderItem(folders, QStringLiteral("doomed"));
        QVERIFY(doomed.isValid());
        QVERIFY(QDir(missing).removeRecursively());
        folders->setCurrentIndex(doomed);
        QTest::keyClick(folders, Qt::Key_Return);
    }
    QVERIFY(message->warningWithOk);
    QVERIFY2(message->text.contains(missing), qPrintable(message->text));
    // The message has to carry the system's own text for the error, here that of a missing file or
    // folder, in both ways of getting there.
    QVERIFY2(message->text.contains(qt_error_string(ENOENT)), qPrintable(message->text));

    QCOMPARE(folders->path(), folder.path());
    QCOMPARE(window.control<FileList>(ObjectNames::files)->path(), folder.path());
    QCOMPARE(window->folderPath(), joined(folder.path(), QString()));
    QCOMPARE(drives->drive(), drive);
    // The drive remembered and the item shown in the drive list are checked apart, because a
    // refused pick has already moved the shown item and it has to be set back.
    QCOMPARE(drives->currentData().toString(), drive);
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entries(), listed);
}

void TestListing::unreadableStartFolderIsLeft_data()
{
    QTest::addColumn<bool>("removed");
    QTest::newRow("removed") << true;
    QTest::newRow("no permission to read") << false;
}

void TestListing::unreadableStartFolderIsLeft()
{
    QFETCH(bool, removed);
    // Permission bits do not keep the superuser from reading, so the folder would open and no
    // message would come.
    if (!removed && geteuid() == 0)
        QSKIP("the superuser reads every folder, so none refuses it");
    TempFolder parent, home;
    home.createFile(nameOfLength(70));
    home.createFile(QStringLiteral("short"));
    parent.createDir(QStringLiteral("start"));
    const QString start = parent.filePath(QStringLiteral("start"));
    // With the execute bit alone the folder can still be entered, but its contents cannot be
    // listed.
    if (!removed)
        QFile::setPermissions(start, QFileDevice::ExeOwner);
    // HOME is pointed at a folder with known files, so that the window's fallback can be checked
    // exactly and does not depend on the home of whoever runs the test. The old value is put back
    // at the end.
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());

    // The message comes while the window is made; it is answered as a user would, and the
    // cursor it shows is noted.
    QString title, text;
    std::optional<Qt::CursorShape> cursor;
    // Set up before the window exists, since its constructor is where the message appears. The
    // variables captured by reference are declared outside the window's block and so outlive the
    // call.
    const std::shared_ptr<bool> answered = answerNextModal([&](QWidget *dialog) {
        title = dialog->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            text = box->text();
        if (const QCursor *shown = QGuiApplication::overrideCursor())
            cursor = shown->shape();
        dialog->close();
    });
    {
        WindowInFolder window(start, [&] {
            if (removed)
                QDir(start).removeRecursively();
        });
        QVERIFY(*answered);
        QCOMPARE(title, QStringLiteral("Folder Not Opened"));
        // For a removed folder the message is expected to speak of the "current folder", for one
        // without permission to give its path.
        QVERIFY2(text.contains(removed ? QStringLiteral("current folder") : start), qPrintable(text));
        QVERIFY2(text.contains(qt_error_string(removed ? ENOENT : EACCES)), qPrintable(text));
        // Either no override cursor or an explicit arrow will do: what counts is that the busy
        // cursor is not shown while the user has to answer.
        QVERIFY2(!cursor || *cursor == Qt::ArrowCursor, "the message showed the busy cursor");

        QCOMPARE(window.control<FolderList>(ObjectNames::folders)->path(), home.path());
        QCOMPARE(window.control<FileList>(ObjectNames::files)->path(), home.path());
        QCOMPARE(window->folderPath(), joined(home.path(), QString()));
        // The drive shown is the volume of the home folder where the list offers it, and the
        // root folder where none is known, as in a chroot whose root is no mount point.
        auto *drives = window.control<DriveList>(ObjectNames::drives);
        const QString volume = QDir::toNativeSeparators(QStorageInfo(home.path()).rootPath());
        // findData() gives -1 for a volume the list does not offer, and the root folder is
        // expected then.
        QCOMPARE(drives->drive(),
                 !volume.isEmpty() && drives->findData(volume) >= 0 ? volume : QDir::rootPath());
        QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entries(), QStringList{nameOfLength(70)});
        QCOMPARE(window->nameLimit(), qint16(64));
        QVERIFY(!QApplication::activeModalWidget());
    }
    qputenv("HOME", previousHome);
    // Gives the read permission back, without which the folder's contents could not be listed. For
    // the folder that was removed this has no effect.
    QFile::setPermissions(start, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestListing::folderListRows()
{
    // The chain from the root, each folder the only child of the one above, then the open
    // folder's subfolders in case-insensitive order, each opening as itself.
    TempFolder folder;
    // Three subfolders, because the walk below takes a folder with exactly one child for a link of
    // the chain. With a single subfolder it would go one step too far.
    for (const QString &name : {QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("c")})
        folder.createDir(name);
    folder.createFile(QStringLiteral("file"));
    WindowInFolder window(folder.path());
    auto *folders = window.control<FolderList>(ObjectNames::folders);
    const QAbstractItemModel *model = folders->model();

    QCOMPARE(model->rowCount(), 1);
    QModelIndex open = model->index(0, 0);
    QStringList chain{open.data().toString()};
    while (model->rowCount(open) == 1) {
        const QModelIndex next = model->index(0, 0, open);
        QCOMPARE(next.parent(), open);
        chain.append(next.data().toString());
        open = next;
    }
    // The root's text is the separator itself, so it is put in front as it is and only the rest is
    // joined: "/" and "tmp", "x" give "/tmp/x".
    QCOMPARE(chain.first() + chain.mid(1).join(QDir::separator()), folders->path());
    QCOMPARE(folders->currentIndex(), open);

    QStringList subfolders;
    for (int row = 0; row < model->rowCount(open); ++row) {
        const QModelIndex subfolder = model->index(row, 0, open);
        QCOMPARE(subfolder.parent(), open);
        // The subfolders are leaves in the model, which therefore holds the chain and one level
        // below it, not the whole tree. The plain file must not appear among them.
        QCOMPARE(model->rowCount(subfolder), 0);
        // An item inside a collapsed parent has no rectangle, so this checks that the open folder
        // is shown expanded.
        QVERIFY(folders->visualRect(subfolder).isValid());
        subfolders.append(subfolder.data().toString());
    }
    QCOMPARE(subfolders, (QStringList{"A", "b", "c"}));
    // Row 1 is "b", since "A" comes first.
    folders->setCurrentIndex(model->index(1, 0, open));
    QTest::keyClick(folders, Qt::Key_Return);
    QCOMPARE(folders->path(), joined(folder.path(), QStringLiteral("b")));
}

void TestListing::pickOfTheShownDrive_data()
{
    // What has become of the folder shown when its drive is picked again.
    QTest::addColumn<QString>("shown");
    QTest::newRow("readable") << "readable";
    QTest::newRow("gone") << "gone";
    QTest::newRow("no permission to read") << "unreadable";
}

void TestListing::pickOfTheShownDrive()
{
    QFETCH(QString, shown);
    if (shown == u"unreadable" && geteuid() == 0)
        QSKIP("the superuser reads every folder, so none refuses it");
    TempFolder drive;
    drive.createFile(nameOfLength(64, QStringLiteral("root")));
    drive.createDir(QStringLiteral("inner"));
    const QString inner = drive.filePath(QStringLiteral("inner"));
    drive.createFile(QStringLiteral("inner/") + nameOfLength(64, QStringLiteral("inner")));
    // The window starts in the subfolder while the drive offered is its parent, so picking the
    // drive again could lead away from the folder shown.
    WindowInFolder window(inner);
    auto *drives = window.control<DriveList>(ObjectNames::drives);
    drives->setDrives({drive.path()});
    QCOMPARE(drives->drive(), drive.path());
    auto *text = window.control<TextBox>(ObjectNames::nameEdit);
    text->setText(QStringLiteral("edited"));
    if (shown == u"gone")
        QVERIFY(QDir(inner).removeRecursively());
    else if (shown == u"unreadable")
        QVERIFY(QFile::setPermissions(inner, QFileDevice::ExeOwner));
    // Runs on each way out of the test, a failed check included, so the folder does not stay
    // unreadable. Where it was removed, the call simply fails.
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(inner, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });

    // Picked again, a drive that shows a folder that can be read is no change of drive: the
    // window stays as it is, the name being edited too.
    drives->setDrive(drive.path());
    // A folder that is gone or cannot be read is left for the drive's own folder. The values
    // expected below follow from this one choice.
    const bool left = shown != u"readable";
    const QString folder = left ? drive.path() : inner;
    QCOMPARE(window.control<FolderList>(ObjectNames::folders)->path(), folder);
    QCOMPARE(window.control<FileList>(ObjectNames::files)->path(), folder);
    // Where the pick changes nothing, no listing command has run since the window opened, so the
    // path is still empty.
    QCOMPARE(window->folderPath(), left ? joined(drive.path(), QString()) : QString());
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entries(),
             QStringList{nameOfLength(64, left ? QStringLiteral("root") : QStringLiteral("inner"))});
    QCOMPARE(text->text(), left ? QString() : QStringLiteral("edited"));
    QCOMPARE(drives->drive(), drive.path());
}

void TestListing::busyCursorWhileListing()
{
    TempFolder folder;
    folder.createFile(nameOfLength(64));
    WindowInFolder window(folder.path());
    // The pointer's shape as each listing's entries come into the list box.
    QList<int> shapes;
    const QAbstractItemModel *entries = window.control<ListBox>(ObjectNames::longNames)->model();
    // Emptying the list box may also signal a change, and is skipped because no entries have come
    // in. A shape of -1 stands for no override cursor, which is no value of Qt::CursorShape that a
    // listing should show.
    const auto noteShape = [&shapes, entries] {
        if (entries->rowCount() == 0)
            return;
        const QCursor *shown = QGuiApplication::overrideCursor();
        shapes << (shown ? int(shown->shape()) : -1);
    };
    // Both signals are watched, since entries may arrive as inserted rows or by a reset of the
    // model. The connection is made after the window's first listing, which therefore is not
    // counted.
    connect(entries, &QAbstractItemModel::rowsInserted, this, noteShape);
    connect(entries, &QAbstractItemModel::modelReset, this, noteShape);
    window.control<QPushButton>(ObjectNames::delPaths)->click();
    window.control<QPushButton>(ObjectNames::addPaths)->click();
    triggerLength(*window, QStringLiteral("60"));
    // One shape for each of the three listings. The file of 64 characters reaches both the
    // starting limit and the new one of 60, so none of the lists is empty.
    QCOMPARE(shapes, (QList<int>{Qt::WaitCursor, Qt::WaitCursor, Qt::WaitCursor}));
    // The cursor set for a listing must be taken off again, or the application would stay busy to
    // the eye.
    QVERIFY(!QGuiApplication::overrideCursor());
}

// Each listing command, given the window's lists alone: it points the file list at the open
// folder, drops the edited name, and lists what reaches its threshold, with the folder counted
// where whole paths are listed.
void TestListing::commandsOnTheirLists_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("shortest"); // of the names listed, the folder's length counted
    QTest::addColumn<bool>("paths");
    QTest::newRow("folder change") << "folder" << int(defaultNameLimit) << false;
    QTest::newRow("Del Paths") << "del" << int(defaultNameLimit) << false;
    QTest::newRow("Add Paths") << "add" << int(defaultNameLimit) << true;
    // Three above the default, so the new limit gives a different list from the old one, while
    // names up to five above the default still leave something to list.
    QTest::newRow("new limit") << "limit" << int(defaultNameLimit) + 3 << false;
    // The listing after Save has a threshold of its own, 60, and does not use the limit the
    // commands hold.
    QTest::newRow("after Save") << "save" << 60 << false;
}

void TestListing::commandsOnTheirLists()
{
    QFETCH(QString, command);
    QFETCH(int, shortest);
    QFETCH(bool, paths);
    FakeLists lists;
    // A slash and five characters. With the closing separator the folder counts 7, so for whole
    // paths and a threshold of 64, names are listed from 57 characters on.
    lists.opened = nativeName(QLatin1Char('/') + nameOfLength(5, QStringLiteral("f")));
    const QString folder = displayName(lists.opened) + QLatin1Char('/');
    QStringList expected;
    for (int length = 50; length <= int(defaultNameLimit) + 5; ++length) {
        const QString name = nameOfLength(length);
        lists.names.append(nativeName(name));
        if ((paths ? folder.size() : 0) + length >= shortest)
            expected << (paths ? folder + name : name);
    }
    // An old entry that would stay in front of the new ones if the command did not clear the list
    // first.
    lists.shown << QStringLiteral("left from before");
    ListingCommands commands(lists, nullptr);
    // Has to watch before the command runs, since a spy does not see signals sent earlier.
    QSignalSpy listed(&commands, &ListingCommands::listed);
    if (command == u"folder")
        commands.folderChanged();
    else if (command == u"del")
        commands.delPathsClicked();
    else if (command == u"add")
        commands.addPathsClicked();
    else if (command == u"limit")
        commands.changeLimit(QString::number(shortest));
    else
        commands.listAfterSave();

    QCOMPARE(lists.shown, expected);
    QVERIFY(!lists.edited);
    QCOMPARE(listed.size(), 1);
    // The signal carries the folder with its separator when whole paths are listed, and an empty
    // string for bare names.
    QCOMPARE(listed.at(0).at(0).toString(), paths ? folder : QString());
    // A new limit and the listing after Save stay with the files already shown and reread them
    // once. The other commands point the file list at the open folder and need no reread. An empty
    // filesOf means that showFilesOf() was not called.
    const bool followsFolder = command != u"limit" && command != u"save";
    QCOMPARE(lists.filesOf, followsFolder ? lists.opened : platform::NativeString());
    QCOMPARE(lists.rereads, followsFolder ? 0 : 1);
}

// Supplies main(), which runs the slots of the class. As the class is declared in a source file
// and not in a header, the code moc makes for it has to be included here, after the class.
QTEST_MAIN(TestListing)
#include "test_listing.moc"
