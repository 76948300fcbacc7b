#pragma once
// Sub-blocks of the send effects (effect types 37 to 46): the modulation
// effects, the reverbs, the delays, the convolution and the gainer. Each value
// holds the stored value of the engine parameter named beside it.

#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BNoteValue.h"
#include "engine/parblocks/BParBlock.h"
#include "formats/files/BPath.h"

class BParFXDelay : public BParBlock<16, 81, 80>
{
public:
    enum Value { Time, Feedback, Damping, Pan, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {
        ParameterId::dl_time, ParameterId::dl_feedback, ParameterId::dl_damping, ParameterId::dl_pan};

    BParFXDelay() : timeSync(0.0f, 5800.0f) {}
    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
    BNoteValueTime timeSync;  // syncs Time
};

class BParFXChorus : public BParBlock<17, 81, 80>
{
public:
    enum Value { Depth, Speed, Phase, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {
        ParameterId::ch_depth, ParameterId::ch_speed, ParameterId::ch_phase};

    BParFXChorus() : speedSync(0.0f, 8.0f) {}
    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float delayTime = 0.0f;  // fixed by the reset, not stored
    float values[kValueCount] = {};
    BNoteValueFreq speedSync;  // syncs Speed
};

class BParFXFlanger : public BParBlock<18, 81, 80>
{
public:
    enum Value { Color, Depth, Speed, Phase, Feedback, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::fl_color, ParameterId::fl_depth,
        ParameterId::fl_speed, ParameterId::fl_phase, ParameterId::fl_feedback};

    BParFXFlanger() : speedSync(0.0f, 8.0f) {}
    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
    BNoteValueFreq speedSync;
};

class BParFXPhaser : public BParBlock<20, 81, 80>
{
public:
    enum Value { Depth, Speed, Phase, Feedback, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {
        ParameterId::ph_depth, ParameterId::ph_speed, ParameterId::ph_phase, ParameterId::ph_feedback};

    BParFXPhaser() : speedSync(0.0f, 8.0f) {}
    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
    BNoteValueFreq speedSync;
};

class BParFXGainer : public BParBlock<19, 80>
{
public:
    enum Value { Gain, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::gn_gain};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
};

class BParFXReverb : public BParBlock<21, 80>
{
public:
    enum Value { PreDelay, Size, Color, Stereo, Damping, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::rv_predelay, ParameterId::rv_size,
        ParameterId::rv_colour, ParameterId::rv_stereo, ParameterId::rv_damping};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
};

class BParFXQuorinReverb : public BParBlock<89, 16>
{
public:
    enum Value { Time, Size, Damping, Mod, Diff, PreDelay, HighCut, LowShelf, Stereo, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::qrv_revtime, ParameterId::qrv_size,
        ParameterId::qrv_damp, ParameterId::qrv_mod, ParameterId::qrv_diff, ParameterId::qrv_predly,
        ParameterId::qrv_highcut, ParameterId::qrv_lowshelf, ParameterId::qrv_stereo};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }
    void ValidateForWrite() const override;

    float values[kValueCount] = {};
    int32_t mode = 0;  // 0..1 (Room, Hall)
};

class BParFXPlateReverb : public BParBlock<87, 16>
{
public:
    enum Value { Decay, LoShelf, HiDamp, PreDelay, Stereo, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::pr_decay, ParameterId::pr_lowshelf,
        ParameterId::pr_hidamp, ParameterId::pr_predelay, ParameterId::pr_stereo};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
};

class BParFXEchoraDelay : public BParBlock<90, 17, 16>
{
public:
    enum Value {
        Time, Feedback, LowCut, HighCut, Saturate, TapeAge, Flutter, Quality, Depth, Rate, BBDType,
        Amount, Size, Mod, kValueCount
    };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::edl_time, ParameterId::edl_feedback,
        ParameterId::edl_locut, ParameterId::edl_hicut, ParameterId::edl_saturation, ParameterId::edl_tapeage,
        ParameterId::edl_tapeflutter, ParameterId::edl_quality, ParameterId::edl_depth, ParameterId::edl_rate,
        ParameterId::edl_bbdtype, ParameterId::edl_diffamount, ParameterId::edl_diffsize,
        ParameterId::edl_diffmovement};

    // The fourth switch is set here only: the reset keeps it.
    BParFXEchoraDelay();
    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }
    void ValidateForWrite() const override;

    float values[kValueCount] = {};
    bool option644 = false;
    bool option645 = false;
    bool option646 = false;
    bool option647 = false;
    BNoteValueTime timeSync;  // syncs Time
    int32_t mode = 0;         // 0..4: Modern, Analogue, Tape, Vintage, Diffusion
};

class BParFXIRC : public BParBlock<22, 112, 96>
{
public:
    enum Value {
        PreDelay, EarlySize, EarlyHighPass, EarlyLowPass, LateSize, LateHighPass, LateLowPass, kValueCount
    };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::irc_predelay,
        ParameterId::irc_length_ratio_er, ParameterId::irc_freq_highpass_er, ParameterId::irc_freq_lowpass_er,
        ParameterId::irc_length_ratio_lr, ParameterId::irc_freq_highpass_lr, ParameterId::irc_freq_lowpass_lr};
    static constexpr int32_t kEnvelopePoints = 8;
    static constexpr int32_t kMaxOption655 = 1024;

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }
    // Clamps the option; a preset or snapshot read also loads the impulse
    // response into the program being read.
    void OnAfterRead(uint16_t version, PatchStreamContext* context) override;
    // The common-files placeholder followed by what lies below `folder`, when
    // `path` is a file below it; else empty.
    static BPath RelativeToFolder(const BPath& path, const BPath& folder);
    // A newly chosen response: the path kept for a missing one goes with it.
    void SetImpulseResponse(const BPath& path, bool relativeToInstrument);

    BPath impulseResponse;
    // Written in place of the first path when not empty: the reference to a
    // response not found at load, kept for the next save.
    BPath alternativePath;
    bool pathFlag = false;
    float option654 = 0.0f;
    int32_t option655 = 0;  // 0..1024
    float values[kValueCount] = {};
    float option650 = 0.0f;
    bool option649 = false;
    bool option652 = false;
    bool option656 = false;
    bool option651 = false;
    bool option653 = false;
    // The impulse response's amplitude envelope: positions 0..1, levels in dB.
    float envelopePositions[kEnvelopePoints] = {};
    float envelopeLevels[kEnvelopePoints] = {};
    uint16_t extraValue = 0;
};
