// SPDX-License-Identifier: MIT
// The window: its layout, start-up listing, caption counter, list pick and sizing.

#include "fixture.h"
#include "core/shownname.h"
#include "window/controls/filelist.h"
#include "window/controls/folderlist.h"
#include "window/controls/textbox.h"
#include "window/controls/titlebar.h"
#include "widgets/heldinput.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// Runs the real window in temporary folders and checks what it lists, draws and does when clicked
// or typed into. A test makes its files first and only then opens WindowInFolder on that folder,
// since the listing it checks is the one read at start-up; controls are then fetched by object
// name. A slot whose name ends in _data fills a table, and the slot without that ending runs once
// for each row and reads it through QFETCH. The tests of the window's own title bar instead build
// a plain QWidget with a TitleBar in it.
class TestWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startupListing_data();
    void startupListing();
    void layout_data();
    void layout();
    void windowFrame();
    void titleBarOfItsOwn();
    void captionCounter();
    void captionCountsUtf16Units_data();
    void captionCountsUtf16Units();
    void editKeepsTheWrittenLineBreaks_data();
    void editKeepsTheWrittenLineBreaks();
    void pickEntry_data();
    void pickEntry();
    void fileListContents();
    void namesNotUtf8ShowApart();
    void fileListOrder_data();
    void fileListOrder();
    void longEntryScrollsIntoView();
    void listBoxFollowsWindowSize();
    void folderOfMoreThan32767Files();
    void exitEndsTheProgram();
    void heldInputLetsTheOwnFrameThrough_data();
    void heldInputLetsTheOwnFrameThrough();
};

// The limit is 64 units, itself included: of names 63, 64 and 65 long, the last two are listed. A
// row gives the lengths to create and, in the second column, those expected in the list.
void TestWindow::startupListing_data()
{
    QTest::addColumn<QList<int>>("lengths");
    QTest::addColumn<QList<int>>("listed");
    QTest::newRow("empty folder") << QList<int>{} << QList<int>{};
    QTest::newRow("63 is short, 64 and 65 are long") << QList<int>{63, 64, 65} << QList<int>{64, 65};
    QTest::newRow("only short names") << QList<int>{1, 30, 63} << QList<int>{};
}

void TestWindow::startupListing()
{
    QFETCH(QList<int>, lengths);
    QFETCH(QList<int>, listed);
    TempFolder folder;
    for (int length : lengths)
        folder.createFile(nameOfLength(length));
    // A folder's name of 80 is past the limit too, but it is not in the expected list, so listing
    // folders by mistake would show as one entry too many.
    folder.createDir(nameOfLength(80, QStringLiteral("folder")));

    WindowInFolder window(folder.path());
    QStringList expected;
    for (int length : listed)
        expected << nameOfLength(length);
    // The expected names are made by a second call with the same lengths, so nameOfLength has to
    // return the same name each time for this comparison to hold.
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entries(), expected);
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->currentRow(), -1);
    QCOMPARE(window->windowTitle(), QStringLiteral("Brevitool"));
    QCOMPARE(window->nameLimit(), qint16(64));
    // At start-up the window's own folderPath is still empty, although the folder list and the
    // file list already stand on the folder.
    QCOMPARE(window->folderPath(), QString());
    QCOMPARE(window.control<FolderList>(ObjectNames::folders)->path(), folder.path());
    QCOMPARE(window.control<FileList>(ObjectNames::files)->path(), folder.path());
}

// Three values switch a check off or turn it round: an invalid QRect skips the geometry, a role of
// -1 skips the colour, and a tabIndex of -1 says that the control must not be in the tab order.
void TestWindow::layout_data()
{
    // Positions in pixels: the window is laid out in twips, 15 to a pixel. The controls are
    // named here as scripts outside the program know them, so that ObjectNames keeps them.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("role");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<int>("tabIndex");
    // The palette roles are held as int because the column must also take -1, which is no role.
    const int base = QPalette::Base, button = QPalette::Button, window = QPalette::Window;
    QTest::newRow("Save") << "Command1" << QRect(18, 17, 34, 21) << "Save" << button
                          << QColor(192, 255, 192) << 0;
    QTest::newRow("drives") << "Drive1" << QRect(1, 44, 67, 21) << "" << -1 << QColor() << 1;
    QTest::newRow("folders") << "Dir1" << QRect(0, 72, 217, 66) << "" << base
                             << QColor(192, 255, 255) << 2;
    // No geometry is given here because this list is sized from the window's outer frame;
    // listBoxFollowsWindowSize checks it.
    QTest::newRow("long names") << "List1" << QRect() << "" << base << QColor(0, 0, 128) << 3;
    QTest::newRow("edit box") << "Text1" << QRect(70, 15, 367, 51) << "" << -1 << QColor() << 4;
    QTest::newRow("Add Paths") << "Command2" << QRect(2, 142, 65, 15) << "Add Paths" << button
                               << QColor(128, 255, 128) << 5;
    QTest::newRow("Del Paths") << "Command3" << QRect(74, 142, 65, 15) << "Del Paths" << button
                               << QColor(128, 255, 128) << 6;
    QTest::newRow("file box") << "Picture1" << QRect(226, 72, 219, 87) << "" << window
                              << QColor(0, 0, 255) << -1;
    QTest::newRow("files") << "File1" << QRect(2, 0, 209, 84) << "" << base
                           << QColor(192, 255, 255) << -1;
}

void TestWindow::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(int, role);
    QFETCH(QColor, color);
    QFETCH(int, tabIndex);
    TempFolder folder;
    WindowInFolder window(folder.path());

    QWidget *control = window->findChild<QWidget *>(name);
    // A failed QVERIFY returns from the test, so the lines below can use the pointer without a
    // check of their own.
    QVERIFY(control);
    if (geometry.isValid())
        QCOMPARE(control->geometry(), geometry);
    if (auto *button = qobject_cast<QPushButton *>(control))
        QCOMPARE(button->text(), caption);
    if (role >= 0)
        QCOMPARE(control->palette().color(QPalette::ColorRole(role)), color);
    // A button's face is drawn in that colour, evenly, from its top to its bottom: a column of
    // pixels inside its border, drawn without the caption, which a wide font brings close to
    // the border.
    if (auto *button = qobject_cast<QPushButton *>(control); button && role == QPalette::Button) {
        const QString shownCaption = button->text();
        button->setText(QString());
        const QImage face = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
        button->setText(shownCaption);
        // The two columns lie three pixels in from either side, and the rows leave out two at the
        // top and bottom. For an image of 34 by 21 that is x = 3 and x = 30, with y from 2 to 18.
        for (int x : {3, face.width() - 4}) {
            for (int y = 2; y < face.height() - 2; ++y)
                QCOMPARE(QColor(face.pixel(x, y)), color);
        }
    }

    // The tab order: follow the focus chain from "Save" and count the focusable controls.
    QStringList order;
    QWidget *w = window.control<QWidget>(ObjectNames::save);
    // The focus chain is a ring, so the walk ends when it is back at Save. The test stands at the
    // end of the loop because a test at the start would stop before the first step.
    do {
        // Disabled controls are left out here, which is how the file box and its list come to have
        // no place in the order.
        if (w->isEnabled() && w->focusPolicy() & Qt::TabFocus && w->isVisible())
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != window.control<QWidget>(ObjectNames::save));
    // Widgets without an object name can sit in the chain as well. They are dropped so that the
    // index counts named controls only; indexOf then gives -1 for an absent name, matching the -1
    // in the table.
    order.removeAll(QString());
    QCOMPARE(order.indexOf(name), tabIndex);
}

void TestWindow::windowFrame()
{
    TempFolder folder;
    WindowInFolder window(folder.path());

    QCOMPARE(window->centralWidget()->size(), QSize(441, 283));
    QCOMPARE(window->centralWidget()->palette().color(QPalette::Window), QColor(0, 0, 255));
    // Equal smallest and largest sizes are what keep the user from resizing the window, in line
    // with the absent maximise button below.
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!window->windowIcon().isNull());
    QCOMPARE(window->windowIcon().availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32)}));

    // Centred on the whole screen, frame and menu bar counted.
    const QRect screen = window->screen()->geometry();
    const QRect outer = window->frameGeometry();
    // One pixel of difference is allowed because QRect::center works in whole pixels and drops the
    // half that an even width or height leaves.
    QVERIFY(qAbs(outer.center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(outer.center().y() - screen.center().y()) <= 1);

    QStringList menu;
    for (QAction *item : window->menuBar()->actions())
        menu << item->objectName() + QLatin1Char('=') + item->text();
    QCOMPARE(menu, (QStringList{"LengthMnu=&Length", "exit=E&xit", "help=&Help"}));
    // An entry of the menu bar acts by itself when chosen, so none may have a menu that drops
    // down.
    for (QAction *item : window->menuBar()->actions())
        QVERIFY(!item->menu());

    // The file box and its list cannot be reached, yet the names stay readable.
    auto *files = window.control<FileList>(ObjectNames::files);
    QVERIFY(!window.control<QFrame>(ObjectNames::fileFrame)->isEnabled());
    QVERIFY(!files->isEnabled());
    // Qt normally greys the text of a disabled widget. The palette's disabled group must therefore
    // carry the same text colour as the active one, and the light background as well.
    QCOMPARE(files->palette().color(QPalette::Disabled, QPalette::Text),
             files->palette().color(QPalette::Active, QPalette::Text));
    QCOMPARE(files->palette().color(QPalette::Disabled, QPalette::Base), QColor(192, 255, 255));
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->palette().color(QPalette::Text), QColor(255, 255, 0));
}

// The title bar that the window wears where it draws its own frame (native Wayland): across
// the window's top, its title, and the minimise and close buttons alone.
void TestWindow::titleBarOfItsOwn()
{
    QWidget window;
    window.resize(300, 200);
    auto *bar = new TitleBar(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(bar->geometry(), QRect(0, 0, 300, bar->height()));
    QVERIFY(bar->height() > bar->fontMetrics().height());
    // The width is compared straight after the resize, without waiting for events, so the bar has
    // to follow as part of the resize itself.
    window.resize(400, 200);
    QCOMPARE(bar->width(), 400);

    QStringList buttons;
    for (QToolButton *button : bar->findChildren<QToolButton *>()) {
        buttons << button->accessibleName();
        // Without a focus policy, a click on these buttons leaves the keyboard focus where it was,
        // and Tab passes them by.
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
    QCOMPARE(buttons, (QStringList{"Minimise", "Close"}));

    // The title is drawn, left of the buttons.
    const QImage untitled = bar->grab().toImage();
    window.setWindowTitle(QStringLiteral("Brevitool:  70"));
    const QImage titled = bar->grab().toImage();
    // Only the part left of the first button is compared, so a change in how the buttons are drawn
    // cannot pass for a drawn title.
    const QRect titleRoom(0, 0, bar->findChild<QToolButton *>()->x(), bar->height());
    QVERIFY(untitled.copy(titleRoom) != titled.copy(titleRoom));

    auto button = [&](const QString &name) {
        for (QToolButton *b : bar->findChildren<QToolButton *>())
            if (b->accessibleName() == name)
                return b;
        // The cast gives both return statements the same type, which a lambda with a deduced
        // return type requires; a bare nullptr would not compile.
        return static_cast<QToolButton *>(nullptr);
    };
    QTest::mouseClick(button(QStringLiteral("Minimise")), Qt::LeftButton);
    QVERIFY(window.isMinimized());
    // The window is brought back from its minimised state first, so that the next check sees it
    // hidden by the close button and not by the earlier click.
    window.showNormal();
    QTest::mouseClick(button(QStringLiteral("Close")), Qt::LeftButton);
    QVERIFY(!window.isVisible());
}

void TestWindow::captionCounter()
{
    TempFolder folder;
    const QString picked = nameOfLength(70);
    folder.createFile(picked);
    WindowInFolder window(folder.path());
    auto *text = window.control<TextBox>(ObjectNames::nameEdit);
    auto *list = window.control<ListBox>(ObjectNames::longNames);

    // The click goes to the viewport because in a scrolling widget that is the child which
    // receives the mouse. It alone turns the plain start-up title into one with a count, here 0
    // for the empty box.
    QTest::mouseClick(text->viewport(), Qt::LeftButton);
    QCOMPARE(window->windowTitle(), QStringLiteral("Brevitool:  0"));

    list->setCurrentIndex(list->model()->index(0, 0));
    QCOMPARE(text->text(), picked);
    QCOMPARE(window->windowTitle(), QStringLiteral("Brevitool:  70"));

    text->setFocus();
    text->moveCursor(QTextCursor::End);
    // Eight presses take the name from 70 units down to 62, across the limit of 64, and the
    // caption must be right after each of them.
    for (int length = 69; length >= 62; --length) {
        QTest::keyClick(text, Qt::Key_Backspace);
        QCOMPARE(window->windowTitle(), QStringLiteral("Brevitool:  %1").arg(length));
    }
    // A typed break is CR LF and counts as two units, so 62 becomes 64 here, and the break typed
    // with Shift makes it 66.
    QTest::keyClick(text, Qt::Key_Return);
    QCOMPARE(window->windowTitle(), QStringLiteral("Brevitool:  64"));
    QVERIFY(text->text().endsWith(QStringLiteral("\r\n")));
    // With Shift held, the toolkit would type a Unicode line separator instead.
    QTest::keyClick(text, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(window->windowTitle(), QStringLiteral("Brevitool:  66"));
    QVERIFY(text->text().endsWith(QStringLiteral("\r\n\r\n")));
    QTest::keyClicks(text, QStringLiteral("ab"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Brevitool:  68"));

    // Tab leaves the box instead of typing a tab.
    QTest::keyClick(text, Qt::Key_Tab);
    // Still 68, the count after "ab"; a typed tab would have made it 69.
    QCOMPARE(text->text().size(), 68);
    QVERIFY(!text->hasFocus());
}

void TestWindow::captionCountsUtf16Units_data()
{
    // The caption counts what a Joliet name counts: UTF-16 units, not bytes or letters.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::newRow("accented letter") << QStringLiteral("\u00e9") << 1;
    QTest::newRow("two ideographs") << QStringLiteral("\u65e5\u672c") << 2;
    // U+1F600 lies above U+FFFF, so QString stores it in two units, while the accented letter
    // above takes one unit although it is two bytes in UTF-8.
    QTest::newRow("emoji, a surrogate pair") << QStringLiteral("\U0001F600") << 2;
    QTest::newRow("line break") << QStringLiteral("\r\n") << 2;
}

void TestWindow::captionCountsUtf16Units()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    TempFolder folder;
    WindowInFolder window(folder.path());
    // The text is set by the program and not typed, and the box never gets a click; the caption
    // has to follow all the same.
    window.control<TextBox>(ObjectNames::nameEdit)->setText(text);
    QCOMPARE(window->windowTitle(), QStringLiteral("Brevitool:  %1").arg(length));
}

void TestWindow::editKeepsTheWrittenLineBreaks_data()
{
    // A name as a file can hold it: whatever breaks it holds, an edit changes only what the user
    // types, and a break typed is CR LF. The last column is the name once the first break is
    // deleted, when it has one.
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("withoutFirstBreak");
    QTest::newRow("lone LF") << QStringLiteral("a\nb") << QStringLiteral("ab");
    QTest::newRow("lone CR") << QStringLiteral("a\rb") << QStringLiteral("ab");
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QStringLiteral("ab");
    // These are two breaks, a lone CR and then a CR LF. Deleting the first must leave the pair
    // whole, and the CR must not be joined to the pair after it.
    QTest::newRow("CR before CR LF") << QStringLiteral("a\r\r\nb") << QStringLiteral("a\r\nb");
    QTest::newRow("LF before CR") << QStringLiteral("a\n\rb") << QStringLiteral("a\rb");
    QTest::newRow("breaks at both ends") << QStringLiteral("\nab\r") << QStringLiteral("ab\r");
    QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b\nc") << QStringLiteral("ab\nc");
    // Qt's text documents use these two code points to mark the start and end of a frame. Here
    // each counts as a break, so deleting the first leaves the second in the name.
    QTest::newRow("frame marks") << QStringLiteral("a\ufdd0b\ufdd1c") << QStringLiteral("ab\ufdd1c");
    // Neither character is a break that can be deleted here, so the last column is empty and the
    // test stops early. Qt's toPlainText would return a line feed and an ordinary space in their
    // place, so the name has to come back by another way.
    QTest::newRow("line separator, no-break space") << QStringLiteral("a\u2028b\u00a0c") << QString();
}

void TestWindow::editKeepsTheWrittenLineBreaks()
{
    QFETCH(QString, written);
    QFETCH(QString, withoutFirstBreak);
    TempFolder folder;
    WindowInFolder window(folder.path());
    auto *text = window.control<TextBox>(ObjectNames::nameEdit);
    text->setText(written);
    QCOMPARE(text->text(), written);
    const auto caption = [](qsizetype length) { return QStringLiteral("Brevitool:  %1").arg(length); };
    QCOMPARE(window->windowTitle(), caption(written.size()));

    text->setFocus();
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, QStringLiteral("x"));
    QCOMPARE(text->text(), written + u'x');
    QCOMPARE(window->windowTitle(), caption(written.size() + 1));
    // A break typed in the last line and in the first, each split from a written one.
    QTest::keyClick(text, Qt::Key_Left);
    // The cursor stands between the written text and the x, so the break goes in there. If the
    // name ends in a break of its own, as "\nab\r" does, the two must stay separate.
    QTest::keyClick(text, Qt::Key_Return);
    QCOMPARE(text->text(), written + QStringLiteral("\r\nx"));
    text->moveCursor(QTextCursor::Start);
    QTest::keyClick(text, Qt::Key_Return);
    QCOMPARE(text->text(), QStringLiteral("\r\n") + written + QStringLiteral("\r\nx"));
    QTest::keyClick(text, Qt::Key_Backspace);
    text->moveCursor(QTextCursor::End);
    // Two presses are enough: the first removes the x and the second the whole CR LF, which goes
    // as one break and not as two characters.
    for (int typed = 0; typed < 2; ++typed)
        QTest::keyClick(text, Qt::Key_Backspace);
    QCOMPARE(text->text(), written);
    QCOMPARE(window->windowTitle(), caption(written.size()));

    if (withoutFirstBreak.isEmpty())
        return;
    text->moveCursor(QTextCursor::Start);
    // The start of the second block lies just after the first break, so Backspace there deletes
    // that break and nothing else.
    text->moveCursor(QTextCursor::NextBlock);
    QTest::keyClick(text, Qt::Key_Backspace);
    QCOMPARE(text->text(), withoutFirstBreak);
}

void TestWindow::pickEntry_data()
{
    QTest::addColumn<bool>("byMouse");
    QTest::newRow("mouse") << true;
    QTest::newRow("keyboard") << false;
}

void TestWindow::pickEntry()
{
    QFETCH(bool, byMouse);
    TempFolder folder;
    // The letters a, b and c make the sorted order the same as the order in this list, so a row
    // number can serve as an index into names.
    const QStringList names{nameOfLength(64, QStringLiteral("a")), nameOfLength(70, QStringLiteral("b")),
                            nameOfLength(90, QStringLiteral("c"))};
    for (const QString &name : names)
        folder.createFile(name);
    WindowInFolder window(folder.path());
    auto *list = window.control<ListBox>(ObjectNames::longNames);
    auto *text = window.control<TextBox>(ObjectNames::nameEdit);
    QCOMPARE(list->entries(), names);

    auto pick = [&](int row) {
        if (byMouse) {
            const QRect entry = list->visualRect(list->model()->index(row, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry.center());
        } else {
            // Up moves by one row only, so by keyboard the rows must be picked from the bottom:
            // End reaches row 2, and Up then reaches row 1. This is why the first pick is row 2
            // there and row 0 with the mouse.
            QTest::keyClick(list, row == names.size() - 1 ? Qt::Key_End : Qt::Key_Up);
        }
    };
    list->setFocus();
    const int first = byMouse ? 0 : 2;
    pick(first);
    QCOMPARE(list->currentRow(), first);
    QCOMPARE(text->text(), names[first]);
    pick(1);
    QCOMPARE(list->currentRow(), 1);
    QCOMPARE(text->text(), names[1]);
    QCOMPARE(window->windowTitle(), QStringLiteral("Brevitool:  70"));

    // Picking the selected entry again brings its name back after an edit.
    text->setText(QStringLiteral("edited"));
    // The keyboard has no part in this: pick(1) would press Up once more and move on to row 0
    // instead of picking row 1 again.
    if (byMouse) {
        pick(1);
        QCOMPARE(text->text(), names[1]);
    }
}

void TestWindow::fileListContents()
{
    TempFolder folder;
    const QString longName = nameOfLength(64);
    // Each prefix replaces as many characters as it has, so the names stay 64 long and reach the
    // list of long names too. That is why one expected list serves both boxes.
    for (const QString &name : {QStringLiteral("b_") + longName.mid(2), QStringLiteral("A_") + longName.mid(2),
                                QStringLiteral(".") + longName.mid(1), QStringLiteral("c_") + longName.mid(2)})
        folder.createFile(name);
    folder.createDir(QStringLiteral("d_") + longName.mid(2));
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("b_") + longName.mid(2)),
                        folder.filePath(QStringLiteral("e_") + longName.mid(2))));
    // A link counts as what it leads to: the one to a file, e_, is listed, while f_ leads to a
    // folder and g_ to nothing, and both are left out.
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("d_") + longName.mid(2)),
                        folder.filePath(QStringLiteral("f_") + longName.mid(2))));
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("nowhere")),
                        folder.filePath(QStringLiteral("g_") + longName.mid(2))));

    WindowInFolder window(folder.path());
    QStringList expected{QStringLiteral(".") + longName.mid(1), QStringLiteral("A_") + longName.mid(2),
                         QStringLiteral("b_") + longName.mid(2), QStringLiteral("c_") + longName.mid(2),
                         QStringLiteral("e_") + longName.mid(2)};
    QCOMPARE(window.control<FileList>(ObjectNames::files)->entries(), expected);
    QCOMPARE(window.control<ListBox>(ObjectNames::longNames)->entries(), expected);
}

// Names whose bytes are no UTF-8 read alike as text; their rows show them apart, each in the
// form the tree checker writes, from which its bytes come back. A valid name shows as text.
void TestWindow::namesNotUtf8ShowApart()
{
    TempFolder folder;
    // With 66 bytes of tail every name is past the limit of 64, so the names appear in both lists.
    const QByteArray tail(66, 'z');
    QList<QByteArray> names;
    // Lead bytes without their continuation, continuations alone, bytes never in UTF-8, a
    // sequence cut at the end, and a backslash beside them.
    for (const QByteArray &odd : {QByteArray("\xc3"), QByteArray("\xe9"), QByteArray("\x80"),
                                  QByteArray("\xbf"), QByteArray("\xff"), QByteArray("\xfe"),
                                  QByteArray("\\\xff")})
        names << odd + tail;
    names << tail + "\xe2\x82";
    const QByteArray valid = "\xc3\xa9" + tail; // é
    for (const QByteArray &name : std::as_const(names) + QList<QByteArray>{valid})
        folder.createRawFile(name);

    WindowInFolder window(folder.path());
    for (auto *list : {window.control<ListBox>(ObjectNames::longNames), window.control<ListBox>(ObjectNames::files)}) {
        QCOMPARE(list->count(), names.size() + 1);
        // The rows are gathered in a set, which keeps equal texts once. If two different names
        // were shown alike, its size would fall below the row count checked after the loop.
        QSet<QString> rows;
        for (int row = 0; row < list->count(); ++row) {
            const QString shown = list->model()->index(row, 0).data().toString();
            rows.insert(shown);
            const QByteArray bytes(list->nativeEntry(row).data(), qsizetype(list->nativeEntry(row).size()));
            if (bytes == valid) {
                QCOMPARE(shown, QString::fromUtf8(valid));
                continue;
            }
            // Decoding puts the replacement character in place of bad bytes, which would make
            // names such as "\xc3" and "\xe9" with the same tail look the same.
            QVERIFY2(!shown.contains(QChar::ReplacementCharacter), qPrintable(shown));
            const std::optional<std::string> back = nameFromShown(shown.toStdString());
            QVERIFY2(back && QByteArray::fromStdString(*back) == bytes, qPrintable(shown));
            // The text for the edit box stays the name's text.
            QCOMPARE(list->entry(row), displayName(list->nativeEntry(row)));
        }
        QCOMPARE(rows.size(), list->count());
    }
}

void TestWindow::fileListOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("case ignored") << QStringList{"Zeta", "alpha"} << QStringList{"alpha", "Zeta"};
    // Names equal but for case still need one fixed order whatever order the folder gives them in:
    // the capital comes first.
    QTest::newRow("case alone decides in a fixed order")
        << QStringList{"b", "B", "a", "A"} << QStringList{"A", "a", "B", "b"};
    // Case-sensitively every capital omega comes before every small one.
    QTest::newRow("non-ASCII letters fold too")
        << QStringList{"\u03a9mega", "\u03c9b"} << QStringList{"\u03c9b", "\u03a9mega"};
    // Names that begin alike for far longer than one number of eight bytes holds.
    QTest::newRow("long start shared by every name")
        << QStringList{"photo 2024-06-01 0002", "PHOTO 2024-06-01 0003", "Photo 2024-06-01 0001",
                       "photo 2024-06-01 00010"}
        << QStringList{"Photo 2024-06-01 0001", "photo 2024-06-01 00010", "photo 2024-06-01 0002",
                       "PHOTO 2024-06-01 0003"};
    // Where one name ends and the other goes on, the shorter comes first, so "a" stands before
    // "AB", and "AB" before "abc".
    QTest::newRow("a name that begins another") << QStringList{"abc", "a", "AB"}
                                                 << QStringList{"a", "AB", "abc"};
    // Apart from case, the first two names differ only in their last letter, y before z. The
    // third, "zz", shares no start with them, so the start common to all three is empty.
    QTest::newRow("alike for eight bytes after the shared start")
        << QStringList{"sharedAAAAAAAAz", "zz", "SHAREDaaaaaaaay"}
        << QStringList{"SHAREDaaaaaaaay", "sharedAAAAAAAAz", "zz"};
    QTest::newRow("letters beyond ASCII after all of ASCII")
        << QStringList{"\u00e9t\u00e9", "zoo", "ete"} << QStringList{"ete", "zoo", "\u00e9t\u00e9"};
    // In UTF-8 these are C3 BF for U+00FF and C4 81 for U+0101. The row also fixes the direction
    // of folding: as capitals they would be C5 B8 and C4 80, and the order would turn round.
    QTest::newRow("letters beyond ASCII in the order of their bytes")
        << QStringList{"\u0101", "\u00ff"} << QStringList{"\u00ff", "\u0101"};
}

void TestWindow::fileListOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, order);
    TempFolder folder;
    for (const QString &name : names)
        folder.createFile(name);
    WindowInFolder window(folder.path());
    QCOMPARE(window.control<FileList>(ObjectNames::files)->entries(), order);
}

void TestWindow::longEntryScrollsIntoView()
{
    // Rows share one size; it must be that of the widest entry, not of the last one.
    TempFolder folder;
    // The a puts the widest name first and the z puts a short one last, so a width taken from the
    // last row would fall short. A length of 250 stays within the 255 bytes that common file
    // systems allow.
    const QString longest = nameOfLength(250, QStringLiteral("a"));
    folder.createFile(longest);
    folder.createFile(nameOfLength(64, QStringLiteral("z")));
    WindowInFolder window(folder.path());
    auto *list = window.control<ListBox>(ObjectNames::longNames);
    QCOMPARE(list->entries().first(), longest);
    // The furthest scroll position plus the visible width is the whole width that can be brought
    // into view; it must cover the longest name as drawn.
    const int reach = list->horizontalScrollBar()->maximum() + list->viewport()->width();
    QVERIFY2(reach >= list->fontMetrics().horizontalAdvance(longest),
             qPrintable(QString::number(reach)));
}

void TestWindow::listBoxFollowsWindowSize()
{
    TempFolder folder;
    WindowInFolder window(folder.path());
    auto *list = window.control<ListBox>(ObjectNames::longNames);
    // The list is measured against the outer size, frame included: 6 less in width and 200 less in
    // height. An outer size of 447 by 320 would give a list of 441 by 120.
    auto expectFollowing = [&] {
        const QSize outer = window->frameGeometry().size();
        QCOMPARE(list->width(), outer.width() - 6);
        QCOMPARE(list->height(), outer.height() - 200);
        QCOMPARE(list->pos(), QPoint(0, 160));
    };
    expectFollowing();
    window->showMinimized();
    QTest::qWait(20);
    window->showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&*window));
    // Minimising and restoring must not bring up a message box, which would also hold up the
    // checks that follow.
    QVERIFY(!QApplication::activeModalWidget());
    expectFollowing();
}

void TestWindow::folderOfMoreThan32767Files()
{
    TempFolder folder;
    // More than 32767, the largest value of a signed 16-bit number, so a count or row kept in one
    // would overflow.
    constexpr int count = 33000;
    // Odd numbers get a name of 64 and even ones a name of 63, so exactly half, 16500, belong in
    // the list of long names. The number at the start keeps the names apart.
    for (int i = 0; i < count; ++i)
        folder.createFile(nameOfLength(i % 2 ? 64 : 63, QString::number(i)));
    WindowInFolder window(folder.path());
    QCOMPARE(window.control<FileList>(ObjectNames::files)->count(), count);
    const QStringList listed = window.control<ListBox>(ObjectNames::longNames)->entries();
    QCOMPARE(listed.size(), count / 2);
    QVERIFY(std::all_of(listed.begin(), listed.end(), [](const QString &n) { return n.size() == 64; }));
}

void TestWindow::exitEndsTheProgram()
{
    TempFolder folder;
    WindowInFolder window(folder.path());
    QAction *exit = window->findChild<QAction *>(ObjectNames::exitItem);
    // A timer of zero fires only once exec below is running. Triggered before that, the exit would
    // find no event loop to end.
    QTimer::singleShot(0, exit, &QAction::trigger);
    // If the menu entry fails to end the loop, this ends it after five seconds with code 1, so the
    // comparison fails instead of the test hanging.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 0);
}

void TestWindow::heldInputLetsTheOwnFrameThrough_data()
{
    // What is clicked, through the window system, while the window's input is held (as during
    // a Save), and whether the click works at once rather than once the input is let through.
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<bool>("atOnce");
    QTest::newRow("the own title bar's close box") << "Close" << true;
    QTest::newRow("the own title bar's minimise button") << "Minimise" << true;
    QTest::newRow("a button of the window") << "Button" << false;
}

void TestWindow::heldInputLetsTheOwnFrameThrough()
{
    QFETCH(QString, clicked);
    QFETCH(bool, atOnce);
    QWidget window;
    window.resize(300, 200);
    auto *bar = new TitleBar(&window);
    auto *target = new QPushButton(QStringLiteral("Button"), &window);
    target->setGeometry(20, bar->height() + 20, 100, 30);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The plain button is the default, and a title bar button replaces it when its name matches.
    // The comparison after the loop catches a name in the table that matches neither.
    QAbstractButton *button = target;
    for (QToolButton *b : bar->findChildren<QToolButton *>()) {
        if (b->accessibleName() == clicked)
            button = b;
    }
    QCOMPARE(button->text().isEmpty() ? button->accessibleName() : button->text(), clicked);
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    {
        const HeldInput held(&window, bar);
        // The click is sent to the window's QWindow and not to the button, so it takes the route
        // of real input, where it can be held. The position therefore has to be turned into the
        // window's coordinates.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->mapTo(&window, button->rect().center()));
        QCOMPARE(clicks.count(), atOnce ? 1 : 0);
    }
    // Leaving the block destroys the HeldInput and lets the input through. A click that was held
    // must now arrive, not be lost, which can take a turn of the event loop; one that worked at
    // once must still be counted once.
    QTRY_COMPARE(clicks.count(), 1);
}

// This supplies main with a QApplication, which widgets need. The moc file is included after it
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestWindow)
#include "test_window.moc"
