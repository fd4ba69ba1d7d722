#pragma once
// Shared test fixtures: real temporary folders, a window started in one, and an answer for
// the next modal dialog.

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class QWidget;
class Searcher;

// A temporary folder that the test fills with files and folders.
class TempFolder
{
public:
    TempFolder();
    QString path() const;                       // native, without a final separator
    QString filePath(const QString &name) const;
    void createFile(const QString &name, const QByteArray &content = {}) const;
    void createDir(const QString &name) const;

private:
    QTemporaryDir dir;
};

// A file name of exactly `length` characters, told apart by `tag`.
QString nameOfLength(int length, const QString &tag = QStringLiteral("n"));

// A shown Searcher, started with the given folder as the current one; `inside` runs in that
// folder just before the window is made. The current folder is put back when it goes.
class WindowInFolder
{
public:
    explicit WindowInFolder(const QString &folder, const std::function<void()> &inside = {});
    ~WindowInFolder();
    Searcher *operator->() const { return window.get(); }
    Searcher &operator*() const { return *window; }
    template <typename T> T *control(QAnyStringView name) const;

private:
    QString previousFolder;
    std::unique_ptr<Searcher> window;
};

// Arms a handler for the next modal dialog: once one is open, `answer` gets it. The flag it
// returns turns true when that has happened, so a test can check that the dialog came.
std::shared_ptr<bool> answerNextModal(std::function<void(QWidget *)> answer);

// The text and title of a message box, and whether it had a warning icon and OK alone.
struct MessageSeen
{
    QString text;
    QString title;
    bool warningWithOk = false;
};
std::shared_ptr<MessageSeen> acceptNextMessage();

#include "window/objectnames.h"
#include "window/searcher.h"

template <typename T> T *WindowInFolder::control(QAnyStringView name) const
{
    return window->findChild<T *>(name.toString());
}
