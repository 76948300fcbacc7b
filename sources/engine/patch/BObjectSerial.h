#pragma once
// Serial numbers of instruments, groups and zones: one process-wide counter, so objects
// made on different threads never share a number. The first is 1.

#include <cstdint>

int64_t NextObjectSerial();
