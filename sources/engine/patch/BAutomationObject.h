#pragma once
// One parameter assignment: a MIDI controller or a host automation id that
// drives one engine parameter of a rack slot, an instrument or a group. The
// owners keep them in BHeapArray<BAutomationObject>, which constructs and
// destroys them in place.

#include "engine/patch/StoredNames.h"
#include "formats/serialization/BSerializable.h"

#include <cstdint>

class BModelServices;

class BAutomationObject : public SER::BSerializable {
public:
    static constexpr uint16_t kChunkId = 1;
    static constexpr uint16_t kVersion = 113;
    static constexpr uint16_t kOldestVersion = 112;

    // Source kinds; only these three can be stored.
    static constexpr int32_t kKindNone = 0;
    static constexpr int32_t kKindMidiController = 1;
    static constexpr int32_t kKindHostAutomation = 2;

    // 100-nanosecond ticks of the system clock.
    static constexpr int64_t kTicksPerSecond = 10'000'000;

    BAutomationObject();
    BAutomationObject(const BAutomationObject& other) = default;
    BAutomationObject& operator=(const BAutomationObject& other) = default;
    ~BAutomationObject() override = default;

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return kVersion; }
    bool IsStructured() const override { return false; }

    void OnAfterRead(uint16_t version, PatchStreamContext* context) override;
    // Versions 112 and 113 only. The target parameter is stored by name; an
    // unknown name reads as parameter 0 and is kept to be written back.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    // A kind other than 0, 1 or 2 is refused before anything is written.
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;

    static bool IsStorableKind(int32_t kind) { return kind >= kKindNone && kind <= kKindHostAutomation; }
    // Two records that drive the same parameter from the same source over the
    // same range (a NaN bound matches any); a reader keeps only the first.
    static bool IsSameAssignment(const BAutomationObject& a, const BAutomationObject& b);
    // The on/off parameters take incoming values unscaled.
    static int32_t ToggleModeFor(int32_t parameterId);

    static int64_t NowTicks();

    // The position of parameter value `x` on the source's range, 0..1; a
    // toggle takes it unscaled, an empty range gives 0.
    float SourcePositionOf(float x) const;
    // A value of 0 or more is stored; a negative one asks the engine for the
    // parameter's present value (a toggle as 1 or 0). Clears valuePending.
    void SetCurrentValue(float value);
    // A value 0..1 from the source: mapped onto the range and written to the
    // engine parameter; with soft takeover only once it has met the current
    // value. Runs on the audio thread or the host's parameter thread; an
    // assignment without an engine sets nothing.
    void ApplyIncomingValue(float value);

    uint16_t listValue = 0;
    int32_t scriptSlot = 0;
    // Creation time, one second back so that a fresh assignment never counts
    // as just touched.
    int64_t timeStamp = 0;
    int32_t kind = kKindNone;
    int32_t toggleMode = 0;
    uint8_t valuePending = 0;
    uint8_t softTakeOver = 0;
    // Controller number (0..127) or host automation id (0..1023).
    uint16_t number = 0;
    int32_t parameterId = 0;
    // The stored name the registry did not know, written back while
    // parameterId stays 0.
    KeptName unknownParameterName;
    int32_t programIndex = -1;
    int32_t groupIndex = -1; // -1: an instrument-level parameter
    int32_t slot = -1;
    int32_t genericIndex = -1;
    // The engine whose parameter this drives; none for a record outside one.
    BModelServices* engine = nullptr;
    float rangeMin = 0.0f;
    float rangeMax = 1.0f;
    float currentValue = 0.0f;
    uint16_t storedVersion = kVersion;

    // Not stored. Declared by a script: removed with the script's own.
    uint8_t scriptCreated = 0;
    // Last value reported to the host for a host-automation source.
    float hostValue = 0.0f;
    // Soft takeover: the side the source came from (-1 below, 1 above, 0 not
    // seen yet), kTakeoverCaught once it has met the current value.
    static constexpr int8_t kTakeoverCaught = 2;
    int8_t takeoverSide = 0;
    // Chain of the rack slot's lookup list of this source; rebuilt with the
    // lists, meaningless outside them.
    BAutomationObject* listNext = nullptr;
    BAutomationObject* listPrev = nullptr;
};
