#pragma once
// The desktop's shell: which program opens a kind of document, and starting it.

#include <QString>

#include <memory>

class QWidget;

namespace platform {

// The program that the desktop associates with the type of a given document.
class DocumentHandler
{
public:
    explicit DocumentHandler(const QString &document);
    ~DocumentHandler();
    DocumentHandler(const DocumentHandler &) = delete;
    DocumentHandler &operator=(const DocumentHandler &) = delete;

    bool found() const;
    // Starts the program with an address, without waiting for it.
    bool open(const QString &address, QWidget *owner) const;

private:
    struct Program;
    std::unique_ptr<Program> program;
};

// Whether there is a display to open a window on.
bool HasDisplay();

// The address under which a browser opens a local page.
QString PageAddress(const QString &page);

} // namespace platform
