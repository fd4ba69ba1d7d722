// SPDX-License-Identifier: MIT
#pragma once
// The display: whether there is one, and the frame that the window manager puts around a
// window. The interface keeps to standard C++, so each platform's side builds without the rest
// of the program.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The frame's width on each side of a top-level window, in the window system's pixels.
struct FrameExtents
{
    int left, top, right, bottom;
};

// The frame that the window manager will put around a window that is not shown yet, given the
// toolkit's name for the window system and the window's native handle. Nothing when the
// window manager cannot tell before the window is shown, or when the frame is known anyway.
std::optional<FrameExtents> expectedFrame(const std::string &windowSystem, std::uintptr_t window);

// The frame that a shown window has: the one the window manager tells, once it has told one,
// else the one measured in the window system itself, once the window manager has put the window
// into a window of its own that surrounds it. Nothing where the toolkit has the frame anyway.
std::optional<FrameExtents> shownFrame(const std::string &windowSystem, std::uintptr_t window);

// Whether an event of the window system, as the toolkit's native event filter is given it (the
// name of its type and the event itself), can change the frame around a window while the toolkit
// passes on no event of the window at all: the window put into a frame, or moved in its frame.
bool changesFrame(std::string_view eventType, const void *event, std::uintptr_t window);

// Whether a top-level window has to draw its own frame, given the toolkit's name for the window
// system: on Wayland, where the compositor draws the frames only of clients that ask it to, and
// offers no way to ask. Not where the user has turned window frames off.
bool windowDrawsOwnFrame(const std::string &windowSystem);

// Whether there is a display to open a window on.
bool hasDisplay();

} // namespace platform
