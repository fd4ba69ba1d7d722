// SPDX-License-Identifier: MIT
// Renders the window, started in the current folder, into a PNG file for the README.

#include "window/controls/drivelist.h"
#include "window/objectnames.h"
#include "window/searcher.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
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
    // The font that fontconfig gives for sans-serif depends on what else the machine has
    // installed; the picture is drawn in the one that the project installs, or not at all.
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("DejaVu Sans")});
    if (QFontInfo(font).family() != QLatin1String("DejaVu Sans")) {
        std::fputs("brevitool-screenshot: the font DejaVu Sans is missing (fonts-dejavu-core)\n",
                   stderr);
        return 1;
    }
    QApplication::setFont(font);
    Searcher window;
    // The machine's own volumes (a /tmp of its own, removable discs) would differ from one
    // machine to the next: the picture offers the root alone.
    window.findChild<DriveList *>(ObjectNames::drives)->setDrives({QDir::rootPath()});
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    // What the screen shows, rather than a fresh rendering of the widgets.
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    return shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
