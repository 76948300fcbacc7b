/*
 * Declares the data blocks that hold the stored settings of the insert effects, with one class per
 * effect. SetDefaults fills a block, Read takes it from a stream in a given version, and Write
 * puts it back. Blocks that must derive or replace fields do so in OnAfterRead, once the raw
 * values are in. Float settings sit in an array whose positions match a table of engine parameter
 * ids, so a setting can be found by id. Switches and modes are separate fields outside that table.
 * Methods are only declared here, apart from the short lookups and two constructors.
 */
#pragma once
// Sub-blocks of the insert effects other than the amp models: dynamics,
// filters, spatial and character effects, the send levels and the newer
// modulation and dynamics effects. Each value holds the stored value of the
// engine parameter named beside it.

#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BNoteValue.h"
#include "engine/parblocks/BParBlock.h"

// The first template argument is the block's number. The second is the version it is written in,
// and further arguments, where a block has them, are other versions it can meet when reading. In
// memory a new block holds zeros, not the effect's defaults, until SetDefaults or Read has run,
// because no constructor here calls SetDefaults.
class BParFXCompressor : public BParBlock<25, 112>
{
public:
    // The enumerators are indexes into values, and the closing kValueCount gives the size of both
    // arrays. A new setting must go before it, at the same position here and in kParameterIds.
    enum Value { Threshold, Ratio, Attack, Release, kValueCount };
    // Position is the only link between an id and its setting: comp_decay stands fourth, so it
    // belongs to Release, index 3. One id too many fails to compile, but one too few compiles and
    // leaves a zero id at the end. The lookup takes the array by reference, which needs no
    // separate definition only because C++17 makes static constexpr members inline.
    static constexpr int32_t kParameterIds[kValueCount] = {
        ParameterId::threshold, ParameterId::ratio, ParameterId::comp_attack, ParameterId::comp_decay};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    // Gives a pointer into values, so a write through it changes the block at once, with no range
    // check and no update of fields derived from the setting. option562 and mode have no entry in
    // the id table and can't be reached this way.
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }
    // It is const, so it can't bring a mode outside 0..2 back into range. Code that sets the mode
    // has to keep to the range itself.
    void ValidateForWrite() const override;

    float values[kValueCount] = {};
    bool option562 = false;
    int32_t mode = 0;  // 0..2
};

class BParFXLimiter : public BParBlock<28, 96>
{
public:
    // These indexes hold for this class alone: Release is 1 here but 3 in the compressor. Use the
    // enumerators of the block whose values are being read.
    enum Value { InGain, Release, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::lim_in_gain, ParameterId::lim_release};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
};

// This effect has two switches and no float settings, so it has neither a values array nor a
// lookup by parameter id.
class BParFXInverter : public BParBlock<26, 96>
{
public:
    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;

    bool option573 = false;
    bool option574 = false;
};

class BParFXDYX : public BParBlock<27, 96>
{
public:
    enum Value { Morph, Amount, kValueCount };
    // The second id is named dry, yet it drives the setting called Amount here. Go by the position
    // in the table when tracing a parameter, not by the name.
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::morph, ParameterId::dry};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
    // The map is chosen by a whole number outside values, so a lookup by parameter id never
    // returns it.
    int32_t mapId = 0;
    bool flag = false;
};

class BParFXSurroundPanner : public BParBlock<29, 112>
{
public:
    // The members have no initial values of their own. The lists below are zeroed by their empty
    // braces, but a Speaker declared locally without braces starts out undefined.
    struct Speaker
    {
        float x;
        float y;
        bool flag;
    };
    // This is the fixed capacity of both lists, so a count read or set must stay within 0..16. The
    // default layout below has the same number but is a layout id, and changing one does not call
    // for changing the other.
    static constexpr int32_t kMaxSpeakers = 16;
    static constexpr int32_t kDefaultLayout = 16;
    static constexpr int32_t kDefaultSecondLayout = 42;

    // Copies the built-in layout `presetId` into a speaker list and its count;
    // an id no layout has leaves both unchanged. False then.
    static bool LoadSpeakerPreset(Speaker (&speakers)[kMaxSpeakers], int32_t& count, int32_t presetId);

    // Three of these are stored under other names: Distance is sp_offset_distance, Angle is
    // sp_offset_azimuth, and the shifts are sp_offset_x and sp_offset_y.
    enum Value { LFE, Size, Diverge, Distance, Angle, XShift, YShift, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::sp_lfe_volume, ParameterId::sp_size,
        ParameterId::sp_divergence, ParameterId::sp_offset_distance, ParameterId::sp_offset_azimuth,
        ParameterId::sp_offset_x, ParameterId::sp_offset_y};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }
    void ValidateForWrite() const override;
    // Rebuilds the speaker list from the stored layout number; a layout of
    // its own (an id no preset has) keeps the list read.
    void OnAfterRead(uint16_t version, PatchStreamContext* context) override;

    // Only the first speakerCount entries count. After a read the list depends on layoutNumber: if
    // that names a built-in layout, the list from the stream is replaced, so hand-made positions
    // last only under a number no preset has. That works because LoadSpeakerPreset leaves list and
    // count alone for an unknown id.
    Speaker speakers[kMaxSpeakers] = {};
    int32_t speakerCount = 0;
    // A second list of the same type and capacity with its own count. LoadSpeakerPreset takes a
    // list and a count as arguments, so it can fill either pair. Always pass the count that
    // belongs to the list.
    Speaker points[kMaxSpeakers] = {};
    int32_t pointCount = 0;
    bool layoutChanged = false;  // cleared by the parameter read that reports it
    // Held directly in hertz and kept out of values, so it has no entry in the id table.
    float option600 = 0.0f;  // LFE crossover, Hz
    float values[kValueCount] = {};
    bool option598 = false;   // distance delays
    bool option597 = false;   // air filter
    bool option599 = false;   // Doppler
    float option602 = 0.0f;   // air amount
    float option601 = 0.0f;   // delay scale
    float option603 = 0.0f;   // Doppler scale
    int32_t option604 = 0;  // panning law, 0..2
    int32_t option605 = 0;  // 0..6
    // Changing this number alone does not touch speakers in memory, but on the next load it
    // decides whether the stored list is kept or rebuilt.
    int32_t layoutNumber = 0;
};

// Written in version 112; version 113, written for a while, ends with a
// switch for the share of the fixed base, which version 112 leaves to the
// slot's stored value (BParFX::kLoFiFixedBaseRateBit).
class BParFXLoFi : public BParBlock<32, 112, 113>
{
public:
    // SampleRate is a share, not a rate in hertz, and its meaning depends on fixedBaseRate. Code
    // that needs the real rate should go through RateShareAt rather than use the stored number.
    enum Value { Bits, SampleRate, Noise, NoiseColor, kValueCount };
    // Older instruments gave the sample rate as a share of this rate.
    static constexpr float kFixedBaseRate = 16000.0f;
    static constexpr int32_t kParameterIds[kValueCount] = {
        ParameterId::bits, ParameterId::frequency, ParameterId::noiseLevel, ParameterId::noiseColor};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    // The sample rate's share of the engine rate, 0..1: the stored share
    // itself, or for a share of the fixed base the same rate in Hz at any
    // engine rate.
    float RateShareAt(float engineRate) const;

    // Suppose SampleRate holds 0.5. With fixedBaseRate set that means 8000 Hz, so RateShareAt
    // gives about 0.167 at an engine rate of 48000 and about 0.181 at 44100. With it clear the
    // share stays 0.5, which is 24000 Hz and 22050 Hz.
    float values[kValueCount] = {};
    bool flag = false;
    // The sample rate is a share of kFixedBaseRate (stored by the slot).
    bool fixedBaseRate = false;
};

class BParFXShaper : public BParBlock<29, 128>
{
public:
    // A single setting still gets an enum and an array, so that the same lookup by id works here
    // as in the larger blocks.
    enum Value { Saturate, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::shape};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
    // Selects the shape as a whole number. It is not in the id table, so only Saturate can be
    // found by parameter id.
    int32_t type = 0;
};

class BParFXStereoSpread : public BParBlock<31, 112>
{
public:
    enum Value { Spread, Pan, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::stereo, ParameterId::stereo_pan};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
    // A switch outside the id table: the lookup covers Spread and Pan only.
    bool option575 = false;
};

class BParFXDistortion : public BParBlock<30, 96>
{
public:
    enum Value { Drive, Damping, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::drive, ParameterId::damping};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }
    // It can't alter the block, so a type outside 0..1 has to be prevented where type is set.
    void ValidateForWrite() const override;

    float values[kValueCount] = {};
    int32_t type = 0;  // 0..1
};

class BParFXFilter : public BParBlock<24, 146, 128, 144, 145>
{
public:
    // Filter types as files store them: 0 for a code without a type, and -1
    // for a type without a code.
    static int32_t TypeFromStoredCode(uint32_t code);
    // The two conversions are not exact inverses. An unknown code becomes type 0 and can't be told
    // from a real type 0 afterwards, so the original code is lost. In the other direction -1 means
    // there is no code. Test for it before converting to unsigned, where it would turn into
    // 4294967295.
    static int32_t StoredCodeOfType(int32_t type);

    // The stage numbers 1, 2 and 3 match the letters A, B and C in the parameter ids. Shift and
    // Reso have entries for stages 2 and 3 only, while Type and Amount have all three. With the
    // equalizer bands this makes 29 settings in one array, whatever filter type is selected.
    enum Value {
        Cutoff, Reso, Gain, Bandwidth, Talk, Sharp, Size,
        // three-stage filter
        Shift2, Shift3, Reso2, Reso3, Type1, Type2, Type3, Amount1, Amount2, Amount3, MultiGain,
        CutoffLP, CutoffHP,
        // three-band equalizer
        Freq1, Bandwidth1, Gain1, Freq2, Bandwidth2, Gain2, Freq3, Bandwidth3, Gain3,
        kValueCount
    };
    // Some pairs are easy to mix up. Gain is filter_ingain, while filter_gain belongs to
    // MultiGain, and Amount1 to Amount3 go with filter_bypA to filter_bypC. Moving an id without
    // its enumerator silently sends a parameter to the wrong setting.
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::cutoff, ParameterId::resonance,
        ParameterId::filter_ingain, ParameterId::multi_svf_bw, ParameterId::talk, ParameterId::sharp,
        ParameterId::frm_size, ParameterId::filter_shiftB, ParameterId::filter_shiftC, ParameterId::filter_resB,
        ParameterId::filter_resC, ParameterId::filter_typeA, ParameterId::filter_typeB, ParameterId::filter_typeC,
        ParameterId::filter_bypA, ParameterId::filter_bypB, ParameterId::filter_bypC, ParameterId::filter_gain,
        ParameterId::cutoffLP, ParameterId::cutoffHP, ParameterId::freq1, ParameterId::bw1, ParameterId::gain1,
        ParameterId::freq2, ParameterId::bw2, ParameterId::gain2, ParameterId::freq3, ParameterId::bw3,
        ParameterId::gain3};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    // Holds the type, not the code found in files. Convert with TypeFromStoredCode and
    // StoredCodeOfType at the stream boundary.
    int32_t filterType = 0;
    // Type1 to Type3 are kept as floats here, unlike filterType, so they can be found by parameter
    // id like the other settings.
    float values[kValueCount] = {};
    bool option560 = false;
};

class BParFXSendLevels : public BParBlock<23, 81, 80>
{
public:
    static constexpr int32_t kLevelCount = 8;
    static constexpr int32_t kSideChainCount = 16;
    // Level 1..8, then SC Level 1..16, then SC Level PGM.
    static constexpr int32_t kValueCount = kLevelCount + kSideChainCount + 1;
    // Side chain n, counted from 0, is at kFirstSideChain + n: SC Level 1 is index 8 and SC Level
    // 16 is index 23. The program level follows at 24, which makes 25 values in all.
    static constexpr int32_t kFirstSideChain = kLevelCount;
    static constexpr int32_t kSideChainProgram = kLevelCount + kSideChainCount;
    // The ids are spelled out in the same three groups as the indexes: eight sends, sixteen buses,
    // then the program level. Changing a group's count means changing this list too, since a short
    // list compiles with zero ids at the end.
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::sendlevel_0, ParameterId::sendlevel_1,
        ParameterId::sendlevel_2, ParameterId::sendlevel_3, ParameterId::sendlevel_4, ParameterId::sendlevel_5,
        ParameterId::sendlevel_6, ParameterId::sendlevel_7, ParameterId::sclevel_bus00,
        ParameterId::sclevel_bus01, ParameterId::sclevel_bus02, ParameterId::sclevel_bus03,
        ParameterId::sclevel_bus04, ParameterId::sclevel_bus05, ParameterId::sclevel_bus06,
        ParameterId::sclevel_bus07, ParameterId::sclevel_bus08, ParameterId::sclevel_bus09,
        ParameterId::sclevel_bus10, ParameterId::sclevel_bus11, ParameterId::sclevel_bus12,
        ParameterId::sclevel_bus13, ParameterId::sclevel_bus14, ParameterId::sclevel_bus15,
        ParameterId::sclevel_pgm};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
};

class BParFXTape : public BParBlock<66, 16>
{
public:
    enum Value { Gain, Warmth, HFRolloff, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {
        ParameterId::tape_gain, ParameterId::tape_warmth, ParameterId::tape_rolloff};

    // Must be called for a fresh block that is not read from a stream; otherwise the three
    // settings stay at 0 and the switch off.
    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
    bool option564 = false;
};

class BParFXTrans : public BParBlock<67, 16>
{
public:
    // Input comes last although it is a gain, and its id is trans_gain. The order has to follow
    // the id table, not the path of the signal.
    enum Value { Attack, Sustain, Input, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {
        ParameterId::trans_atk, ParameterId::trans_sus, ParameterId::trans_gain};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }
    // Being const, it leaves a mode outside 0..1 as it is, so the setter has to keep the range.
    void ValidateForWrite() const override;

    float values[kValueCount] = {};
    int32_t mode = 0;  // 0..1
};

class BParFXFBComp : public BParBlock<76, 16>
{
public:
    // Amount belongs to the id fbcomp_jembalo_macro and comes after Mix, so adding a setting
    // before it shifts its index away from 6.
    enum Value { Input, Makeup, Attack, Release, Ratio, Mix, Amount, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::fbcomp_ingain,
        ParameterId::fbcomp_makeupgain, ParameterId::fbcomp_atk, ParameterId::fbcomp_rel,
        ParameterId::fbcomp_ratio, ParameterId::fbcomp_mix, ParameterId::fbcomp_jembalo_macro};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    // With the switch on, clears the effect marker of the program being read.
    void OnAfterRead(uint16_t version, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
    bool option566 = false;
    bool option567 = false;
    bool option568 = false;
};

class BParFXDIVOVA : public BParBlock<68, 16>
{
public:
    enum Value { LFGain, LFFreq, LMFGain, LMFFreq, LMFQ, HMFGain, HMFFreq, HMFQ, HFGain, HFFreq, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::divova_lf_gain,
        ParameterId::divova_lf_freq, ParameterId::divova_lmf_gain, ParameterId::divova_lmf_freq,
        ParameterId::divova_lmf_q, ParameterId::divova_hmf_gain, ParameterId::divova_hmf_freq,
        ParameterId::divova_hmf_q, ParameterId::divova_hf_gain, ParameterId::divova_hf_freq};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
    // This switch lies between two float settings in the stream. Read and Write therefore have to
    // stop after LFFreq to handle it, and running through all ten values in one go would shift
    // everything that follows by the size of the switch.
    bool option569 = false;  // stored after LF Frq
    bool option570 = false;  // stored after HF Frq
};

// Written in version 18, with 16 and 17 also accepted. A change to the stored layout needs a new
// version number, and Read must keep telling the older ones apart by its version argument.
class BParFXSSLGBusComp : public BParBlock<70, 18, 16, 17>
{
public:
    enum Value { Threshold, Makeup, Attack, Release, Ratio, Mix, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::dozevod_threshold,
        ParameterId::dozevod_makeup, ParameterId::dozevod_attack, ParameterId::dozevod_release,
        ParameterId::dozevod_ratio, ParameterId::dozevod_mix};
    // 4 to the power -1/3.
    static constexpr float kDefaultSideChainLevel = 0.62996054f;

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    // With the switch on, clears the effect marker of the program being read.
    void OnAfterRead(uint16_t version, PatchStreamContext* context) override;
    // Not the one-line lookup of the other blocks: sideChainLevel is a parameter too but lies
    // outside values and kParameterIds, so searching the table alone can't find it.
    float* FindValue(int32_t id);

    float values[kValueCount] = {};
    bool option571 = false;
    bool option572 = false;
    // Starts at 0 in memory, not at kDefaultSideChainLevel. That constant is about 0.63, and its
    // cube is 0.25.
    float sideChainLevel = 0.0f;  // engine parameter dozevod_sclevel_pgm
};

class BParFXSpirale : public BParBlock<91, 81>
{
public:
    enum Value { Rate, Center, Spread, Feedback, Mix, Notches, Amount, Stereo, ModMix, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::spirale_rate,
        ParameterId::spirale_center, ParameterId::spirale_spread, ParameterId::spirale_feedback,
        ParameterId::spirale_mix, ParameterId::spirale_notches, ParameterId::spirale_amount,
        ParameterId::spirale_stereo, ParameterId::spirale_modmix};

    // rateSync is constructed with two arguments, which is why this block has a constructor. The
    // other fields take their initial values from their declarations, so the effect defaults still
    // need SetDefaults.
    BParFXSpirale() : rateSync(0.0f, 8.0f) {}
    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    // Writing Notches through the returned pointer leaves notchCount at its old value. Call
    // UpdateNotchCount afterwards.
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }
    // Clamps Notches to 0..1 and derives the notch count 2..12 from it.
    void UpdateNotchCount();
    void OnAfterRead(uint16_t version, PatchStreamContext* context) override;
    // The free rate (id 234) or centre frequency (id 235) in hertz that a
    // stored value gives in the block's range, as the phaser runs it; what
    // the knobs show in place of the stored position.
    float DisplayHertz(int32_t id, float stored) const;
    // Its inverse, for a typed hertz; `wide` as option616.
    static float StoredFromHertz(int32_t id, float hertz, bool wide);

    float values[kValueCount] = {};
    // The same stored Rate or Center shows different hertz when this switch changes. To turn typed
    // hertz back into a stored value, pass the block's own switch as `wide`, or DisplayHertz will
    // not show the number that was typed.
    bool option616 = false;  // also widens the text ranges of Rate and Center
    bool option617 = false;
    bool option618 = false;
    // Derived from values[Notches] and 0 until UpdateNotchCount has run, which is below the valid
    // range of 2..12. Set Notches and update, rather than setting the count directly.
    int32_t notchCount = 0;
    BNoteValueFreq rateSync;
};

class BParFXZephlan : public BParBlock<92, 81>
{
public:
    enum Value { Amount, Pitch, Rate, Width, Mix, Voices, Feedback, Damping, Detune, Offset, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::zephlan_amount,
        ParameterId::zephlan_pitch, ParameterId::zephlan_rate, ParameterId::zephlan_width,
        ParameterId::zephlan_mix, ParameterId::zephlan_voices, ParameterId::zephlan_feedback,
        ParameterId::zephlan_damping, ParameterId::zephlan_detune, ParameterId::zephlan_offset};
    // Both limits are inclusive: pitch steps run through 97 positions, 0 to 96, and chords through
    // 24, 0 to 23. An array indexed by either needs one element more than the constant.
    static constexpr int32_t kMaxPitchStep = 96;
    static constexpr int32_t kMaxChord = 23;

    BParFXZephlan() : rateSync(0.0f, 8.0f) {}
    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }
    // It can't correct a chord above kMaxChord. Pitch differs, because UpdatePitchStep does change
    // the stored value by clamping it.
    void ValidateForWrite() const override;
    // Clamps Pitch to 0..1 and derives the pitch step 0..96 from it.
    void UpdatePitchStep();
    void OnAfterRead(uint16_t version, PatchStreamContext* context) override;

    float values[kValueCount] = {};
    bool option620 = false;
    int32_t mode = 0;
    int32_t scanMode = 0;
    int32_t chord = 0;  // 0..23
    // A cached result of values[Pitch]. A change made through FindValue does not reach it until
    // UpdatePitchStep is called.
    int32_t pitchStep = 0;
    BNoteValueFreq rateSync;
};

class BParFXCantilo : public BParBlock<93, 81>
{
public:
    enum Value { Amount, Rate, Delay, Voices, Width, Feedback, Mix, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::cantilo_amount,
        ParameterId::cantilo_rate, ParameterId::cantilo_delay, ParameterId::cantilo_voices,
        ParameterId::cantilo_width, ParameterId::cantilo_feedback, ParameterId::cantilo_mix};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }
    // The check can't change the block, so the mode has to be within 0..3 before writing starts.
    void ValidateForWrite() const override;

    float values[kValueCount] = {};
    bool option624 = false;
    bool option625 = false;
    int32_t mode = 0;  // 0..3: Synth, Ensemble, Dimension, Universal
};

class BParFXCoreCell : public BParBlock<94, 81>
{
public:
    // A plain count replaces the enum here because the settings are only numbered. Indexes start
    // at 0 while the names start at 1, so Knob 1 is values[0] and Knob 10 is values[9].
    static constexpr int32_t kValueCount = 10;
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::zezeded_knob1,
        ParameterId::zezeded_knob2, ParameterId::zezeded_knob3, ParameterId::zezeded_knob4,
        ParameterId::zezeded_knob5, ParameterId::zezeded_knob6, ParameterId::zezeded_knob7,
        ParameterId::zezeded_knob8, ParameterId::zezeded_knob9, ParameterId::zezeded_knob10};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};  // Knob 1 to Knob 10
};

class BParFXHilbertLimiter : public BParBlock<95, 81>
{
public:
    enum Value { Threshold, Release, Ceiling, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::hilbertlimiter_threshold,
        ParameterId::hilbertlimiter_release, ParameterId::hilbertlimiter_ceiling};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    // With the switch on, clears the effect marker of the program being read.
    void OnAfterRead(uint16_t version, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }

    float values[kValueCount] = {};
    // The only switch in this block, and so the one OnAfterRead tests. Its effect reaches beyond
    // the block, into the program being read, which is why that step needs the read context.
    bool option627 = false;
};

class BParFXTorquon : public BParBlock<96, 81>
{
public:
    enum Value { Input, Saturate, Compress, Character, Mix, Attack, Release, kValueCount };
    static constexpr int32_t kParameterIds[kValueCount] = {ParameterId::torquon_input_trim,
        ParameterId::torquon_saturation, ParameterId::torquon_compressor, ParameterId::torquon_character,
        ParameterId::torquon_mix, ParameterId::torquon_attack, ParameterId::torquon_release};

    void SetDefaults();
    void Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context) override;
    void Write(OV::GP::Stream& stream, PatchStreamContext* context) override;
    // With the switch on, clears the effect marker of the program being read.
    void OnAfterRead(uint16_t version, PatchStreamContext* context) override;
    float* FindValue(int32_t id) { return FindParameterValue(values, kParameterIds, id); }
    // Const, so a channelLinkMode outside 0..2 is not clamped here.
    void ValidateForWrite() const override;

    float values[kValueCount] = {};
    // As the block's only switch, this decides whether OnAfterRead clears the program's effect
    // marker. It has to be read before that step runs.
    bool option632 = false;
    // The four modes are whole numbers apart from values, so the id lookup can't reach them.
    // saturationMode and characterMode are separate from the Saturate and Character amounts, and
    // setting one of a pair does not set the other.
    int32_t detectorHpfMode = 0;
    int32_t saturationMode = 0;
    int32_t characterMode = 0;
    int32_t channelLinkMode = 0;  // 0..2
};
