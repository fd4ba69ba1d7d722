#pragma once
// The desktop's shell: which program opens a kind of document, and starting it; the frame that
// the window manager puts around a window. The interface keeps to standard C++, so each
// platform's side builds without the rest of the program.
// Paths and addresses are the platform's own strings, as for the files (NativeString): bytes
// on Linux, UTF-16 on Windows.

#include "files.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// The program that the desktop associates with the type of a given document.
class DocumentHandler
{
public:
    explicit DocumentHandler(const NativeString &document);
    ~DocumentHandler();
    DocumentHandler(const DocumentHandler &) = delete;
    DocumentHandler &operator=(const DocumentHandler &) = delete;

    bool found() const;
    // Starts the program with an address, without waiting for it. The owner is the native
    // handle of the window that asks, or 0.
    bool open(const NativeString &address, std::uintptr_t owner) const;

private:
    struct Program;
    std::unique_ptr<Program> program;
};

// The address under which a browser opens a local page, given by its absolute path.
NativeString PageAddress(const NativeString &page);

// The frame's width on each side of a top-level window, in the window system's pixels.
struct FrameExtents
{
    int left, top, right, bottom;
};

// The frame that the window manager will put around a window that is not shown yet, given the
// toolkit's name for the window system and the window's native handle. Nothing when the
// window manager cannot tell before the window is shown, or when the frame is known anyway.
std::optional<FrameExtents> ExpectedFrame(const std::string &windowSystem, std::uintptr_t window);

// The frame that the window manager has told for a shown window, once it has told one.
std::optional<FrameExtents> ShownFrame(const std::string &windowSystem, std::uintptr_t window);

// Whether there is a display to open a window on.
bool HasDisplay();

} // namespace platform
