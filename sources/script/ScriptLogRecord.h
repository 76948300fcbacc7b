#pragma once
// One entry of the script debugger's log, handed to the debugger connection by
// value.

#include <cstdint>

struct ScriptLogRecord {
    static constexpr int32_t kWatch = 0;
    static constexpr int32_t kMessage = 1;
    static constexpr int32_t kWarning = 2;
    static constexpr int32_t kCompile = 3;
    static constexpr int32_t kMaxText = 255;

    int32_t instrumentSlot = -1; // -1: the multi
    int32_t scriptSlot = 0;
    int32_t line = 0;
    int32_t kind = 0;
    int64_t counterTicks = 0;  // performance counter when reported
    int64_t engineTimeUs = 0;  // engine time of the event; 0 at compile time
    // Compile-time records name the instrument ("Multi" for the multi) instead
    // of giving its slot.
    char ownerName[64] = {};
    char text[kMaxText + 1] = {};
    // A watch report names its variable and, when one was given, the element.
    int32_t variable = -1;
    int32_t element = -1;
};
