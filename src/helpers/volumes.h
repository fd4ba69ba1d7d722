#pragma once
// Which mounted volumes the drive list offers.

#include <QByteArray>
#include <QString>

// Whether a mounted volume is one a person would pick as a drive, rather than a kernel
// pseudo file system, a sandbox overlay or a system mount.
bool isUserVolume(const QString &rootPath, const QByteArray &fileSystemType);
