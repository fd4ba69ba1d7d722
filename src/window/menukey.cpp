// SPDX-License-Identifier: MIT
#include "menukey.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QWidget>

// Turns the shortcut into a keyboard context menu event, handled by the focused widget itself.
MenuKey::MenuKey(QWidget *window) : QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), window)
{
    connect(this, &QShortcut::activated, this, &MenuKey::openFocusedMenu);
}

void MenuKey::openFocusedMenu()
{
    QWidget *focused = QApplication::focusWidget();
    // No widget has the focus while another application is active.
    if (!focused || !focused->isEnabled())
        return;
    const QPoint at = focused->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent request(QContextMenuEvent::Keyboard, at, focused->mapToGlobal(at));
    // Sent, not posted, because the event lives on this stack.
    QCoreApplication::sendEvent(focused, &request);
}
