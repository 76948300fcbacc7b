#pragma once
// Thread names as debuggers, top and /proc show them.

#include <string>
#include <thread>

namespace platform {

// Names the calling thread. Linux keeps at most 15 bytes; longer names are cut.
void setCurrentThreadName(const std::string& name);

std::string getCurrentThreadName();

// The name of a running thread; empty when the thread is not joinable or the
// name cannot be read.
std::string getThreadName(std::thread& thread);

} // namespace platform
