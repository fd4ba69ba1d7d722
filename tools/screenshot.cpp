// SPDX-License-Identifier: MIT
// Renders the window, started in the current folder, into a PNG file for the README.

#include "window/searcher.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: brevitool-screenshot OUTPUT.png\n", stderr);
        return 2;
    }
    Searcher window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    // What the screen shows, rather than a fresh rendering of the widgets.
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    return shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
