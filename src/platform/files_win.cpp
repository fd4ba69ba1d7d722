#include "files.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace platform {

namespace {
const wchar_t *wide(const QString &path)
{
    return reinterpret_cast<const wchar_t *>(path.utf16());
}

QString lastError()
{
    return qt_error_string(int(GetLastError()));
}
}

std::optional<QStringList> ReadFolder(const QString &folder, EntryKind kind, QString *problem)
{
    const QString pattern = QDir::toNativeSeparators(folder) + QStringLiteral("\\*");
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(wide(pattern), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        if (problem)
            *problem = lastError();
        return std::nullopt;
    }
    QStringList names;
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        const bool folderEntry = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        if (folderEntry == (kind == EntryKind::Folders))
            names.append(name);
    } while (FindNextFileW(search, &found));
    const DWORD ended = GetLastError();
    FindClose(search);
    if (ended != ERROR_NO_MORE_FILES) {
        if (problem)
            *problem = qt_error_string(int(ended));
        return std::nullopt;
    }
    return names;
}

bool RenameWithoutReplacing(const QString &from, const QString &to)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the new path is taken.
    return MoveFileExW(wide(QDir::toNativeSeparators(from)), wide(QDir::toNativeSeparators(to)), 0);
}

namespace {
DWORD CALLBACK reportProgress(LARGE_INTEGER total, LARGE_INTEGER done, LARGE_INTEGER,
                              LARGE_INTEGER, DWORD, DWORD, HANDLE, HANDLE, LPVOID data)
{
    (*static_cast<const CopyProgress *>(data))(done.QuadPart, total.QuadPart);
    return PROGRESS_CONTINUE;
}
}

bool CopyToNewFile(const QString &from, const QString &to, const CopyProgress &progress)
{
    const QString target = QDir::toNativeSeparators(to);
    if (GetFileAttributesW(wide(target)) != INVALID_FILE_ATTRIBUTES)
        return false;
    // Copied under a temporary name first, so that the backup name only ever holds a whole copy.
    const QString temporary = QDir::toNativeSeparators(QFileInfo(to).path())
        + QStringLiteral("\\.brevitool-%1.tmp").arg(GetCurrentProcessId());
    const BOOL copied = CopyFileExW(wide(QDir::toNativeSeparators(from)), wide(temporary),
                                    progress ? reportProgress : nullptr,
                                    const_cast<CopyProgress *>(&progress), nullptr,
                                    COPY_FILE_FAIL_IF_EXISTS);
    if (copied && RenameWithoutReplacing(temporary, target))
        return true;
    DeleteFileW(wide(temporary));
    return false;
}

} // namespace platform
