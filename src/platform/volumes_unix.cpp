// SPDX-License-Identifier: MIT
// The Linux side of the mounted volumes: the kernel's table of the process's mounts, and the
// labels that udev gives block devices, found without asking any mounted file system anything.

#include "files.h"

#include <cctype>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <utility>

namespace platform {

namespace {
// A field of /proc/self/mountinfo, whose blanks, tabs, newlines and backslashes are written as
// octal escapes.
std::string mountField(const std::string &field)
{
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&](std::size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            text += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

// A label as udev names its link in /dev/disk/by-label, where every byte that may not stand in
// a file name is written \xHH.
std::string labelOfLink(const std::string &link)
{
    std::string label;
    for (std::size_t i = 0; i < link.size(); ++i) {
        const auto hex = [&](std::size_t at) { return at < link.size() && std::isxdigit((unsigned char)link[at]); };
        if (link.compare(i, 2, "\\x") == 0 && hex(i + 2) && hex(i + 3)) {
            label += char(std::stoi(link.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            label += link[i];
        }
    }
    return label;
}

// The labels of block devices, by device number. The links lead to device nodes in /dev, which
// the kernel's own file system holds, so looking them up waits on no mounted volume.
std::map<dev_t, std::string> deviceLabels()
{
    std::map<dev_t, std::string> labels;
    const std::string folder = "/dev/disk/by-label/";
    DIR *links = opendir(folder.c_str());
    if (!links)
        return labels;
    while (const dirent *entry = readdir(links)) {
        struct stat device;
        if (entry->d_name[0] != '.' && stat((folder + entry->d_name).c_str(), &device) == 0
            && S_ISBLK(device.st_mode))
            labels.emplace(device.st_rdev, labelOfLink(entry->d_name));
    }
    closedir(links);
    return labels;
}
}

std::vector<MountedVolume> mountedVolumes()
{
    std::vector<MountedVolume> volumes;
    std::ifstream table("/proc/self/mountinfo");
    const std::map<dev_t, std::string> labels = deviceLabels();
    // Each line: id, parent's id, major:minor, root within the file system, mount point,
    // options, optional fields up to "-", then the file system's type, source and options.
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, options, field, type;
        fields >> id >> parent >> device >> root >> mountPoint >> options;
        while (fields >> field && field != "-") {
        }
        if (!(fields >> type))
            continue;
        unsigned major = 0, minor = 0;
        std::sscanf(device.c_str(), "%u:%u", &major, &minor);
        const auto label = labels.find(makedev(major, minor));
        volumes.push_back({mountField(mountPoint), mountField(type),
                           label == labels.end() ? std::string() : label->second});
    }
    return volumes;
}

} // namespace platform
