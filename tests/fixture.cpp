/*
 * Gives the window tests their setting: a temporary folder to fill, a searcher window started in
 * it, and a timer that answers the next modal dialog. A file, folder or window that cannot be made
 * ends the run through qFatal. The current folder belongs to the whole process, so the window's
 * fixture swaps it and later puts it back. An answer must be armed before the call that opens a
 * blocking dialog.
 */
#include "fixture.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

TempFolder::TempFolder()
{
    Q_ASSERT(dir.isValid());
}

QString TempFolder::path() const
{
    return QDir::toNativeSeparators(dir.path());
}

QString TempFolder::filePath(const QString &name) const
{
    return path() + QDir::separator() + name;
}

void TempFolder::createFile(const QString &name, const QByteArray &content) const
{
    QFile file(filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot create %s", qPrintable(file.fileName()));
}

void TempFolder::createDir(const QString &name) const
{
    if (!QDir(path()).mkpath(name))
        qFatal("cannot create folder %s", qPrintable(name));
}

QString nameOfLength(int length, const QString &tag)
{
    // Tag "n" and length 5 give "n_xxx". A tag too long for the length is cut, so tags that differ
    // only past the cut give the same name.
    QString name = tag + QLatin1Char('_');
    name += QString(length - name.size(), QLatin1Char('x'));
    return name.left(length);
}

WindowInFolder::WindowInFolder(const QString &folder, const std::function<void()> &inside)
    : previousFolder(QDir::currentPath())
{
    QDir::setCurrent(folder);
    if (inside)
        inside();
    window = std::make_unique<Searcher>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qFatal("the window was not shown");
}

WindowInFolder::~WindowInFolder()
{
    // The window goes first, so that its destructor still runs in the folder it was started in.
    window.reset();
    QDir::setCurrent(previousFolder);
}

std::shared_ptr<bool> answerNextModal(std::function<void(QWidget *)> answer)
{
    auto answered = std::make_shared<bool>(false);
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, answered, answer] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            // Stopped before the answer runs: an answer that spins the event loop would otherwise
            // be called again.
            poll->stop();
            poll->deleteLater();
            *answered = true;
            answer(dialog);
        }
    });
    poll->start();
    // A dialog that never comes must not leave the timer behind for the next test.
    QTimer::singleShot(10000, poll, [poll] { poll->deleteLater(); });
    return answered;
}

std::shared_ptr<MessageSeen> acceptNextMessage()
{
    auto seen = std::make_shared<MessageSeen>();
    answerNextModal([seen](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (!box) {
            dialog->close();
            return;
        }
        seen->text = box->text();
        seen->title = box->windowTitle();
        seen->warningWithOk = box->icon() == QMessageBox::Warning
            && box->standardButtons() == QMessageBox::Ok;
        box->accept();
    });
    return seen;
}
