#pragma once
// The last resort of checks that must never fail: tell the user and end the process.

#include <cstdint>

namespace OV::GP {

// Shows "Error <file>:<line>" and, below an empty line, the message, then closes the
// C streams and ends the process with exit code 1. Only the first caller in a process
// reports; any later caller is stopped for good. A text longer than 1023 characters or
// with a byte of 0x80 or above is left out, as is a null one.
[[noreturn]] void reportFatalError(const char* file, uint32_t line, const char* message);

} // namespace OV::GP
