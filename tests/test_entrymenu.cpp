// SPDX-License-Identifier: MIT
// The long names' context menu, through the real window: "Suggest a Shorter Name" puts a name
// that fits into the edit box, which the caption and the hints count as any other, and which
// Save then gives the file.

#include "fixture.h"
#include "window/controls/listbox.h"
#include "window/controls/textbox.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {
enum class Opened { RightClick, MenuKey, ShiftF10 };

// Opens the list's context menu on the entry of that name, as the user does.
void openMenuOn(WindowInFolder &window, const QString &entry, Opened how)
{
    auto *list = window.control<ListBox>(ObjectNames::longNames);
    const int row = int(list->entries().indexOf(entry));
    QVERIFY2(row >= 0, qPrintable(entry));
    const QRect place = list->visualRect(list->model()->index(row, 0));
    QWidget *viewport = list->viewport();
    if (how == Opened::RightClick) {
        // A right press picks the entry under it; the platform then asks for the menu.
        QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, place.center());
        QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, place.center());
        QContextMenuEvent request(QContextMenuEvent::Mouse, place.center(), viewport->mapToGlobal(place.center()));
        QApplication::sendEvent(viewport, &request);
    } else if (how == Opened::MenuKey) {
        list->setCurrentIndex(list->model()->index(row, 0));
        list->setFocus();
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), viewport->mapToGlobal(QPoint()));
        QApplication::sendEvent(viewport, &request);
    } else {
        // The keys go to the window as the window system gives them, through its shortcuts.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&*window));
        list->setCurrentIndex(list->model()->index(row, 0));
        list->setFocus();
        QTest::keyClick(window->windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
    }
    auto *menu = window->findChild<QMenu *>(QStringLiteral("List1Menu"));
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("Suggest a Shorter Name"));
}

QMenu *entryMenu(WindowInFolder &window)
{
    return window->findChild<QMenu *>(QStringLiteral("List1Menu"));
}

// Opens the menu on the entry and picks the suggestion in it with the keyboard.
void suggestFor(WindowInFolder &window, const QString &entry, Opened how)
{
    openMenuOn(window, entry, how);
    QMenu *menu = entryMenu(window);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!menu->isVisible());
}
}
Q_DECLARE_METATYPE(Opened)

class TestEntryMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void suggestion_data();
    void suggestion();
    void suggestionWithThePath();
    void noEntryNoMenu();
    void noMenuBesideTheEntries();
    void noRoomGreysTheSuggestion_data();
    void noRoomGreysTheSuggestion();
    void shorterCutNeedsNoNumber();
};

// A test leaves no window and no volume behind.
void TestEntryMenu::cleanup()
{
    const QString left = leftBehind();
    QVERIFY2(left.isEmpty(), qPrintable(left));
}

void TestEntryMenu::suggestion_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<Opened>("how");
    QTest::addColumn<QString>("suggested");

    const QString a70 = QString(70, u'a') + QStringLiteral(".txt");
    QTest::newRow("right click") << QStringList{a70} << a70 << Opened::RightClick
                                 << QString(59, u'a') + QStringLiteral(".txt");
    QTest::newRow("menu key") << QStringList{a70} << a70 << Opened::MenuKey
                              << QString(59, u'a') + QStringLiteral(".txt");
    QTest::newRow("Shift+F10") << QStringList{a70} << a70 << Opened::ShiftF10
                               << QString(59, u'a') + QStringLiteral(".txt");
    QTest::newRow("a short file has the name in other letter case")
        << QStringList{a70, QString(59, u'A') + QStringLiteral(".TXT")} << a70 << Opened::RightClick
        << QString(55, u'a') + QStringLiteral(".txt");
    QTest::newRow("the second of two long names")
        << QStringList{QStringLiteral("Holiday photos from the beach, the first day of all of them.jpeg"),
                       QStringLiteral("Holiday photos from the beach, the second day of all of them.jpeg")}
        << QStringLiteral("Holiday photos from the beach, the second day of all of them.jpeg") << Opened::MenuKey
        << QStringLiteral("Holiday photos from the beach, the second day of all of.jpeg");
}

void TestEntryMenu::suggestion()
{
    QFETCH(QStringList, files);
    QFETCH(QString, picked);
    QFETCH(Opened, how);
    QFETCH(QString, suggested);
    TempFolder folder;
    for (const QString &name : files)
        folder.createFile(name, "content");
    WindowInFolder window(folder.path());

    suggestFor(window, picked, how);
    auto *text = window.control<TextBox>(ObjectNames::nameEdit);
    QCOMPARE(text->text(), suggested);
    QCOMPARE(window->windowTitle(), QStringLiteral("Brevitool:  %1").arg(suggested.size()));
    QCOMPARE(text->toolTip(), QString()); // the hints see a name that is fine

    // Save gives the file the suggested name; the rest of the folder stays.
    window.control<QPushButton>(ObjectNames::save)->click();
    QVERIFY(QFile::exists(folder.filePath(suggested)));
    QVERIFY(!QFile::exists(folder.filePath(picked)));
    for (const QString &name : files)
        QVERIFY(name == picked || QFile::exists(folder.filePath(name)));
}

void TestEntryMenu::suggestionWithThePath()
{
    // With the folders listed, the folder counts in the length: the name is shorter by it.
    TempFolder folder;
    const QString name = QString(70, u'b') + QStringLiteral(".txt");
    folder.createFile(name);
    WindowInFolder window(folder.path());
    window.control<QPushButton>(ObjectNames::addPaths)->click();
    const QString entry = window->folderPath() + name;
    suggestFor(window, entry, Opened::RightClick);
    auto *text = window.control<TextBox>(ObjectNames::nameEdit);
    const QString suggested = QString(63 - int(window->folderPath().size()) - 4, u'b') + QStringLiteral(".txt");
    QCOMPARE(text->text(), window->folderPath() + suggested);
    QCOMPARE(text->toolTip(), QString());
}

void TestEntryMenu::noEntryNoMenu()
{
    TempFolder folder;
    WindowInFolder window(folder.path());
    auto *list = window.control<ListBox>(ObjectNames::longNames);
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), list->viewport()->mapToGlobal(QPoint()));
    QApplication::sendEvent(list->viewport(), &request);
    QTest::qWait(50);
    QVERIFY(!window->findChild<QMenu *>(QStringLiteral("List1Menu"))->isVisible());
    QCOMPARE(window.control<TextBox>(ObjectNames::nameEdit)->text(), QString());
}

void TestEntryMenu::noMenuBesideTheEntries()
{
    TempFolder folder;
    const QStringList names{nameOfLength(70, QStringLiteral("a")), nameOfLength(70, QStringLiteral("b"))};
    for (const QString &name : names)
        folder.createFile(name);
    WindowInFolder window(folder.path());
    auto *list = window.control<ListBox>(ObjectNames::longNames);
    QWidget *viewport = list->viewport();
    const QPoint first = list->visualRect(list->model()->index(0, 0)).center();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, first);
    QCOMPARE(list->currentRow(), 0);

    // A right click below the last entry, in the list, offers nothing.
    const QRect last = list->visualRect(list->model()->index(int(names.size()) - 1, 0));
    const QPoint below(first.x(), last.bottom() + last.height());
    QVERIFY(below.y() < viewport->height());
    QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, below);
    QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, below);
    QContextMenuEvent request(QContextMenuEvent::Mouse, below, viewport->mapToGlobal(below));
    QApplication::sendEvent(viewport, &request);
    QTest::qWait(50);
    QVERIFY(!entryMenu(window)->isVisible());
    QCOMPARE(window.control<TextBox>(ObjectNames::nameEdit)->text(), list->entry(0));
    // Nor does the request alone, with the entry still picked (the press may reach the list
    // after it, or pick nothing).
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, first);
    QCOMPARE(list->currentRow(), 0);
    QApplication::sendEvent(viewport, &request);
    QTest::qWait(50);
    QVERIFY(!entryMenu(window)->isVisible());
}

void TestEntryMenu::noRoomGreysTheSuggestion_data()
{
    QTest::addColumn<bool>("withPaths");
    QTest::newRow("limit 1") << false;
    QTest::newRow("the folder fills the limit") << true;
}

// Where the limit leaves no room for a name, the menu shows the suggestion greyed, says why,
// and leaves the edit box as it is.
void TestEntryMenu::noRoomGreysTheSuggestion()
{
    QFETCH(bool, withPaths);
    TempFolder folder;
    const QString name = nameOfLength(70);
    folder.createFile(name);
    WindowInFolder window(folder.path());
    auto *addPaths = window.control<QPushButton>(ObjectNames::addPaths);
    addPaths->click(); // which gives the folder as the paths count it
    const int limit = withPaths ? int(window->folderPath().size()) + 1 : 1;
    const std::shared_ptr<bool> answered = answerNextModal([limit](QWidget *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        input->setTextValue(QString::number(limit));
        input->accept();
    });
    window->findChild<QAction *>(ObjectNames::lengthItem)->trigger();
    QVERIFY(*answered);
    if (withPaths)
        addPaths->click();
    const QString entry = withPaths ? window->folderPath() + name : name;

    openMenuOn(window, entry, Opened::RightClick);
    QMenu *menu = entryMenu(window);
    QAction *suggest = menu->actions().first();
    QVERIFY(!suggest->isEnabled());
    QVERIFY2(suggest->toolTip().contains(QStringLiteral("limit of %1 characters").arg(limit)),
             qPrintable(suggest->toolTip()));
    QCOMPARE(suggest->statusTip(), suggest->toolTip());
    QVERIFY(menu->toolTipsVisible());
    suggest->trigger();
    menu->close();
    QCOMPARE(window.control<TextBox>(ObjectNames::nameEdit)->text(), entry);

    // A name that fits again brings the suggestion back.
    if (withPaths) {
        window.control<QPushButton>(ObjectNames::delPaths)->click();
        openMenuOn(window, name, Opened::RightClick);
        QVERIFY(menu->actions().first()->isEnabled());
        QCOMPARE(menu->actions().first()->statusTip(), QString());
        menu->close();
    }
}

// A name whose cut to the limit is taken is numbered and cut shorter for the number; when the
// shorter cut is free itself, it comes without the number. Made for the room the folder leaves.
void TestEntryMenu::shorterCutNeedsNoNumber()
{
    TempFolder folder;
    WindowInFolder window(folder.path());
    auto *addPaths = window.control<QPushButton>(ObjectNames::addPaths);
    addPaths->click();
    const int stemRoom = 63 - int(window->folderPath().size()) - 5; // ".docx"
    QVERIFY2(stemRoom > 12, "the temporary folder leaves too little room");
    const QString shorter(stemRoom - 8, u'x');
    const QString firstCut = shorter + QStringLiteral(" bbbbbbb");
    const QString name = firstCut + QStringLiteral(" and some more words.docx");
    folder.createFile(name);
    folder.createFile(firstCut + QStringLiteral(".docx"));
    addPaths->click();

    suggestFor(window, window->folderPath() + name, Opened::RightClick);
    QCOMPARE(window.control<TextBox>(ObjectNames::nameEdit)->text(),
             window->folderPath() + shorter + QStringLiteral(".docx"));
    QCOMPARE(window.control<TextBox>(ObjectNames::nameEdit)->toolTip(), QString());
}

QTEST_MAIN(TestEntryMenu)
#include "test_entrymenu.moc"
