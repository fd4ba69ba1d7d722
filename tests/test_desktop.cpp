// SPDX-License-Identifier: MIT
// The real program on a real X server (Xvfb) under a window manager (openbox), driven from
// outside as a user drives it: xdotool for keys and clicks, xwininfo and xprop for the windows'
// geometry and frames, import for the screen's pixels. Where the server cannot start, the whole
// program is skipped with the reason. The cases of the window's frame run once more under a
// second window manager, KWin where it starts, else xfwm4, or are skipped with the reason.
// A few cases run the program under weston, headless, natively on Wayland and on its XWayland,
// and look at weston's output through its screenshooter; one runs it under sway, headless, and
// reads sway's window tree.

#include "compositors.h"
#include "desktop.h"
#include "fixture.h"
#include "pixels.h"
#include "xwindows.h"
#include "platform/display.h"
#include "window/contrast.h"

#include <QFontInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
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

class TestDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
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

// A test leaves no run of the program and no volume behind.
void TestDesktop::cleanup()
{
    const QString left = leftOnTheDesktop();
    QVERIFY2(left.isEmpty(), qPrintable(left));
}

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
        QFile(QDir(folder.path()).filePath(QString::number(i) + nameOfLength(70, QStringLiteral("long")))).open(QIODevice::WriteOnly);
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
    QFile(QDir(home.path()).filePath(nameOfLength(70, QStringLiteral("long")))).open(QIODevice::WriteOnly);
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

    // Whatever differs from a bar's face is drawn on it; the columns of the right half drawn on,
    // side by side, are one button each.
    const int middle = client.center().x();
    const int top = topOfBarsAbove(screen, client), faceRows = client.top() - top;
    QList<bool> drawn(client.right() + 1 - middle);
    for (int y = top; y < client.top(); ++y) {
        const QRgb face = commonest(screen, QRect(middle, y, drawn.size(), 1)).rgb();
        for (int x = middle; x <= client.right(); ++x)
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
    QFile file(QDir(folder.path()).filePath(nameOfLength(70, QStringLiteral("long"))));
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

    const int middle = client.center().x();
    const int top = topOfBarsAbove(screen, client);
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

