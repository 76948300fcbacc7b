#pragma once
// Recompiles asked for while a hold is open wait for its end and then run
// once. A push from the authoring tool rebuilds an instrument in many edits,
// each of which would compile its scripts anew; held, they compile once,
// after the tool heard how the push went. Any thread but the audio thread.

#include <cstdint>
#include <mutex>
#include <optional>

class BRecompileHold {
public:
    struct Request {
        int32_t index = -1;
        bool wholeSlot = false;
        bool operator==(const Request&) const = default;
    };

    void Open();
    bool IsOpen() const;
    // True while a hold is open: the request is kept for its end. Two
    // different requests widen to every instrument, which covers both.
    bool Defer(const Request& request);
    // Closes one hold; when that was the last, the request it kept.
    std::optional<Request> Close();

private:
    mutable std::mutex mutex_;
    int32_t depth_ = 0;
    std::optional<Request> kept_;
};
