// SPDX-License-Identifier: MIT
#include "searcher.h"

#include "accessibleinterfaces.h"
#include "announcement.h"
#include "controls/drivelist.h"
#include "controls/filelist.h"
#include "controls/folderlist.h"
#include "controls/textbox.h"
#include "controls/titlebar.h"
#include "contrast.h"
#include "limitdialog.h"
#include "focusstyle.h"
#include "help/helplauncher.h"
#include "objectnames.h"
#include "platform/display.h"
#include "platform/files.h"
#include "widgets/busycursor.h"
#include "widgets/fixedsize.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyleFactory>
#include <QWindow>

#include <cmath>

namespace {
// The layout is measured in twips: 15 of them make one device-independent pixel with the font
// it was drawn for, 12 pixels high (9 points at 96 dots per inch).
constexpr qreal twipsPerPixel = 15;
constexpr int drawnForPixelSize = 12;

const QString caption = QStringLiteral("Brevitool");
const QColor blue(0, 0, 255);
const QColor lightCyan(192, 255, 255);

void paint(QWidget *widget, QPalette::ColorRole role, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

// A background of the window's own with a text colour of its own too, so that the text reads
// on it under any desktop theme, a dark one as well.
void paintReadable(QWidget *widget, QPalette::ColorRole background, const QColor &color,
                   const QColor &text = Qt::black)
{
    QPalette palette = widget->palette();
    palette.setColor(background, color);
    const QPalette::ColorRole textRoles[] = {QPalette::Text, QPalette::WindowText, QPalette::ButtonText};
    for (QPalette::ColorRole role : textRoles)
        palette.setColor(role, text);
    widget->setPalette(palette);
    // Its scroll bars keep the desktop's faces, and their arrows the colour that reads on them.
    for (QScrollBar *bar : widget->findChildren<QScrollBar *>()) {
        QPalette faces = bar->palette();
        const QColor arrows = contrastingExtreme(faces.color(QPalette::Button));
        for (QPalette::ColorRole role : textRoles)
            faces.setColor(role, arrows);
        bar->setPalette(faces);
    }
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
}

Searcher::Searcher(QWidget *parent)
    : QMainWindow(parent), listing(new ListingCommands(*this, this))
{
    // A font larger than the one the layout was drawn for enlarges the whole layout in
    // proportion, so that every caption keeps its room; a smaller one leaves it as drawn.
    pixelsPerTwip = qMax(1.0, qreal(fontInfo().pixelSize()) / drawnForPixelSize) / twipsPerPixel;
    installAccessibleInterfaces();
    setObjectName(ObjectNames::window);
    setWindowTitle(caption);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    // Where the window must draw its own frame, the toolkit's would offer to maximise it; its
    // own title bar offers no more than its flags allow.
    if (platform::windowDrawsOwnFrame(QGuiApplication::platformName().toStdString())) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setContentsMargins(0, (new TitleBar(this))->height(), 0, 0);
    }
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

QRect Searcher::twipsRect(int left, int top, int width, int height) const
{
    return QRect(px(left), px(top), px(width), px(height));
}

void Searcher::createControls()
{
    auto *client = new QWidget(this);
    client->setFixedSize(px(6615), px(4245));
    client->setAutoFillBackground(true);
    paint(client, QPalette::Window, blue);
    setCentralWidget(client);

    // Coloured faces need a style that paints buttons in their palette's colour; every control
    // that takes the focus shows it with a ring that stands out on the window's colours.
    auto *colouredFaces = new FocusStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    colouredFaces->setParent(this);
    focusShown = new FocusStyle;
    focusShown->setParent(this);
    auto button = [&](QLatin1StringView name, const QString &text, const QColor &face) {
        auto *b = new QPushButton(text, client);
        b->setObjectName(name);
        b->setStyle(colouredFaces);
        paintReadable(b, QPalette::Button, face);
        return b;
    };
    saveButton = button(ObjectNames::save, tr("Save"), QColor(192, 255, 192));
    saveButton->setGeometry(twipsRect(270, 255, 510, 315));
    // The desktop's own key for saving; with it, Save is reached from the edit box directly.
    saveButton->setShortcut(QKeySequence::Save);

    driveList = new DriveList(client);
    driveList->setObjectName(ObjectNames::drives);
    driveList->setAccessibleName(tr("Drive"));
    // On Linux assistive technology names a drop-down list by the label tied to it, since its
    // own name is the text it shows; the label is never shown.
    auto *driveLabel = new QLabel(tr("Drive"), client);
    driveLabel->setBuddy(driveList);
    driveLabel->hide();
    driveList->setGeometry(twipsRect(15, 660, 1005, 315));
    driveList->setStyle(focusShown);

    folderList = new FolderList(client);
    folderList->setObjectName(ObjectNames::folders);
    folderList->setAccessibleName(tr("Folder"));
    folderList->setGeometry(twipsRect(0, 1080, 3255, 990));
    folderList->setStyle(focusShown);
    paintReadable(folderList, QPalette::Base, lightCyan);

    longNames = new ListBox(client);
    longNames->setObjectName(ObjectNames::longNames);
    longNames->setAccessibleName(tr("Long file names"));
    longNames->setGeometry(twipsRect(0, 2400, 6615, 1815));
    longNames->setStyle(focusShown);
    paintReadable(longNames, QPalette::Base, QColor(0, 0, 128), QColor(255, 255, 0));

    nameEdit = new TextBox(client);
    nameEdit->setObjectName(ObjectNames::nameEdit);
    nameEdit->setAccessibleName(tr("New name"));
    nameSpoken = new Announcement(nameEdit);
    nameEdit->setGeometry(twipsRect(1050, 225, 5505, 765));
    nameEdit->setStyle(focusShown);

    addPathsButton = button(ObjectNames::addPaths, tr("Add Paths"), QColor(128, 255, 128));
    addPathsButton->setGeometry(twipsRect(30, 2130, 975, 225));
    delPathsButton = button(ObjectNames::delPaths, tr("Del Paths"), QColor(128, 255, 128));
    delPathsButton->setGeometry(twipsRect(1110, 2130, 975, 225));

    fileFrame = new QFrame(client);
    fileFrame->setObjectName(ObjectNames::fileFrame);
    fileFrame->setAccessibleName(tr("Files in the folder"));
    fileFrame->setGeometry(twipsRect(3390, 1080, 3285, 1305));
    fileFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    fileFrame->setLineWidth(2);
    fileFrame->setAutoFillBackground(true);
    paint(fileFrame, QPalette::Window, blue);

    fileList = new FileList(fileFrame);
    fileList->setObjectName(ObjectNames::files);
    fileList->setAccessibleName(tr("Files in the folder"));
    fileList->setGeometry(QRect(fileFrame->contentsRect().topLeft() + QPoint(0, px(-30)),
                                QSize(px(3135), px(1260))));
    paintReadable(fileList, QPalette::Base, lightCyan);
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
    connect(listing, &ListingCommands::listed, this, &Searcher::indexListedFolder);
    connect(driveList, &DriveList::changed, listing, &ListingCommands::driveChanged);
    connect(driveList, &DriveList::chosenAgain, listing, &ListingCommands::driveChosenAgain);
    connect(folderList, &FolderList::changed, listing, &ListingCommands::folderChanged);
    connect(folderList, &FolderList::pathRefused, this, &Searcher::showRefusedFolder);
    connect(fileList, &FileList::pathRefused, this, &Searcher::showRefusedFolder);
    connect(saveButton, &QPushButton::clicked, this, &Searcher::saveClicked);
    connect(addPathsButton, &QPushButton::clicked, listing, &ListingCommands::addPathsClicked);
    connect(delPathsButton, &QPushButton::clicked, listing, &ListingCommands::delPathsClicked);
    createEntryMenu();
}

void Searcher::createMenus()
{
    auto item = [this](QLatin1StringView name, const QString &text, void (Searcher::*handler)()) {
        QAction *action = menuBar()->addAction(text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    lengthAction = item(ObjectNames::lengthItem, tr("&Length"), &Searcher::lengthTriggered);
    exitAction = item(ObjectNames::exitItem, tr("E&xit"), &Searcher::exitTriggered);
    helpAction = item(ObjectNames::helpItem, tr("&Help"), &Searcher::helpTriggered);
    menuBar()->setStyle(focusShown);

    // Shift+F10 opens the context menu of the control that has the focus, as the menu key
    // does, for keyboards that have no menu key.
    auto *menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [] {
        QWidget *focused = QApplication::focusWidget();
        if (!focused || !focused->isEnabled())
            return;
        const QPoint at = focused->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent request(QContextMenuEvent::Keyboard, at, focused->mapToGlobal(at));
        QCoreApplication::sendEvent(focused, &request);
    });
}

// Start-up: centre the window, set the limit and list the long names of the start folder.
// The controls read no folder before this, so a start folder that cannot be read is reported
// like any other; then a folder that can be read is opened in its place.
void Searcher::startUp()
{
    placeOnScreen();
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
    listing->listStartFolder();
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
    listing->listOpenedFolder();
}

// Places the window before it is shown, at the centre with the frame it is expected to get.
void Searcher::placeOnScreen()
{
    create(); // the platform window, whose frame can be asked for before it is shown
    keepFixedSize(this);
    windowHandle()->installEventFilter(this);
    QCoreApplication::instance()->installNativeEventFilter(this);
    windowFrame.expect(windowHandle());
    centreOnScreen();
}

// Centres the window on the whole screen, its frame, title bar and menu bar counted.
void Searcher::centreOnScreen()
{
    setGeometry(QRect(centredPosition(), size()));
}

QPoint Searcher::centredPosition() const
{
    return windowFrame.centredPosition(screen()->geometry(), size());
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
        case QEvent::MouseButtonPress:
            // A click anywhere in the window ends the keyboard's focus ring: the focus that it
            // gives shows none, though Tab moved the focus before.
            setAttribute(Qt::WA_KeyboardFocusChange, false);
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// The window system can change the frame with no event of the window; the frame is followed
// once the toolkit has handled that event too.
bool Searcher::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (WindowFrame::changedBy(eventType, message, windowHandle()))
        QMetaObject::invokeMethod(this, &Searcher::followFrame, Qt::QueuedConnection);
    return false;
}

// The first frame the shown window gets centres it again, before its contents are painted;
// every new one sizes the list box.
void Searcher::followFrame()
{
    const WindowFrame::Followed followed = windowFrame.follow(windowHandle());
    if (followed == WindowFrame::Followed::NotFramed)
        return;
    if (followed == WindowFrame::Followed::Changed)
        sizeLongNames();
    // The window system has the new position before the widget has it.
    if (windowFrame.justFramed() && windowHandle()->geometry().topLeft() != centredPosition())
        centreOnScreen();
}

void Searcher::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    sizeLongNames();
}

// A dialog of the window's that closes gives the keyboard back to it: a window manager does
// so, and where none runs (a bare X server, a kiosk) the window takes the keyboard itself.
bool Searcher::event(QEvent *event)
{
    if (event->type() == QEvent::WindowUnblocked && isVisible() && !QApplication::activeModalWidget()
        && !QApplication::activePopupWidget())
        activateWindow();
    return QMainWindow::event(event);
}

void Searcher::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        sizeLongNames();
}

// The list box follows the window's outer size; a size it cannot take is left out on its own.
// It is measured in the screen's pixels: on a scaled screen the window system rounds the
// window's size to whole pixels, and the box gets the fewest device-independent pixels that
// cover exactly as many screen pixels as its rule gives.
void Searcher::sizeLongNames()
{
    const qreal scale = devicePixelRatioF();
    const QSizeF frame = windowFrame.outerSize(size()) - QSizeF(size());
    auto fitted = [&](int inner, qreal framed, int less) {
        const int pixels = qRound(inner * scale) + qRound(framed * scale) - qRound(less * scale);
        return int(std::ceil((pixels - 0.5) / scale));
    };
    if (const int width = fitted(size().width(), frame.width(), px(90)); width >= 0)
        longNames->resize(width, longNames->height());
    if (const int height = fitted(size().height(), frame.height(), px(3000)); height >= 0)
        longNames->resize(longNames->width(), height);
}

void Searcher::showNameLength()
{
    setWindowTitle(caption + QStringLiteral(":  ")
                   + QString::number(nameEdit->text().size()));
}

void Searcher::entryPicked()
{
    const int picked = longNames->currentRow();
    if (picked >= 0)
        nameEdit->setText(longNames->entry(picked));
}

// The program ends at once, but never in the middle of a Save: the user who saves and quits
// keeps the rename. The click and the key of E&xit wait with the window's other input; this
// holds for the command given otherwise, as by assistive technology.
void Searcher::exitTriggered()
{
    if (runningSave) {
        exitAfterSave = true;
        return;
    }
    QCoreApplication::quit();
}

void Searcher::helpTriggered()
{
    switch (HelpLauncher::open(winId())) {
    case HelpLauncher::Outcome::Opened:
        break;
    case HelpLauncher::Outcome::NoBrowser:
        QMessageBox::warning(this, tr("Browser Not Found"),
                             tr("Could not find associated Browser"));
        break;
    case HelpLauncher::Outcome::NotOpened:
        QMessageBox::warning(this, tr("URL Failed"),
                             tr("Web Page not Opened"));
        break;
    }
}

void Searcher::lengthTriggered()
{
    if (const std::optional<QString> reply = LimitDialog::ask(this, listing->listing().limit()))
        listing->changeLimit(*reply);
}

// A folder that cannot be opened leaves every list on the last folder that could be read.
void Searcher::showRefusedFolder(const QString &folder, const QString &reason)
{
    // A current folder that was removed has no path any more.
    const QString text = folder.isEmpty()
        ? tr("The current folder cannot be opened: %1").arg(reason)
        : tr("The folder %1 cannot be opened: %2").arg(folder, reason);
    // The refusal comes in the middle of a listing; the message gets the ordinary pointer.
    const OrdinaryPointer pointer;
    QMessageBox::warning(this, tr("Folder Not Opened"), text);
}

QString Searcher::pickedDrive() const { return driveList->drive(); }
void Searcher::showDriveOfOpenFolder() { driveList->showDriveOf(folderList->path()); }
const platform::NativeString &Searcher::openedFolder() const { return folderList->nativePath(); }
bool Searcher::openFolder(const QString &folder) { return folderList->setPath(folder); }
bool Searcher::showFilesOf(const platform::NativeString &folder) { return fileList->setPath(folder); }
void Searcher::rereadFiles() { fileList->reread(); }
const platform::NativeString &Searcher::filesFolder() const { return fileList->nativePath(); }
const NativeNames &Searcher::files() const { return fileList->nativeEntries(); }
void Searcher::clearLongNames() { longNames->clear(); }
void Searcher::appendLongNames(NativeNames entries) { longNames->appendEntries(std::move(entries)); }
void Searcher::clearEditedName() { nameEdit->setText(QString()); }
