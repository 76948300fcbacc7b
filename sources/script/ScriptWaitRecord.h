#pragma once
// A suspended callback: made by a wait, owned by the engine's wait list, and
// handed back to the script's resume entry when it is due.

#include <cstdint>

struct BEngineEvent;
class MPrsStatement;

struct ScriptWaitRecord {
    // When to resume, in 1/1024 frame of the current sub-block; kAsyncStamp
    // for wait_async. 64 bits, so a long wait is never cut short.
    static constexpr int64_t kAsyncStamp = 2147483647;

    int64_t timeStamp = 0;
    BEngineEvent* event = nullptr;
    MPrsStatement* continuation = nullptr;
    int32_t callbackKind = 0;
    int32_t instrumentSlot = -1;
    int32_t scriptSlot = 0;
    int32_t instanceId = 0;
    int32_t callDepth = 0;
    // Quarter notes still to wait for wait_ticks; -1 for every other wait.
    double remainingBeats = -1.0;
    uint8_t mayWait = 1;
    int32_t asyncId = -1;
};
