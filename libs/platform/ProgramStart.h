#pragma once
// Starting another program beside this one: by name (the PATH search), the
// arguments passed as they are, never through a shell. The program runs on
// on its own; its end is collected so that it leaves no zombie.

#include <string>
#include <vector>

namespace platform {

// False when the program could not be started.
bool startProgram(const std::string& program, const std::vector<std::string>& arguments);

} // namespace platform
