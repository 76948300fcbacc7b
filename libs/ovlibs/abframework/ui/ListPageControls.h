#pragma once
// Form 5008, the list page the MIDI and Routing pages of the settings share.

#include <cstdint>

namespace OV::AB {

struct ListPageControls {
    static constexpr int32_t kFormId = 5008;
    static constexpr int32_t kListId = 1;
    static constexpr int32_t kInputsId = 116;
    static constexpr int32_t kOutputsId = 117;
    // MIDI clock out, which the MIDI page shows with the outputs.
    static constexpr int32_t kClockOutId = 118;
    // The latency caption and edit, which both pages keep hidden.
    static constexpr int32_t kDelayCaptionId = 27;
    static constexpr int32_t kDelayEditId = 5;
};

} // namespace OV::AB
