#include "uia/NestedLoop.h"

#include <chrono>
#include <thread>
#include <utility>

namespace OV::UIA {

namespace {

NestedLoopRunner& installedRunner()
{
    static NestedLoopRunner runner;
    return runner;
}

} // namespace

void runLoopUntil(const LoopCondition& done)
{
    if (installedRunner()) {
        installedRunner()(done);
        return;
    }
    while (!done())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void setNestedLoopRunner(NestedLoopRunner runner)
{
    installedRunner() = std::move(runner);
}

} // namespace OV::UIA
