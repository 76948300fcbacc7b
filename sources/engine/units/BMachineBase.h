#pragma once
// The source machine of a group: what every sample-playback machine shares.
// The group holds the prototype in its machine slot; voices render clones of
// it made by CloneInto (a placement copy, never a byte copy of the object).
// The group holds machines through this class; the bodies are the machines'
// own (engine/machines).

#include "engine/units/BSoundObj.h"
#include "engine/units/BSoundObj.h"

#include <cstdint>
#include <new>

class BParSrcMode;
class BRenderThreadArea;
class SliceTable;
struct BVoice;
struct WavetableMips;

class BMachineBase : public BSoundObj {
public:
    // Bits 8 to 15 of a machine's kind key hold its source mode.
    static int32_t ModeOfKindKey(int32_t kindKey) { return kindKey < 0 ? -1 : (kindKey >> 8) & 0xFF; }

    // The clone a voice renders, built in `memory` (at least the slot's size,
    // 64-byte aligned). It keeps pointing to the group's machine as its
    // prototype and owns nothing; it is given up without running a destructor.
    virtual BMachineBase* CloneInto(void* memory) const = 0;

    // Sample rate := value; the pitch ratio goes back to 1.
    void SetValue(float value) override;
    // Takes the other machine's speed; each class then copies its own settings.
    void CopyState(const BSoundObj& other) override;

    virtual void SetSpeed(double value) { speed = static_cast<float>(value); }
    virtual bool HasToneParameters() const { return false; }
    virtual bool HasWavetableParameters() const { return false; }
    virtual bool UsesVoiceDataPool() const { return false; }
    // A machine that uses the voice data pool claims its voice's entry, gives
    // it back, or takes over the entry of the copy it replaces (a machine of
    // its own class); the others hold none.
    virtual void AcquireVoiceData(BVoice& voice) {}
    virtual void ReleaseVoiceData() {}
    virtual void TakeVoiceDataFrom(BMachineBase& other) {}
    // Ready to render: the marker table holds a segment (two entries), or
    // else the wavetable data holds a frame.
    virtual bool IsReady() const;
    void SetPitchRatio(double ratio) { pitchRatio = ratio; }
    virtual void StartNote(double position) = 0;
    virtual void ReleaseNote() {}
    virtual double GetPosition() const { return 0.0; }
    // Only the vintage machines and the duvu duzavud evu track an end and
    // take a new position.
    virtual bool IsAtEnd() const { return false; }
    virtual void SetPosition(double position) {}
    // The class's own settings of the group's source-mode block (the speed
    // is set beforehand by ApplySourceParameters). `engineRate` in Hz.
    virtual void ApplySourceParameters(const BParSrcMode& block, float engineRate) {}

    BMachineBase* prototype;
    // The marker table the voice's copy plays by, bound at the voice start:
    // the sample's period markers (tone and time machine), one of its pitch
    // mark tables (time machine 2) or the zone's slices (beat machine). Owned
    // by the sample or the zone, which outlive the voice.
    const SliceTable* sliceTable = nullptr;
    const WavetableMips* wavetableData = nullptr;
    double pitchRatio = 0.0;
    float speed = 0.0f;
    float speedExponent = 0.0f;
    const float* speedModulation = nullptr;
    float cachedExponent = 0.0f;
    float cachedSpeedFactor = 1.0f;

    // Playback inputs the voice render sets before each render call: the
    // active loop in sample frames (-1 without one) and the last playable
    // frame; the grain machines raise loopWrapped when their time position
    // went round the loop, and every machine raises finished when nothing
    // is left to play.
    int32_t loopStart = -1;
    int32_t loopEnd = -1;
    int32_t sampleEnd = 0;
    uint8_t loopWrapped = 0;
    uint8_t finished = 0;

protected:
    BMachineBase() : prototype(this) {}
    // The clone's constructor: the settings and state of `other`, its
    // prototype included.
    BMachineBase(const BMachineBase& other);
    BMachineBase& operator=(const BMachineBase&) = delete;
};
