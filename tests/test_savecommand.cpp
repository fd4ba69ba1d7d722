// SPDX-License-Identifier: MIT
// The Save command on its own, given what it reads through SaveSource and a bare window: it
// saves the picked file under the typed name, asks for the folder to be listed again, and tells
// what it did not do, for a picked file only.

#include "fixture.h"

#include "core/nativenames.h"
#include "rename/savecommand.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace {
class FakeSource : public SaveSource
{
public:
    std::optional<platform::NativeString> picked;
    QString typed;
    platform::Folder folder;
    QString path;

    std::optional<platform::NativeString> pickedFile() const override { return picked; }
    QString typedName() const override { return typed; }
    const platform::Folder &listedFolder() const override { return folder; }
    QString listedFolderPath() const override { return path; }
};
}

class TestSaveCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void save_data();
    void save();
};

void TestSaveCommand::save_data()
{
    QTest::addColumn<bool>("picked");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("renamed");
    QTest::addColumn<QString>("told"); // a part of the message, none if empty
    QTest::newRow("renamed") << true << nameOfLength(20, QStringLiteral("new")) << true << "";
    QTest::newRow("typed with its folder") << true << "/elsewhere/" + nameOfLength(20, QStringLiteral("new"))
                                           << true << "";
    QTest::newRow("ends in a dot") << true << nameOfLength(20, QStringLiteral("new")) + "." << false
                                   << "ends in a dot";
    QTest::newRow("no name") << true << "" << false << "no new name was given";
    QTest::newRow("nothing picked") << false << nameOfLength(20, QStringLiteral("new")) << false << "";
}

void TestSaveCommand::save()
{
    QFETCH(bool, picked);
    QFETCH(QString, typed);
    QFETCH(bool, renamed);
    QFETCH(QString, told);
    TempFolder folder;
    const QString old = nameOfLength(70);
    folder.createFile(old, "content");
    FakeSource source;
    QVERIFY(platform::Folder::open(nativeName(folder.path()), source.folder));
    source.path = folder.path();
    if (picked)
        source.picked = nativeName(old);
    source.typed = typed;
    QWidget window;
    window.show();
    SaveCommand command(source, &window, nullptr);
    QSignalSpy relisted(&command, &SaveCommand::folderChanged);
    // Every message the Save shows is read and accepted, until the test ends.
    QStringList shown;
    QTimer messages;
    connect(&messages, &QTimer::timeout, this, [&shown] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown << box->text();
            box->accept();
        }
    });
    messages.start(10);

    command.run();

    const QString newName = typed.mid(typed.lastIndexOf(u'/') + 1);
    QCOMPARE(!newName.isEmpty() && QFileInfo::exists(folder.filePath(newName)), renamed);
    QCOMPARE(QFileInfo::exists(folder.filePath(old)), !renamed);
    QCOMPARE(QFileInfo::exists(folder.filePath("Backup/" + old)), picked);
    QCOMPARE(relisted.size(), 1);
    QCOMPARE(shown.size(), told.isEmpty() ? 0 : 1);
    if (!told.isEmpty())
        QVERIFY2(shown.first().contains(told), qPrintable(shown.first()));
}

QTEST_MAIN(TestSaveCommand)
#include "test_savecommand.moc"
