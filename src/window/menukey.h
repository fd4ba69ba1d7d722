// SPDX-License-Identifier: MIT
#pragma once

#include <QShortcut>

// Shift+F10 opens the context menu of the control that has the focus, as the menu key does,
// for keyboards that have no menu key.
class MenuKey : public QShortcut
{
    Q_OBJECT

public:
    explicit MenuKey(QWidget *window);

private:
    static void openFocusedMenu();
};
