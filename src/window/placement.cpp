// Where the window stands: centred on the screen with the frame the window manager gives it,
// and the list box sized by the window's outer size.

#include "searcher.h"

#include "controls/listbox.h"
#include "platform/display.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

namespace {
// A frame in the window system's pixels, in the window's device-independent pixels: exactly,
// halves and all on a screen scaled twice.
QMarginsF inPixelsOf(QWindow *window, const platform::FrameExtents &frame)
{
    return QMarginsF(frame.left, frame.top, frame.right, frame.bottom) / window->devicePixelRatio();
}

// The frame the window manager gives a window, in device-independent pixels: the one it has,
// or, before it is shown, the one the window manager says it will get.
QMarginsF frameOf(QWindow *window)
{
    const QMargins known = window->frameMargins();
    if (!known.isNull())
        return known;
    const std::optional<platform::FrameExtents> expected = platform::ExpectedFrame(
        QGuiApplication::platformName().toStdString(), window->winId());
    return expected ? inPixelsOf(window, *expected) : QMarginsF();
}

// The frame of a shown window, once the window manager has given it one: the one it tells, where
// it tells frames. The toolkit's own measure is rounded to whole pixels, and until the frame is
// told it measures the window made for the frame, which can still be smaller than the window
// (KWin makes it one pixel wide at first). Where no frame is told (XWayland under weston), the
// toolkit's measure is all there is, once it surrounds the window.
std::optional<QMarginsF> givenFrame(QWindow *window)
{
    if (const std::optional<platform::FrameExtents> told =
            platform::ShownFrame(QGuiApplication::platformName().toStdString(), window->winId()))
        return inPixelsOf(window, *told);
    const QMargins measured = window->frameMargins();
    const bool surrounds = measured.left() >= 0 && measured.top() >= 0 && measured.right() >= 0
        && measured.bottom() >= 0;
    return measured.isNull() || !surrounds ? std::nullopt : std::optional<QMarginsF>(measured);
}
}

// Places the window before it is shown, at the centre with the frame it is expected to get.
void Searcher::placeOnScreen()
{
    create(); // the platform window, whose frame can be asked for before it is shown
    windowHandle()->installEventFilter(this);
    frame = frameOf(windowHandle());
    centreOnScreen();
}

// Centres the window on the whole screen, its frame, title bar and menu bar counted.
void Searcher::centreOnScreen()
{
    setGeometry(QRect(centredPosition(), size()));
}

// Where the window's own area stands when the window with its frame is centred on the screen.
QPoint Searcher::centredPosition() const
{
    const QRect whole = screen()->geometry();
    const QSizeF outer = outerSize();
    const QPointF frameCorner(whole.left() + (whole.width() - outer.width()) / 2,
                              whole.top() + (whole.height() - outer.height()) / 2);
    return (frameCorner + QPointF(frame.left(), frame.top())).toPoint();
}

// The window with its frame, title bar and menu bar.
QSizeF Searcher::outerSize() const
{
    return QSizeF(size()).grownBy(frame);
}

bool Searcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle()) {
        switch (event->type()) {
        case QEvent::Expose:
        case QEvent::Move:
        case QEvent::Resize:
            followFrame();
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Once shown, the window has the frame the window manager really gave it, which can differ
// from the one it was told of, or come where none was told. The first such frame centres the
// window again, before its contents are painted; every new one sizes the list box. A window
// manager can still place a new window by a rule of its own just after it has framed it (KWin
// does): for a moment after the frame came, the window goes back to the centre.
void Searcher::followFrame()
{
    // The toolkit's measure of the frame says when the frame may have changed.
    const QMargins measured = windowHandle()->frameMargins();
    if (!frameShown || measured != measuredFrame) {
        const std::optional<QMarginsF> shown = givenFrame(windowHandle());
        if (!shown || shown->isNull())
            return;
        measuredFrame = measured;
        if (!frameShown) {
            frameShown = true;
            framedSince.start();
        }
        if (*shown != frame) {
            frame = *shown;
            sizeLongNames();
        }
    }
    // The window system has the new position before the widget has it.
    if (framedSince.isValid() && framedSince.elapsed() < 1000
        && windowHandle()->geometry().topLeft() != centredPosition())
        centreOnScreen();
}

void Searcher::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    sizeLongNames();
}

void Searcher::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        sizeLongNames();
}

// The list box follows the window's outer size; a size it cannot take is left out on its own.
// The outer size counts the frame exactly, so the list box is right to the screen's pixel on
// a scaled screen too.
void Searcher::sizeLongNames()
{
    const QSizeF outer = outerSize();
    if (const int width = qRound(outer.width() - px(90)); width >= 0)
        longNames->resize(width, longNames->height());
    if (const int height = qRound(outer.height() - px(3000)); height >= 0)
        longNames->resize(longNames->width(), height);
}

