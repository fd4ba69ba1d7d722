// SPDX-License-Identifier: MIT
#include "shownstart.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Each poll for a mapped window gets this limit afresh, while the wait for paint counts it from
// the program's start.
constexpr int waitMs = 60000;
// The patch at the window's centre that is looked at: a few rows of any control there.
constexpr int patch = 32;

// xcb hands out replies and events from malloc, which the caller must release with free, not
// delete.
template <typename Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;
template <typename Reply> Owned<Reply> owned(Reply *reply)
{
    return Owned<Reply>(reply, &std::free);
}

// Xvfb with -displayfd, which writes the number of the display it chose to that descriptor.
int startServer(int numberPipe)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // The copy at descriptor 3 lacks the close-on-exec flag that both pipe ends carry, so it
        // alone stays open in the server.
        dup2(numberPipe, 3);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-br",
               "-nolisten", "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid;
}
}

std::optional<ShownStart> ShownStart::open(QString *whyNot)
{
    int pipeEnds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the server.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        *whyNot = QStringLiteral("no pipe for the X server");
        return std::nullopt;
    }
    const int pid = startServer(pipeEnds[1]);
    // The bench's write end must go before the read: while it is open, a server that dies without
    // writing a number would never bring end of file, and the loop would hang.
    close(pipeEnds[1]);
    QByteArray number;
    char c;
    // Reads up to the newline or end of file, so "99\n" gives display ":99". After a failed fork
    // nothing is read and the number stays empty.
    while (pid > 0 && read(pipeEnds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(pipeEnds[0]);
    xcb_connection_t *connection = number.isEmpty() ? nullptr : xcb_connect((":" + number).constData(), nullptr);
    // xcb_connect reports failure by a connection in an error state, which must still be
    // disconnected; the pointer is null only where no number came.
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        *whyNot = QStringLiteral("Xvfb cannot be started");
        return std::nullopt;
    }
    return ShownStart(pid, QStringLiteral(":") + QString::fromLatin1(number), connection);
}

ShownStart::ShownStart(int serverPid, const QString &display, xcb_connection_t *connection)
    : serverPid(serverPid), display(display), connection(connection)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // On the root this mask reports the mapping of its direct children, which is what
    // waitForMappedWindow looks for. The flush sends the request now; otherwise it could stay in
    // xcb's buffer.
    const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &events);
    xcb_flush(connection);
}

// The moved-from object is left with -1 and null, so its destructor neither stops the server nor
// closes the connection that now belong to this one.
ShownStart::ShownStart(ShownStart &&other) noexcept
    : serverPid(std::exchange(other.serverPid, -1)), display(other.display),
      connection(std::exchange(other.connection, nullptr))
{
}

ShownStart::~ShownStart()
{
    if (connection)
        xcb_disconnect(connection);
    if (serverPid > 0) {
        // The wait after the signal reaps the server, so no zombie is left.
        kill(serverPid, SIGTERM);
        waitpid(serverPid, nullptr, 0);
    }
}

// The first window of the root's to be mapped from now on.
unsigned ShownStart::waitForMappedWindow()
{
    pollfd events{xcb_get_file_descriptor(connection), POLLIN, 0};
    for (;;) {
        // Events that xcb has already read wait in its own queue, where poll on the descriptor
        // can't see them; the queue is therefore emptied before each sleep.
        while (auto event = owned(xcb_poll_for_event(connection))) {
            // The top bit only marks an event sent by another client, so it is masked off before
            // the comparison.
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY)
                return reinterpret_cast<const xcb_map_notify_event_t *>(event.get())->window;
        }
        if (xcb_connection_has_error(connection) || poll(&events, 1, waitMs) <= 0)
            qFatal("no window was shown on the bench's X server");
    }
}

// Whether the patch at the window's centre holds anything but the black of the unpainted.
bool ShownStart::showsPaint(unsigned window)
{
    const auto geometry = owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry)
        qFatal("the shown window has gone");
    // The patch is placed relative to the window: at a width of 800 it starts at 800 / 2 - 32 / 2
    // = 384. The request fails where the patch isn't wholly inside a viewable window, and a null
    // reply then counts as not painted yet.
    const auto image = owned(xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(geometry->width / 2 - patch / 2),
                      int16_t(geometry->height / 2 - patch / 2), patch, patch, ~0u),
        nullptr));
    if (!image)
        return false;
    const uint8_t *pixels = xcb_get_image_data(image.get());
    const int length = xcb_get_image_data_length(image.get());
    return std::any_of(pixels, pixels + length, [](uint8_t byte) { return byte != 0; });
}

double ShownStart::untilPainted(const QString &program, const QString &folder)
{
    QProcess started;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    // Makes Qt use X11 even where the bench's own environment names another platform.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    started.setProcessEnvironment(environment);
    started.setWorkingDirectory(folder);
    started.setStandardOutputFile(QProcess::nullDevice());
    started.setStandardErrorFile(QProcess::nullDevice());
    // What earlier programs left on the server is not this one's.
    while (auto event = owned(xcb_poll_for_event(connection))) {
    }
    QElapsedTimer timer;
    // Started just before the program, so the time includes creating its process.
    timer.start();
    started.start(program, {});
    const unsigned window = waitForMappedWindow();
    while (!showsPaint(window)) {
        if (timer.elapsed() > waitMs)
            qFatal("the window shown was never painted");
        // A short pause between looks; it and the round trips of showsPaint bound how finely the
        // paint is timed.
        usleep(200);
    }
    // Taken before the kill, so ending the program isn't counted.
    const double ms = timer.nsecsElapsed() / 1e6;
    started.kill();
    started.waitForFinished(-1);
    return ms;
}
