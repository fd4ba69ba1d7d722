#pragma once
// The desktop's shell: which program opens a kind of document, and starting it. The interface
// keeps to standard C++, so each platform's side builds without the rest of the program.
// Paths and addresses are byte strings: the file system's encoding on Linux, UTF-8 on Windows.

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// The program that the desktop associates with the type of a given document.
class DocumentHandler
{
public:
    explicit DocumentHandler(const std::string &document);
    ~DocumentHandler();
    DocumentHandler(const DocumentHandler &) = delete;
    DocumentHandler &operator=(const DocumentHandler &) = delete;

    bool found() const;
    // Starts the program with an address, without waiting for it. The owner is the native
    // handle of the window that asks, or 0.
    bool open(const std::string &address, std::uintptr_t owner) const;

private:
    struct Program;
    std::unique_ptr<Program> program;
};

// The address under which a browser opens a local page, given by its absolute path.
std::string PageAddress(const std::string &page);

// Whether there is a display to open a window on.
bool HasDisplay();

} // namespace platform
