#pragma once

#include <QMainWindow>

class DriveList;
class FileList;
class FolderList;
class ListBox;
class QAction;
class QFrame;
class QPushButton;
class TextBox;

// The Brevitool window. It lists the files of a folder whose names reach the limit, lets the
// user shorten a picked name while the caption counts its length, and saves it with a backup.
class Searcher : public QMainWindow
{
    Q_OBJECT

public:
    explicit Searcher(QWidget *parent = nullptr);

    qint16 nameLimit() const { return NameLimit; }
    QString folderPath() const { return FolderPath; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private Q_SLOTS:
    // The window itself (searcher.cpp)
    void ShowNameLength();
    void List1Click();
    void exitClick();

    // Listing commands and the length limit (listing/commands.cpp)
    void Drive1Change();
    void Dir1Change();
    void Command2Click();
    void Command3Click();
    void LengthMnuClick();
    void showRefusedFolder(const QString &folder, const QString &reason);

    // Save with backup (rename/save.cpp)
    void Command1Click();

    // Help page (help/helpcommand.cpp)
    void helpClick();

private:
    // The window itself (searcher.cpp)
    void createControls();
    void createMenus();
    void Load();
    void centreOnScreen();
    void sizeList1();

    // Scan steps (listing/scan.cpp)
    void FollowFolder();
    void ResetListing();
    void ListLongNames(int threshold);
    void ListLongPaths();

    // Scan state: the name-length limit, and the listed folder with its final separator
    // (empty until a listing command has set it).
    qint16 NameLimit = 0;
    QString FolderPath;

    QPushButton *Command1;
    DriveList *Drive1;
    FolderList *Dir1;
    ListBox *List1;
    TextBox *Text1;
    QPushButton *Command2;
    QPushButton *Command3;
    QFrame *Picture1;
    FileList *File1;
    QAction *LengthMnu;
    QAction *exit;
    QAction *help;
};
