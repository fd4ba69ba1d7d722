// SPDX-License-Identifier: MIT
#pragma once

#include <QMainWindow>

#include <memory>

class DriveList;
class FileList;
class FolderList;
class ListBox;
class ListingCommands;
class NameHints;
class QAction;
class QFrame;
class QMenu;
class QPushButton;
class QStyle;
class SaveCommand;
class TextBox;
class WindowLists;
class WindowPlacement;

// The Brevitool window. It lists the files of a folder whose names reach the limit, lets the
// user shorten a picked name while the caption counts its length, and saves it with a backup.
// It builds the controls and hands them to the objects that do its commands: the listing's
// (ListingCommands), Save's (SaveCommand), the name hints and the window's placement.
class Searcher : public QMainWindow
{
    Q_OBJECT

public:
    explicit Searcher(QWidget *parent = nullptr);
    ~Searcher() override;

    qint16 nameLimit() const;
    QString folderPath() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void showNameLength();
    void entryPicked();
    void exitTriggered();
    void helpTriggered();
    void lengthTriggered();
    void showRefusedFolder(const QString &folder, const QString &reason);
    void entryMenuRequested(const QPoint &globalAt, bool fromKeyboard);
    void suggestTriggered();

private:
    // The window itself
    int px(int twips) const { return int(twips * pixelsPerTwip); }
    QRect twipsRect(int left, int top, int width, int height) const;
    void createControls();
    QPushButton *button(QWidget *client, QLatin1StringView name, const QString &text,
                        const QColor &face) const;
    void createLists(QWidget *client);
    void createFileList(QWidget *client);
    void composeCommands();
    void createMenus();
    void createEntryMenu();
    void startUp();
    void openReadableFolder();

    // The layout's scale: one twip in device-independent pixels, larger with a larger font.
    qreal pixelsPerTwip = 0;

    // The objects that do the window's commands, and the controls as they see them.
    std::unique_ptr<WindowLists> lists;
    ListingCommands *listing;
    SaveCommand *saveCommand;
    NameHints *hints;
    WindowPlacement *placement;

    QPushButton *saveButton;
    DriveList *driveList;
    FolderList *folderList;
    ListBox *longNames;
    TextBox *nameEdit;
    QPushButton *addPathsButton;
    QPushButton *delPathsButton;
    QFrame *fileFrame;
    QStyle *focusShown;
    QStyle *colouredFaces;
    FileList *fileList;
    QAction *lengthAction;
    QAction *exitAction;
    QAction *helpAction;
    QMenu *entryMenu;
    QAction *suggestAction;
};
