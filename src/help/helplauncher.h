// SPDX-License-Identifier: MIT
#pragma once
// "&Help": the program's help page, opened in the browser that the desktop associates with
// HTML documents.

#include <QString>

#include <cstdint>

class HelpLauncher
{
public:
    enum class Outcome
    {
        Opened,    // the browser was started with the page's address
        NoBrowser, // the desktop has no program for HTML documents
        NotOpened, // the browser was found but could not be started
    };

    // The page in the current folder, as the user may keep an edited one there; otherwise the
    // copy that ships beside the program (in the build tree) or in its data folder (installed).
    static QString page();

    // Asks the desktop's browser to open the page, without waiting for it. The owner is the
    // native handle of the window that asks, or 0.
    static Outcome open(std::uintptr_t owner);
};
