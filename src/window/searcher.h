// SPDX-License-Identifier: MIT
#pragma once

#include "core/namehint.h"
#include "listing/listingcommands.h"
#include "windowframe.h"

#include <QAbstractNativeEventFilter>
#include <QMainWindow>

class Announcement;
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
class Searcher : public QMainWindow, private QAbstractNativeEventFilter, private ListingControls
{
    Q_OBJECT

public:
    explicit Searcher(QWidget *parent = nullptr);

    qint16 nameLimit() const { return listing->listing().limit(); }
    QString folderPath() const { return listing->listing().folder(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    // Closing the window during a Save cancels its copy (rename/save.cpp)
    void closeEvent(QCloseEvent *event) override;

private Q_SLOTS:
    // The window itself
    void showNameLength();
    void entryPicked();
    void exitTriggered();
    void helpTriggered();

    // The length limit, and a folder that cannot be listed
    void lengthTriggered();
    void showRefusedFolder(const QString &folder, const QString &reason);

    // Save with backup
    void saveClicked();
    void tellSettledSaves();

    // Hints while a name is edited
    void showNameHint();

    // The suggested shorter name
    void entryMenuRequested(const QPoint &globalAt, bool fromKeyboard);
    void suggestTriggered();

private:
    // The window itself
    int px(int twips) const { return int(twips * pixelsPerTwip); }
    QRect twipsRect(int left, int top, int width, int height) const;
    void createControls();
    void createMenus();
    void startUp();
    void openReadableFolder();

    // Its place on the screen, its frame counted, and the list box's size
    void placeOnScreen();
    void centreOnScreen();
    QPoint centredPosition() const;
    void followFrame();
    void sizeLongNames();

    // The lists as the listing commands read and fill them
    QString pickedDrive() const override;
    void showDriveOfOpenFolder() override;
    const platform::NativeString &openedFolder() const override;
    bool openFolder(const QString &folder) override;
    bool showFilesOf(const platform::NativeString &folder) override;
    void rereadFiles() override;
    const platform::NativeString &filesFolder() const override;
    const NativeNames &files() const override;
    void clearLongNames() override;
    void appendLongNames(NativeNames entries) override;
    void clearEditedName() override;

    // Hints while a name is edited
    void indexListedFolder(const QString &folderInLengths);
    void describeName(const QString &hint);
    const NativeNames &listedSubfolders() const;

    // The suggested shorter name
    void createEntryMenu();
    QString suggestionForPicked() const;

    // The layout's scale: one twip in device-independent pixels, larger with a larger font.
    qreal pixelsPerTwip = 0;

    // The name-length limit and the folder whose paths are listed, and their commands.
    ListingCommands *listing;
    Saver *runningSave = nullptr; // the Save whose copy the window waits for, if any
    bool exitAfterSave = false;   // E&xit was given while a Save ran
    // Saves whose wait was cancelled before their steps ended, with the file and the new name
    // as their messages name them: what the steps did is told once they end.
    struct UnansweredSave
    {
        Saver *saver; // a child of the window
        QString file;
        QString typed;
    };
    QList<UnansweredSave> unansweredSaves;

    // The names of the folder that the file list shows, and the folder that counts in the
    // length of an edited name (empty unless the listing shows folder and name).
    NameIndex listedNames;
    NativeNames otherSubfolders; // when the folder list shows another folder
    QString countedFolder;

    // The window manager's frame, counted in the window's outer size.
    WindowFrame windowFrame;

    QPushButton *saveButton;
    DriveList *driveList;
    FolderList *folderList;
    ListBox *longNames;
    TextBox *nameEdit;
    Announcement *nameSpoken; // the length and hint of the edited name, said as it changes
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
