// SPDX-License-Identifier: MIT
// "&Help" through the real desktop association (GIO), with a fake browser registered for
// HTML in a private XDG home. Each test function runs in a process of its own, since GIO
// reads the associations once.

#include "fixture.h"
#include "platform/shell.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QTest>
#include <QUrl>

namespace {
// The private desktop: XDG folders and a temporary folder of the test's own.
TempFolder *desktop;

QString desktopPath(const QString &name)
{
    return desktop->filePath(name);
}

void setUpDesktop()
{
    desktop = new TempFolder;
    for (const char *folder : {"data/applications", "config", "dirs", "tmp", "runtime"})
        desktop->createDir(QLatin1String(folder));
    // The system's MIME database, so that .HTM reads as HTML, but none of its applications.
    QFile::link(QStringLiteral("/usr/share/mime"), desktopPath(QStringLiteral("dirs/mime")));
    QFile::setPermissions(desktopPath(QStringLiteral("runtime")), QFileDevice::ReadOwner
                          | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_DATA_HOME", desktopPath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", desktopPath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_DIRS", desktopPath(QStringLiteral("dirs")).toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", desktopPath(QStringLiteral("dirs")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", desktopPath(QStringLiteral("runtime")).toLocal8Bit());
    qputenv("TMPDIR", desktopPath(QStringLiteral("tmp")).toLocal8Bit());
    qunsetenv("XDG_CURRENT_DESKTOP");
}

// Registers a program as the desktop's default for a type, under a name of its own.
void registerProgram(const QString &name, const QByteArray &type, const QByteArray &script,
                     const QByteArray &moreKeys = {})
{
    const QString program = desktopPath(name);
    desktop->createRawFile(QFile::encodeName(name), script, 0744);
    desktop->createFile(QStringLiteral("data/applications/%1.desktop").arg(name),
                        "[Desktop Entry]\nType=Application\nName=" + name.toLocal8Bit() + "\nExec="
                            + program.toLocal8Bit() + " %u\nMimeType=" + type + ";\n" + moreKeys);
    QFile defaults(desktopPath(QStringLiteral("config/mimeapps.list")));
    const bool first = !defaults.exists();
    if (!defaults.open(QIODevice::Append))
        qFatal("cannot write %s", qPrintable(defaults.fileName()));
    defaults.write((first ? "[Default Applications]\n" : "") + type + '=' + name.toLocal8Bit() + ".desktop\n");
}

// Registers a program as the desktop's browser for HTML.
void registerBrowser(const QByteArray &script, const QByteArray &moreKeys = {})
{
    registerProgram(QStringLiteral("browser"), "text/html", script, moreKeys);
}

// The fake browser writes each address it is given as a line of this file.
QString addressesFile()
{
    return desktopPath(QStringLiteral("addresses"));
}

QStringList addressesReceived()
{
    QFile file(addressesFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void registerRecordingBrowser()
{
    registerBrowser("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + addressesFile().toLocal8Bit() + "'\n");
}

// What the help command left in the temporary folder (the test's own folders are there
// too), joined into one text for a readable failure.
QString leftInTemporaryFolder()
{
    QStringList left;
    QDirIterator it(desktopPath(QStringLiteral("tmp")), QDir::AllEntries | QDir::Hidden
                    | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QLatin1String("brevitool-help")) || it.fileName() == QLatin1String("temphtm.HTM"))
            left << path;
    }
    return left.join(QLatin1Char(','));
}

// An address as the browser got it: GIO hands a local file's URL over as its path.
QString pageOf(const QString &received)
{
    return received.startsWith(QLatin1String("file:")) ? QUrl(received).toLocalFile() : received;
}

void triggerHelp(Searcher &window)
{
    window.findChild<QAction *>(ObjectNames::helpItem)->trigger();
}
}

class TestHelp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void browserOpensThePage();
    void pageShippedWithTheProgram();
    void noBrowserRegistered();
    void browserCannotStart();
    void browserRatherThanFileHandler();
};

// A test leaves no window and no volume behind.
void TestHelp::cleanup()
{
    const QString left = leftBehind();
    QVERIFY2(left.isEmpty(), qPrintable(left));
}

void TestHelp::browserOpensThePage()
{
    registerRecordingBrowser();
    TempFolder parent;
    parent.createDir(QStringLiteral("My Tools"));
    const QString tools = parent.filePath(QStringLiteral("My Tools"));
    QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/brevitool.htm"),
                tools + QStringLiteral("/brevitool.htm"));
    const QString usersOwn = desktopPath(QStringLiteral("temphtm.HTM"));
    desktop->createFile(QStringLiteral("temphtm.HTM"), "the user's own file");
    WindowInFolder window(tools);

    triggerHelp(*window);
    triggerHelp(*window);
    QVERIFY(!QApplication::activeModalWidget());
    QTRY_COMPARE(addressesReceived().size(), 2);
    const QString page = tools + QStringLiteral("/brevitool.htm");
    QCOMPARE(pageOf(addressesReceived().at(0)), page);
    QCOMPARE(pageOf(addressesReceived().at(1)), page);
    const QString address = QString::fromStdString(platform::PageAddress(page.toStdString()));
    QCOMPARE(address, QStringLiteral("file://") + QString::fromLatin1(QUrl::toPercentEncoding(page, "/")));
    QVERIFY(address.endsWith(QStringLiteral("/My%20Tools/brevitool.htm")));
    QCOMPARE(leftInTemporaryFolder(), QString());
    QFile mine(usersOwn);
    QVERIFY(mine.open(QIODevice::ReadOnly));
    QCOMPARE(mine.readAll(), QByteArray("the user's own file"));
}

void TestHelp::pageShippedWithTheProgram()
{
    registerRecordingBrowser();
    TempFolder elsewhere;
    WindowInFolder window(elsewhere.path());
    triggerHelp(*window);
    QTRY_COMPARE(addressesReceived().size(), 1);
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/brevitool.htm");
    QVERIFY(QFile::exists(shipped));
    QCOMPARE(pageOf(addressesReceived().first()), shipped);
}

void TestHelp::noBrowserRegistered()
{
    TempFolder folder;
    WindowInFolder window(folder.path());
    for (int use = 0; use < 2; ++use) {
        const std::shared_ptr<MessageSeen> message = acceptNextMessage();
        triggerHelp(*window);
        QCOMPARE(message->text, QStringLiteral("Could not find associated Browser"));
        QCOMPARE(message->title, QStringLiteral("Browser Not Found"));
        QVERIFY(message->warningWithOk);
        QCOMPARE(leftInTemporaryFolder(), QString());
    }
}

void TestHelp::browserCannotStart()
{
    // A browser that is found, but cannot be started in the folder it asks for.
    registerBrowser("#!/bin/sh\ntouch '" + addressesFile().toLocal8Bit() + "'\n",
                    "Path=/nonexistent/folder\n");
    TempFolder folder;
    WindowInFolder window(folder.path());
    const std::shared_ptr<MessageSeen> message = acceptNextMessage();
    triggerHelp(*window);
    QCOMPARE(message->text, QStringLiteral("Web Page not Opened"));
    QCOMPARE(message->title, QStringLiteral("URL Failed"));
    QVERIFY(message->warningWithOk);
    QCOMPARE(leftInTemporaryFolder(), QString());
    QCOMPARE(addressesReceived(), QStringList());
}

void TestHelp::browserRatherThanFileHandler()
{
    // A file manager that the desktop opens file: addresses with; the page is HTML all the same.
    const QString fileManagerCalled = desktopPath(QStringLiteral("file-manager-called"));
    registerProgram(QStringLiteral("file-manager"), "x-scheme-handler/file",
                    "#!/bin/sh\ntouch '" + fileManagerCalled.toLocal8Bit() + "'\n");
    registerRecordingBrowser();
    TempFolder folder;
    WindowInFolder window(folder.path());
    triggerHelp(*window);
    QVERIFY(!QApplication::activeModalWidget());
    QTRY_COMPARE(addressesReceived().size(), 1);
    QVERIFY(!QFile::exists(fileManagerCalled));
}

int main(int argc, char *argv[])
{
    // Before QApplication, whose event loop may already ask GLib for the user's folders.
    setUpDesktop();
    QApplication app(argc, argv);
    TestHelp test;
    const int failed = QTest::qExec(&test, argc, argv);
    delete desktop;
    return failed;
}

#include "test_help.moc"
