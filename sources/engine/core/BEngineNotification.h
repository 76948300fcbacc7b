#pragma once
// One record of the engine notification queue: what a script or the engine's
// processing leaves for the UI thread, copied by value. The kind says what the
// record asks for; kind and the four "about" values are its key.

#include <cstdint>
#include <cstring>
#include <type_traits>

struct BEngineNotification {
    // Work that a parameter write on the audio thread left to the editing
    // thread: about[0] the program index, about[1] the follow-up, about[2]
    // and about[3] its values.
    static constexpr int32_t kParameterFollowUp = -2;
    // The scripts' asynchronous command queue has records to run.
    static constexpr int32_t kScriptAsyncCommands = -3;
    // A script's asynchronous operation ended: about[0] the program index
    // (negative for the multi), about[1] the script slot, about[2] the
    // async id, about[3] the exit status.
    static constexpr int32_t kScriptAsyncNotice = -4;
    static constexpr int32_t kFirstSampleAnalysis = 513;
    static constexpr int32_t kLastSampleAnalysis = 519;
    static constexpr size_t kPayloadBytes = 664;

    static bool IsCoalesced(int32_t kind) { return (kind >= 402 && kind <= 408) || kind == 650; }
    static bool IsSampleAnalysis(int32_t kind) { return kind >= kFirstSampleAnalysis && kind <= kLastSampleAnalysis; }

    // 100 ns ticks of the monotonic clock, written by the push.
    uint64_t timeStamp = 0;
    int32_t kind = 0;
    // about[0] is the instrument index (negative for the multi scripts).
    int32_t about[4] = {};
    alignas(8) unsigned char payload[kPayloadBytes] = {};

    template <class T>
    void SetPayload(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= kPayloadBytes);
        std::memcpy(payload, &value, sizeof(T));
    }
    template <class T>
    T GetPayload() const
    {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= kPayloadBytes);
        T value;
        std::memcpy(&value, payload, sizeof(T));
        return value;
    }
};

// The payload of a sample-analysis request (kinds 513 to 519); the key holds
// about[0] instrument, about[1] zone index, about[2] script slot, about[3]
// target variable.
struct BSampleAnalysisPayload {
    int32_t asyncId = -1;
    uint8_t hasLine = 0;
    int32_t line = 0;
    int32_t arrayIndex = -1;
    // The compile of the script that asked: a script recompiled or replaced
    // before the drain has another, and the request then answers false.
    uint64_t scriptSerial = 0;
};
