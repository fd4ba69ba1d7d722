// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QMargins>
#include <QRect>

class QByteArray;
class QWindow;

// The frame that the window manager puts around a top-level window, as the window counts it in
// its outer size: the one it was told before the window was shown, until the shown window has
// one. A window centred with it stands at the centre to the screen's pixel, a scaled one too.
class WindowFrame
{
public:
    enum class Followed { NotFramed, Same, Changed };

    // The frame that the window, not shown yet, is to get.
    void expect(QWindow *window);
    // Takes the frame that the window manager really gave the shown window, which can differ
    // from the one it was told of, or come where none was told.
    Followed follow(QWindow *window);
    // Whether an event of the window system, as the toolkit's native event filter is given it,
    // can change the window's frame while the toolkit passes on no event of the window (weston's
    // window manager for XWayland puts the window into its frame so).
    static bool changedBy(const QByteArray &eventType, const void *event, const QWindow *window);
    // For a moment after the frame came, the window manager may still place the window by a
    // rule of its own (KWin does), and the window goes back to the centre.
    bool justFramed() const;

    // The window of that size with its frame, title bar and menu bar.
    QSizeF outerSize(const QSize &size) const;
    // Where the window's own area stands when the window of that size with its frame is centred
    // on the screen.
    QPoint centredPosition(const QRect &screen, const QSize &size) const;

private:
    QMarginsF frame;
    bool frameShown = false;
    QElapsedTimer framedSince;
};
