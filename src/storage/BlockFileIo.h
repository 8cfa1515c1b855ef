#pragma once
// Whole reads and writes of block and source files at an offset. A failure, or a
// file that ends before the bytes asked for, throws StorageError naming the file.

#include <QString>

#include <cstdint>

void PreadAll(int fd, void* buf, int64_t count, int64_t offset, const QString& name);
// Reads up to count bytes at offset, fewer only where the file ends; returns how many.
// A failing read throws.
int64_t PreadUpTo(int fd, void* buf, int64_t count, int64_t offset, const QString& name);
void PwriteAll(int fd, const void* buf, int64_t count, int64_t offset, const QString& name);
