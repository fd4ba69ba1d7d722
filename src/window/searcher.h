#pragma once

#include "core/namehint.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QMargins>

class DriveList;
class FileList;
class FolderList;
class ListBox;
class Saver;
class QAction;
class QFrame;
class QMenu;
class QPushButton;
class QStyle;
class TextBox;

// The Brevitool window. It lists the files of a folder whose names reach the limit, lets the
// user shorten a picked name while the caption counts its length, and saves it with a backup.
class Searcher : public QMainWindow
{
    Q_OBJECT

public:
    explicit Searcher(QWidget *parent = nullptr);

    qint16 nameLimit() const { return limit; }
    QString folderPath() const { return listedFolder; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Closing the window during a Save cancels its copy (rename/save.cpp)
    void closeEvent(QCloseEvent *event) override;

private Q_SLOTS:
    // The window itself (searcher.cpp)
    void showNameLength();
    void entryPicked();
    void exitTriggered();
    void helpTriggered();

    // Listing commands and the length limit (listing/commands.cpp)
    void driveChanged();
    void driveChosenAgain();
    void folderChanged();
    void addPathsClicked();
    void delPathsClicked();
    void lengthTriggered();
    void showRefusedFolder(const QString &folder, const QString &reason);

    // Save with backup (rename/save.cpp)
    void saveClicked();

    // Hints while a name is edited (window/namehints.cpp)
    void showNameHint();

    // The suggested shorter name (window/suggestion.cpp)
    void entryMenuRequested(const QPoint &at);
    void suggestTriggered();

private:
    // The window itself (searcher.cpp)
    int px(int twips) const;
    QRect twipsRect(int left, int top, int width, int height) const;
    void createControls();
    void createMenus();
    void startUp();
    void openReadableFolder();
    void centreOnScreen();
    QPoint centredPosition() const;
    void followFrame();
    QSizeF outerSize() const;
    void sizeLongNames();

    // Scan steps (listing/scan.cpp)
    void followFolder();
    void clearListing();
    void resetListing();
    void listLongNames(int threshold);
    void listLongPaths();
    NativeNames namesAtLeast(qsizetype shortest, const platform::NativeString &folder) const;

    // Hints while a name is edited (window/namehints.cpp)
    void indexListedFolder(const QString &folderInLengths);
    void describeName(const QString &hint);
    const NativeNames &listedSubfolders() const;

    // The suggested shorter name (window/suggestion.cpp)
    void createEntryMenu();

    // The layout's scale: one twip in device-independent pixels, larger with a larger font.
    qreal pixelsPerTwip = 0;

    // Scan state: the name-length limit, and the listed folder with its final separator
    // (empty until a listing command has set it).
    qint16 limit = 0;
    QString listedFolder;
    Saver *runningSave = nullptr; // the Save whose copy the window waits for, if any

    // The names of the folder that the file list shows, and the folder that counts in the
    // length of an edited name (empty unless the listing shows folder and name).
    NameIndex listedNames;
    NativeNames otherSubfolders; // when the folder list shows another folder
    QString countedFolder;

    // The window manager's frame as the window counts it in its outer size: the one it was
    // told before the window was shown, until the shown window has one.
    QMarginsF frame;
    bool frameShown = false;
    QMargins measuredFrame; // the toolkit's own measure of it, in whole pixels
    QElapsedTimer framedSince;

    QPushButton *saveButton;
    DriveList *driveList;
    FolderList *folderList;
    ListBox *longNames;
    TextBox *nameEdit;
    QPushButton *addPathsButton;
    QPushButton *delPathsButton;
    QFrame *fileFrame;
    QStyle *focusShown;
    FileList *fileList;
    QAction *lengthAction;
    QAction *exitAction;
    QAction *helpAction;
    QMenu *entryMenu;
    QAction *suggestAction;
};
