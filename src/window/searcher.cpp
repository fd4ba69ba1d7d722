// SPDX-License-Identifier: MIT
#include "searcher.h"

#include "accessibleinterfaces.h"
#include "controls/drivelist.h"
#include "controls/filelist.h"
#include "controls/folderlist.h"
#include "controls/listbox.h"
#include "controls/textbox.h"
#include "controls/titlebar.h"
#include "focusstyle.h"
#include "limitdialog.h"
#include "menukey.h"
#include "namehints.h"
#include "objectnames.h"
#include "palettes.h"
#include "windowlists.h"
#include "windowplacement.h"
#include "help/helplauncher.h"
#include "listing/listingcommands.h"
#include "platform/display.h"
#include "platform/files.h"
#include "rename/savecommand.h"
#include "widgets/busycursor.h"
#include "widgets/fixedsize.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyleFactory>
#include <QWindow>

namespace {
// The layout is measured in twips: 15 of them make one device-independent pixel with the font
// it was drawn for, 12 pixels high (9 points at 96 dots per inch).
constexpr qreal twipsPerPixel = 15;
constexpr int drawnForPixelSize = 12;

const QString caption = QStringLiteral("Brevitool");
const QColor blue(0, 0, 255);
const QColor lightCyan(192, 255, 255);
}

Searcher::Searcher(QWidget *parent)
    : QMainWindow(parent), placement(new WindowPlacement(this))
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
    // The list box follows the window's outer size.
    placement->setFollower(longNames, QSize(px(90), px(3000)));
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    layout()->activate();
    startUp();
}

Searcher::~Searcher() = default;

qint16 Searcher::nameLimit() const { return listing->listing().limit(); }
QString Searcher::folderPath() const { return listing->listing().folder(); }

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
    colouredFaces = new FocusStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    colouredFaces->setParent(this);
    focusShown = new FocusStyle;
    focusShown->setParent(this);
    saveButton = button(client, ObjectNames::save, tr("Save"), QColor(192, 255, 192));
    saveButton->setGeometry(twipsRect(270, 255, 510, 315));
    // The desktop's own key for saving; with it, Save is reached from the edit box directly.
    saveButton->setShortcut(QKeySequence::Save);

    createLists(client);

    addPathsButton = button(client, ObjectNames::addPaths, tr("Add Paths"), QColor(128, 255, 128));
    addPathsButton->setGeometry(twipsRect(30, 2130, 975, 225));
    delPathsButton = button(client, ObjectNames::delPaths, tr("Del Paths"), QColor(128, 255, 128));
    delPathsButton->setGeometry(twipsRect(1110, 2130, 975, 225));

    createFileList(client);

    QWidget::setTabOrder(saveButton, driveList);
    QWidget::setTabOrder(driveList, folderList);
    QWidget::setTabOrder(folderList, longNames);
    QWidget::setTabOrder(longNames, nameEdit);
    QWidget::setTabOrder(nameEdit, addPathsButton);
    QWidget::setTabOrder(addPathsButton, delPathsButton);
    composeCommands();
    createEntryMenu();
}

QPushButton *Searcher::button(QWidget *client, QLatin1StringView name, const QString &text,
                              const QColor &face) const
{
    auto *b = new QPushButton(text, client);
    b->setObjectName(name);
    b->setStyle(colouredFaces);
    paintReadable(b, QPalette::Button, face);
    return b;
}

// The drive list, the folder list, the list box of long names and the edit box.
void Searcher::createLists(QWidget *client)
{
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
    nameEdit->setGeometry(twipsRect(1050, 225, 5505, 765));
    nameEdit->setStyle(focusShown);
}

// The files of the folder, shown in a sunken frame that takes no input.
void Searcher::createFileList(QWidget *client)
{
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
}

// The objects that do the window's commands, and the controls tied to them.
void Searcher::composeCommands()
{
    lists = std::make_unique<WindowLists>(driveList, folderList, fileList, longNames, nameEdit);
    listing = new ListingCommands(*lists, this);
    hints = new NameHints(nameEdit, longNames, fileList, folderList, listing->listing());
    saveCommand = new SaveCommand(*lists, this, findChild<TitleBar *>());
    connect(saveCommand, &SaveCommand::folderChanged, listing, &ListingCommands::listAfterSave);
    connect(nameEdit, &TextBox::changed, this, &Searcher::showNameLength);
    connect(nameEdit, &TextBox::clicked, this, &Searcher::showNameLength);
    connect(longNames, &ListBox::picked, this, &Searcher::entryPicked);
    // The picked file's own name is no other entry, even when the text stays as it was.
    connect(nameEdit, &TextBox::changed, hints, &NameHints::showNameHint);
    connect(longNames, &ListBox::picked, hints, &NameHints::showNameHint);
    connect(listing, &ListingCommands::listed, hints, &NameHints::indexListedFolder);
    connect(driveList, &DriveList::changed, listing, &ListingCommands::driveChanged);
    connect(driveList, &DriveList::chosenAgain, listing, &ListingCommands::driveChosenAgain);
    connect(folderList, &FolderList::changed, listing, &ListingCommands::folderChanged);
    connect(folderList, &FolderList::pathRefused, this, &Searcher::showRefusedFolder);
    connect(fileList, &FileList::pathRefused, this, &Searcher::showRefusedFolder);
    connect(saveButton, &QPushButton::clicked, saveCommand, &SaveCommand::run);
    connect(addPathsButton, &QPushButton::clicked, listing, &ListingCommands::addPathsClicked);
    connect(delPathsButton, &QPushButton::clicked, listing, &ListingCommands::delPathsClicked);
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
    new MenuKey(this);
}

// Start-up: centre the window, set the limit and list the long names of the start folder.
// The controls read no folder before this, so a start folder that cannot be read is reported
// like any other; then a folder that can be read is opened in its place.
void Searcher::startUp()
{
    placement->placeOnScreen();
    windowHandle()->installEventFilter(this);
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

bool Searcher::eventFilter(QObject *watched, QEvent *event)
{
    // A click anywhere in the window ends the keyboard's focus ring: the focus that it gives
    // shows none, though Tab moved the focus before.
    if (watched == windowHandle() && event->type() == QEvent::MouseButtonPress)
        setAttribute(Qt::WA_KeyboardFocusChange, false);
    return QMainWindow::eventFilter(watched, event);
}

void Searcher::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    placement->fitFollower();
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
        placement->fitFollower();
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

// The program ends at once, but never in the middle of a Save.
void Searcher::exitTriggered()
{
    saveCommand->quitWhenDone();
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

void Searcher::createEntryMenu()
{
    entryMenu = new QMenu(this);
    entryMenu->setObjectName(ObjectNames::entryMenu);
    // The greyed suggestion says in its tooltip why there is none.
    entryMenu->setToolTipsVisible(true);
    suggestAction = entryMenu->addAction(tr("Suggest a Shorter Name"));
    suggestAction->setObjectName(ObjectNames::suggestItem);
    connect(suggestAction, &QAction::triggered, this, &Searcher::suggestTriggered);
    connect(longNames, &ListBox::menuRequested, this, &Searcher::entryMenuRequested);
}

// The context menu of the long names' list offers a shorter name for the picked entry.
void Searcher::entryMenuRequested(const QPoint &globalAt, bool fromKeyboard)
{
    const bool offered = !hints->suggestionForPicked().isEmpty();
    const int limit = listing->listing().limit();
    const QString reason = offered ? QString()
        : hints->countedFolder().isEmpty()
        ? tr("No shorter name fits the limit of %1 characters.").arg(limit)
        : tr("No shorter name fits the limit of %1 characters, of which the folder takes %2.")
              .arg(limit).arg(hints->countedFolder().size());
    suggestAction->setEnabled(offered);
    suggestAction->setToolTip(reason);
    suggestAction->setStatusTip(reason);
    entryMenu->popup(globalAt);
    // Opened from the keyboard, the menu has its item ready, so that a screen reader says it
    // at once, as desktop menus do.
    if (fromKeyboard)
        entryMenu->setActiveAction(suggestAction);
}

// The suggestion goes into the edit box as if typed there, to be changed or saved as any other.
void Searcher::suggestTriggered()
{
    const QString suggestion = hints->suggestionForPicked();
    if (!suggestion.isEmpty())
        nameEdit->setText(suggestion);
}
