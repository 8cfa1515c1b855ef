#pragma once
// Folders, memory and disk facts of the machine the editor runs on.

#include <QString>
#include <cstddef>
#include <cstdint>

namespace sys {

// Folder of the running executable (read-only when installed).
QString ProgramDir();
// $XDG_CONFIG_HOME/SonveraWaveEditor: the settings files live here.
QString SettingsDir();
// $XDG_DATA_HOME/SonveraWaveEditor/Work: the default folder for audio files.
QString WorkDir();
// The system temporary folder (TMPDIR or /tmp), without a trailing "/".
QString SystemTempDir();

// Total physical memory in bytes; 0 when unknown.
int64_t PhysicalMemoryBytes();
// Share of physical memory in use, 0..100; 0 when unknown.
int MemoryLoadPercent();
// Every thread allocates from the one heap: a block-sized buffer freed on an engine
// thread then goes back to the system as on the main thread, rather than staying
// in a per-thread heap of its own.
void OneHeapForAllThreads();
// Every buffer of at least `bytes` is mapped from the system on its own and unmapped
// when freed. Left to itself the allocator raises that threshold to the largest
// buffer freed so far, after which block-sized buffers come from the heap, and the
// holes they leave there stay resident while later ones are put elsewhere.
void LargeBuffersMapped(size_t bytes);
// Bytes this user may still write on the file system holding path; -1 when it cannot be told.
int64_t FreeDiskBytes(const QString& path);

// The process's file-creation mask, read without changing it (other threads may be
// creating files).
unsigned CurrentUmask();

// Creates dir and its parents with the given mode, never through another user's
// link (platform/PathWalk); true when it is a folder afterwards, whoever made it.
// Otherwise *why, when given, tells why not: the system's reason, or the link of
// another user's that stopped the walk.
bool MakeDirs(const QString& dir, unsigned mode = 0700, QString* why = nullptr);

} // namespace sys
