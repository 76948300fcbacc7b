/*
 * Holds the settings of the modelled amps, cabinet and pedals as arrays of floats, with switches
 * beside them in most blocks. In every class the position in Value, in kParameterIds and in values
 * is the same number, so one index ties a setting to its engine parameter and to its place in the
 * stream. FindValue goes the other way, from a parameter id to the float. SetDefaults has to run
 * before a block holds real defaults, because the initialisers here give only zeros and false. The
 * switches sit outside the arrays, so FindValue does not search them.
 */
#pragma once
// Sub-blocks of the amp, speaker and pedal models (effect types 13 to 23).
// Each value holds the stored value of the engine parameter named beside it.

#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BParBlock.h"

class BParFXGrindle : public BParBlock<33, 80>
{
public:
    // kValueCount must stay last: it equals the number of entries before it, here 5, and sizes
    // both arrays. A new entry in the middle would shift the stored place of the values after it.
    enum Value { Tone, Drive, Bass, Bright, Clean, kValueCount };
    // An id left out at the end would still compile, since the language fills the rest of the
    // array with 0; one id too many would not.
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::gd_tone, ParameterId::gd_drive,
        ParameterId::gd_bass, ParameterId::gd_bright, ParameterId::gd_clean};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    // Gives access to the stored float itself, so a write through the pointer changes this block,
    // and the pointer is valid no longer than the block.
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
};

class BParFXRotator : public BParBlock<34, 80>
{
public:
    enum Value { Speed, Balance, AccelTreble, AccelBass, Distance, Wet, kValueCount };
    // Paired by position, not by name: AccelTreble is index 2 and goes with rt_accel_hi, AccelBass
    // is 3 and goes with rt_accel_lo, and Wet is 5 and goes with rt_mix.
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::rt_speed, ParameterId::rt_balance,
        ParameterId::rt_accel_hi, ParameterId::rt_accel_lo, ParameterId::rt_distance, ParameterId::rt_mix};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
};

class BParFXChimer : public BParBlock<35, 81, 80>
{
public:
    // The index names belong to this class alone: Treble is 1 here, 3 in BParFXBounder and 4 in
    // BParFXMako62, so an index taken from another block picks the wrong knob.
    enum Value { Volume, Treble, Mid, Bass, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {
        ParameterId::cm_volume, ParameterId::cm_treble, ParameterId::cm_mid, ParameterId::cm_bass};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
    bool option577 = false;
    // Kept in its current sense: Read inverts it for version 80 streams, so code that uses the
    // block needs no version test.
    bool option578 = false;
};

class BParFXBounder : public BParBlock<77, 16>
{
public:
    enum Value { PreAmp, Master, Presence, Treble, Mid, Bass, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::bx_prevolume, ParameterId::bx_master,
        ParameterId::bx_presence, ParameterId::bx_treble, ParameterId::bx_mid, ParameterId::bx_bass};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
    // SetDefaults turns this switch and the next one on; false is only the state before that call.
    bool option579 = false;
    bool option580 = false;
};

class BParFXMako62 : public BParBlock<82, 16>
{
public:
    enum Value { Rhythm, Lead, Bass, Mid, Treble, PostGain, Reso, Presence, kValueCount };
    // Bass, Mid and Treble are indexes 2, 3 and 4 here, while BParFXBounder has Treble, Mid and
    // Bass as 3, 4 and 5; the ids have to follow the order of their own enum.
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::m6_pregainrhythm,
        ParameterId::m6_pregainlead, ParameterId::m6_bass, ParameterId::m6_mid, ParameterId::m6_treble,
        ParameterId::m6_postgain, ParameterId::m6_resonance, ParameterId::m6_presence};
    static constexpr int32_t kOptionCount = 5;  // engine parameters 581 to 585

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
    // options[i] belongs to engine parameter 581 + i, so options[2] is parameter 583.
    bool options[kOptionCount] = {};
};

class BParFXCrateon : public BParBlock<83, 16>
{
public:
    enum Value { NormVol, BrillVol, Bass, Treble, ToneCut, TremSpeed, TremDepth, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::cn_normalvolume,
        ParameterId::cn_brilliantvolume, ParameterId::cn_bass, ParameterId::cn_treble, ParameterId::cn_tonecut,
        ParameterId::cn_tremolospeed, ParameterId::cn_tremolodepth};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
    bool option587 = false;
};

class BParFXEmberline : public BParBlock<84, 16>
{
public:
    enum Value { NormPre, OvrdPre, Master, Presence, Depth, Treble, Mid, Bass, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::eb_prenormal,
        ParameterId::eb_preoverdrive, ParameterId::eb_master, ParameterId::eb_presence, ParameterId::eb_depth,
        ParameterId::eb_treble, ParameterId::eb_mid, ParameterId::eb_bass};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
    bool option588 = false;
    bool option589 = false;
};

class BParFXLynxa : public BParBlock<85, 16>
{
public:
    // Distortion and Filter are knobs 1 and 2 of this block and have nothing to do with the effect
    // types kDistortion and kFilter.
    enum Value { Volume, Distortion, Filter, Bass, Balls, Treble, Tone, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::lx_volume, ParameterId::lx_distortion,
        ParameterId::lx_filter, ParameterId::lx_bass, ParameterId::lx_balls, ParameterId::lx_treble,
        ParameterId::lx_tone};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
    bool option590 = false;
};

class BParFXGnarlix : public BParBlock<86, 16>
{
public:
    enum Value { Volume, Tone, Drive, Bass, Mid, Treble, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::gx_volume, ParameterId::gx_tone,
        ParameterId::gx_drive, ParameterId::gx_bass, ParameterId::gx_mid, ParameterId::gx_treble};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
    bool option591 = false;
};

class BParFXHowlo : public BParBlock<88, 16>
{
public:
    // An array of one, rather than a lone float, lets this block go through the same helpers as
    // the larger ones; kValueCount is 1.
    enum Value { Pedal, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::hw_pedal};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
    bool option592 = false;
};

class BParFXCabinet : public BParBlock<36, 80>
{
public:
    enum Value { Size, Air, Treble, Bass, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {
        ParameterId::cb_size, ParameterId::cb_air, ParameterId::cb_treble, ParameterId::cb_bass};
    // An inclusive limit, so eleven types, 0 to 10, are accepted. OnAfterRead moves other stored
    // numbers to the nearer end.
    static constexpr int32_t kMaxCabinetType = 10;

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }
    // Keeps a cabinet type from a file within 0..10.
    void OnAfterRead(uint16_t version, PatchStreamContext* context) override;

    float values[kValueCount] = {};
    int32_t cabinetType = 0;  // 0..10
};
