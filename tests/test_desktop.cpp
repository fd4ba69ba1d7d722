// SPDX-License-Identifier: MIT
// The real program on a real X server (Xvfb) under a window manager (openbox), driven from
// outside as a user drives it: xdotool for keys and clicks, xwininfo and xprop for the windows'
// geometry and frames, import for the screen's pixels. Where the server cannot start, the whole
// program is skipped with the reason. The cases of the window's frame run once more under a
// second window manager, KWin where it starts, else xfwm4, or are skipped with the reason.
// A few cases run the program under weston, headless, natively on Wayland and on its XWayland,
// and look at weston's output through its screenshooter; one runs it under sway, headless, and
// reads sway's window tree.

#include "platform/display.h"
#include "window/contrast.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <functional>
#include <optional>
#include <sys/prctl.h>
#include <unistd.h>
#include <xcb/xcb.h>

// Every connection to an X server that this program opens, the platform layer's among them:
// the test is linked with xcb_connect wrapped.
int xcbConnects = 0;
extern "C" xcb_connection_t *__real_xcb_connect(const char *display, int *screen);
extern "C" xcb_connection_t *__wrap_xcb_connect(const char *display, int *screen)
{
    ++xcbConnects;
    return __real_xcb_connect(display, screen);
}

namespace {
// How long a step may take on a loaded machine before it counts as failed, in milliseconds.
constexpr int patience = 60000;

const QString mainTitle = QStringLiteral("Brevitool");
const QString limitTitle = QStringLiteral("New FileName Length (Joliet = 64 & Romeo = 126)");

// The window's client area and the list box in it, in device-independent pixels (96 dpi), with
// the font the layout was drawn for.
constexpr int clientHeight = 283;
constexpr int listTop = 160;

// A length of the window's layout, given in twips, in pixels of a layout grown by a scale.
int scaled(int twips, qreal scale)
{
    return int(twips * scale / 15);
}

// The scales of screen that a case runs the program on, as the toolkit's scale factor.
void addScaleFactors()
{
    QTest::addColumn<qreal>("factor");
    QTest::newRow("at 96 dpi") << 1.0;
    QTest::newRow("scaled one and a half") << 1.5;
    QTest::newRow("scaled twice") << 2.0;
}

QProcessEnvironment scaledBy(qreal factor)
{
    QProcessEnvironment scaling;
    scaling.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(factor));
    return scaling;
}

const QRgb blue = qRgb(0, 0, 255);
const QRgb navy = qRgb(0, 0, 128);

bool waitFor(const std::function<bool()> &condition)
{
    const QDeadlineTimer deadline(patience);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Every process the tests start ends with them, even when they crash or are killed.
void endsWithTheTests(QProcess &process)
{
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Asks a process to end, and makes it end when it does not.
void stop(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

// Whether a process has ended; its end is noticed only when asked.
bool ended(QProcess &process)
{
    process.waitForFinished(0);
    return process.state() == QProcess::NotRunning;
}

// The private desktop: a display server with a window manager, and the environment every
// program started on it gets (its own home, settings and authority file, nothing of the
// caller's desktop).
struct Desktop
{
    QTemporaryDir scratch;
    QProcess server;
    QProcess bus;
    QProcess windowManager;
    QProcessEnvironment environment;

    ~Desktop()
    {
        for (QProcess *process : {&windowManager, &bus, &server})
            stop(*process);
    }
};
Desktop *desktop;

QByteArray run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    endsWithTheTests(process);
    process.setProcessEnvironment(desktop->environment);
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(patience)) {
        process.kill();
        process.waitForFinished();
    }
    return process.readAllStandardOutput();
}

QString text(const QString &program, const QStringList &arguments)
{
    return QString::fromLocal8Bit(run(program, arguments)).trimmed();
}

// A window manager as it is started on the private desktop.
struct WindowManager
{
    QString program;
    QStringList arguments;
    QProcessEnvironment environment;
};

WindowManager openbox()
{
    return {QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}, {}};
}

// KWin as Plasma runs it on X11, with its Breeze frames; it draws without compositing, since
// the virtual server has no graphics acceleration.
WindowManager kwin()
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("KWIN_COMPOSE"), QStringLiteral("N"));
    return {QStringLiteral("kwin_x11"), {}, environment};
}

WindowManager xfwm4()
{
    return {QStringLiteral("xfwm4"), {QStringLiteral("--compositor=off"), QStringLiteral("--sm-client-disable")}, {}};
}

// Starts the server, a D-Bus session and the window manager; says why when it cannot.
QString startDesktop(const WindowManager &manager)
{
    QStringList missing;
    for (const QString &tool : {QStringLiteral("Xvfb"), manager.program, QStringLiteral("xauth"),
                                QStringLiteral("xdotool"), QStringLiteral("xwininfo"), QStringLiteral("xprop"),
                                QStringLiteral("import"), QStringLiteral("dbus-daemon")}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing << tool;
    }
    // The fonts of the tests' own font configuration, which this process reads too.
    if (!QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")))
        missing << QStringLiteral("fonts-dejavu-core");
    if (!missing.isEmpty())
        return QStringLiteral("not installed: ") + missing.join(QLatin1Char(' '));

    desktop = new Desktop;
    const QDir scratch(desktop->scratch.path());
    for (const char *folder : {"home", "config", "runtime"})
        scratch.mkpath(QLatin1String(folder));
    QFile::setPermissions(scratch.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment &environment = desktop->environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("HOME"), scratch.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("XAUTHORITY"), scratch.filePath(QStringLiteral("authority")));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("FONTCONFIG_FILE"), QStringLiteral(BREVITOOL_FONTS));
    // A program built with the sanitizers reports as the tests run it. libxkbcommon gives
    // strndup() a buffer with no final NUL, within the bound it passes, which strict string
    // checks take for an overrun.
    if (qEnvironmentVariableIsSet("ASAN_OPTIONS")) {
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":strict_string_checks=0"));
    }
    if (qEnvironmentVariableIsSet("UBSAN_OPTIONS"))
        environment.insert(QStringLiteral("UBSAN_OPTIONS"), qEnvironmentVariable("UBSAN_OPTIONS"));

    // Only programs that know the cookie may use the display; it holds for any display
    // number, since the server picks its own.
    QByteArray cookie;
    for (int i = 0; i < 4; ++i)
        cookie += QByteArray::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, '0');
    run(QStringLiteral("xauth"), {QStringLiteral("-f"), environment.value(QStringLiteral("XAUTHORITY")),
                                  QStringLiteral("nmerge"), QStringLiteral("-")},
        "ffff 0000  0000  0012 " + QByteArray("MIT-MAGIC-COOKIE-1").toHex() + " 0010 " + cookie + "\n");

    // The server writes the number of the display it found free once it takes connections.
    QProcess &server = desktop->server;
    endsWithTheTests(server);
    server.setProcessEnvironment(environment);
    server.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-auth"),
                  environment.value(QStringLiteral("XAUTHORITY")), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("1280x1024x24"), QStringLiteral("-dpi"), QStringLiteral("96")});
    QByteArray number;
    const bool ready = waitFor([&] {
        server.waitForReadyRead(100);
        number += server.readAllStandardOutput();
        return number.endsWith('\n') || ended(server);
    });
    if (!ready || !number.endsWith('\n'))
        return QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(server.readAllStandardError()).trimmed();
    environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(number.trimmed()));

    // The session bus that desktop programs and assistive technology talk on; it writes its
    // address once it takes connections.
    QProcess &bus = desktop->bus;
    endsWithTheTests(bus);
    bus.setProcessEnvironment(environment);
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                              QStringLiteral("--print-address=1")});
    QByteArray address;
    waitFor([&] {
        bus.waitForReadyRead(100);
        address += bus.readAllStandardOutput();
        return address.endsWith('\n') || ended(bus);
    });
    if (!address.endsWith('\n'))
        return QStringLiteral("the D-Bus session did not start");
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(address.trimmed()));

    QProcess &windowManager = desktop->windowManager;
    endsWithTheTests(windowManager);
    QProcessEnvironment managerEnvironment = environment;
    managerEnvironment.insert(manager.environment);
    windowManager.setProcessEnvironment(managerEnvironment);
    windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    windowManager.start(manager.program, manager.arguments);
    const bool managed = waitFor([] {
        return text(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                   .contains(QLatin1String("window id"))
            || ended(desktop->windowManager);
    });
    if (!managed || windowManager.state() == QProcess::NotRunning)
        return manager.program + QStringLiteral(" did not start on the display");
    return {};
}

// One run of the program under test in a folder, ended when it goes.
class Brevitool
{
public:
    enum Start { InFolder, InRemovedFolder };

    // In an empty folder of its own, with more in its environment.
    explicit Brevitool(const QProcessEnvironment &more = {}) { launch(ownFolder.path(), InFolder, more); }

    explicit Brevitool(const QString &folder, Start start = InFolder,
                       const QProcessEnvironment &more = {})
    {
        launch(folder, start, more);
    }

    ~Brevitool() { stop(program); }

    // The shown window of the program with this title, or nothing.
    QString window(const QString &title) const
    {
        const QStringList ids = text(QStringLiteral("xdotool"),
                                     {QStringLiteral("search"), QStringLiteral("--all"),
                                      QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                      QString::number(program.processId()), QStringLiteral("--name"),
                                      QStringLiteral(".")})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &id : ids) {
            if (text(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}) == title)
                return id;
        }
        return {};
    }

    QString awaitWindow(const QString &title)
    {
        QString id;
        waitFor([&] { return !(id = window(title)).isEmpty() || ended(program); });
        return id;
    }

private:
    void launch(const QString &folder, Start start, const QProcessEnvironment &more)
    {
        QProcessEnvironment environment = desktop->environment;
        environment.insert(more);
        endsWithTheTests(program);
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        const QString path = QStringLiteral(BREVITOOL_PROGRAM);
        if (start == InRemovedFolder) {
            // The shell goes into the folder, removes it and becomes the program, whose current
            // folder is then gone.
            program.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                                 QStringLiteral("cd -- \"$1\" && rmdir -- \"$1\" && exec \"$2\""),
                                                 QStringLiteral("sh"), folder, path});
        } else {
            program.setWorkingDirectory(folder);
            program.start(path, {});
        }
        program.waitForStarted();
    }

    QTemporaryDir ownFolder;
    QProcess program;
};

// The window of the root that holds a window: the outermost of the frames that the window
// manager put around it (openbox puts one, KWin a frame around a wrapper), in xev's notation.
QString outermostFrame(const QString &window)
{
    const QRegularExpression parentPattern(QStringLiteral("Parent window id: (0x[0-9a-f]+)( \\(the root window\\))?"));
    QString current = QStringLiteral("0x") + QString::number(window.toULongLong(), 16);
    for (int depth = 0; depth < 8; ++depth) {
        const QRegularExpressionMatch parent =
            parentPattern.match(text(QStringLiteral("xwininfo"), {QStringLiteral("-tree"), QStringLiteral("-id"), current}));
        if (!parent.hasMatch())
            return {};
        if (!parent.captured(2).isEmpty())
            return current;
        current = parent.captured(1);
    }
    return {};
}

// The screen's window events as xev reports them: each window of the root made, framed, moved
// and shown. Those of the window manager's frames tell whether a window moved once shown.
class ScreenEvents
{
public:
    ScreenEvents()
    {
        endsWithTheTests(events);
        events.setProcessEnvironment(desktop->environment);
        events.start(QStringLiteral("xev"), {QStringLiteral("-root"), QStringLiteral("-event"),
                                             QStringLiteral("substructure"), QStringLiteral("-event"),
                                             QStringLiteral("property")});
        // Listening once it reports a change of the root's properties.
        waitFor([this] {
            run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("PROBE"),
                                          QStringLiteral("8s"), QStringLiteral("-set"), QStringLiteral("PROBE"),
                                          QStringLiteral("listening")});
            events.waitForReadyRead(100);
            log += events.readAllStandardOutput();
            return log.contains("PropertyNotify") || ended(events);
        });
    }

    ~ScreenEvents()
    {
        events.kill();
        events.waitForFinished();
    }

    // The positions the frame of a window took from the moment it was shown as a frame, larger
    // than a pixel (KWin maps a frame of one pixel first, then gives it its size): none when the
    // frame was not seen shown.
    QList<QPoint> framePositionsOnceShown(const QString &window)
    {
        events.waitForReadyRead(100);
        log += events.readAllStandardOutput();
        const QString all = QString::fromLocal8Bit(log);
        const QString frame = outermostFrame(window);
        if (frame.isEmpty())
            return {};
        const QRegularExpression at(
            QStringLiteral("window %1, \\((-?\\d+),(-?\\d+)\\), width (\\d+), height (\\d+)").arg(frame));
        QList<QPoint> positions;
        QPoint position;
        bool mapped = false, sized = false;
        for (const QString &event : all.split(QStringLiteral("\n\n"))) {
            if (!event.contains(QStringLiteral("window %1,").arg(frame)))
                continue;
            if (const QRegularExpressionMatch moved = at.match(event); moved.hasMatch()) {
                position = QPoint(moved.captured(1).toInt(), moved.captured(2).toInt());
                sized = moved.captured(3).toInt() > 1 && moved.captured(4).toInt() > 1;
            }
            if (event.startsWith(QLatin1String("MapNotify")))
                mapped = true;
            if (mapped && sized)
                positions << position;
        }
        return positions;
    }

private:
    QProcess events;
    QByteArray log;
};

// Where a shown window stands: its own area and the frame the window manager put around it.
struct Placement
{
    QRect inner;
    std::optional<QMargins> frame;
    QRect outer() const { return inner.marginsAdded(frame.value_or(QMargins())); }
};

int field(const QString &info, const char *label)
{
    const QRegularExpression pattern(QLatin1String(label) + QStringLiteral(":\\s*(-?\\d+)"));
    return pattern.match(info).captured(1).toInt();
}

std::optional<Placement> placement(const QString &id)
{
    const QString info = text(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    if (!info.contains(QLatin1String("IsViewable")))
        return std::nullopt;
    Placement seen{QRect(field(info, "Absolute upper-left X"), field(info, "Absolute upper-left Y"),
                         field(info, "Width"), field(info, "Height")), std::nullopt};
    const QRegularExpressionMatch extents =
        QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"))
            .match(text(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")}));
    if (extents.hasMatch()) {
        // The property's order is left, right, top, bottom.
        seen.frame = QMargins(extents.captured(1).toInt(), extents.captured(3).toInt(),
                              extents.captured(2).toInt(), extents.captured(4).toInt());
    }
    return seen;
}

// How a window asks the window manager to size it: the sizes and steps of its normal hints,
// each where it gives one.
struct SizeHints
{
    std::optional<QSize> least, greatest, base, step;
};

SizeHints sizeHints(const QString &id)
{
    const QString hints = text(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("WM_NORMAL_HINTS")});
    auto hinted = [&](const char *label) -> std::optional<QSize> {
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("program specified %1: (-?\\d+) by (-?\\d+)").arg(QLatin1String(label)))
                .match(hints);
        if (!size.hasMatch())
            return std::nullopt;
        return QSize(size.captured(1).toInt(), size.captured(2).toInt());
    };
    return {hinted("minimum size"), hinted("maximum size"), hinted("base size"), hinted("resize increment")};
}

// Why a shown window does not have the size it fixed, or nothing where it has. Its fixed size
// lies on the steps of its hints, which a window manager that sizes windows in steps (KWin
// does) counts from the base size, or else from the least; and the window manager kept it, to
// the screen's pixel.
QString fixedSizeLost(const QString &id, const QSize &shown)
{
    const SizeHints hints = sizeHints(id);
    if (!hints.least || hints.least != hints.greatest)
        return QStringLiteral("the window fixed no size of its own");
    const QSize fixed = *hints.least;
    if (hints.step) {
        const QSize from = hints.base.value_or(fixed);
        auto onStep = [](int length, int base, int step) { return step <= 0 || (length - base) % step == 0; };
        if (!onStep(fixed.width(), from.width(), hints.step->width())
            || !onStep(fixed.height(), from.height(), hints.step->height()))
            return QStringLiteral("the window fixed %1 x %2, off its steps of %3 x %4 from %5 x %6")
                .arg(fixed.width()).arg(fixed.height()).arg(hints.step->width()).arg(hints.step->height())
                .arg(from.width()).arg(from.height());
    }
    if (shown != fixed)
        return QStringLiteral("the window is %1 x %2 where it fixed %3 x %4")
            .arg(shown.width()).arg(shown.height()).arg(fixed.width()).arg(fixed.height());
    return {};
}

QSize screenSize()
{
    const QString info = text(QStringLiteral("xwininfo"), {QStringLiteral("-root")});
    return QSize(field(info, "Width"), field(info, "Height"));
}

QImage screenshot()
{
    return QImage::fromData(run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                            QStringLiteral("png:-")}),
                            "PNG")
        .convertToFormat(QImage::Format_RGB32);
}

// The main window's client area on the screen: the part of the window under its menu bar.
QRect clientArea(const Placement &window, qreal scale = 1)
{
    const int height = scaled(4245, scale);
    return QRect(window.inner.left(), window.inner.bottom() + 1 - height, window.inner.width(), height);
}

// Waits until the main window stands framed and painted: its list box shows its colour.
std::optional<Placement> awaitPainted(const QString &id, qreal scale = 1)
{
    std::optional<Placement> seen;
    waitFor([&] {
        seen = placement(id);
        if (!seen || !seen->frame)
            return false;
        const QPoint inList = clientArea(*seen, scale).topLeft() + QPoint(20, scaled(2400, scale) + 20);
        // Painted, and standing still: the window manager may still move it just after.
        const bool painted = screenshot().pixel(inList) == navy;
        const std::optional<Placement> after = placement(id);
        return painted && after && after->inner == seen->inner;
    });
    return seen && seen->frame ? seen : std::nullopt;
}

// Waits until the program's main window stands framed and painted; gives its id too.
std::optional<Placement> awaitShown(Brevitool &program, QString *id, qreal scale = 1)
{
    *id = program.awaitWindow(mainTitle);
    return id->isEmpty() ? std::nullopt : awaitPainted(*id, scale);
}

bool activate(const QString &id)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), id});
    return waitFor([&] { return text(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}) == id; });
}

void press(const QString &keys)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

// The title bar of a window, as the screen shows it once it stays the same.
QImage titleBar(const QString &id)
{
    QImage bar;
    waitFor([&] {
        const std::optional<Placement> seen = placement(id);
        if (!seen || !seen->frame)
            return false;
        const QRect area(seen->outer().topLeft(), QSize(seen->outer().width(), seen->frame->top()));
        const QImage before = bar;
        bar = screenshot().copy(area);
        return bar == before;
    });
    return bar;
}

// Where a wide title bar holds its centred title: the columns and rows that differ from the
// bar's background, left and right of the title.
QRect titleIn(const QImage &bar)
{
    QRect ink;
    const int margin = bar.width() / 8;
    for (int y = 0; y < bar.height(); ++y) {
        const QRgb background = bar.pixel(margin, y);
        for (int x = margin; x < bar.width() - margin; ++x) {
            if (bar.pixel(x, y) != background)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

QString nameOfLength(int length)
{
    return QString(length, QLatin1Char('n'));
}

// The colour that most pixels of an area have: a control's face, in one row of a face that
// shades from top to bottom.
QColor commonest(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb most = 0;
    int seen = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > seen) {
            most = it.key();
            seen = it.value();
        }
    }
    return QColor(most);
}

// The background of each row of a picture: the colour most of its pixels have.
QList<QRgb> rowBackgrounds(const QImage &picture)
{
    QList<QRgb> backgrounds;
    for (int y = 0; y < picture.height(); ++y)
        backgrounds << commonest(picture, QRect(0, y, picture.width(), 1)).rgb();
    return backgrounds;
}

// The ink of each row of an area of a picture, added up from the left column by column: how far
// its pixels stand from the background of their row, which grows with how much of them glyphs
// cover.
QList<QList<int>> inkFromLeft(const QImage &picture, const QList<QRgb> &backgrounds, const QRect &area)
{
    QList<QList<int>> rows;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QList<int> row;
        int sum = 0;
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = picture.pixel(x, y), background = backgrounds[y];
            sum += qAbs(qRed(pixel) - qRed(background)) + qAbs(qGreen(pixel) - qGreen(background))
                + qAbs(qBlue(pixel) - qBlue(background));
            row << sum;
        }
        rows << row;
    }
    return rows;
}

// Whether a title bar shows a text whole as a picture shows it in an area. Glyphs placed at
// other fractions of a pixel, as a title centred in a bar of another width is, are drawn with
// other greys at their edges, yet carry the same ink: somewhere in the bar, moved by at most
// half a pixel from there, each row of the text has added up at every column the ink that the
// picture has there, within half a pixel's. A glyph cut, missing or in another's place brings
// its own ink more or less.
bool showsText(const QImage &bar, const QImage &picture, const QRect &text)
{
    // The text with a column of background at either side, for the ink moved out of it.
    const QRect area = text.adjusted(-1, 0, 1, 0);
    const QList<QList<int>> wanted = inkFromLeft(picture, rowBackgrounds(picture), area);
    // One pixel's full ink: twice what half a pixel's move takes past a column, which leaves room
    // for the rounding of each pixel's grey.
    constexpr int slack = 3 * 255;
    const auto sameInk = [&](const QList<QList<int>> &seen) {
        for (qsizetype y = 0; y < seen.size(); ++y) {
            for (qsizetype x = 0; x < seen[y].size(); ++x) {
                if (qAbs(seen[y][x] - wanted[y][x]) > slack)
                    return false;
            }
        }
        return true;
    };
    const QList<QRgb> backgrounds = rowBackgrounds(bar);
    for (int top = 0; top + area.height() <= bar.height(); ++top) {
        for (int left = 0; left + area.width() <= bar.width(); ++left) {
            if (sameInk(inkFromLeft(bar, backgrounds, QRect(QPoint(left, top), area.size()))))
                return true;
        }
    }
    return false;
}

// What is drawn on a face in an area, and the strongest contrast it has with the face.
struct Ink
{
    QRect box;
    double contrast = 1;
};

Ink inkOn(const QImage &image, const QRect &area)
{
    QList<QColor> faces;
    for (int y = area.top(); y <= area.bottom(); ++y)
        faces << commonest(image, QRect(area.left(), y, area.width(), 1));
    Ink ink;
    for (int x = area.left(); x <= area.right(); ++x) {
        QRect column;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const double contrast = contrastRatio(QColor(image.pixel(x, y)), faces[y - area.top()]);
            ink.contrast = qMax(ink.contrast, contrast);
            if (contrast >= 3)
                column |= QRect(x, y, 1, 1);
        }
        // A line from top to bottom is the face's edge, no ink of its caption.
        if (column.height() < area.height())
            ink.box |= column;
    }
    return ink;
}

// The width of a caption's ink drawn whole in a font.
int wholeCaptionWidth(const QString &caption, const QFont &font)
{
    const QFontMetrics metrics(font);
    QImage canvas(metrics.horizontalAdvance(caption) + 20, metrics.height() + 20, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(10, 10 + metrics.ascent()), caption);
    painter.end();
    return inkOn(canvas, canvas.rect()).box.width();
}

// Weston, headless, on a Wayland socket of its own in a runtime folder of its own, with
// XWayland where asked. It draws into memory with its software renderer, which
// weston-screenshooter reads (allowed with --debug). It needs no display of its own.
struct Weston
{
    QTemporaryDir runtime;
    QTemporaryDir shots;
    QProcess compositor;
    QByteArray log;
    // What a program started on it is given on top of the desktop's environment.
    QProcessEnvironment environment;

    ~Weston() { stop(compositor); }

    // Starts it; says why when it cannot. With XWayland, its display's name goes into
    // the environment as DISPLAY.
    QString start(bool xwayland)
    {
        QStringList missing;
        for (const QString &tool : {QStringLiteral("weston"), QStringLiteral("weston-screenshooter")})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                missing << tool;
        if (xwayland && QStandardPaths::findExecutable(QStringLiteral("Xwayland")).isEmpty())
            missing << QStringLiteral("Xwayland");
        if (!missing.isEmpty())
            return QStringLiteral("not installed: ") + missing.join(QLatin1Char(' '));
        const QString socket = QStringLiteral("brevitool");
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
        QProcessEnvironment own = desktop->environment;
        own.insert(environment);
        endsWithTheTests(compositor);
        compositor.setProcessEnvironment(own);
        compositor.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments{QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
                              QStringLiteral("--width=1280"), QStringLiteral("--height=1024"),
                              QStringLiteral("--socket=") + socket, QStringLiteral("--no-config"),
                              QStringLiteral("--idle-time=0"), QStringLiteral("--debug")};
        if (xwayland)
            arguments << QStringLiteral("--xwayland");
        compositor.start(QStringLiteral("weston"), arguments);
        const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
        QRegularExpressionMatch x;
        const bool ready = waitFor([&] {
            compositor.waitForReadyRead(100);
            log += compositor.readAll();
            if (ended(compositor))
                return true;
            if (!QFile::exists(QDir(runtime.path()).filePath(socket)))
                return false;
            return !xwayland || (x = listening.match(QString::fromLocal8Bit(log))).hasMatch();
        });
        if (!ready || compositor.state() == QProcess::NotRunning) {
            const QList<QByteArray> lines = log.trimmed().split('\n');
            return QStringLiteral("weston did not start: ") + QString::fromLocal8Bit(lines.last()).trimmed();
        }
        if (xwayland)
            environment.insert(QStringLiteral("DISPLAY"), x.captured(1));
        return {};
    }

    // The whole output as weston shows it.
    QImage screenshot()
    {
        QProcess shooter;
        endsWithTheTests(shooter);
        QProcessEnvironment own = desktop->environment;
        own.insert(environment);
        shooter.setProcessEnvironment(own);
        shooter.setWorkingDirectory(shots.path());
        shooter.start(QStringLiteral("weston-screenshooter"), {});
        if (!shooter.waitForFinished(patience)) {
            shooter.kill();
            shooter.waitForFinished();
        }
        QImage image;
        QDir folder(shots.path());
        for (const QString &name : folder.entryList(QDir::Files)) {
            image = QImage(folder.filePath(name)).convertToFormat(QImage::Format_RGB32);
            folder.remove(name);
        }
        return image;
    }
};

// Sway, headless, a compositor that frames the windows of the clients that ask it to (it speaks
// the xdg-decoration protocol, where weston does not), on a socket in a runtime folder of its
// own. It will not run as root: root starts it as nobody, and reaches its socket all the same.
struct Sway
{
    QTemporaryDir runtime;
    QProcess compositor;
    // What a program started on it is given on top of the desktop's environment.
    QProcessEnvironment environment;

    ~Sway() { stop(compositor); }

    // Starts it; says why when it cannot.
    QString start()
    {
        QStringList missing;
        for (const QString &tool : {QStringLiteral("sway"), QStringLiteral("swaymsg"), QStringLiteral("setpriv")})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                missing << tool;
        if (!missing.isEmpty())
            return QStringLiteral("not installed: ") + missing.join(QLatin1Char(' '));
        const QString config = runtime.filePath(QStringLiteral("config"));
        QFile(config).open(QIODevice::WriteOnly);
        QFile::setPermissions(config, QFileDevice::ReadOwner | QFileDevice::ReadOther);
        QStringList command{QStringLiteral("sway"), QStringLiteral("-c"), config};
        if (geteuid() == 0) {
            if (chown(QFile::encodeName(runtime.path()).constData(), 65534, 65534) != 0)
                return QStringLiteral("its runtime folder cannot be given to nobody");
            command = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                  QStringLiteral("--clear-groups")} + command;
            command.prepend(QStringLiteral("setpriv"));
        }
        QProcessEnvironment own;
        own.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        own.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        own.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        own.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        own.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        endsWithTheTests(compositor);
        compositor.setProcessEnvironment(own);
        compositor.setProcessChannelMode(QProcess::MergedChannels);
        compositor.start(command.takeFirst(), command);
        const bool ready = waitFor([&] { return ended(compositor) || !ipcSocket().isEmpty(); });
        if (!ready || compositor.state() == QProcess::NotRunning) {
            const QList<QByteArray> lines = compositor.readAll().trimmed().split('\n');
            return QStringLiteral("sway did not start: ") + QString::fromLocal8Bit(lines.last()).trimmed();
        }
        const QString socket = QDir(runtime.path()).filePath(QStringLiteral("wayland-1"));
        if (!waitFor([&] { return QFile::exists(socket); }))
            return QStringLiteral("sway made no Wayland socket");
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
        return {};
    }

    // Its windows, as its own window tree holds them.
    QJsonArray windows() const
    {
        QProcess message;
        QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
        own.insert(QStringLiteral("SWAYSOCK"), ipcSocket());
        message.setProcessEnvironment(own);
        message.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
        message.waitForFinished(patience);
        QJsonArray found;
        const std::function<void(const QJsonObject &)> collect = [&](const QJsonObject &node) {
            if (node.contains(QStringLiteral("app_id")))
                found.append(node);
            for (const QString &children : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")})
                for (const QJsonValue &child : node.value(children).toArray())
                    collect(child.toObject());
        };
        collect(QJsonDocument::fromJson(message.readAllStandardOutput()).object());
        return found;
    }

private:
    QString ipcSocket() const
    {
        const QStringList sockets = QDir(runtime.path()).entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
        return sockets.isEmpty() ? QString() : QDir(runtime.path()).filePath(sockets.first());
    }
};

// A FUSE volume whose driver has stopped answering, as a network share does when its server
// goes: every call on it waits until the driver goes on. The driver is stopped, not ended, so
// the volume stays mounted; it is killed with the tests, which ends every wait on it.
struct StalledVolume
{
    QTemporaryDir place;
    QProcess driver;
    QString mountPoint = place.filePath(QStringLiteral("mounted"));
    QString problem; // why there is none; empty once it stalls

    StalledVolume()
    {
        if (geteuid() != 0) {
            problem = QStringLiteral("only root mounts a FUSE volume here");
            return;
        }
        for (const QString &tool : {QStringLiteral("fusefat"), QStringLiteral("mkfs.vfat"), QStringLiteral("fusermount")})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                problem += QStringLiteral(" not installed: ") + tool;
        if (!QFile::exists(QStringLiteral("/dev/fuse")))
            problem += QStringLiteral(" no /dev/fuse");
        if (!problem.isEmpty())
            return;
        const QString image = place.filePath(QStringLiteral("volume.img"));
        if (QFile file(image); !file.open(QIODevice::WriteOnly) || !file.resize(4 << 20)) {
            problem = QStringLiteral("no image file can be made");
            return;
        }
        QProcess format;
        format.start(QStringLiteral("mkfs.vfat"), {image});
        if (!format.waitForFinished(patience) || format.exitCode() != 0 || !QDir().mkdir(mountPoint)) {
            problem = QStringLiteral("no FAT file system could be made in the image");
            return;
        }
        driver.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        driver.start(QStringLiteral("fusefat"), {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("rw+"), image, mountPoint});
        if (!waitFor([&] { return ended(driver) || mounted(); }) || !mounted()) {
            problem = QStringLiteral("fusefat did not mount the image");
            return;
        }
        kill(pid_t(driver.processId()), SIGSTOP);
    }

    ~StalledVolume()
    {
        if (driver.state() == QProcess::NotRunning)
            return;
        kill(pid_t(driver.processId()), SIGCONT);
        QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), mountPoint});
        stop(driver);
    }

    bool mounted() const
    {
        QFile table(QStringLiteral("/proc/self/mountinfo"));
        return table.open(QIODevice::ReadOnly)
            && table.readAll().contains(' ' + QFile::encodeName(mountPoint) + ' ');
    }
};

// A compositor's environment for a program that is to speak Wayland to it.
QProcessEnvironment natively(QProcessEnvironment environment)
{
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    return environment;
}

// The tools that look at windows from outside, while they are alive, look at the X display
// of XWayland under weston in place of the desktop's.
class OnDisplay
{
public:
    explicit OnDisplay(const QString &display)
        : saved(desktop->environment.value(QStringLiteral("DISPLAY")))
    {
        desktop->environment.insert(QStringLiteral("DISPLAY"), display);
    }
    ~OnDisplay() { desktop->environment.insert(QStringLiteral("DISPLAY"), saved); }
    OnDisplay(const OnDisplay &) = delete;
    OnDisplay &operator=(const OnDisplay &) = delete;

private:
    QString saved;
};

// The smallest rectangle that holds every pixel of a colour.
QRect areaOf(const QImage &image, QRgb colour)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        int left = -1, right = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (row[x] == colour) {
                if (left < 0)
                    left = x;
                right = x;
            }
        }
        if (left >= 0)
            area |= QRect(left, y, right - left + 1, 1);
    }
    return area;
}

// Waits until weston's output shows the main window painted and standing still; gives its
// client area, found by its blue from its top, and the output. XWayland's own idea of where
// a window stands can differ from where weston shows it, so the output alone is looked at.
std::optional<QRect> awaitClientArea(Weston &weston, QImage *screen)
{
    QRect client;
    // Settled: the same picture for half a second, time enough for the window to follow a frame
    // that comes after its first paint.
    QElapsedTimer unchanged;
    const bool painted = waitFor([&] {
        const QImage before = *screen;
        *screen = weston.screenshot();
        if (*screen != before || !unchanged.isValid())
            unchanged.start();
        const QRect blueArea = areaOf(*screen, blue);
        client = QRect(blueArea.topLeft(), QSize(blueArea.width(), clientHeight));
        const QPoint inList = client.topLeft() + QPoint(20, listTop + 20);
        return !blueArea.isEmpty() && screen->rect().contains(client) && screen->pixel(inList) == navy
            && unchanged.elapsed() >= 500;
    });
    return painted ? std::optional<QRect>(client) : std::nullopt;
}

// A desktop theme as qt6ct gives it: the user's colour scheme and font, in a settings folder of
// its own for the program's environment.
struct DesktopTheme
{
    QTemporaryDir config;
    QProcessEnvironment environment;

    DesktopTheme(const QString &colourScheme, const QFont &font)
    {
        QDir(config.path()).mkpath(QStringLiteral("qt6ct"));
        QFile settings(QDir(config.path()).filePath(QStringLiteral("qt6ct/qt6ct.conf")));
        settings.open(QIODevice::WriteOnly);
        settings.write(QStringLiteral("[Appearance]\ncustom_palette=true\ncolor_scheme_path=%1\nstyle=Fusion\n"
                                      "[Fonts]\ngeneral=\"%2\"\nfixed=\"%2\"\n")
                           .arg(colourScheme, font.toString()).toUtf8());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("qt6ct"));
    }
};
}

class TestDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowCentredWithItsFrame_data();
    void windowCentredWithItsFrame();
    void listBoxFollowsOuterSizeAtFirstShow_data();
    void listBoxFollowsOuterSizeAtFirstShow();
    void limitDialogShowsItsWholeTitle();
    void limitDialogKeepsItsFixedSize_data();
    void limitDialogKeepsItsFixedSize();
    void darkThemeAndLargeFontReadWhole();
    void unreadableStartFolderIsLeft_data();
    void unreadableStartFolderIsLeft();
    void windowOpensBesideAStalledVolume();
    void waylandTitleBarOffersNoMaximise();
    void waylandCompositorFramesTheWindow();
    void listBoxFillsWindowUnderXWayland();
    void frameMeasuredWhereNoneIsTold();
    void shiftF10ReachesTheSuggestion();
    void focusRingOnlyFromTheKeyboard();
    void waylandInactiveTitleReads();
};

void TestDesktop::windowCentredWithItsFrame_data()
{
    // The window manager makes its frame while the window is shown, in its own time: several
    // starts give a race between the two the chance to show.
    QTest::addColumn<int>("start");
    for (int start = 1; start <= 4; ++start)
        QTest::newRow(qPrintable(QStringLiteral("start %1").arg(start))) << start;
}

void TestDesktop::windowCentredWithItsFrame()
{
    ScreenEvents events;
    Brevitool program;
    QString id;
    const std::optional<Placement> shown = awaitShown(program, &id);
    QVERIFY2(shown, "the window was not shown with a frame, or not painted");

    // Centred on the whole screen with its frame, within a pixel, from the first moment on.
    const QSize screen = screenSize();
    const QRect outer = shown->outer();
    QVERIFY2(qAbs(outer.left() - (screen.width() - outer.width()) / 2.0) <= 1
                 && qAbs(outer.top() - (screen.height() - outer.height()) / 2.0) <= 1,
             qPrintable(QStringLiteral("frame at %1,%2, %3 x %4 on a screen of %5 x %6")
                            .arg(outer.left()).arg(outer.top()).arg(outer.width()).arg(outer.height())
                            .arg(screen.width()).arg(screen.height())));
    QList<QPoint> positions = events.framePositionsOnceShown(id);
    QVERIFY2(!positions.isEmpty(), "the window's frame was not seen shown");
    // A window manager that cannot tell the frame before it shows the window (KWin) places the
    // frame first as it likes; the window centres itself once the frame is known, and stays.
    const bool frameToldBefore = text(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTED")})
                                     .contains(QLatin1String("_NET_REQUEST_FRAME_EXTENTS"));
    if (!frameToldBefore) {
        while (positions.size() > 1 && positions.first() != outer.topLeft())
            positions.removeFirst();
    }
    for (const QPoint &position : positions) {
        QVERIFY2(position == outer.topLeft(),
                 qPrintable(QStringLiteral("the frame stood at %1,%2 once shown and moved to %3,%4")
                                .arg(position.x()).arg(position.y()).arg(outer.left()).arg(outer.top())));
    }
}

void TestDesktop::listBoxFollowsOuterSizeAtFirstShow_data()
{
    addScaleFactors();
}

void TestDesktop::listBoxFollowsOuterSizeAtFirstShow()
{
    QFETCH(qreal, factor);
    Brevitool program(scaledBy(factor));
    QString id;
    const std::optional<Placement> shown = awaitShown(program, &id, factor);
    QVERIFY2(shown, "the window was not shown with a frame, or not painted");
    // The client area ends where the window does, which has the size it fixed.
    const QString lost = fixedSizeLost(id, shown->inner.size());
    QVERIFY2(lost.isEmpty(), qPrintable(lost));

    // The list box is 90 twips narrower and 3000 twips less high than the window with its
    // frame, to the screen's pixel; the client area's blue shows only beyond it.
    const QImage screen = screenshot();
    const QRect client = clientArea(*shown, factor);
    const int top = scaled(2400, factor);
    const QSize list(shown->outer().width() - scaled(90, factor), shown->outer().height() - scaled(3000, factor));
    auto isBlue = [&](int x, int y) { return screen.pixel(client.topLeft() + QPoint(x, y)) == blue; };
    // The list's own frame is drawn in lines of one screen pixel, which leave the window's
    // colour between them on a scaled screen: its rows and columns are not looked at.
    const int frameRows = qCeil(2 * factor);
    auto onFrame = [&](int at, int length) { return at < frameRows || (at >= length - frameRows && at < length); };
    for (int y = top; y < client.height(); ++y) {
        if (onFrame(y - top, list.height()))
            continue;
        const bool beyond = y >= top + list.height();
        QVERIFY2(isBlue(client.width() / 2, y) == beyond,
                 qPrintable(QStringLiteral("row %1 of the client area is %2blue; the list box reaches row %3")
                                .arg(y).arg(beyond ? "not " : "").arg(top + list.height())));
    }
    for (int x = 0; x < client.width(); ++x) {
        if (onFrame(x, list.width()))
            continue;
        const bool beyond = x >= list.width();
        QVERIFY2(isBlue(x, top + 40) == beyond,
                 qPrintable(QStringLiteral("column %1 of the client area is %2blue; the list box reaches column %3")
                                .arg(x).arg(beyond ? "not " : "").arg(list.width())));
    }
    // The list's outermost line ends within the last device-independent pixel of its rule,
    // not a frame's width short of it: its last screen pixel is its own, or on a scaled screen
    // one that its one-pixel line leaves beside it.
    int end = list.width();
    while (end > 0 && isBlue(end - 1, top + 40))
        --end;
    QVERIFY2(end > list.width() - factor && end <= list.width(),
             qPrintable(QStringLiteral("the list box ends at column %1 of %2").arg(end).arg(list.width())));
}

void TestDesktop::limitDialogShowsItsWholeTitle()
{
    Brevitool program;
    QString id;
    QVERIFY2(awaitShown(program, &id), "the window was not shown with a frame, or not painted");
    QVERIFY2(activate(id), "the window could not be activated");
    press(QStringLiteral("alt+l"));
    const QString dialog = program.awaitWindow(limitTitle);
    QVERIFY2(!dialog.isEmpty(), "the limit dialog was not shown");
    QVERIFY(waitFor([&] { return text(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}) == dialog; }));
    const QImage asShown = titleBar(dialog);
    QVERIFY(!asShown.isNull());
    QVERIFY(asShown.width() <= screenSize().width());

    // Its size is fixed: the window manager lets no one widen or maximise it.
    const SizeHints hints = sizeHints(dialog);
    QVERIFY2(hints.least && hints.least == hints.greatest, "the dialog fixed no size of its own");

    // The same title in a bar wide enough for any title, once the fixed size is taken off: the
    // first bar shows it just as whole.
    run(QStringLiteral("xprop"), {QStringLiteral("-id"), dialog, QStringLiteral("-f"), QStringLiteral("WM_NORMAL_HINTS"),
                                  QStringLiteral("32c"), QStringLiteral("-set"), QStringLiteral("WM_NORMAL_HINTS"),
                                  QStringLiteral("0")});
    const int wide = screenSize().width() - 40;
    run(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), dialog, QString::number(wide),
                                    QString::number(placement(dialog)->inner.height())});
    QVERIFY(waitFor([&] { return placement(dialog)->outer().width() >= wide; }));
    const QImage wideBar = titleBar(dialog);
    const QRect whole = titleIn(wideBar);
    QVERIFY2(whole.width() > 100, "no title found in the wide title bar");
    QVERIFY2(showsText(asShown, wideBar, whole),
             qPrintable(QStringLiteral("the dialog's title bar (%1 pixels) cuts its title (%2 pixels)")
                            .arg(asShown.width()).arg(whole.width())));
    press(QStringLiteral("Escape"));
    QVERIFY(waitFor([&] { return program.window(limitTitle).isEmpty(); }));
}

void TestDesktop::limitDialogKeepsItsFixedSize_data()
{
    addScaleFactors();
}

void TestDesktop::limitDialogKeepsItsFixedSize()
{
    QFETCH(qreal, factor);
    Brevitool program(scaledBy(factor));
    QString id;
    QVERIFY2(awaitShown(program, &id, factor), "the window was not shown with a frame, or not painted");
    QVERIFY2(activate(id), "the window could not be activated");
    press(QStringLiteral("alt+l"));
    const QString dialog = program.awaitWindow(limitTitle);
    QVERIFY2(!dialog.isEmpty(), "the limit dialog was not shown");
    // Framed, and standing still: the window manager sizes it as it frames it.
    std::optional<Placement> shown;
    QVERIFY2(waitFor([&] {
                 const std::optional<Placement> before = shown;
                 shown = placement(dialog);
                 return shown && shown->frame && before && before->inner == shown->inner;
             }),
             "the limit dialog was not shown with a frame");
    const QString lost = fixedSizeLost(dialog, shown->inner.size());
    QVERIFY2(lost.isEmpty(), qPrintable(lost));
    press(QStringLiteral("Escape"));
    QVERIFY(waitFor([&] { return program.window(limitTitle).isEmpty(); }));
}

void TestDesktop::darkThemeAndLargeFontReadWhole()
{
    const QString scheme = QStringLiteral("/usr/share/qt6ct/colors/darker.conf");
    if (!QFile::exists(scheme))
        QSKIP("qt6ct is not installed");
    QFont font(QStringLiteral("DejaVu Sans"), 14);
    const DesktopTheme theme(scheme, font);
    QTemporaryDir folder;
    for (int i = 0; i < 3; ++i)
        QFile(QDir(folder.path()).filePath(QString::number(i) + nameOfLength(70))).open(QIODevice::WriteOnly);
    Brevitool program(folder.path(), Brevitool::InFolder, theme.environment);
    // The whole layout grows with the font, as much as the font is larger than 12 pixels.
    const qreal scale = QFontInfo(font).pixelSize() / 12.0;
    QString id;
    const std::optional<Placement> shown = awaitShown(program, &id, scale);
    QVERIFY2(shown, "the window was not shown with a frame, or not painted");
    // Save has the focus at first; its ring goes with the focus to the drive list.
    QVERIFY2(activate(id), "the window could not be activated");
    const QImage focused = screenshot();
    press(QStringLiteral("Tab"));
    QImage screen;
    QVERIFY(waitFor([&] { return (screen = screenshot()) != focused; }));
    const QPoint client = clientArea(*shown, scale).topLeft();
    auto area = [&](int left, int top, int width, int height, int across, int down) {
        return QRect(client + QPoint(scaled(left, scale), scaled(top, scale)),
                     QSize(scaled(width, scale), scaled(height, scale)))
            .adjusted(across, down, -across, -down);
    };

    // Each caption reads at 4.5:1 on its face and is drawn whole. The face is taken without
    // its edge and its rounded corners.
    const struct { QString caption; QRect face; } buttons[] = {
        {QStringLiteral("Save"), area(270, 255, 510, 315, 2, 4)},
        {QStringLiteral("Add Paths"), area(30, 2130, 975, 225, 2, 4)},
        {QStringLiteral("Del Paths"), area(1110, 2130, 975, 225, 2, 4)}};
    for (const auto &button : buttons) {
        const Ink ink = inkOn(screen, button.face);
        const int whole = wholeCaptionWidth(button.caption, font);
        qInfo("\"%s\" at %.2f:1, %d of %d pixels wide", qPrintable(button.caption), ink.contrast,
              ink.box.width(), whole);
        QVERIFY2(ink.contrast >= 4.5, qPrintable(QStringLiteral("\"%1\" reads at %2:1").arg(button.caption).arg(ink.contrast)));
        QVERIFY2(qAbs(ink.box.width() - whole) <= 2,
                 qPrintable(QStringLiteral("\"%1\" is cut: %2 of %3 pixels").arg(button.caption)
                                .arg(ink.box.width()).arg(whole)));
    }
    // The names in the file list read on its face.
    const QRect files = area(3390, 1080, 3135, 1260, 8, 8);
    const Ink names = inkOn(screen, files);
    qInfo("file names at %.2f:1", names.contrast);
    QVERIFY2(!names.box.isEmpty() && names.contrast >= 4.5,
             qPrintable(QStringLiteral("the file names read at %1:1").arg(names.contrast)));
}

void TestDesktop::unreadableStartFolderIsLeft_data()
{
    QTest::addColumn<bool>("removed");
    QTest::newRow("removed") << true;
    QTest::newRow("no permission to read") << false;
}

void TestDesktop::unreadableStartFolderIsLeft()
{
    QFETCH(bool, removed);
    if (!removed && geteuid() == 0)
        QSKIP("the superuser reads every folder, so none refuses it");
    QTemporaryDir parent, home;
    QFile(QDir(home.path()).filePath(nameOfLength(70))).open(QIODevice::WriteOnly);
    const QString start = QDir(parent.path()).filePath(QStringLiteral("start"));
    QDir(parent.path()).mkdir(QStringLiteral("start"));
    if (!removed)
        QFile::setPermissions(start, QFileDevice::ExeOwner);
    QProcessEnvironment withHome;
    withHome.insert(QStringLiteral("HOME"), home.path());

    {
        Brevitool program(start, removed ? Brevitool::InRemovedFolder : Brevitool::InFolder, withHome);
        const QString message = program.awaitWindow(QStringLiteral("Folder Not Opened"));
        QVERIFY2(!message.isEmpty(), "no message about the start folder");
        QVERIFY(activate(message));
        press(QStringLiteral("Return"));

        // The window opens on the home folder: its long name is listed, and picking it puts
        // it into the edit box, whose length the caption shows.
        QString id;
        const std::optional<Placement> shown = awaitShown(program, &id);
        QVERIFY2(shown, "the window was not shown after the message");
        QVERIFY(program.window(QStringLiteral("Folder Not Opened")).isEmpty());
        const QPoint firstEntry = clientArea(*shown).topLeft() + QPoint(40, listTop + 10);
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(firstEntry.x()),
                                        QString::number(firstEntry.y()), QStringLiteral("click"),
                                        QStringLiteral("1")});
        QVERIFY2(waitFor([&] { return !program.window(QStringLiteral("Brevitool:  70")).isEmpty(); }),
                 "the home folder's long name was not listed");
    }
    QFile::setPermissions(start, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A volume that does not answer, one the user has not even opened, holds up neither the
// window's start nor its drive list.
void TestDesktop::windowOpensBesideAStalledVolume()
{
    StalledVolume stalled;
    if (!stalled.problem.isEmpty())
        QSKIP(qPrintable(stalled.problem.trimmed()));
    Brevitool program;
    QVERIFY2(!program.awaitWindow(mainTitle).isEmpty(), "the window did not open while a volume did not answer");
}

// Why the list box leaves blue below it in a window's client area on the output, if it does:
// the list box reaches the window's bottom edge under every window manager.
QString blueBelowList(const QImage &screen, const QRect &client)
{
    // The list box's own frame is two rows; below it no row of the client area is blue.
    for (int y = listTop + 2; y < client.height(); ++y) {
        if (screen.pixel(client.left() + client.width() / 2, client.top() + y) == blue)
            return QStringLiteral("row %1 of the client area is blue: the list box ends above the "
                                  "window's bottom edge, row %2").arg(y).arg(client.height());
    }
    return {};
}

// Weston frames no window of a native Wayland client, and the toolkit's own frame would offer
// to maximise the window, whatever it allows: the window wears a title bar of its own, whose
// right half holds its minimise and close buttons and nothing else, over the menu bar.
void TestDesktop::waylandTitleBarOffersNoMaximise()
{
    Weston weston;
    if (const QString why = weston.start(false); !why.isEmpty())
        QSKIP(qPrintable(why));
    QTemporaryDir folder;
    Brevitool program(folder.path(), Brevitool::InFolder, natively(weston.environment));
    QImage screen;
    const std::optional<QRect> shown = awaitClientArea(weston, &screen);
    QVERIFY2(shown, "the window was not seen painted on weston's output");
    const QRect client = *shown;

    // The bars above the client area, row by row up to the first that is not a face: one
    // colour in most of the right half, where the wallpaper has a pattern. Whatever differs from
    // a row's face is drawn on it; the columns drawn on, side by side, are one button each.
    const int middle = client.center().x();
    QList<bool> drawn(client.right() + 1 - middle);
    int faceRows = 0;
    for (int y = client.top() - 1; y >= 0; --y, ++faceRows) {
        const QRect row(middle, y, drawn.size(), 1);
        const QRgb face = commonest(screen, row).rgb();
        int onFace = 0;
        for (int x = row.left(); x <= row.right(); ++x)
            onFace += screen.pixel(x, y) == face;
        if (onFace < row.width() * 3 / 5)
            break;
        for (int x = row.left(); x <= row.right(); ++x)
            drawn[x - middle] = drawn[x - middle] || screen.pixel(x, y) != face;
    }
    int buttons = 0;
    for (int x = 0; x < drawn.size(); ++x)
        buttons += drawn[x] && (x == 0 || !drawn[x - 1]);
    qInfo("window's area at %d,%d; %d rows of bars above it", client.left(), client.top(), faceRows);
    QVERIFY2(faceRows > 0, "no title bar above the window's area");
    QCOMPARE(buttons, 2);
    // Its frame counted, the list box still reaches the window's bottom edge.
    const QString band = blueBelowList(screen, client);
    QVERIFY2(band.isEmpty(), qPrintable(band));
}

// A compositor that frames the windows of the clients that ask it to frames this one, which then
// draws no title bar of its own.
void TestDesktop::waylandCompositorFramesTheWindow()
{
    Sway sway;
    if (const QString why = sway.start(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QTemporaryDir folder;
    Brevitool program(folder.path(), Brevitool::InFolder, natively(sway.environment));
    // Sway's border is "none" until the window and sway have agreed who frames it; then
    // "csd" where the window frames itself, "normal" with sway's title bar.
    QJsonObject window;
    const auto border = [&] { return window.value(QStringLiteral("border")).toString(); };
    QVERIFY2(waitFor([&] {
                 const QJsonArray windows = sway.windows();
                 window = windows.isEmpty() ? QJsonObject() : windows.first().toObject();
                 return border() == QLatin1String("normal") || border() == QLatin1String("csd");
             }),
             "the window was not seen framed in sway's window tree");
    qInfo("sway's window: %s", QJsonDocument(window).toJson(QJsonDocument::Compact).left(300).constData());
    QCOMPARE(window.value(QStringLiteral("shell")).toString(), QStringLiteral("xdg_shell"));
    QCOMPARE(border(), QStringLiteral("normal"));
}

// XWayland under weston tells no frame: the window takes the frame it has on the X server, and
// the list box reaches the window's bottom edge as under any other window manager.
void TestDesktop::listBoxFillsWindowUnderXWayland()
{
    Weston weston;
    if (const QString why = weston.start(true); !why.isEmpty())
        QSKIP(qPrintable(why));
    const OnDisplay onXWayland(weston.environment.value(QStringLiteral("DISPLAY")));
    QProcessEnvironment x11 = weston.environment;
    x11.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    // Why one start of the program leaves blue under the list box, if it does.
    const auto bandBelowList = [&]() -> QString {
        // The window of the start before can linger on the output a moment after it has ended.
        if (!waitFor([&] { return areaOf(weston.screenshot(), blue).isEmpty(); }))
            return QStringLiteral("the window of the start before stayed on weston's output");
        QTemporaryDir folder;
        Brevitool program(folder.path(), Brevitool::InFolder, x11);
        const QString id = program.awaitWindow(mainTitle);
        if (id.isEmpty())
            return QStringLiteral("the window was not shown on XWayland");
        QImage screen;
        const std::optional<QRect> client = awaitClientArea(weston, &screen);
        if (!client)
            return QStringLiteral("the window was not seen painted on weston's output");
        const std::optional<Placement> seen = placement(id);
        qInfo("client area on the output %d,%d %d x %d; frame %s", client->left(), client->top(),
              client->width(), client->height(), seen && seen->frame ? "told" : "not told");
        return blueBelowList(screen, *client);
    };
    // Weston's X window manager puts the window into its frame in its own time, right after the
    // window's first configuring, with no event to the window but the reparenting: several
    // starts give the race between the two the chance to show, and every start must end with
    // the list box down to the window's bottom edge.
    const int starts = 5;
    QStringList missed;
    for (int start = 1; start <= starts; ++start) {
        if (const QString problem = bandBelowList(); !problem.isEmpty())
            missed << QStringLiteral("start %1: %2").arg(start).arg(problem);
    }
    QVERIFY2(missed.isEmpty(), qPrintable(QStringLiteral("%1 of %2 starts missed the frame; ").arg(missed.size()).arg(starts)
                                          + missed.join(QStringLiteral("; "))));
}

// Where the window manager tells no frame, the frame is measured in the X server: here a window
// put by hand into a window of its own, which no window manager looks after, at 7,23 in it,
// with 5 pixels to spare on the right, 3 below, and a border of 2 around it all. The events that
// put a window into a frame, or move it in one, say that the frame may have changed.
void TestDesktop::frameMeasuredWhereNoneIsTold()
{
    // The platform layer reaches the desktop's X server as any program does.
    QHash<QByteArray, QByteArray> saved;
    for (const char *variable : {"DISPLAY", "XAUTHORITY"}) {
        saved.insert(variable, qgetenv(variable));
        qputenv(variable, desktop->environment.value(QString::fromLatin1(variable)).toLocal8Bit());
    }
    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    const auto restore = qScopeGuard([&] {
        xcb_disconnect(x);
        for (auto it = saved.cbegin(); it != saved.cend(); ++it)
            qputenv(it.key().constData(), it.value());
    });
    QVERIFY(!xcb_connection_has_error(x));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const std::uint32_t unmanaged = 1;
    const xcb_window_t frame = xcb_generate_id(x), window = xcb_generate_id(x);
    xcb_create_window(x, XCB_COPY_FROM_PARENT, frame, root, 100, 100, 200 + 7 + 5, 100 + 23 + 3, 2,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &unmanaged);
    xcb_create_window(x, XCB_COPY_FROM_PARENT, window, root, 0, 0, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &unmanaged);
    const std::optional<platform::FrameExtents> onRoot = platform::shownFrame("xcb", window);
    xcb_reparent_window(x, window, frame, 7, 23);
    // A round trip: the server has done the reparenting before it is measured.
    free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    const std::optional<platform::FrameExtents> framed = platform::shownFrame("xcb", window);

    QVERIFY2(!onRoot, "a window on the root was given a frame");
    QVERIFY2(framed, "no frame was measured around the window");
    QCOMPARE((QList<int>{framed->left, framed->top, framed->right, framed->bottom}), (QList<int>{9, 25, 7, 5}));
    // Asked at every expose, move and resize, it keeps the connection it has.
    const int connects = xcbConnects;
    for (int asked = 0; asked < 10; ++asked)
        QVERIFY(platform::shownFrame("xcb", window));
    QCOMPARE(xcbConnects, connects);

    xcb_reparent_notify_event_t reparented = {};
    reparented.response_type = XCB_REPARENT_NOTIFY;
    reparented.window = window;
    xcb_configure_notify_event_t configured = {};
    configured.response_type = XCB_CONFIGURE_NOTIFY | 0x80; // as sent by the window manager
    configured.window = window;
    xcb_configure_notify_event_t another = configured;
    another.window = frame;
    QVERIFY(platform::changesFrame("xcb_generic_event_t", &reparented, window));
    QVERIFY(platform::changesFrame("xcb_generic_event_t", &configured, window));
    QVERIFY(!platform::changesFrame("xcb_generic_event_t", &another, window));
    QVERIFY(!platform::changesFrame("windows_generic_MSG", &reparented, window));
}

// On a keyboard without a menu key: Tab to the long names, Home picks the first, Shift+F10
// opens its context menu with the suggestion ready, and Return takes it into the edit box,
// whose length the caption shows.
void TestDesktop::shiftF10ReachesTheSuggestion()
{
    QTemporaryDir folder;
    QFile file(QDir(folder.path()).filePath(nameOfLength(70)));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    Brevitool program(folder.path());
    QString id;
    QVERIFY2(awaitShown(program, &id), "the window was not shown with a frame, or not painted");
    QVERIFY2(activate(id), "the window could not be activated");
    auto caption = [&] { return text(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}); };
    // From Save, past the drive list and the folder tree.
    for (const char *key : {"Tab", "Tab", "Tab", "Home"})
        press(QLatin1String(key));
    QVERIFY2(waitFor([&] { return caption() == QLatin1String("Brevitool:  70"); }), qPrintable(caption()));
    press(QStringLiteral("shift+F10"));
    press(QStringLiteral("Return"));
    const QRegularExpression counted(QStringLiteral("^Brevitool:  (\\d+)$"));
    QVERIFY2(waitFor([&] {
                 const QRegularExpressionMatch shown = counted.match(caption());
                 return shown.hasMatch() && shown.captured(1).toInt() < 64;
             }),
             qPrintable(caption()));
}

// The white outside of the focus ring shows on the screen only once the keyboard has moved the
// focus: not on Save as the window first shows, not on the folder tree that a click gives the
// focus, and on the drive list that Tab brings it to.
void TestDesktop::focusRingOnlyFromTheKeyboard()
{
    QTemporaryDir folder;
    Brevitool program(folder.path());
    QString id;
    const std::optional<Placement> shown = awaitShown(program, &id);
    QVERIFY2(shown, "the window was not shown with a frame, or not painted");
    QVERIFY2(activate(id), "the window could not be activated");
    const QRect client = clientArea(*shown);
    // The white pixels along the top edge of a control, at its place in twips.
    auto whiteAlongTop = [&](int left, int top, int width) {
        const QImage screen = screenshot();
        int white = 0;
        for (int x = scaled(left, 1); x < scaled(left + width, 1); ++x)
            white += screen.pixel(client.topLeft() + QPoint(x, scaled(top, 1))) == qRgb(255, 255, 255);
        return white;
    };
    const int driveWidth = scaled(1005, 1);
    QTest::qWait(500); // the window as it stays once shown
    QCOMPARE(whiteAlongTop(270, 255, 510), 0);
    press(QStringLiteral("Tab"));
    QVERIFY2(waitFor([&] { return whiteAlongTop(15, 660, 1005) > driveWidth / 2; }), "no ring on the drive list");
    QCOMPARE(whiteAlongTop(270, 255, 510), 0);
    // A click into the folder tree moves the focus there, and the ring goes.
    const QPoint inTree = client.topLeft() + QPoint(scaled(1600, 1), scaled(1500, 1));
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(inTree.x()), QString::number(inTree.y()),
                                    QStringLiteral("click"), QStringLiteral("1")});
    QVERIFY2(waitFor([&] { return whiteAlongTop(15, 660, 1005) == 0; }), "the drive list keeps its ring");
    QCOMPARE(whiteAlongTop(0, 1080, 3255), 0);
}

// Under weston the window draws its own title bar. Headless, weston has no keyboard to give a
// window, so the window shows as inactive, with its title dimmed: yet the title reads on the
// bar at 4.5:1 at least, as weston's screenshot shows it.
void TestDesktop::waylandInactiveTitleReads()
{
    Weston weston;
    if (const QString why = weston.start(false); !why.isEmpty())
        QSKIP(qPrintable(why));
    QTemporaryDir folder;
    Brevitool program(folder.path(), Brevitool::InFolder, natively(weston.environment));
    QImage screen;
    const std::optional<QRect> shown = awaitClientArea(weston, &screen);
    QVERIFY2(shown, "the window was not seen painted on weston's output");
    const QRect client = *shown;

    // The bars above the client area, row by row up to the first that is not a face: one colour
    // in most of the right half, where the wallpaper has a pattern.
    const int middle = client.center().x();
    int top = client.top();
    while (top > 0) {
        const QRect row(middle, top - 1, client.right() + 1 - middle, 1);
        const QRgb rowFace = commonest(screen, row).rgb();
        int onFace = 0;
        for (int x = row.left(); x <= row.right(); ++x)
            onFace += screen.pixel(x, row.top()) == rowFace;
        if (onFace < row.width() * 3 / 5)
            break;
        --top;
    }
    // The title stands in the upper bar, right of the icon, left of the middle; the menu bar's
    // items are below it.
    QVERIFY2(top + 40 < client.top(), "no title bar above the menu bar");
    const QRect title(client.left() + 24, top + 2, middle - client.left() - 24, 20);
    const QColor face = commonest(screen, title);
    double strongest = 1;
    for (int y = title.top(); y <= title.bottom(); ++y)
        for (int x = title.left(); x <= title.right(); ++x)
            strongest = qMax(strongest, contrastRatio(QColor(screen.pixel(x, y)), face));
    const QColor text = contrastingExtreme(face);
    qInfo("title at %.2f:1 on the bar, full text at %.2f:1", strongest, contrastRatio(text, face));
    if (strongest >= contrastRatio(text, face) - 0.5)
        QSKIP("weston gave the window the keyboard: its title is not dimmed");
    QVERIFY2(strongest >= 4.5, qPrintable(QStringLiteral("the inactive title at %1:1").arg(strongest)));
}

int main(int argc, char *argv[])
{
    // The window managers, the program and this process draw text in the same fonts, whatever
    // fonts and settings the machine has besides.
    qputenv("FONTCONFIG_FILE", BREVITOOL_FONTS);
    QGuiApplication app(argc, argv);
    const QString unavailable = startDesktop(openbox());
    if (!unavailable.isEmpty()) {
        std::fprintf(stdout, "SKIP: no X server with a window manager for the desktop tests (%s)\n",
                     qPrintable(unavailable));
        delete desktop;
        return 77;
    }
    TestDesktop test;
    int failed = QTest::qExec(&test, argc, argv);
    delete desktop;

    // The frame's cases once more under the window manager of another desktop.
    const QStringList frameCases{QString::fromLocal8Bit(argv[0]), QStringLiteral("windowCentredWithItsFrame"),
                                 QStringLiteral("listBoxFollowsOuterSizeAtFirstShow"),
                                 QStringLiteral("limitDialogShowsItsWholeTitle"),
                                 QStringLiteral("limitDialogKeepsItsFixedSize")};
    for (const WindowManager &manager : {kwin(), xfwm4()}) {
        desktop = nullptr;
        const QString why = startDesktop(manager);
        if (why.isEmpty()) {
            std::fprintf(stdout, "The frame's cases under %s:\n", qPrintable(manager.program));
            std::fflush(stdout);
            failed += QTest::qExec(&test, frameCases);
            delete desktop;
            break;
        }
        delete desktop;
        std::fprintf(stdout, "SKIP: the frame's cases under %s (%s)\n", qPrintable(manager.program), qPrintable(why));
    }
    return failed;
}

#include "test_desktop.moc"
