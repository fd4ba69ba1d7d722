// SPDX-License-Identifier: MIT
#pragma once
// The desktop's shell: which program opens a kind of document, and starting it. The interface
// keeps to standard C++, so each platform's side builds without the rest of the program.
// Paths and addresses are the platform's own strings, as for the files (NativeString): bytes
// on Linux, UTF-16 on Windows.

#include "files.h"

#include <cstdint>
#include <memory>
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

} // namespace platform
