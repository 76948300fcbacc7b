#pragma once

#include <cstdint>

// How a voice render writes its destination rows.
enum class BVoiceWrite : uint8_t {
    // Adds to what the voices before it in its lane wrote.
    kAdd,
    // Overwrites the rows; the frames the voice does not sound are zeroed.
    kReplace,
    // Adds to a sum of earlier lanes with the bits the lane sum would give
    // the voice alone in its own lane: the frames it does not sound add +0,
    // and a row it writes more than once is summed aside first.
    kAccumulate,
};
