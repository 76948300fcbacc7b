#pragma once
// For tests of network peers (Ableton Link): a network namespace of the
// test's own whose only interface is the loopback, so that what the peers
// send, multicast included, reaches nothing beyond this machine.

#include <chrono>
#include <functional>
#include <string>

namespace testing_support {

// Runs `body` on a thread of its own inside a new network namespace with the
// loopback up; threads that body starts inherit the namespace. Returns why
// it could not (no namespace allowed, no loopback, or a loopback that
// carries no multicast, where peers could never meet), for the test's skip
// message; empty when body ran.
std::string runOnPrivateLoopback(const std::function<void()>& body);

// Polls `condition` every 10 ms until it holds or `limit` has passed.
bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

} // namespace testing_support
