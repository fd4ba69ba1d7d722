// SPDX-License-Identifier: MIT
#include "display.h"

namespace platform {

std::optional<FrameExtents> expectedFrame(const std::string &, std::uintptr_t)
{
    // Windows gives a window its frame when the window is made, before it is shown.
    return std::nullopt;
}

std::optional<FrameExtents> shownFrame(const std::string &, std::uintptr_t)
{
    // The toolkit has the frame from Windows itself.
    return std::nullopt;
}

bool changesFrame(std::string_view, const void *, std::uintptr_t)
{
    // Windows tells the toolkit of every change of a window's frame.
    return false;
}

bool windowDrawsOwnFrame(const std::string &)
{
    return false;
}

bool hasDisplay()
{
    return true;
}

} // namespace platform
