#pragma once
// The part of a Jack client's recording that holds what a program played:
// about an xrun a cycle holds what the server made of a late client.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace app_test {

// [from, to) of a recording.
struct Stretch {
    size_t from = 0;
    size_t to = 0;
};

// The longest part of [from, to) that keeps clear of the cycle before and
// the cycle after each break of a Jack recording (the server reports an
// xrun once the late cycle is over).
inline Stretch LongestClearStretch(size_t from, size_t to, const std::vector<uint32_t>& breaks, uint32_t period)
{
    Stretch longest;
    size_t start = from;
    const auto close = [&](size_t end) {
        if (end > start && end - start > longest.to - longest.from)
            longest = {start, end};
    };
    std::vector<uint32_t> sorted = breaks;
    std::sort(sorted.begin(), sorted.end());
    for (const uint32_t at : sorted) {
        const size_t doubtfulFrom = at > period ? at - period : 0;
        const size_t doubtfulTo = size_t(at) + period;
        if (doubtfulTo <= start || doubtfulFrom >= to)
            continue;
        close(std::min(doubtfulFrom, to));
        start = std::max(start, doubtfulTo);
    }
    close(to);
    return longest;
}

} // namespace app_test
