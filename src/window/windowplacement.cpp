// SPDX-License-Identifier: MIT
#include "windowplacement.h"

#include "widgets/fixedsize.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>

WindowPlacement::WindowPlacement(QWidget *window) : QObject(window), window(window)
{
}

void WindowPlacement::placeOnScreen()
{
    // Asking for the window's id makes its platform window, whose frame can be asked for
    // before it is shown.
    window->winId();
    keepFixedSize(window);
    window->windowHandle()->installEventFilter(this);
    QCoreApplication::instance()->installNativeEventFilter(this);
    frame.expect(window->windowHandle());
    centreOnScreen();
}

void WindowPlacement::setFollower(QWidget *control, QSize less)
{
    follower = control;
    followerLess = less;
}

// A size the control cannot take is left out on its own. It is measured in the screen's pixels:
// on a scaled screen the window system rounds the window's size to whole pixels, and the
// control gets the fewest device-independent pixels that cover exactly as many screen pixels as
// its rule gives.
void WindowPlacement::fitFollower()
{
    if (!follower)
        return;
    const qreal scale = window->devicePixelRatioF();
    const QSize size = window->size();
    const QSizeF framed = frame.outerSize(size) - QSizeF(size);
    auto fitted = [&](int inner, qreal frameSpan, int less) {
        const int pixels = qRound(inner * scale) + qRound(frameSpan * scale) - qRound(less * scale);
        return int(std::ceil((pixels - 0.5) / scale));
    };
    if (const int width = fitted(size.width(), framed.width(), followerLess.width()); width >= 0)
        follower->resize(width, follower->height());
    if (const int height = fitted(size.height(), framed.height(), followerLess.height()); height >= 0)
        follower->resize(follower->width(), height);
}

// Centres the window on the whole screen, its frame, title bar and menu bar counted.
void WindowPlacement::centreOnScreen()
{
    window->setGeometry(QRect(centredPosition(), window->size()));
}

QPoint WindowPlacement::centredPosition() const
{
    return frame.centredPosition(window->screen()->geometry(), window->size());
}

bool WindowPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window->windowHandle()
        && (event->type() == QEvent::Expose || event->type() == QEvent::Move
            || event->type() == QEvent::Resize))
        followFrame();
    return QObject::eventFilter(watched, event);
}

// The window system can change the frame with no event of the window; the frame is followed
// once the toolkit has handled that event too.
bool WindowPlacement::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (WindowFrame::changedBy(eventType, message, window->windowHandle()))
        QMetaObject::invokeMethod(this, &WindowPlacement::followFrame, Qt::QueuedConnection);
    return false;
}

// The first frame the shown window gets centres it again, before its contents are painted;
// every new one sizes the follower.
void WindowPlacement::followFrame()
{
    const WindowFrame::Followed followed = frame.follow(window->windowHandle());
    if (followed == WindowFrame::Followed::NotFramed)
        return;
    if (followed == WindowFrame::Followed::Changed)
        fitFollower();
    // The window system has the new position before the widget has it.
    if (frame.justFramed() && window->windowHandle()->geometry().topLeft() != centredPosition())
        centreOnScreen();
}
