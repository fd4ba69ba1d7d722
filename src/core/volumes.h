// SPDX-License-Identifier: MIT
#pragma once
// Which mounted volumes the drive list offers.

#include <QByteArray>
#include <QList>
#include <QString>

// Whether a mounted volume is one a person would pick as a drive, rather than a kernel
// pseudo file system, a sandbox overlay or a system mount.
bool isUserVolume(const QString &rootPath, const QByteArray &fileSystemType);

// A mounted volume as the drive list sees it.
struct MountedVolume
{
    QString rootPath;
    QByteArray fileSystemType;
    QString label;
};

// The volumes the drive list offers, in the order given: those a person would pick, and the
// root folder always, first when it is no mount point of its own (as in some containers).
QList<MountedVolume> offeredVolumes(const QList<MountedVolume> &mounted);
