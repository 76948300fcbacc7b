#pragma once
// Whole-file locks on open file descriptions (not per process), so that two
// descriptors of one process exclude each other.

#include <cstdio>

namespace platform {

// The descriptor behind a stdio stream, or -1.
int descriptorOf(std::FILE* stream);

// Locks the whole file, including bytes appended later. A descriptor open for
// writing takes an exclusive lock; a read-only descriptor, which the system
// refuses a write lock, takes a shared one (it still excludes every writer).
// With wait false the call fails at once when the file is held elsewhere.
bool lockWholeFile(int descriptor, bool wait);
bool unlockWholeFile(int descriptor);

// An exclusive flock of the whole file, taken without waiting: true when taken;
// busy tells a holder elsewhere from a file system that has no such locks.
bool tryFlockExclusive(int descriptor, bool& busy);

} // namespace platform
