// SPDX-License-Identifier: MIT
#pragma once
// Start-up as the user sees it, measured from outside the program: the real brevitool started
// in a folder on an X server of the bench's own (Xvfb, with no window manager and a black
// root), timed from its start until its window shows painted pixels. The program lists its
// folder before it shows its window, so its first paint shows the listing.

#include <QString>

#include <optional>

struct xcb_connection_t;

class ShownStart
{
public:
    // Starts the X server; nullopt, with the reason, where none can be started.
    static std::optional<ShownStart> open(QString *whyNot);
    ShownStart(ShownStart &&other) noexcept;
    ShownStart &operator=(ShownStart &&) = delete;
    ~ShownStart();

    // The time in ms from starting the program in the folder until its window is painted.
    double untilPainted(const QString &program, const QString &folder);

private:
    ShownStart(int serverPid, const QString &display, xcb_connection_t *connection);
    unsigned waitForMappedWindow();
    bool showsPaint(unsigned window);

    int serverPid;
    QString display;
    xcb_connection_t *connection;
};
