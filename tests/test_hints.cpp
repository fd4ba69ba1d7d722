// SPDX-License-Identifier: MIT
// The hints of the edit box while a name is edited: still too long, taken, clashing on a disc,
// or not a name; and the box's own look whenever the name is fine.

#include "fixture.h"
#include "core/namehint.h"
#include "window/controls/drivelist.h"
#include "window/controls/folderlist.h"
#include "window/controls/listbox.h"
#include "window/controls/textbox.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

namespace {
// checkHint compares these exactly with the box's base colour: amber goes with TooLong alone,
// light red with the other kinds that show a hint.
const QColor amber(255, 226, 160);
const QColor lightRed(255, 204, 204);
// The rows that type a folder before a name build it with the platform's own separator, so that it
// is read as a folder wherever the test runs.
const QString separator = QDir::separator();

// Sets the limit through the "&Length" dialog, as the user does.
void setLimit(Searcher &window, int limit)
{
    // The answer is arranged before the trigger, because the check right after trigger() expects
    // the dialog to have been answered by then.
    const std::shared_ptr<bool> answered = answerNextModal([limit](QWidget *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        input->setTextValue(QString::number(limit));
        input->accept();
    });
    window.findChild<QAction *>(ObjectNames::lengthItem)->trigger();
    // A failed check returns from this helper only; the test function that called it runs on with
    // the failure recorded.
    QVERIFY(*answered);
}

// Picks the entry of the list that shows this name, as a click does.
void pick(WindowInFolder &window, const QString &name)
{
    auto *list = window.control<ListBox>(ObjectNames::longNames);
    // The match is exact, letter case included, so a row that lists a name in both cases picks the
    // one it means. A name that is not listed gives -1, which the next line catches.
    const int row = int(list->entries().indexOf(name));
    QVERIFY2(row >= 0, qPrintable(name));
    list->setCurrentIndex(list->model()->index(row, 0));
}

// Checks the edit box's look: its tint and its tooltip, which also describes it to assistive
// technology after the length; with no hint, the colours of a text box that no hint has touched.
void checkHint(WindowInFolder &window, NameHint::Kind hint, const QString &gist)
{
    auto *text = window.control<TextBox>(ObjectNames::nameEdit);
    // The singular is on purpose: "1 character" and "70 characters" both start with it. The count
    // is that of the whole text, with any spaces or folder in it.
    const QString length = QStringLiteral("%1 character").arg(text->text().size());
    QVERIFY2(text->accessibleDescription().startsWith(length), qPrintable(text->accessibleDescription()));
    QVERIFY2(text->accessibleDescription().endsWith(text->toolTip()), qPrintable(text->accessibleDescription()));
    if (hint == NameHint::None) {
        QCOMPARE(text->toolTip(), QString());
        // A fresh box under the same parent inherits the same colours, so the comparison holds
        // under any application palette, the dark one of tintReadableOnDarkColours() too.
        const TextBox untouched(text->parentWidget());
        QCOMPARE(text->palette(), untouched.palette());
        // Equal colours are not enough: a box with a palette set on it, even one that looks the
        // same, keeps this attribute. It must be gone, so that the box has no colours of its own
        // left over from a hint.
        QVERIFY(!text->testAttribute(Qt::WA_SetPalette));
        return;
    }
    QVERIFY2(text->toolTip().contains(gist), qPrintable(text->toolTip()));
    QCOMPARE(text->palette().color(QPalette::Base), hint == NameHint::TooLong ? amber : lightRed);
}

// One value for each command that lists the folder anew; the switch in listingRefreshesHint()
// carries it out.
enum class Listing { FolderChange, DriveChange, DelPaths, AddPaths, Length, Save };
}
// Qt Test passes the columns of a row as QVariant, which needs both enums declared as metatypes;
// the macro has to stand outside the namespace.
Q_DECLARE_METATYPE(NameHint::Kind)
Q_DECLARE_METATYPE(Listing)

class TestHints : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs a slot once for each row that the slot of the same name with _data fills in,
    // and cleanup() after each run.
    void cleanup();
    void hint_data();
    void hint();
    void listingRefreshesHint_data();
    void listingRefreshesHint();
    void fineNameKeepsTheDefaultLook();
    void pickOfTheTypedName();
    void pickAfterAddPaths();
    void tintReadableOnDarkColours();
    void namesThatFoldAlike_data();
    void namesThatFoldAlike();
};

// A test leaves no window and no volume behind.
void TestHints::cleanup()
{
    // The test function has returned by now, so its local window and folders are already
    // destroyed; what is still found here was really left.
    const QString left = leftBehind();
    QVERIFY2(left.isEmpty(), qPrintable(left));
}

// The rows also fix which hint wins when several apply: NotAName comes before Taken, and Taken
// before both Clashes and TooLong. A change in that order shows up in the rows that combine two
// conditions.
void TestHints::hint_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("picked"); // a listed file picked before the edit, or none
    QTest::addColumn<NameHint::Kind>("hint");
    // A part of the tooltip, not all of it. It is empty in the rows without a hint, where
    // checkHint wants the tooltip itself to be empty.
    QTest::addColumn<QString>("gist");

    const QString long70 = nameOfLength(70);
    const QStringList none;
    // Returns a reference, since the values streamed after the call must land in the row that Qt
    // Test keeps.
    auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };

    // An empty box gives no hint, whereas the row of only spaces further down is NotAName.
    row("empty box: nothing edited") << "" << 64 << none << none << "" << NameHint::None << "";
    row("short new name") << "notes.txt" << 64 << QStringList{"other.txt"} << QStringList{"sub"}
                          << "" << NameHint::None << "";
    row("one below the limit") << nameOfLength(63) << 64 << none << none << "" << NameHint::None << "";
    // A name has to stay below the limit, so the excess is length - limit + 1: here 64 - 64 + 1 =
    // 1, for 70 characters 7, and for 130 against 126 it is 5.
    row("at the limit") << nameOfLength(64) << 64 << none << none << ""
                        << NameHint::TooLong << "64 characters: 1 more to remove for the limit of 64";
    // The name exists in the folder, but as the picked file's own it is not taken, which leaves
    // its length to complain about. The same text without a pick is Taken, in a row below.
    row("picked entry of 70, unchanged") << long70 << 64 << QStringList{long70} << none << long70
                        << NameHint::TooLong << "70 characters: 7 more to remove for the limit of 64";
    row("Romeo limit") << nameOfLength(130) << 126 << none << none << ""
                       << NameHint::TooLong << "130 characters: 5 more to remove for the limit of 126";
    // The excess is 1 - 0 + 1 = 2, more than the name has, so the hint gives no number to remove.
    row("limit 0 leaves no room") << "a" << 0 << none << none << ""
                                  << NameHint::TooLong << "1 character: the limit of 0 leaves no room";
    // The excess is 2 - 2 + 1 = 1, which leaves one character of the name: the shortest case that
    // still gets a number.
    row("excess one short of the name") << "ab" << 2 << none << none << ""
                                        << NameHint::TooLong << "2 characters: 1 more to remove for the limit of 2";
    // The excess is 1 - 1 + 1 = 1, the whole name, so no room is left, as with limit 0.
    row("excess as long as the name") << "a" << 1 << none << none << ""
                                      << NameHint::TooLong << "1 character: the limit of 1 leaves no room";
    // The text has 67 characters and the name 63. The hint goes by the name, while the window
    // title that hint() checks counts all 67.
    row("spaces around the name do not count")
        << "  " + nameOfLength(63) + "  " << 64 << none << none << "" << NameHint::None << "";
    row("a folder in the text does not count")
        << separator + "elsewhere" + separator + nameOfLength(63) << 64 << none << none << ""
        << NameHint::None << "";

    row("taken by a file") << "report.txt" << 64 << QStringList{"report.txt"} << none << ""
                           << NameHint::Taken << "A file named report.txt exists already in this folder";
    row("taken by a subfolder") << "Photos" << 64 << none << QStringList{"Photos"} << ""
                                << NameHint::Taken << "A folder named Photos exists already";
    // Only the part after the last separator is looked up, and in the window's folder, whatever
    // folder was typed before it.
    row("taken, folder typed before the name")
        << separator + "other" + separator + "report.txt" << 64 << QStringList{"report.txt"} << none
        << "" << NameHint::Taken << "A file named report.txt exists";
    row("taken by a short file while too long") << long70 << 64 << QStringList{long70} << none << ""
                                                << NameHint::Taken << "exists already";
    // The pick excuses just the picked file: its name is the upper-case one, so the typed
    // lower-case name belongs to another file.
    row("another file, not the picked one, has the name")
        << long70 << 64 << QStringList{long70, long70.toUpper()} << none << long70.toUpper()
        << NameHint::Taken << "A file named " + long70 + " exists";
    // Both files match when letter case is ignored; the exact match must be the one reported.
    row("taken wins over a clash") << "a.txt" << 64 << QStringList{"a.txt", "A.TXT"} << none << ""
                                   << NameHint::Taken << "A file named a.txt exists";

    row("clashes with a file")
        << "report.TXT" << 64 << QStringList{"Report.txt"} << none << ""
        << NameHint::Clashes << "A file named Report.txt differs only in letter case";
    row("clashes with a subfolder")
        << "PHOTOS" << 64 << none << QStringList{"photos"} << ""
        << NameHint::Clashes << "A folder named photos differs only in letter case";
    // The two names differ in a letter outside ASCII, so folding only A to Z would miss the clash.
    row("clashes beyond ASCII") << "\u00e4rger.txt" << 64 << QStringList{"\u00c4rger.txt"} << none
                                << "" << NameHint::Clashes << "differs only in letter case";
    // The one file that differs in letter case is the picked file itself, which does not clash
    // with its own new name; only the length is left to report.
    row("picked file renamed in letter case only")
        << long70.toUpper() << 64 << QStringList{long70} << none << long70
        << NameHint::TooLong << "70 characters: 7 more to remove";

    // Nothing remains once the spaces around the name are dropped, and likewise nothing follows
    // the separator in the next row.
    row("only spaces") << "   " << 64 << none << none << ""
                       << NameHint::NotAName << "The name is empty";
    row("ends in a separator") << "sub" + separator << 64 << none << none << ""
                               << NameHint::NotAName << "The name is empty";
    row("dot") << "." << 64 << none << none << "" << NameHint::NotAName << "cannot be . or ..";
    row("dot dot") << ".." << 64 << none << none << "" << NameHint::NotAName << "cannot be . or ..";
    // Each pair is a row's name and the text to type. U+2028 and U+2029 are separators rather than
    // control characters in Unicode, yet they break lines and get the same hint.
    const std::pair<const char *, const char *> controls[] = {
        {"line break", "a\r\nb"}, {"tab", "a\tb"}, {"delete", "a\x7f"}, {"U+0001", "\x01"},
        {"next line U+0085", "a\u0085b"}, {"line separator U+2028", "a\u2028b"},
        {"paragraph separator U+2029", "a\u2029b"}};
    for (const auto &[what, control] : controls) {
        row(what) << control << 64 << none << none << "" << NameHint::NotAName
                  << "control character";
    }
    // The last character is the slash that is not the platform's separator. The platform's own
    // would be read as the end of a folder and never reach this check.
    for (const QString character : {"*", ":", ";", "?", separator == "/" ? "\\" : "/"}) {
        QTest::addRow("character %s", qPrintable(character))
            << "a" + character + "b" << 64 << none << none << "" << NameHint::NotAName
            << "A disc cannot record the character " + character + " in a name";
    }
    row("ends in a dot") << "report." << 64 << none << none << "" << NameHint::NotAName
                         << "cannot end in a dot";
    row("not a name wins over taken") << "a?b" << 64 << QStringList{"a?b"} << none << ""
                                      << NameHint::NotAName << "character ?";
}

// The steps depend on their order. The files exist before the window lists the folder, the limit
// is set before the pick because a new limit empties the box, and the pick comes before the text
// because it fills the box itself.
void TestHints::hint()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    QFETCH(QString, picked);
    QFETCH(NameHint::Kind, hint);
    QFETCH(QString, gist);
    TempFolder folder;
    for (const QString &name : files)
        folder.createFile(name);
    for (const QString &name : folders)
        folder.createDir(name);
    WindowInFolder window(folder.path());
    // The rows take 64 as the limit the window starts with, so the dialog is needed only for
    // another one.
    if (limit != 64)
        setLimit(*window, limit);
    if (!picked.isEmpty())
        pick(window, picked);

    window.control<TextBox>(ObjectNames::nameEdit)->setText(text);
    checkHint(window, hint, gist);
    // The title counts the text as it stands, not the trimmed name. It is left unchecked for an
    // empty box.
    if (!text.isEmpty())
        QCOMPARE(window->windowTitle(), QStringLiteral("Brevitool:  %1").arg(text.size()));
}

void TestHints::listingRefreshesHint_data()
{
    // The same name typed before and after a listing command: the hint follows the listing.
    QTest::addColumn<Listing>("listing");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<NameHint::Kind>("after");
    QTest::addColumn<QString>("gist");
    // inner.txt is free in the start folder and taken in its subfolder, so the hint after the
    // change can only come from the new listing.
    QTest::newRow("folder change") << Listing::FolderChange << "inner.txt" << NameHint::Taken
                                   << "A file named inner.txt exists";
    QTest::newRow("drive change") << Listing::DriveChange << "Other.txt" << NameHint::Clashes
                                  << "A file named other.txt differs only in letter case";
    QTest::newRow("Del Paths") << Listing::DelPaths << "created.txt" << NameHint::Taken
                               << "A file named created.txt exists";
    // The text is filled up to the limit with the folder's length below.
    QTest::newRow("Add Paths") << Listing::AddPaths << "" << NameHint::TooLong
                               << "characters with the folder: 1 more to remove for the limit of 64";
    // 40 characters are fine under the starting limit of 64; once the limit is 40, 40 - 40 + 1 = 1
    // is too many.
    QTest::newRow("Length") << Listing::Length << nameOfLength(40) << NameHint::TooLong
                            << "40 characters: 1 more to remove for the limit of 40";
    // After the save the file bears this name and is no longer picked, so typing the name again
    // finds it taken.
    QTest::newRow("Save") << Listing::Save << "renamed.txt" << NameHint::Taken
                          << "A file named renamed.txt exists";
}

// Each row types a name that is fine, runs one command, checks that box and hint are cleared, then
// types the same name again and expects the hint of the new listing.
void TestHints::listingRefreshesHint()
{
    QFETCH(Listing, listing);
    QFETCH(QString, typed);
    QFETCH(NameHint::Kind, after);
    QFETCH(QString, gist);
    TempFolder start, other;
    const QString saved = nameOfLength(70);
    start.createFile(saved);
    start.createDir(QStringLiteral("inner"));
    start.createFile(QStringLiteral("inner/inner.txt"));
    other.createFile(QStringLiteral("other.txt"));
    WindowInFolder window(start.path());
    auto *text = window.control<TextBox>(ObjectNames::nameEdit);
    // Leaves just enough name to reach the limit with the folder. A path of 20 characters plus its
    // separator makes 21, so the name gets 43: fine alone, but 64 once the folder counts, hence 1
    // to remove.
    if (typed.isEmpty())
        typed = nameOfLength(64 - int(start.path().size() + 1));

    text->setText(typed);
    checkHint(window, NameHint::None, QString());
    switch (listing) {
    case Listing::FolderChange:
        QVERIFY(window.control<FolderList>(ObjectNames::folders)->setPath(start.filePath(QStringLiteral("inner"))));
        break;
    case Listing::DriveChange: {
        auto *drives = window.control<DriveList>(ObjectNames::drives);
        // Two temporary folders take the place of the drives, so the test does not depend on what
        // the machine has mounted.
        drives->setDrives({start.path(), other.path()});
        drives->setDrive(other.path());
        break;
    }
    case Listing::DelPaths:
        // Created only after the first check found the name free; it is the listing by the button
        // that makes it known.
        start.createFile(typed);
        window.control<QPushButton>(ObjectNames::delPaths)->click();
        break;
    case Listing::AddPaths:
        window.control<QPushButton>(ObjectNames::addPaths)->click();
        break;
    case Listing::Length:
        setLimit(*window, 40);
        break;
    case Listing::Save:
        // Save renames the picked file, so there has to be one. The pick replaces the text in the
        // box, which is why the name is typed once more.
        pick(window, saved);
        text->setText(typed);
        checkHint(window, NameHint::None, QString());
        window.control<QPushButton>(ObjectNames::save)->click();
        QVERIFY(QFileInfo::exists(start.filePath(typed)));
        break;
    }
    // Every listing empties the box, and its hint goes with the name.
    QCOMPARE(text->text(), QString());
    // Checked before the text is set again, so a hint left over from the old name cannot pass for
    // the new one.
    checkHint(window, NameHint::None, QString());
    text->setText(typed);
    checkHint(window, after, gist);
}

void TestHints::fineNameKeepsTheDefaultLook()
{
    TempFolder folder;
    folder.createFile(QStringLiteral("taken.txt"));
    WindowInFolder window(folder.path());
    auto *text = window.control<TextBox>(ObjectNames::nameEdit);
    checkHint(window, NameHint::None, QString());

    // Typed key by key: the hint comes with the name that is taken and goes with the next key.
    text->setFocus();
    // Keys are used instead of setText() because the hint has to follow every single change of the
    // text.
    QTest::keyClicks(text, QStringLiteral("taken.txt"));
    checkHint(window, NameHint::Taken, QStringLiteral("taken.txt exists"));
    QTest::keyClicks(text, QStringLiteral("x"));
    checkHint(window, NameHint::None, QString());
    QTest::keyClick(text, Qt::Key_Backspace);
    checkHint(window, NameHint::Taken, QStringLiteral("taken.txt exists"));
    // Return puts a line break into the text, and that counts as a control character in the name.
    QTest::keyClick(text, Qt::Key_Return);
    checkHint(window, NameHint::NotAName, QStringLiteral("control character"));
    // The first Backspace removes the line break, the second the final "t". What stays is
    // "taken.tx", 8 characters and free, as the title check below expects.
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClick(text, Qt::Key_Backspace);
    checkHint(window, NameHint::None, QString());
    QCOMPARE(window->windowTitle(), QStringLiteral("Brevitool:  8"));
}

void TestHints::pickOfTheTypedName()
{
    // Picking the entry whose name is typed already leaves the text as it is; the name is the
    // picked file's own from then on, and no other file's.
    TempFolder folder;
    const QString name = nameOfLength(70);
    folder.createFile(name);
    WindowInFolder window(folder.path());
    window.control<TextBox>(ObjectNames::nameEdit)->setText(name);
    checkHint(window, NameHint::Taken, QStringLiteral("exists already"));
    // The text does not change here, so the hint has to be worked out again on the pick as well as
    // on an edit: from Taken by a file to that file's own name, 70 - 64 + 1 = 7 too long.
    pick(window, name);
    checkHint(window, NameHint::TooLong, QStringLiteral("70 characters: 7 more to remove"));
}

void TestHints::pickAfterAddPaths()
{
    // The entry carries the folder, which counts in the length; the name is still the file's own.
    TempFolder folder;
    const QString name = nameOfLength(70);
    folder.createFile(name);
    WindowInFolder window(folder.path());
    // Comes before the pick, since the new listing empties the box and its entries then start with
    // the folder.
    window.control<QPushButton>(ObjectNames::addPaths)->click();
    pick(window, window->folderPath() + name);
    // folderPath() ends in the separator, so this is the length of the whole entry. With a folder
    // of 21 characters it is 91, and 91 - 63 = 28 are to be removed.
    const int length = int(window->folderPath().size()) + 70;
    checkHint(window, NameHint::TooLong,
              QStringLiteral("%1 characters with the folder: %2 more to remove for the limit of 64")
                  .arg(length).arg(length - 63));
}

void TestHints::tintReadableOnDarkColours()
{
    const QPalette previous = QApplication::palette();
    QPalette dark = previous;
    dark.setColor(QPalette::Base, Qt::black);
    dark.setColor(QPalette::Text, Qt::white);
    QApplication::setPalette(dark);
    // Restores the palette on an early return from a failed check too. Declared before the window,
    // the guard runs after the window is destroyed, so later tests start with the usual colours.
    const auto restore = qScopeGuard([&previous] { QApplication::setPalette(previous); });
    TempFolder folder;
    WindowInFolder window(folder.path());
    auto *text = window.control<TextBox>(ObjectNames::nameEdit);
    text->setText(QStringLiteral("a?b"));
    checkHint(window, NameHint::NotAName, QStringLiteral("character ?"));
    // The palette's white text would be hard to read on the light tint, so a hint sets the text
    // colour along with the base. Without a hint, white has to come back.
    QCOMPARE(text->palette().color(QPalette::Text), QColor(Qt::black));
    text->setText(QStringLiteral("ab"));
    QCOMPARE(text->palette().color(QPalette::Text), QColor(Qt::white));
}

void TestHints::namesThatFoldAlike_data()
{
    // Names as the file system gives them, in bytes: a file or, after a slash, a folder.
    QTest::addColumn<QByteArrayList>("names");
    QTest::addColumn<QString>("typed");
    // The names found, folders again after a slash: folders first, then files, each list from
    // its end.
    QTest::addColumn<QStringList>("alike");
    // Names that fold alike are sorted with capitals first: REPORT.TXT, Report.txt, report.txt.
    // Read from the end, they give the order expected here. The last two names, one character
    // longer and one shorter, must not match.
    QTest::newRow("ASCII, exact and in other case")
        << QByteArrayList{"Report.txt", "report.txt", "REPORT.TXT", "report.txt~", "report.tx"}
        << "report.TXT" << QStringList{"report.txt", "Report.txt", "REPORT.TXT"};
    QTest::newRow("a folder and files")
        << QByteArrayList{"/Photos", "photos", "PHOTOS", "Photos 2"} << "photos"
        << QStringList{"/Photos", "photos", "PHOTOS"};
    // The sharp s folds to "ss", so the typed 10 characters match names of 11, while "strase.txt"
    // with a single s stays out. The literal is split because the "e" after \x9f would be read as
    // another hex digit.
    QTest::newRow("full folding makes a name longer")
        << QByteArrayList{"STRASSE.txt", "Stra\xc3\x9f" "e.txt", "strase.txt", "strasse.txt"}
        << "stra\u00dfe.TXT" << QStringList{"strasse.txt", "Stra\u00dfe.txt", "STRASSE.txt"};
    // U+212A, the Kelvin sign, folds to a plain k. "Kelvim" and "jelvin" differ by one letter at
    // either end and must not be found.
    QTest::newRow("a sign that folds to an ASCII letter")
        << QByteArrayList{"\xe2\x84\xaa" "elvin", "kelvin", "Kelvim", "jelvin"} << "KELVIN"
        << QStringList{"\u212aelvin", "kelvin"};
    QTest::newRow("a ligature that folds to two letters")
        << QByteArrayList{"\xef\xac\x80", "ff", "FF", "f", "fff"} << "fF"
        << QStringList{"\ufb00", "ff", "FF"};
    // The bytes ff and fe are not valid UTF-8 and show as U+FFFD, just like the third name, which
    // really contains that character. All three look alike to the user, so all three are found.
    QTest::newRow("names not in UTF-8 that show alike")
        << QByteArrayList{"a\xff", "A\xfe", "a\xef\xbf\xbd", "ab"} << "a\ufffd"
        << QStringList{"a\ufffd", "a\ufffd", "A\ufffd"};
    // A lone surrogate has no form in UTF-8. A lookup that turned it into U+FFFD or a question
    // mark on the way would wrongly find one of these names.
    QTest::newRow("a lone surrogate is no replacement character")
        << QByteArrayList{"a\xff", "a\xef\xbf\xbd", "a?"} << QString(u'a') + QChar(0xd800)
        << QStringList{};
    QTest::newRow("no name alike") << QByteArrayList{"a", "c"} << "b" << QStringList{};
    QTest::newRow("empty folder") << QByteArrayList{} << "b" << QStringList{};
}

void TestHints::namesThatFoldAlike()
{
    // The lookup searches the sorted lists: many other names around the ones that fold alike,
    // sorted before and after them, make it search in earnest.
    QFETCH(QByteArrayList, names);
    QFETCH(QString, typed);
    QFETCH(QStringList, alike);
    NativeNames files, folders;
    for (int i = 0; i < 3000; ++i) {
        // 7919 and 3000 share no factor, so each number from 0 to 2999 comes up once, in scattered
        // order. In base 36 the largest is "2bb", so three digits do: i = 1 gives 1919, "1hb", in
        // capitals because i is odd. Each filler starts with 0, 1 or 2 and so equals no typed
        // name.
        const QByteArray filler = QByteArray::number(i * 7919 % 3000, 36).rightJustified(3, '0');
        files.append((i % 2 ? filler.toUpper() : filler).toStdString());
    }
    for (const QByteArray &name : names) {
        // A slash cannot be part of a name, so it serves as the mark for a folder and is cut off
        // before the name is stored.
        if (name.startsWith('/'))
            folders.append(name.mid(1).toStdString());
        else
            files.append(name.toStdString());
    }
    // Both lists must be in this order before the index is asked, since the lookup relies on it to
    // search them.
    files.sortIgnoringCase();
    folders.sortIgnoringCase();

    const QList<NameIndex::Entry> found = NameIndex(&files, &folders).sameIgnoringCase(typed);
    QStringList foundNames;
    for (const NameIndex::Entry &entry : found)
        foundNames.append((entry.isFolder ? "/" : "") + entry.name);
    // Compares the order as well as the names, so a change in how the index walks its lists fails
    // here.
    QCOMPARE(foundNames, alike);
}

// Creates the QApplication that the widgets need and runs the slots. The moc file is included
// below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestHints)
#include "test_hints.moc"
