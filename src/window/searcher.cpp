#include "searcher.h"

#include "controls/drivelist.h"
#include "controls/filelist.h"
#include "controls/folderlist.h"
#include "controls/textbox.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyleFactory>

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
    Load();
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
    Command1 = button("Command1", QStringLiteral("Save"), QColor(192, 255, 192));
    Command1->setGeometry(twipsRect(270, 255, 510, 315));

    Drive1 = new DriveList(client);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    Drive1->setGeometry(twipsRect(15, 660, 1005, 315));

    Dir1 = new FolderList(client);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setGeometry(twipsRect(0, 1080, 3255, 990));
    paint(Dir1, QPalette::Base, lightCyan);

    List1 = new ListBox(client);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setGeometry(twipsRect(0, 2400, 6615, 1815));
    paint(List1, QPalette::Base, QColor(0, 0, 128));
    paint(List1, QPalette::Text, QColor(255, 255, 0));

    Text1 = new TextBox(client);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twipsRect(1050, 225, 5505, 765));

    Command2 = button("Command2", QStringLiteral("Add Paths"), QColor(128, 255, 128));
    Command2->setGeometry(twipsRect(30, 2130, 975, 225));
    Command3 = button("Command3", QStringLiteral("Del Paths"), QColor(128, 255, 128));
    Command3->setGeometry(twipsRect(1110, 2130, 975, 225));

    Picture1 = new QFrame(client);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(twipsRect(3390, 1080, 3285, 1305));
    Picture1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Picture1->setLineWidth(2);
    Picture1->setAutoFillBackground(true);
    paint(Picture1, QPalette::Window, blue);

    File1 = new FileList(Picture1);
    File1->setObjectName(QStringLiteral("File1"));
    File1->setGeometry(QRect(Picture1->contentsRect().topLeft() + QPoint(0, px(-30)),
                             QSize(px(3135), px(1260))));
    paint(File1, QPalette::Base, lightCyan);
    keepEnabledLook(File1);
    Picture1->setEnabled(false);

    QWidget::setTabOrder(Command1, Drive1);
    QWidget::setTabOrder(Drive1, Dir1);
    QWidget::setTabOrder(Dir1, List1);
    QWidget::setTabOrder(List1, Text1);
    QWidget::setTabOrder(Text1, Command2);
    QWidget::setTabOrder(Command2, Command3);

    connect(Text1, &TextBox::Change, this, &Searcher::ShowNameLength);
    connect(Text1, &TextBox::Click, this, &Searcher::ShowNameLength);
    connect(List1, &ListBox::Click, this, &Searcher::List1Click);
    connect(Drive1, &DriveList::Change, this, &Searcher::Drive1Change);
    connect(Dir1, &FolderList::Change, this, &Searcher::Dir1Change);
    connect(Dir1, &FolderList::PathRefused, this, &Searcher::showRefusedFolder);
    connect(File1, &FileList::PathRefused, this, &Searcher::showRefusedFolder);
    connect(Command1, &QPushButton::clicked, this, &Searcher::Command1Click);
    connect(Command2, &QPushButton::clicked, this, &Searcher::Command2Click);
    connect(Command3, &QPushButton::clicked, this, &Searcher::Command3Click);
}

void Searcher::createMenus()
{
    auto item = [this](const char *name, const QString &text, void (Searcher::*handler)()) {
        QAction *action = menuBar()->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    LengthMnu = item("LengthMnu", QStringLiteral("&Length"), &Searcher::LengthMnuClick);
    exit = item("exit", QStringLiteral("E&xit"), &Searcher::exitClick);
    help = item("help", QStringLiteral("&Help"), &Searcher::helpClick);
}

// Start-up: centre the window, set the limit and list the long names of the start folder.
void Searcher::Load()
{
    centreOnScreen();
    NameLimit = 64;
    File1->Refresh();
    ListLongNames(NameLimit);
}

// Centres the window on the whole screen, its frame, title bar and menu bar counted.
void Searcher::centreOnScreen()
{
    create(); // the platform window knows the frame it will get
    const QRect whole = screen()->geometry();
    const QSize outer = frameGeometry().size();
    move(whole.left() + qRound((whole.width() - outer.width()) / 2.0),
         whole.top() + qRound((whole.height() - outer.height()) / 2.0));
}

void Searcher::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    sizeList1();
}

void Searcher::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        sizeList1();
}

// The list box follows the window's outer size; a size it cannot take is left out on its own.
void Searcher::sizeList1()
{
    const QSize outer = frameGeometry().size();
    if (const int width = outer.width() - px(90); width >= 0)
        List1->resize(width, List1->height());
    if (const int height = outer.height() - px(3000); height >= 0)
        List1->resize(List1->width(), height);
}

void Searcher::ShowNameLength()
{
    setWindowTitle(windowTitle().left(9) + QStringLiteral(":  ")
                   + QString::number(Text1->Text().size()));
}

void Searcher::List1Click()
{
    const int picked = List1->ListIndex();
    if (picked >= 0)
        Text1->setText(List1->List(picked));
}

void Searcher::exitClick()
{
    QCoreApplication::quit();
}
