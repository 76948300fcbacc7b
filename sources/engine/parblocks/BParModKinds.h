#pragma once
// Parameter blocks of the internal modulator kinds other than the envelope:
// LFO, step modulator, envelope follower and glide.

#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BNoteValue.h"
#include "engine/parblocks/BParBlock.h"

// Range of the synced modulator rates.
inline constexpr float kModRateMinimum = 0.0105f;
inline constexpr float kModRateMaximum = 213.1f;

class BParLFO : public BParBlock<8, 114, 112, 113>
{
public:
    enum Waveform : int32_t {
        kSine = 0, kRectangle = 1, kTriangle = 2, kSawtooth = 3, kRandom = 4, kMulti = 5, kMultiDigital = 6
    };
    enum Value { FadeIn, Freq, PW, Phase, Sine, Rect, Tri, Saw, Rand, kValueCount };
    // Sine to Rand are the mix levels of the multi waveforms.
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::lfo_delay,
        ParameterId::intmod_frequency, ParameterId::intmod_pulsewidth, ParameterId::lfo_start_phase,
        ParameterId::lfo_sine, ParameterId::lfo_rect, ParameterId::lfo_tri, ParameterId::lfo_saw,
        ParameterId::lfo_rand};

    BParLFO() : freqSync(kModRateMinimum, kModRateMaximum), fadeInSync(0.0f, 5000.0f) {}
    void SetDefaults();
    // Reads into a copy, taken over only when the whole body was read.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }
    void ValidateForWrite() const override;

    int32_t waveform = kSine;
    float values[kValueCount] = {};
    bool option673 = false;
    BNoteValueFreq freqSync;    // syncs Freq
    BNoteValueTime fadeInSync;  // syncs Fade In

private:
    void ReadBody(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context);
};

// The 32-step modulator.
class BParArp : public BParBlock<9, 129, 128>
{
public:
    static constexpr int32_t kMaxSteps = 32;

    BParArp() : rateSync(kModRateMinimum, kModRateMaximum) {}
    void SetDefaults();
    // Reads into a copy, taken over only when the whole body was read.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    void ValidateForWrite() const override;

    int32_t mode = 0;       // only 0 can be written
    int32_t stepCount = 0;  // engine parameter stepmod_step_count, 1..32 once read
    float steps[kMaxSteps] = {};
    float rate = 0.0f;      // synced by rateSync
    BNoteValueFreq rateSync;
    bool option684 = false;
    bool flag = false;

private:
    void ReadBody(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context);
};

class BParEnvF : public BParBlock<10, 96>
{
public:
    enum Value { Attack, Decay, Gain, Adapt, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::envf_attack, ParameterId::envf_release,
        ParameterId::envf_gain_boost, ParameterId::envf_adaption};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
};

class BParGlide : public BParBlock<11, 81, 80>
{
public:
    enum Mode : int32_t { kSpeed = 0, kTime = 1 };
    enum Value { Speed, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::glide_coef};

    BParGlide() : speedSync(0.0f, 2500.0f) {}
    void SetDefaults();
    // Reads into a copy, taken over only when the whole body was read.
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }
    void ValidateForWrite() const override;

    int32_t mode = kSpeed;
    float values[kValueCount] = {};
    BNoteValueTime speedSync;

private:
    void ReadBody(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context);
};
