#pragma once
// The program's own pages kept in memory, so that no page of code the audio
// thread runs has to be read back from disk first.

#include <cstdint>

enum class CodePageLock { kLocked, kNotProbed, kLimitTooSmall, kRefused };

// Only when the start-up probe found locking possible and the locked-memory
// limit covers the whole process (mlockall locks every mapped page); else
// nothing is locked.
CodePageLock LockCodePages();

// The decision alone: the limit (UINT64_MAX unlimited) against the process's size.
bool CodePagesFitLockLimit(uint64_t limitBytes, uint64_t processBytes);
