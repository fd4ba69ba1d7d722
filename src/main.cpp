// SPDX-License-Identifier: MIT
#include "platform/display.h"
#include "window/searcher.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (!platform::hasDisplay()) {
        std::fputs("brevitool: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brevitool"));
    QGuiApplication::setDesktopFileName(QStringLiteral("invalid.brevitool.brevitool"));
    Searcher window;
    // The dialogs and the desktop's task list show the program's own icon too.
    QApplication::setWindowIcon(window.windowIcon());
    window.show();
    return app.exec();
}
