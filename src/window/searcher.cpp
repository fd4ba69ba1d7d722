#include "searcher.h"

#include "busycursor.h"
#include "controls/drivelist.h"
#include "controls/filelist.h"
#include "controls/folderlist.h"
#include "controls/textbox.h"
#include "core/targets.h"
#include "platform/shell.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyleFactory>
#include <QWindow>

namespace {
// The layout is measured in twips: 15 of them make one device-independent pixel.
constexpr int px(int twips) { return twips / 15; }

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

const QString caption = QStringLiteral("Brevitool");
const QColor blue(0, 0, 255);
const QColor lightCyan(192, 255, 255);

void paint(QWidget *widget, QPalette::ColorRole role, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

// A disabled container greys out what it holds; this keeps a control readable inside one.
void keepEnabledLook(QWidget *widget)
{
    QPalette palette = widget->palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = QPalette::ColorRole(role);
        palette.setColor(QPalette::Disabled, r, palette.color(QPalette::Active, r));
    }
    widget->setPalette(palette);
}

// The frame the window manager gives a window, in device-independent pixels: the one it has,
// or, before it is shown, the one the window manager says it will get.
QMargins frameOf(QWindow *window)
{
    const QMargins known = window->frameMargins();
    if (!known.isNull())
        return known;
    const std::optional<platform::FrameExtents> expected = platform::ExpectedFrame(
        QGuiApplication::platformName().toStdString(), window->winId());
    if (!expected)
        return {};
    const qreal ratio = window->devicePixelRatio();
    auto dip = [ratio](int pixels) { return qRound(pixels / ratio); };
    return QMargins(dip(expected->left), dip(expected->top), dip(expected->right),
                    dip(expected->bottom));
}
}

Searcher::Searcher(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Searcher"));
    setWindowTitle(caption);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/brevitool-16.png"));
    icon.addFile(QStringLiteral(":/icons/brevitool-32.png"));
    setWindowIcon(icon);
    createControls();
    createMenus();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    layout()->activate();
    startUp();
}

void Searcher::createControls()
{
    auto *client = new QWidget(this);
    client->setFixedSize(px(6615), px(4245));
    client->setAutoFillBackground(true);
    paint(client, QPalette::Window, blue);
    setCentralWidget(client);

    // Coloured faces need a style that paints buttons in their palette's colour.
    QStyle *colouredFaces = QStyleFactory::create(QStringLiteral("Fusion"));
    colouredFaces->setParent(this);
    auto button = [&](const char *name, const QString &text, const QColor &face) {
        auto *b = new QPushButton(text, client);
        b->setObjectName(QLatin1String(name));
        b->setStyle(colouredFaces);
        paint(b, QPalette::Button, face);
        return b;
    };
    saveButton = button("Command1", QStringLiteral("Save"), QColor(192, 255, 192));
    saveButton->setGeometry(twipsRect(270, 255, 510, 315));

    driveList = new DriveList(client);
    driveList->setObjectName(QStringLiteral("Drive1"));
    driveList->setGeometry(twipsRect(15, 660, 1005, 315));

    folderList = new FolderList(client);
    folderList->setObjectName(QStringLiteral("Dir1"));
    folderList->setGeometry(twipsRect(0, 1080, 3255, 990));
    paint(folderList, QPalette::Base, lightCyan);

    longNames = new ListBox(client);
    longNames->setObjectName(QStringLiteral("List1"));
    longNames->setGeometry(twipsRect(0, 2400, 6615, 1815));
    paint(longNames, QPalette::Base, QColor(0, 0, 128));
    paint(longNames, QPalette::Text, QColor(255, 255, 0));

    nameEdit = new TextBox(client);
    nameEdit->setObjectName(QStringLiteral("Text1"));
    nameEdit->setGeometry(twipsRect(1050, 225, 5505, 765));

    addPathsButton = button("Command2", QStringLiteral("Add Paths"), QColor(128, 255, 128));
    addPathsButton->setGeometry(twipsRect(30, 2130, 975, 225));
    delPathsButton = button("Command3", QStringLiteral("Del Paths"), QColor(128, 255, 128));
    delPathsButton->setGeometry(twipsRect(1110, 2130, 975, 225));

    fileFrame = new QFrame(client);
    fileFrame->setObjectName(QStringLiteral("Picture1"));
    fileFrame->setGeometry(twipsRect(3390, 1080, 3285, 1305));
    fileFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    fileFrame->setLineWidth(2);
    fileFrame->setAutoFillBackground(true);
    paint(fileFrame, QPalette::Window, blue);

    fileList = new FileList(fileFrame);
    fileList->setObjectName(QStringLiteral("File1"));
    fileList->setGeometry(QRect(fileFrame->contentsRect().topLeft() + QPoint(0, px(-30)),
                                QSize(px(3135), px(1260))));
    paint(fileList, QPalette::Base, lightCyan);
    keepEnabledLook(fileList);
    fileFrame->setEnabled(false);

    QWidget::setTabOrder(saveButton, driveList);
    QWidget::setTabOrder(driveList, folderList);
    QWidget::setTabOrder(folderList, longNames);
    QWidget::setTabOrder(longNames, nameEdit);
    QWidget::setTabOrder(nameEdit, addPathsButton);
    QWidget::setTabOrder(addPathsButton, delPathsButton);

    connect(nameEdit, &TextBox::changed, this, &Searcher::showNameLength);
    connect(nameEdit, &TextBox::clicked, this, &Searcher::showNameLength);
    connect(longNames, &ListBox::picked, this, &Searcher::entryPicked);
    // The picked file's own name is no other entry, even when the text stays as it was.
    connect(nameEdit, &TextBox::changed, this, &Searcher::showNameHint);
    connect(longNames, &ListBox::picked, this, &Searcher::showNameHint);
    connect(driveList, &DriveList::changed, this, &Searcher::driveChanged);
    connect(folderList, &FolderList::changed, this, &Searcher::folderChanged);
    connect(folderList, &FolderList::pathRefused, this, &Searcher::showRefusedFolder);
    connect(fileList, &FileList::pathRefused, this, &Searcher::showRefusedFolder);
    connect(saveButton, &QPushButton::clicked, this, &Searcher::saveClicked);
    connect(addPathsButton, &QPushButton::clicked, this, &Searcher::addPathsClicked);
    connect(delPathsButton, &QPushButton::clicked, this, &Searcher::delPathsClicked);
    createEntryMenu();
}

void Searcher::createMenus()
{
    auto item = [this](const char *name, const QString &text, void (Searcher::*handler)()) {
        QAction *action = menuBar()->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    lengthAction = item("LengthMnu", QStringLiteral("&Length"), &Searcher::lengthTriggered);
    exitAction = item("exit", QStringLiteral("E&xit"), &Searcher::exitTriggered);
    helpAction = item("help", QStringLiteral("&Help"), &Searcher::helpTriggered);
}

// Start-up: centre the window, set the limit and list the long names of the start folder.
// The controls read no folder before this, so a start folder that cannot be read is reported
// like any other; then a folder that can be read is opened in its place.
void Searcher::startUp()
{
    create(); // the platform window, whose frame can be asked for before it is shown
    windowHandle()->installEventFilter(this);
    frame = frameOf(windowHandle());
    centreOnScreen();
    limit = defaultNameLimit;
    const BusyCursor busy;
    // The start folder by its exact name; a folder that has gone has none left.
    platform::NativeString current;
    if (const platform::Status found = platform::currentFolder(current); !found) {
        showRefusedFolder(QString(), QString::fromStdString(found.reason()));
        openReadableFolder();
        return;
    }
    if (!folderList->setNativePath(current)) {
        openReadableFolder();
        return;
    }
    driveList->showDriveOf(folderList->path());
    fileList->reread();
    listLongNames(limit);
}

// Opens the user's home folder, else the root, and lists it as a change of folder does, so
// that the listing and "Save" name the folder shown.
void Searcher::openReadableFolder()
{
    {
        // Only the start folder's refusal is worth a message.
        const QSignalBlocker quiet(folderList);
        if (!folderList->setPath(QDir::homePath()) && !folderList->setPath(QDir::rootPath()))
            return;
    }
    driveList->showDriveOf(folderList->path());
    folderChanged();
}

// Centres the window on the whole screen, its frame, title bar and menu bar counted.
void Searcher::centreOnScreen()
{
    const QRect whole = screen()->geometry();
    const QSize outer = outerSize();
    const QPoint frameCorner(whole.left() + qRound((whole.width() - outer.width()) / 2.0),
                             whole.top() + qRound((whole.height() - outer.height()) / 2.0));
    setGeometry(QRect(frameCorner + QPoint(frame.left(), frame.top()), size()));
}

// The window with its frame, title bar and menu bar.
QSize Searcher::outerSize() const
{
    return size().grownBy(frame);
}

bool Searcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle()) {
        switch (event->type()) {
        case QEvent::Expose:
        case QEvent::Move:
        case QEvent::Resize:
            followFrame();
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Once shown, the window has the frame the window manager really gave it, which can differ
// from the one it was told of, or come where none was told. The first such frame centres the
// window again, before its contents are painted; every new one sizes the list box.
void Searcher::followFrame()
{
    const QMargins shown = windowHandle()->frameMargins();
    if (shown.isNull())
        return;
    const bool first = !frameShown;
    frameShown = true;
    if (shown == frame)
        return;
    frame = shown;
    if (first)
        centreOnScreen();
    sizeLongNames();
}

void Searcher::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    sizeLongNames();
}

void Searcher::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        sizeLongNames();
}

// The list box follows the window's outer size; a size it cannot take is left out on its own.
void Searcher::sizeLongNames()
{
    const QSize outer = outerSize();
    if (const int width = outer.width() - px(90); width >= 0)
        longNames->resize(width, longNames->height());
    if (const int height = outer.height() - px(3000); height >= 0)
        longNames->resize(longNames->width(), height);
}

void Searcher::showNameLength()
{
    setWindowTitle(windowTitle().left(9) + QStringLiteral(":  ")
                   + QString::number(nameEdit->text().size()));
}

void Searcher::entryPicked()
{
    const int picked = longNames->currentRow();
    if (picked >= 0)
        nameEdit->setText(longNames->entry(picked));
}

void Searcher::exitTriggered()
{
    QCoreApplication::quit();
}
