#pragma once
// A drag source of another program, spoken to by hand over a connection of
// the test's own (no Xlib types here: Xlib's macros stay in one file).

#include <cstdint>
#include <functional>
#include <string>

namespace testing_support {

// Runs the UI thread's loop until the condition holds (or its bound passes).
using Pump = std::function<void(const std::function<bool()>& done)>;

// Offers `type` to the window, moves once over its client point (30, 40)
// and leaves, pumping while the answer is awaited. Whether the window
// accepted, or -1 when no answer came.
int offerFromAnotherProgram(uint64_t window, const std::string& type, const Pump& pumpUntil);

// Drags `uriList` (text/uri-list: "file:///..." lines ended by CR LF) from a
// window of its own over the window's client point (x, y), pauses there
// (running `whileOver` once the target answered) and drops, answering the
// target's requests for the data. Whether the target finished with the drop
// accepted; false when no answer came.
bool dropFilesFromAnotherProgram(const std::string& display, uint64_t window, int x, int y,
                                 const std::string& uriList, const std::function<void()>& whileOver = {});

} // namespace testing_support
