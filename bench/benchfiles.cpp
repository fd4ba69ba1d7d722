// SPDX-License-Identifier: MIT
#include "benchfiles.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void createFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", qPrintable(path));
    // Bytes that differ from block to block, so no file system can skip them.
    QByteArray block(1 << 20, '\0');
    for (qint64 written = 0, n = 0; written < size; written += block.size(), ++n) {
        for (int i = 0; i < block.size(); i += 4096)
            block[i] = char(n + i);
        file.write(block.constData(), std::min<qint64>(block.size(), size - written));
    }
}

void createEmptyFiles(const QString &folder, int count)
{
    std::printf("Creating %d files in %s ...\n", count, qPrintable(folder));
    for (int i = 0; i < count; ++i) {
        const QByteArray name = QFile::encodeName(folder)
            + QStringLiteral("/file %1 ").arg(i, 7, 10, QLatin1Char('0')).toUtf8()
            + QByteArray((i % 10 == 0 ? 70 : 30) - 13, 'x');
        const int fd = open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            qFatal("cannot create %s", name.constData());
        close(fd);
    }
}

long blocksOf(const QString &path)
{
    struct stat status{};
    stat(QFile::encodeName(path).constData(), &status);
    return long(status.st_blocks);
}

// The process's own peak, which getrusage() would not give: it keeps the peak of the process
// that started this one, from before the program was loaded.
long peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        qFatal("cannot read the peak memory");
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    qFatal("no peak memory in /proc/self/status");
}
