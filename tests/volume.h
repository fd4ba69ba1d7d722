#pragma once
// Volumes for the tests: an image file with a file system, mounted in a temporary folder the way
// a desktop mounts a stick.

#include "fixture.h"

#include <QString>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <unistd.h>

// Runs a program to its end without the test's preload, and tells what went wrong, if anything.
QString runToEnd(const QString &program, const QStringList &arguments,
                 const QStringList &environment = {});

class Volume
{
public:
    Volume(const QString &kind, int mebibytes) : kind(kind)
    {
        image = place.filePath(QStringLiteral("volume.img"));
        mountPoint = place.filePath(QStringLiteral("mounted"));
        place.createDir(QStringLiteral("mounted"));
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(mebibytes) << 20)) {
            problem = QStringLiteral("no image file can be made");
            return;
        }
        file.close();
        if (kind != QLatin1String("vfat")) {
            QFile fuse(QStringLiteral("/dev/fuse"));
            if (!fuse.open(QIODevice::ReadWrite)) {
                problem = QStringLiteral("FUSE cannot be used here (/dev/fuse: %1)").arg(fuse.errorString());
                return;
            }
        }
        if (kind == QLatin1String("exfat-fuse"))
            problem = runToEnd(QStringLiteral("mkfs.exfat"), {image});
        else if (kind == QLatin1String("ntfs-3g"))
            problem = runToEnd(QStringLiteral("mkfs.ntfs"), {QStringLiteral("-F"), QStringLiteral("-Q"), QStringLiteral("-q"), image});
        else
            problem = runToEnd(QStringLiteral("mkfs.vfat"), {image});
        if (problem.isEmpty())
            mount();
    }

    ~Volume() { unmount(); }

    // Mounts it again, the FUSE driver with these settings in its environment.
    void remount(const QStringList &driverEnvironment = {}, bool readOnly = false)
    {
        unmount();
        mount(driverEnvironment, readOnly);
    }

    QString path() const { return mountPoint; }
    QString problem; // why it could not be mounted; empty once it is

private:
    void mount(const QStringList &environment = {}, bool readOnly = false)
    {
        QString device = image;
        if (kind == QLatin1String("exfat-fuse") && geteuid() == 0) {
            // Run by root, mount.exfat-fuse takes block devices only.
            QProcess losetup;
            losetup.start(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), image});
            if (!losetup.waitForFinished() || losetup.exitCode() != 0) {
                problem = QStringLiteral("mount.exfat-fuse, run as root, needs a loop device, and "
                                         "none can be set up here: %1")
                              .arg(QString::fromLocal8Bit(losetup.readAllStandardError()).trimmed());
                return;
            }
            loopDevice = device = QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed();
        }
        const QString access = readOnly ? QStringLiteral("ro") : QStringLiteral("rw");
        if (kind == QLatin1String("fusefat"))
            problem = runToEnd(QStringLiteral("fusefat"), {QStringLiteral("-o"), readOnly ? QStringLiteral("ro") : QStringLiteral("rw+"), device, mountPoint}, environment);
        else if (kind == QLatin1String("exfat-fuse"))
            problem = runToEnd(QStringLiteral("mount.exfat-fuse"), {QStringLiteral("-o"), access, device, mountPoint}, environment);
        else if (kind == QLatin1String("ntfs-3g"))
            problem = runToEnd(QStringLiteral("ntfs-3g"), {QStringLiteral("-o"), access, device, mountPoint}, environment);
        else
            problem = runToEnd(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("vfat"), QStringLiteral("-o"), QStringLiteral("loop,") + access, device, mountPoint});
        mounted = problem.isEmpty();
    }

    void unmount()
    {
        if (mounted && !runToEnd(QStringLiteral("fusermount3"), {QStringLiteral("-u"), mountPoint}).isEmpty()
            && !runToEnd(QStringLiteral("fusermount"), {QStringLiteral("-u"), mountPoint}).isEmpty()
            && !runToEnd(QStringLiteral("umount"), {mountPoint}).isEmpty()) {
            // Still busy: detached all the same, so that no test leaves a volume mounted.
            runToEnd(QStringLiteral("umount"), {QStringLiteral("-l"), mountPoint});
        }
        mounted = false;
        if (!loopDevice.isEmpty())
            runToEnd(QStringLiteral("losetup"), {QStringLiteral("-d"), loopDevice});
        loopDevice.clear();
    }

    QString kind;
    TempFolder place;
    QString image, mountPoint, loopDevice;
    bool mounted = false;
};
