// SPDX-License-Identifier: MIT
#include "shell.h"

#include <windows.h>
#include <shellapi.h>

namespace platform {

namespace {
std::wstring trimmed(const std::wstring &text)
{
    const auto first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}
}

struct DocumentHandler::Program
{
    std::wstring path;
};

DocumentHandler::DocumentHandler(const NativeString &document)
{
    // The call writes at most MAX_PATH characters, its terminating NUL included.
    wchar_t found[MAX_PATH] = {};
    const auto result = reinterpret_cast<INT_PTR>(
        FindExecutableW(document.c_str(), nullptr, found));
    const std::wstring path = trimmed(found);
    if (result > 32 && !path.empty())
        program.reset(new Program{path});
}

DocumentHandler::~DocumentHandler() = default;

bool DocumentHandler::found() const
{
    return program != nullptr;
}

bool DocumentHandler::open(const NativeString &address, std::uintptr_t owner) const
{
    // In quotes, so that a folder with blanks reaches the browser as one argument.
    const std::wstring parameters = L"\"" + address + L"\"";
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(reinterpret_cast<HWND>(owner), L"open", program->path.c_str(),
                      parameters.c_str(), nullptr, SW_SHOWNORMAL));
    return result > 32;
}

NativeString PageAddress(const NativeString &page)
{
    return L"file:///" + page;
}

} // namespace platform
