#pragma once
// The work scripts may do before they are stopped: statements and calls, each
// with the expression nodes it evaluates. The engine keeps one per audio
// buffer for all its scripts together, sized from the buffer's duration, so
// that no number of runaway callbacks holds a buffer much past its time; a
// script without an engine, and every init, gets one per callback.
// One thread at a time: the audio thread for the engine's.

#include <algorithm>
#include <cstdint>

class ScriptWorkBudget {
public:
    // The executor runs about 100 million units a second at -O3 (a runaway
    // note callback through the host's buffer entry): scripts get half a
    // buffer's time, the rest is the render's.
    static constexpr double kWorkPerSecond = 50.0e6;
    // Hosts cut their periods at automation points: a chord that lands in a
    // piece of a few frames still runs its system scripts.
    static constexpr double kShortestShareSeconds = 0.001;

    // The share of a buffer of `frames` at `rate`, at least a millisecond's; a
    // rate below 1 counts as 44100.
    static constexpr int64_t ForBuffer(int32_t frames, float rate)
    {
        const double seconds = double(std::max(frames, 0)) / (rate >= 1.0f ? double(rate) : 44100.0);
        return int64_t(std::max(seconds, kShortestShareSeconds) * kWorkPerSecond);
    }

    explicit ScriptWorkBudget(int64_t limit) : limit_(limit) {}

    // A fresh budget: nothing spent, no stop reported yet.
    void Start(int64_t limit)
    {
        limit_ = limit;
        spent_ = 0;
        stopReported_ = false;
    }

    // Counts `work`; false, counting it no more, when it would pass the
    // limit: the spent work never passes the limit, and the budget stays spent.
    bool Charge(int64_t work)
    {
        const int64_t spent = spent_ + work;
        if (spent <= limit_) {
            spent_ = spent;
            return true;
        }
        spent_ = limit_ + 1;
        return false;
    }

    // True for the first stop since the start: one status report names the
    // callback that spent the budget, not each one refused after it.
    bool TakeStopReport()
    {
        const bool first = !stopReported_;
        stopReported_ = true;
        return first;
    }

    int64_t GetLimit() const { return limit_; }
    int64_t GetSpent() const { return spent_; }

private:
    int64_t limit_;
    int64_t spent_ = 0;
    bool stopReported_ = false;
};
