// SPDX-License-Identifier: MIT
#pragma once
// "Save": back the picked file up into the "Backup" subfolder, then give it the edited name.
// The steps themselves are the Saver's; the command waits for them, with a progress dialog and
// its Cancel, and tells the user what was not done, and later what steps that were no longer
// waited for did.

#include "platform/files.h"

#include <QList>
#include <QObject>

#include <optional>

class Saver;
class QWidget;

// What a Save reads in the window.
class SaveSource
{
public:
    // The name of the file picked among the long names, if any.
    virtual std::optional<platform::NativeString> pickedFile() const = 0;
    // The new name as the user typed it, with any folder before it.
    virtual QString typedName() const = 0;
    // The folder whose files are listed, held open, and its path as shown.
    virtual const platform::Folder &listedFolder() const = 0;
    virtual QString listedFolderPath() const = 0;

protected:
    ~SaveSource() = default;
};

class SaveCommand : public QObject
{
    Q_OBJECT

public:
    // The input of `window` waits while a Save runs, but for its own title bar `frame`, if it
    // draws one; closing the window cancels the Save's copy.
    SaveCommand(SaveSource &source, QWidget *window, const QWidget *frame);

public Q_SLOTS:
    void run();
    // Ends the program now or, while a Save runs, once the Save is done: the user who saves and
    // quits keeps the rename.
    void quitWhenDone();

Q_SIGNALS:
    // The Save has changed the folder: its listing is to be made again, before any message.
    void folderChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void waitFor(Saver &saver, const QString &shownFile);
    void tellSettledSaves();

    SaveSource &source;
    QWidget *window;
    const QWidget *frame;
    Saver *runningSave = nullptr; // the Save whose copy the window waits for, if any
    bool quitAfterSave = false;   // E&xit was given while a Save ran
    // Saves whose wait was cancelled before their steps ended, with the file and the new name
    // as their messages name them: what the steps did is told once they end.
    struct UnansweredSave
    {
        Saver *saver; // a child of the command
        QString file;
        QString typed;
    };
    QList<UnansweredSave> unansweredSaves;
};
