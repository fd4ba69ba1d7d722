// SPDX-License-Identifier: MIT
#pragma once

#include "windowframe.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

class QWidget;

// The window's place on the screen: centred, its frame, title bar and menu bar counted, and
// centred again once the window manager gives it its real frame, which it follows from then on:
// a control of the window can follow the window's outer size.
class WindowPlacement : public QObject, private QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit WindowPlacement(QWidget *window);

    // Places the window before it is shown, at the centre with the frame it is expected to get.
    void placeOnScreen();
    // The control follows the window's outer size, less `less`, from now on: as the frame
    // changes, and whenever the window calls fitFollower().
    void setFollower(QWidget *control, QSize less);
    void fitFollower();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void centreOnScreen();
    QPoint centredPosition() const;
    void followFrame();

    QWidget *window;
    WindowFrame frame;
    QWidget *follower = nullptr;
    QSize followerLess;
};
