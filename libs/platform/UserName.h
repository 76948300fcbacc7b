#pragma once
// The name of the person the program runs for, as the system's account
// database gives it.

#include <string>

namespace platform {

// The account's full name (its first comma-separated field), else its login
// name, else $USER; empty when none of them is known.
std::string accountUserName();

} // namespace platform
