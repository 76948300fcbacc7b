#pragma once
// Where the application module's start-up and exit steps report themselves,
// one by one with their number and name. Nothing listens unless a test
// installs a trace; then it sees the order the module really runs.

#include <atomic>
#include <cstdint>

enum class StartPhase { kInit, kExit };

class StartTrace {
public:
    virtual ~StartTrace() = default;
    virtual void step(StartPhase phase, int32_t number, const char* name) = 0;
};

namespace start_trace_detail {
inline std::atomic<StartTrace*> installed{nullptr};
}

// Null removes the trace; not owned.
inline void setStartTrace(StartTrace* trace) { start_trace_detail::installed.store(trace); }

inline void traceStartStep(StartPhase phase, int32_t number, const char* name)
{
    if (StartTrace* trace = start_trace_detail::installed.load())
        trace->step(phase, number, name);
}
