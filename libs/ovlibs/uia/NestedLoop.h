#pragma once
// A loop inside the UI thread's loop (a modal dialog's, a wait that must keep
// serving the UI): it delivers what the main loop delivers until `done`
// answers true. The application object installs the runner.

#include <functional>

namespace OV::UIA {

using LoopCondition = std::function<bool()>;
using NestedLoopRunner = std::function<void(const LoopCondition& done)>;

// On the UI thread.
void runLoopUntil(const LoopCondition& done);
// An empty runner brings the plain pump back.
void setNestedLoopRunner(NestedLoopRunner runner);

} // namespace OV::UIA
