// SPDX-License-Identifier: MIT
// The Windows side of the mounted volumes: the drives, each by its root.

#include "files_win.h"

#include <cwchar>

namespace platform {

namespace {
std::string narrowed(const wchar_t *text)
{
    std::string result;
    for (; *text; ++text)
        result += char(*text); // file system names are ASCII
    return result;
}
}

std::vector<MountedVolume> mountedVolumes()
{
    std::vector<MountedVolume> volumes;
    std::wstring roots(GetLogicalDriveStringsW(0, nullptr), L'\0');
    roots.resize(GetLogicalDriveStringsW(DWORD(roots.size()), roots.data()));
    for (const wchar_t *root = roots.c_str(); *root; root += std::wcslen(root) + 1) {
        MountedVolume volume{root, {}, {}};
        // A fixed disk answers at once; a removable or network drive may wait for its medium or
        // its server, so it is offered without being asked.
        const UINT type = GetDriveTypeW(root);
        wchar_t label[MAX_PATH + 1], fileSystem[MAX_PATH + 1];
        if ((type == DRIVE_FIXED || type == DRIVE_RAMDISK)
            && GetVolumeInformationW(root, label, MAX_PATH + 1, nullptr, nullptr, nullptr, fileSystem,
                                     MAX_PATH + 1)) {
            volume.label = label;
            volume.fileSystemType = narrowed(fileSystem);
        }
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

} // namespace platform
