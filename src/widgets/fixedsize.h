// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

// Keeps the fixed size of a window whose least and greatest sizes are set. On a scaled screen
// the toolkit tells the window manager that windows grow in steps of one device-independent
// pixel, rounded to whole screen pixels (2 at one and a half), from a base size of its own
// (-2 there); a window manager that keeps to the steps (KWin does) cuts a fixed size that is
// not on them down to the nearest that is. Steps from the fixed size itself keep it. Only a
// window that has its platform window passes its base size on: asking for its id makes it.
inline void keepFixedSize(QWidget *window)
{
    window->winId();
    window->setBaseSize(window->minimumSize());
}
