// SPDX-License-Identifier: MIT
#include "volumes.h"

#include <QDir>
#include <QStringList>

bool isUserVolume(const QString &rootPath, const QByteArray &fileSystemType)
{
    // The root is accepted before its type is looked at, so a root of type "overlay", as a
    // container has, still counts although that type is refused below.
    if (rootPath == QDir::rootPath())
        return true;
    // Kernel interfaces, memory, container layers and desktop helpers: nothing to burn from.
    static const QByteArrayList pseudoTypes = {
        "autofs",     "binfmt_misc", "bpf",      "cgroup",   "cgroup2",   "configfs",
        "debugfs",    "devpts",      "devtmpfs", "efivarfs", "fusectl",   "hugetlbfs",
        "mqueue",     "nsfs",        "overlay",  "proc",     "pstore",    "ramfs",
        "rpc_pipefs", "securityfs",  "selinuxfs", "squashfs", "sysfs",    "tmpfs",
        "tracefs",    "fuse.gvfsd-fuse", "fuse.lxcfs", "fuse.portal",
    };
    if (pseudoTypes.contains(fileSystemType))
        return false;
    static const QStringList systemFolders = {
        QStringLiteral("/proc"), QStringLiteral("/sys"),  QStringLiteral("/dev"),
        QStringLiteral("/run"),  QStringLiteral("/snap"), QStringLiteral("/boot/efi"),
        QStringLiteral("/var/lib/docker"),
    };
    // Desktops mount removable drives below /run/media, which the "/run" entry would otherwise
    // refuse: "/run/media/me/USB" passes, "/run/user/1000" does not.
    const bool removableMedia = rootPath == u"/run/media" || rootPath.startsWith(u"/run/media/");
    for (const QString &folder : systemFolders) {
        // The added slash limits the match to whole folder names: "/dev/shm" is refused, "/devel"
        // is not.
        if ((rootPath == folder || rootPath.startsWith(folder + u'/')) && !removableMedia)
            return false;
    }
    return true;
}

QList<MountedVolume> offeredVolumes(const QList<MountedVolume> &mounted)
{
    QList<MountedVolume> offered;
    bool rootOffered = false;
    for (const MountedVolume &volume : mounted) {
        if (isUserVolume(volume.rootPath, volume.fileSystemType)) {
            offered.append(volume);
            rootOffered = rootOffered || volume.rootPath == QDir::rootPath();
        }
    }
    // isUserVolume() accepts the root whatever its type, so this happens only when the input has
    // no root entry. The list returned is therefore never empty, and the added entry has no type
    // or label.
    if (!rootOffered)
        offered.prepend({QDir::rootPath(), QByteArray(), QString()});
    return offered;
}
