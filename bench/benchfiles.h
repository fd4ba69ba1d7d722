// SPDX-License-Identifier: MIT
#pragma once
// What the benchmarks make on the disk and read of the system.

#include <QString>

// A file of `size` bytes that differ from block to block.
void createFile(const QString &path, qint64 size = 0);
// `count` empty files, one name in ten of 70 characters and the others of 30.
void createEmptyFiles(const QString &folder, int count);
// The blocks the file takes on the disk.
long blocksOf(const QString &path);
// The process's own peak memory in KiB.
long peakResidentKiB();
