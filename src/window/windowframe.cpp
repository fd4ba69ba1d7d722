// SPDX-License-Identifier: MIT
#include "windowframe.h"

#include "platform/display.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWindow>

#include <optional>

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
    const std::optional<platform::FrameExtents> expected = platform::expectedFrame(
        QGuiApplication::platformName().toStdString(), window->winId());
    return expected ? inPixelsOf(window, *expected) : QMarginsF();
}

// The frame of a shown window, once the window manager has given it one: the one the window
// system has, told by the window manager or measured in the window system itself. The toolkit's
// own measure is rounded to whole pixels and kept until the window is configured again, and
// until the frame surrounds the window it measures the window made for the frame, which can
// still be smaller than the window; it is all there is where the window system gives none.
std::optional<QMarginsF> givenFrame(QWindow *window)
{
    if (const std::optional<platform::FrameExtents> shown =
            platform::shownFrame(QGuiApplication::platformName().toStdString(), window->winId()))
        return inPixelsOf(window, *shown);
    const QMargins measured = window->frameMargins();
    const bool surrounds = measured.left() >= 0 && measured.top() >= 0 && measured.right() >= 0
        && measured.bottom() >= 0;
    return measured.isNull() || !surrounds ? std::nullopt : std::optional<QMarginsF>(measured);
}
}

void WindowFrame::expect(QWindow *window)
{
    frame = frameOf(window);
}

WindowFrame::Followed WindowFrame::follow(QWindow *window)
{
    const std::optional<QMarginsF> shown = givenFrame(window);
    if (!shown || shown->isNull())
        return Followed::NotFramed;
    if (!frameShown) {
        frameShown = true;
        framedSince.start();
    }
    if (*shown == frame)
        return Followed::Same;
    frame = *shown;
    return Followed::Changed;
}

bool WindowFrame::changedBy(const QByteArray &eventType, const void *event, const QWindow *window)
{
    return platform::changesFrame(std::string_view(eventType.constData(), std::size_t(eventType.size())), event,
                                  window->winId());
}

bool WindowFrame::justFramed() const
{
    return framedSince.isValid() && framedSince.elapsed() < 1000;
}

QSizeF WindowFrame::outerSize(const QSize &size) const
{
    return QSizeF(size).grownBy(frame);
}

QPoint WindowFrame::centredPosition(const QRect &screen, const QSize &size) const
{
    const QSizeF outer = outerSize(size);
    const QPointF frameCorner(screen.left() + (screen.width() - outer.width()) / 2,
                              screen.top() + (screen.height() - outer.height()) / 2);
    return (frameCorner + QPointF(frame.left(), frame.top())).toPoint();
}
