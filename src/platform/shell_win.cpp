#include "shell.h"

#include <QWidget>

#include <windows.h>
#include <shellapi.h>

namespace platform {

struct DocumentHandler::Program
{
    std::wstring path;
};

DocumentHandler::DocumentHandler(const QString &document)
{
    wchar_t found[MAX_PATH] = {};
    const auto result = reinterpret_cast<INT_PTR>(
        FindExecutableW(reinterpret_cast<const wchar_t *>(document.utf16()), nullptr, found));
    const QString path = QString::fromWCharArray(found).trimmed();
    if (result > 32 && !path.isEmpty())
        program.reset(new Program{path.toStdWString()});
}

DocumentHandler::~DocumentHandler() = default;

bool DocumentHandler::found() const
{
    return program != nullptr;
}

bool DocumentHandler::open(const QString &address, QWidget *owner) const
{
    // In quotes, so that a folder with blanks reaches the browser as one argument.
    const std::wstring parameters = (QLatin1Char('"') + address + QLatin1Char('"')).toStdWString();
    HWND window = owner ? reinterpret_cast<HWND>(owner->winId()) : nullptr;
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
        window, L"open", program->path.c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL));
    return result > 32;
}

QString PageAddress(const QString &page)
{
    return QStringLiteral("file:///") + page;
}

bool HasDisplay()
{
    return true;
}

} // namespace platform
