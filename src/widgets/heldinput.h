// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <memory>

class QEvent;
class QWidget;

// Holds back the user's input to one window while it lives: clicks, keys and the commands that
// keys and menus give, whether they come through the window or straight to its controls. When
// it goes, that input is delivered in the order it came, as if the window had been busy all
// the while; other windows, such as a progress dialog with its Cancel, take input meanwhile,
// and so does the frame that a window draws for itself; closing the window is no input, so
// that it works too. Input held for a window that has been closed meanwhile is dropped.
class HeldInput : public QObject
{
    Q_OBJECT

public:
    // `frame`, if any, is the window's own title bar, whose close box and minimise button
    // work meanwhile, as the window manager's do.
    explicit HeldInput(QWidget *window, const QWidget *frame = nullptr);
    ~HeldInput() override;

    struct Held
    {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override;

private:
    bool isForWindow(QObject *receiver, const QEvent *event) const;
    bool isInFrame(const QWidget *widget) const;

    QPointer<QWidget> window;
    QPointer<const QWidget> frame;
    std::deque<Held> held;
};
