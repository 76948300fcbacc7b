#pragma once
// The speaker cabinet (effect type 23): a cascade of second-order sections
// per channel modelling speaker, box and microphone, early reflections from
// a delay line per channel read at eight taps (its own and its partner's),
// and a bass and treble tilt. Fully wet. A type or size change never
// switches sections while sound passes: fade out, switch, 75 ms of silence,
// fade in.
//
// The delay lines are carved for 16 channels when the rate is set (the
// editing thread, or the engine suspended): the channel count a chain sets
// per block only selects how many are used, so the render allocates nothing.
// A voice's copy of a group's cabinet carves lines for its channels from the
// voice's copy block.

#include "engine/effects/EffectTransfer.h"
#include "engine/effects/rotary/CabinetModel.h"
#include "engine/effects/rotary/CabinetRateSetup.h"
#include "engine/units/BEffectBase.h"

#include <array>
#include <cstdint>

class BEffectCabinet final : public BEffectBase,
                             public effect_transfer::KindSetter<effect_transfer::PlainValues<BParFXCabinet>> {
public:
    static constexpr float kHighestRate = 768000.0f;
    // Lines for every channel an effect can have.
    static constexpr int32_t kLineChannels = kMaxChannels;

    // Knobs 0..1 (anything else clamped, NaN as 0.5); type clamped to 0..10.
    struct Knobs {
        float size = 0.5f, air = 0.5f, treble = 0.5f, bass = 0.5f;
        int32_t type = 0;
        bool operator==(const Knobs&) const = default;
    };

    // Ramp lanes: the cascade's level, the two early-reflection levels, and
    // the tilt's bass and treble gains less one.
    enum Lane { kLevel, kEarlyOwn, kEarlyPartner, kBassBoost = 4, kTrebleBoost };

    enum class Fade { Idle, FadingOut, Muted, FadingIn };

    void SetValue(float sampleRate) override;
    void SetValueDirect(float sampleRate) override;
    void Reset() override;
    void CopyState(const BSoundObj& other) override;
    void SetInputActive(bool active) override;
    bool IsSounding() const override;
    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override;
    int32_t VoiceMemoryBytes() const override;
    void UseVoiceMemory(void* memory, int32_t bytes, const BEffectBase* previous) override;

    void SetParameters(const Knobs& knobs);
    void ApplyTransfer(const effect_transfer::PlainValues<BParFXCabinet>& values) override;

    const Knobs& Parameters() const { return knobs; }
    const CabinetRateCoefficients& RateCoefficients() const { return rateCoefficients; }
    const CabinetDelayLines& Lines() const { return lines; }
    Fade FadeState() const { return fade; }
    float SizeFactor() const { return sizeFactor; }

private:
    struct Channel {
        std::array<float, CabinetDesign::kSections> s1{}, s2{};
        float low = 0.0f, high = 0.0f;
    };

    bool UseRate(float sampleRate);
    void ClearSignal();
    // Sections and ramp targets for `next`, at once.
    void Switch(const Knobs& next);
    void WriteRampTargets();
    // New knobs: the tilt and levels glide; a new type or size fades.
    void Take(const Knobs& next);
    const Knobs& LatestKnobs() const { return fade == Fade::FadingOut || switchPending ? pendingKnobs : knobs; }
    void ControlStep();
    void RenderChunk(BRenderThreadArea& context, int32_t offset, int32_t count);
    void ApplyFade(BRenderThreadArea& context, int32_t offset, int32_t count);

    Knobs knobs;
    // Waiting for the fade-out to end.
    Knobs pendingKnobs;
    float sizeFactor = 1.0f;
    CabinetDesign design;
    CabinetRateCoefficients rateCoefficients;
    CabinetDelayLines lines;
    CabinetParameterRamp ramp;
    Channel channels[kMaxChannels];
    int32_t writeIndex = 0;
    Fade fade = Fade::Idle;
    float fadeGain = 1.0f;
    int32_t muteCountdown = 0;
    // The switch waits for the next control period so every block length
    // renders alike.
    bool switchPending = false;
    bool rampRequested = false;
    bool freshFromReset = true;
    bool prepared = false;
    bool tail = false;
    float peak = 0.0f;
};
