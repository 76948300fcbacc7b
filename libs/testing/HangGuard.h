#pragma once
// The one time limit of the tests' waits, and only against a hang: a wait
// ends on what the code under test says or does (a line it prints, a state it
// reaches, a window it shows), and none comes near this on the busiest
// machine, so that no verdict depends on how busy the machine is.

#include <chrono>

namespace testing_support {

inline constexpr std::chrono::minutes kHangGuard{15};

} // namespace testing_support
