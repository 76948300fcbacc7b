/*
 * Fills the parameter blocks of one effect slot from the name and value pairs of a text patch
 * element. ReadTs2EffectSlot reads the slot's own pairs, looks up the effect type of the kind
 * list's code and passes that list to the reader of its kind. Each reader gives Ts2PairScan::Walk
 * a lambda that ties key names to fields, and answers the count Walk returns. The version is
 * itself a pair of the list, so a value that depends on it waits in a local and is converted after
 * the walk. ReadOvSSFilter shares the filter code but takes its version from the caller.
 */
#include "formats/patch/Ts2EffectReaders.h"

#include "engine/parblocks/BParFX.h"
#include "formats/patch/LegacyValueConversions.h"
#include "formats/patch/Ts2ModulatorReaders.h"
#include "formats/patch/Ts2ObjectReaders.h"
#include "gp/LogChannel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The value is a double so that rejected integers and floats share one log line; %g keeps six
// significant digits, so 1234567 shows as 1.23457e+06.
void LogTs2EffectDrop(const char* what, const char* name, double value)
{
    // The name is cut at 40 characters and snprintf bounds the whole line, so a long text is
    // shortened and cannot overrun the buffer.
    char line[192];
    std::snprintf(line, sizeof line, "%s: \"%.40s\" = %g dropped", what, name, value);
    OV::GP::debugPrint("+legacypatch", line);
}


// The older level curve on a value the file held; a value without a finite
// logarithm keeps the block's default.
void Ts2EffectDecibelsOf(float& field, float read, float fallback, const char* name)
{
    // The conversion works on a copy: a refused value never reaches the field, and the log line
    // can still show the number as the file held it.
    float v = read;
    if (LegacyDecibels(v)) {
        field = v;
        return;
    }
    LogTs2EffectDrop("no level for", name, read);
    // The callers here pass the field's own value as the fallback, so for them this store leaves
    // the field as it was.
    field = fallback;
}

// One row of the lookup from the kind code the grammar puts into a list's number to the effect
// type a slot stores.
struct Ts2EffectKind {
    int32_t code;
    int32_t type;
};

// The table covers the effect kinds 25 to 46; the modulator kinds 20 to 24 have no row and so
// resolve to kNone. Row order is free, since the lookup compares codes. A new kind needs a row
// here and a case in ReadTs2EffectSlot: without the row the slot reader returns before it reaches
// its switch.
constexpr Ts2EffectKind kTs2EffectKinds[] = {
    {kTs2KindFilter, BParFX::kFilter},         {kTs2KindCompressor, BParFX::kCompressor},
    {kTs2KindLimiter, BParFX::kLimiter},       {kTs2KindGainer, BParFX::kGainer},
    {kTs2KindInverter, BParFX::kInverter},     {kTs2KindDyx, BParFX::kDYX},
    {kTs2KindSurroundPanner, BParFX::kSurroundPanner}, {kTs2KindLoFi, BParFX::kLoFi},
    {kTs2KindDistortion, BParFX::kDistortion}, {kTs2KindGrindle, BParFX::kGrindle},
    {kTs2KindRotator, BParFX::kRotator},       {kTs2KindChimer, BParFX::kChimer},
    {kTs2KindCabinet, BParFX::kCabinet},       {kTs2KindShaper, BParFX::kShaper},
    {kTs2KindStereo, BParFX::kStereoSpread},   {kTs2KindChorus, BParFX::kChorus},
    {kTs2KindFlanger, BParFX::kFlanger},       {kTs2KindPhaser, BParFX::kPhaser},
    {kTs2KindReverb, BParFX::kReverb},         {kTs2KindDelay, BParFX::kDelay},
    {kTs2KindSendLevels, BParFX::kSendLevels}, {kTs2KindIRC, BParFX::kIRC},
};

// Kinds of plain float keys read as they stand: `keys[i]` fills `values[slots[i]]`.
struct Ts2FlatKey {
    // The key as the file spells it, which often differs from the enumerator it fills.
    const char* name;
    // Position in the block's value array, used without a further check, so it has to be an
    // enumerator of the same block the table is read into.
    int32_t index;
};

// N is deduced from the table, so the loop length follows when a key is added. The version goes
// back by reference for a caller that would convert by it; the kinds read through here take their
// values as they stand.
template <size_t N>
int32_t ReadTs2FlatKind(float* values, const Ts2FlatKey (&keys)[N], const Ts2AttrList& list, uint16_t& version)
{
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        for (const Ts2FlatKey& k : keys)
            s.Real(k.name, values[k.index]);
        s.Version(version);
    });
    return consumed;
}

// A table of one key keeps this kind on the common path; the gain is stored unconverted for every
// version.
int32_t ReadTs2Gainer(BParFXGainer& b, const Ts2AttrList& list)
{
    static const Ts2FlatKey kKeys[] = {{"gain", BParFXGainer::Gain}};
    uint16_t version = 0;
    return ReadTs2FlatKind(b.values, kKeys, list, version);
}

// The morph map is stored only as its number, and the version read here changes none of the
// values.
int32_t ReadTs2Dyx(BParFXDYX& b, const Ts2AttrList& list)
{
    uint16_t version = 0;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        s.Real("morph", b.values[BParFXDYX::Morph]);
        s.Real("dry", b.values[BParFXDYX::Amount]);
        s.Int("morphMapIdx", b.mapId);
        s.Flag("linearPhase", b.flag);
        s.Version(version);
    });
    return consumed;
}

int32_t ReadTs2Cabinet(BParFXCabinet& b, const Ts2AttrList& list)
{
    uint16_t version = 0;
    // Starts from the type the block already has, so a list without "cabinetType" goes through the
    // check below with that value and writes it back unchanged.
    int32_t type = b.cabinetType;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        s.Real("size", b.values[BParFXCabinet::Size]);
        s.Real("air", b.values[BParFXCabinet::Air]);
        s.Real("treble", b.values[BParFXCabinet::Treble]);
        s.Real("bass", b.values[BParFXCabinet::Bass]);
        s.Int("cabinetType", type);
        s.Version(version);
    });
    // Checked after the walk, so only the final value counts. Both ends are allowed; -1 or
    // kMaxCabinetType + 1 is logged and the block keeps its former type.
    if (type >= 0 && type <= BParFXCabinet::kMaxCabinetType)
        b.cabinetType = type;
    else
        LogTs2EffectDrop("cabinet type out of range", "cabinetType", type);
    return consumed;
}

// The two amounts are floats in the value array, while "pseudo" is a flag kept in a field of its
// own.
int32_t ReadTs2Stereo(BParFXStereoSpread& b, const Ts2AttrList& list)
{
    uint16_t version = 0;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        s.Real("spread", b.values[BParFXStereoSpread::Spread]);
        s.Real("pan", b.values[BParFXStereoSpread::Pan]);
        s.Flag("pseudo", b.option575);
        s.Version(version);
    });
    return consumed;
}

// Serves chorus, flanger and phaser, whose blocks differ only in their keys. The keys come as
// pointer and count, so the block type is the only template parameter. The block must have a
// values array; its note value is handed in separately.
template <class Block>
int32_t ReadTs2Modulation(Block& b, const Ts2FlatKey* keys, size_t count, BNoteValue& speed, const Ts2AttrList& list)
{
    uint16_t version = 0;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        for (size_t i = 0; i < count; ++i)
            s.Real(keys[i].name, b.values[keys[i].index]);
        // The note value has its own key and its own object beside the plain "speed" number, so a
        // list can carry both without one overwriting the other.
        Ts2ModNoteValue(s, "noteValue_speed", speed);
        s.Version(version);
    });
    return consumed;
}

} // namespace

// --- Kinds read as they stand

int32_t ReadTs2Inverter(BParFXInverter& b, const Ts2AttrList& list)
{
    uint16_t version = 0;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        s.Flag("phase", b.option573);
        s.Flag("panorama", b.option574);
        s.Version(version);
    });
    return consumed;
}

int32_t ReadTs2Distortion(BParFXDistortion& b, const Ts2AttrList& list)
{
    // The words accepted for "type" and the number stored for each: "transistor" stores 1.
    static const Ts2PairScan::Word kTypes[] = {{"tube", 0}, {"transistor", 1}};
    uint16_t version = 0;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        s.Choice("type", kTypes, std::size(kTypes), b.type);
        s.Real("drive", b.values[BParFXDistortion::Drive]);
        s.Real("damping", b.values[BParFXDistortion::Damping]);
        s.Version(version);
    });
    return consumed;
}

int32_t ReadTs2Chorus(BParFXChorus& b, const Ts2AttrList& list)
{
    static const Ts2FlatKey kKeys[] = {
        {"depth", BParFXChorus::Depth}, {"speed", BParFXChorus::Speed}, {"phase", BParFXChorus::Phase}};
    return ReadTs2Modulation(b, kKeys, std::size(kKeys), b.speedSync, list);
}

int32_t ReadTs2Flanger(BParFXFlanger& b, const Ts2AttrList& list)
{
    // The longest table of the three modulation kinds: "color" is found only here, and the phaser
    // shares the other four keys.
    static const Ts2FlatKey kKeys[] = {{"depth", BParFXFlanger::Depth},
                                       {"feedback", BParFXFlanger::Feedback},
                                       {"speed", BParFXFlanger::Speed},
                                       {"phase", BParFXFlanger::Phase},
                                       {"color", BParFXFlanger::Color}};
    return ReadTs2Modulation(b, kKeys, std::size(kKeys), b.speedSync, list);
}

int32_t ReadTs2Phaser(BParFXPhaser& b, const Ts2AttrList& list)
{
    static const Ts2FlatKey kKeys[] = {{"depth", BParFXPhaser::Depth},
                                       {"feedback", BParFXPhaser::Feedback},
                                       {"speed", BParFXPhaser::Speed},
                                       {"phase", BParFXPhaser::Phase}};
    return ReadTs2Modulation(b, kKeys, std::size(kKeys), b.speedSync, list);
}

int32_t ReadTs2Reverb(BParFXReverb& b, const Ts2AttrList& list)
{
    // Two file names differ from their slots: "roomsize" fills Size and "filter" fills Damping.
    static const Ts2FlatKey kKeys[] = {{"preDelay", BParFXReverb::PreDelay},
                                       {"roomsize", BParFXReverb::Size},
                                       {"color", BParFXReverb::Color},
                                       {"stereo", BParFXReverb::Stereo},
                                       {"filter", BParFXReverb::Damping}};
    uint16_t version = 0;
    return ReadTs2FlatKind(b.values, kKeys, list, version);
}

// A linear search over the table. A code without a row answers kNone, for example 0, the number a
// list has until one is set, or 22, a modulator kind.
int32_t Ts2EffectTypeOfKind(int32_t kindCode)
{
    for (const Ts2EffectKind& k : kTs2EffectKinds)
        if (k.code == kindCode)
            return k.type;
    return BParFX::kNone;
}

// --- Kinds with conversions

namespace {

// The filter of both generations: one key table, each with its own type words
// and its own rule for when the equaliser gains stand on the level curve.
template <size_t N, class GainsOnCurve>
int32_t ReadTextPatchFilter(BParFXFilter& b, const Ts2AttrList& list, const Ts2PairScan::Word (&types)[N],
                            uint16_t& version, GainsOnCurve gainsOnCurve)
{
    using F = BParFXFilter;
    // "typeA" to "typeC" are plain numbers and not the word key "type", which picks the filter
    // itself. The equaliser gains are left out of this table because they may need the level
    // curve.
    static const Ts2FlatKey kKeys[] = {
        {"cutoff", F::Cutoff},      {"resonance", F::Reso},   {"gain", F::Gain},        {"shiftB", F::Shift2},
        {"shiftC", F::Shift3},      {"resB", F::Reso2},       {"resC", F::Reso3},       {"typeA", F::Type1},
        {"typeB", F::Type2},        {"typeC", F::Type3},      {"bypA", F::Amount1},     {"bypB", F::Amount2},
        {"bypC", F::Amount3},       {"freq_1", F::Freq1},     {"freq_2", F::Freq2},     {"freq_3", F::Freq3},
        {"bandWidth_1", F::Bandwidth1}, {"bandWidth_2", F::Bandwidth2}, {"bandWidth_3", F::Bandwidth3}};
    static const char* const kGains[] = {"gain_1", "gain_2", "gain_3"};
    // Runs parallel to kGains: the same position names the key and the value it fills.
    static const int32_t kGainSlots[] = {F::Gain1, F::Gain2, F::Gain3};
    float gains[3] = {};
    // Tells a gain the file gives as 0 from one it does not give; the number alone could not,
    // since the locals start at 0.
    bool gainRead[3] = {};
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        s.Choice("type", types, N, b.filterType);
        for (const Ts2FlatKey& k : kKeys)
            s.Real(k.name, b.values[k.index]);
        for (int32_t i = 0; i < 3; ++i)
            if (s.Real(kGains[i], gains[i]))
                gainRead[i] = true;
        s.Version(version);
    });
    // 86 to 88 are the equaliser words of both type tables, and the type is the one in force after
    // the walk, from the file or already in the block. With ReadTs2Filter's rule, "eq2band" (87)
    // at version 0x0070 goes through the curve, while the same gains at 0x0080, or under "ladder"
    // (17), are stored as read.
    const bool onCurve = b.filterType >= 86 && b.filterType <= 88 && gainsOnCurve(version);
    for (int32_t i = 0; i < 3; ++i) {
        // A gain the list does not name leaves the block's value alone; converting the local's 0
        // would overwrite it.
        if (!gainRead[i])
            continue;
        float& field = b.values[kGainSlots[i]];
        // The field is also its own fallback, so a gain without a finite logarithm is logged and
        // the old value stays.
        if (onCurve)
            Ts2EffectDecibelsOf(field, gains[i], field, kGains[i]);
        else
            field = gains[i];
    }
    return consumed;
}

} // namespace

int32_t ReadTs2Filter(BParFXFilter& b, const Ts2AttrList& list)
{
    // The numbers are what the block stores, not positions in the table: 5 and 18 have no word, so
    // a new word must bring its number with it.
    static const Ts2PairScan::Word kTypes[] = {
        {"lp1pole", 2},  {"hp1pole", 3},  {"bp2pole", 4},   {"lp2pole", 6},  {"hp2pole", 7},
        {"lp4pole", 8},  {"hp4pole", 9},  {"bp4pole", 10},  {"br4pole", 11}, {"lp6pole", 12},
        {"phaser", 13},  {"vowelA", 14},  {"vowelB", 15},   {"duvane4", 16}, {"ladder", 17},
        {"versatile", 19}, {"eq1band", 86}, {"eq2band", 87}, {"eq3band", 88}};
    // The block's revision stands in when the list has no version of its own, and then decides
    // about the curve.
    uint16_t version = b.revision;
    return ReadTextPatchFilter(b, list, kTypes, version, [](uint16_t v) { return v < 0x0080; });
}

int32_t ReadOvSSFilter(BParFXFilter& b, const Ts2AttrList& list, uint16_t version)
{
    // No four-pole ladder words yet; the sample-and-hold word names the two-pole low-pass.
    static const Ts2PairScan::Word kTypes[] = {
        {"lp1pole", 2},  {"hp1pole", 3},  {"bp2pole", 4},   {"lp2pole", 6},  {"hp2pole", 7},
        {"lp4pole", 8},  {"hp4pole", 9},  {"bp4pole", 10},  {"br4pole", 11}, {"lp6pole", 12},
        {"phaser", 13},  {"vowelA", 14},  {"vowelB", 15},   {"sampleAndHold", 6},
        {"versatile", 19}, {"eq1band", 86}, {"eq2band", 87}, {"eq3band", 88}};
    // The caller's version is kept in the block itself, which ReadTs2Filter does not do.
    b.revision = version;
    // The element's header carries the version: a pair of that name is not one.
    uint16_t ignored = 0;
    // The rule answers true whatever the version, so here the three equaliser types put their
    // gains through the level curve in every case.
    return ReadTextPatchFilter(b, list, kTypes, ignored, [](uint16_t) { return true; });
}

int32_t ReadTs2Compressor(BParFXCompressor& b, const Ts2AttrList& list)
{
    static const Ts2PairScan::Word kModels[] = {{"classic", 0}, {"enhanced", 1}, {"pro", 2}};
    // Starts from the block's revision, so a list without a version converts its threshold by that
    // one.
    uint16_t version = b.revision;
    float threshold = 0.0f;
    // Without this mark, a list that has no threshold would replace the block's value with the
    // local's 0.
    bool thresholdRead = false;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        s.Choice("model", kModels, std::size(kModels), b.mode);
        if (s.Real("threshold", threshold))
            thresholdRead = true;
        s.Real("ratio", b.values[BParFXCompressor::Ratio]);
        s.Real("attack", b.values[BParFXCompressor::Attack]);
        s.Real("release", b.values[BParFXCompressor::Release]);
        s.Flag("stereoLink", b.option562);
        s.Version(version);
    });
    if (thresholdRead) {
        float& field = b.values[BParFXCompressor::Threshold];
        // A threshold from version 0x0060 goes through the level curve; from 0x0070 on it is
        // stored as read.
        if (version < 0x0070)
            Ts2EffectDecibelsOf(field, threshold, field, "threshold");
        else
            field = threshold;
    }
    return consumed;
}

int32_t ReadTs2Limiter(BParFXLimiter& b, const Ts2AttrList& list)
{
    uint16_t version = b.revision;
    float gain = 0.0f;
    bool gainRead = false;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        if (s.Real("inGain", gain))
            gainRead = true;
        s.Real("rlsTime", b.values[BParFXLimiter::Release]);
        s.Version(version);
    });
    if (gainRead) {
        float& field = b.values[BParFXLimiter::InGain];
        // The limit lies one step earlier than the compressor's: at version 0x0060 this gain is
        // already stored as read, while a compressor threshold of the same version is still
        // converted.
        if (version < 0x0060)
            Ts2EffectDecibelsOf(field, gain, field, "inGain");
        else
            field = gain;
    }
    return consumed;
}

int32_t ReadTs2LoFi(BParFXLoFi& b, const Ts2AttrList& list)
{
    static const Ts2FlatKey kKeys[] = {{"bits", BParFXLoFi::Bits},
                                       {"downSample", BParFXLoFi::SampleRate},
                                       {"noiseLevel", BParFXLoFi::Noise},
                                       {"noiseColor", BParFXLoFi::NoiseColor}};
    uint16_t version = 0;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        for (const Ts2FlatKey& k : kKeys)
            s.Real(k.name, b.values[k.index]);
        // The only flag of this kind, kept outside the value array; the four numbers above are
        // stored unconverted.
        s.Flag("shIsInteger", b.flag);
        s.Version(version);
    });
    return consumed;
}

int32_t ReadTs2Shaper(BParFXShaper& b, const Ts2AttrList& list)
{
    uint16_t version = b.revision;
    float shape = 0.0f;
    bool shapeRead = false;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        if (s.Real("shape", shape))
            shapeRead = true;
        s.Int("type", b.type);
        s.Version(version);
    });
    // The older range is half as wide: a shape of 0.3 at version 0x0060 is stored as 0.6, and at
    // 0x0070 it stays 0.3. The key "shape" fills the slot named Saturate.
    if (shapeRead)
        b.values[BParFXShaper::Saturate] = version < 0x0070 ? shape * 2.0f : shape;
    return consumed;
}

int32_t ReadTs2Chimer(BParFXChimer& b, const Ts2AttrList& list)
{
    static const Ts2FlatKey kKeys[] = {{"volume", BParFXChimer::Volume},
                                       {"treble", BParFXChimer::Treble},
                                       {"mid", BParFXChimer::Mid},
                                       {"bass", BParFXChimer::Bass}};
    uint16_t version = 0;
    // The block stores the opposite sense, so the flag is read into a local and turned round after
    // the walk. With no such pair it stays false and option578 becomes true, whatever the block
    // held before.
    bool polyphonic = false;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        for (const Ts2FlatKey& k : kKeys)
            s.Real(k.name, b.values[k.index]);
        s.Flag("bright", b.option577);
        s.Flag("polyphonic", polyphonic);
        s.Version(version);
    });
    // Monophonic unless the last "polyphonic" said yes.
    b.option578 = !polyphonic;
    return consumed;
}

int32_t ReadTs2Delay(BParFXDelay& b, const Ts2AttrList& list)
{
    static const Ts2FlatKey kKeys[] = {{"time", BParFXDelay::Time},
                                       {"feedback", BParFXDelay::Feedback},
                                       {"damping", BParFXDelay::Damping},
                                       {"panning", BParFXDelay::Pan}};
    uint16_t version = 0;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        for (const Ts2FlatKey& k : kKeys)
            s.Real(k.name, b.values[k.index]);
        // The synced time goes into its own object; the plain "time" number stays in the value
        // array beside it.
        Ts2ModNoteValue(s, "noteValue_time", b.timeSync);
        s.Version(version);
    });
    return consumed;
}

int32_t ReadTs2SendLevels(BParFXSendLevels& b, const Ts2AttrList& list)
{
    // The digit in each key is the position it fills, so "level_3" goes to values[3]; the numbers
    // stand in place of enumerators.
    static const Ts2FlatKey kKeys[] = {{"level_0", 0}, {"level_1", 1}, {"level_2", 2}, {"level_3", 3},
                                       {"level_4", 4}, {"level_5", 5}, {"level_6", 6}, {"level_7", 7}};
    uint16_t version = 0;
    return ReadTs2FlatKind(b.values, kKeys, list, version);
}

// --- Convolution and surround panner

int32_t ReadTs2IRC(BParFXIRC& b, const Ts2AttrList& list, const Ts2EffectContext& context)
{
    using I = BParFXIRC;
    // The _ER keys fill the Early slots and the _LR keys the Late ones; the crossover point
    // between them is read separately below.
    static const Ts2FlatKey kKeys[] = {{"preDelay", I::PreDelay},
                                       {"lengthRatio_ER", I::EarlySize},
                                       {"freqHighPass_ER", I::EarlyHighPass},
                                       {"freqLowPass_ER", I::EarlyLowPass},
                                       {"lengthRatio_LR", I::LateSize},
                                       {"freqHighPass_LR", I::LateHighPass},
                                       {"freqLowPass_LR", I::LateLowPass}};
    uint16_t version = b.revision;
    std::string file;
    // Separates a list with an empty "irFile", which clears the impulse response, from a list
    // without the key, which leaves it alone.
    bool fileRead = false;
    // The default of the latency flag depends on the version, so it can be chosen only after the
    // walk, and only if no pair set the flag.
    bool latencyRead = false;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        if (s.Text("irFile", file))
            fileRead = true;
        s.Real("sampleRateDecFactor", b.option654);
        s.Int("convolutionBlockSize", b.option655);
        for (const Ts2FlatKey& k : kKeys)
            s.Real(k.name, b.values[k.index]);
        s.Real("er_lr_XPoint", b.option650);
        s.Flag("reverse", b.option649);
        s.Flag("autoGain", b.option652);
        s.Flag("preserveLengthIR", b.option656);
        if (s.Flag("bypassLatencyCompensation", b.option651))
            latencyRead = true;
        s.Flag("envActive", b.option653);
        static const char* const kTimes[] = {"envTime_0", "envTime_1", "envTime_2", "envTime_3",
                                             "envTime_4", "envTime_5", "envTime_6", "envTime_7"};
        static const char* const kLevels[] = {"envLevel_0", "envLevel_1", "envLevel_2", "envLevel_3",
                                              "envLevel_4", "envLevel_5", "envLevel_6", "envLevel_7"};
        // Ties the key tables to the loop below, which indexes them up to kEnvelopePoints. Only
        // kTimes is measured, so kLevels has to be kept at the same length by hand.
        static_assert(std::size(kTimes) == I::kEnvelopePoints);
        for (int32_t i = 0; i < I::kEnvelopePoints; ++i) {
            s.Real(kTimes[i], b.envelopePositions[i]);
            s.Real(kLevels[i], b.envelopeLevels[i]);
        }
        s.Version(version);
    });
    if (fileRead) {
        BPath path;
        // An empty or unusable name skips the block and leaves the path empty.
        if (!file.empty() && path.SetFromStoredString(BPoolString(file.c_str()))) {
            // Resolving uses the library and the patch folder of the context, and comes before the
            // file test so that the test looks at the final path.
            ResolveTs2StoredPath(path, context.libraryId, context.libraryKey, context.patchFolder);
            if (!path.IsFile())
                path.Clear();
        }
        // Stored whenever the key was present: a file that is not found replaces the former
        // impulse response with an empty path and does not keep the old one.
        b.impulseResponse = path;
    }
    // Without a pair the flag follows the version, true from 0x0060 on and false before, and
    // replaces what the block held.
    if (!latencyRead)
        b.option651 = version >= 0x0060;
    // A negative size, from the file or left in the block, takes the default of its version: -1
    // becomes 256 at 0x0060 and 0 at 0x0070.
    if (b.option655 < 0)
        b.option655 = version < 0x0070 ? 256 : 0;
    // Negative sizes are gone by now, so after this cap the value lies between 0 and
    // kMaxOption655.
    b.option655 = std::min(b.option655, I::kMaxOption655);
    return consumed;
}

int32_t ReadTs2SurroundPanner(BParFXSurroundPanner& b, const Ts2AttrList& list)
{
    using P = BParFXSurroundPanner;
    static const Ts2PairScan::Word kAlgorithms[] = {{"volume_algorithm_const_power", 0},
                                                    {"volume_algorithm_sinusoid", 1},
                                                    {"volume_algorithm_logarithmic", 2}};
    static const Ts2FlatKey kKeys[] = {{"size", P::Size},
                                       {"divergence", P::Diverge},
                                       {"offsetAzimuth", P::Angle}};
    // Indexed key names, made once.
    struct Names {
        // Indexed by side (0 speakers, 1 sources), entry and field, in the order of the two word
        // tables below; the walk relies on that order.
        std::string text[2][P::kMaxSpeakers][4];
        Names()
        {
            static const char* const kPrefix[] = {"spk", "src"};
            static const char* const kField[] = {"x", "y", "flags", "role"};
            char buffer[32];
            for (int32_t k = 0; k < 2; ++k)
                for (int32_t i = 0; i < P::kMaxSpeakers; ++i)
                    for (int32_t f = 0; f < 4; ++f) {
                        // Entry numbers have two digits: side 1, entry 3, field 2 gives
                        // "src_03_flags".
                        std::snprintf(buffer, sizeof buffer, "%s_%02d_%s", kPrefix[k], i, kField[f]);
                        text[k][i][f] = buffer;
                    }
        }
    };
    // A function-local static, built at the first call. It is const, so the c_str() pointers the
    // walk takes from it stay valid.
    static const Names kNames;
    uint16_t version = b.revision;
    // Both counts are read into locals that start from the block's own, so a number out of range
    // never reaches the block and a missing key changes nothing.
    int32_t speakerCount = b.speakerCount;
    int32_t sourceCount = b.pointCount;
    // Starts from the default layout and not from the block's layoutNumber, so a list without
    // "presetSpeakerSetup" asks for the default one.
    int32_t preset = P::kDefaultLayout;
    float lfe = 0.0f, distance = 0.0f, offsetX = 0.0f, offsetY = 0.0f;
    bool lfeRead = false, distanceRead = false, xRead = false, yRead = false;
    const int32_t consumed = Ts2PairScan::Walk(list, [&](Ts2PairScan& s) {
        for (int32_t k = 0; k < 2; ++k) {
            // The same key pattern fills two tables: side 0 the speakers, side 1 the points, which
            // are the file's sources.
            P::Speaker* entries = k == 0 ? b.speakers : b.points;
            for (int32_t i = 0; i < P::kMaxSpeakers; ++i) {
                s.Real(kNames.text[k][i][0].c_str(), entries[i].x);
                s.Real(kNames.text[k][i][1].c_str(), entries[i].y);
                int32_t flags = 0;
                // Either key can carry the flag, "flags" being asked first. Only the low eight
                // bits count: 256 gives false, 257 gives true.
                if (s.Int(kNames.text[k][i][2].c_str(), flags) || s.Int(kNames.text[k][i][3].c_str(), flags))
                    entries[i].flag = (flags & 0xFF) != 0;
            }
        }
        s.Int("numSpk", speakerCount);
        s.Int("numSrc", sourceCount);
        s.Real("lfeXOverFreq", b.option600);
        if (s.Real("lfeVolume", lfe))
            lfeRead = true;
        for (const Ts2FlatKey& k : kKeys)
            s.Real(k.name, b.values[k.index]);
        s.Real("amountAir", b.option602);
        s.Real("amountDelay", b.option601);
        s.Real("amountDoppler", b.option603);
        s.Choice("volumeAlgorithm", kAlgorithms, std::size(kAlgorithms), b.option604);
        s.Flag("useSpeakerDelays", b.option598);
        s.Flag("useAirAbsorption", b.option597);
        s.Flag("useDopplerEffect", b.option599);
        if (s.Real("offsetDistance", distance))
            distanceRead = true;
        if (s.Real("offsetX", offsetX))
            xRead = true;
        if (s.Real("offsetY", offsetY))
            yRead = true;
        s.Int("presetSpeakerSetup", preset);
        s.Version(version);
    });
    // Counts index tables of 16 entries.
    if (speakerCount >= 0 && speakerCount <= P::kMaxSpeakers)
        b.speakerCount = speakerCount;
    else
        LogTs2EffectDrop("speaker count out of range", "numSpk", speakerCount);
    if (sourceCount >= 0 && sourceCount <= P::kMaxSpeakers)
        b.pointCount = sourceCount;
    else
        LogTs2EffectDrop("source count out of range", "numSrc", sourceCount);
    // Comes after the count is settled, because the preset is loaded with the speakers and their
    // count. If it cannot be loaded, -1 marks that no numbered layout applies.
    if (P::LoadSpeakerPreset(b.speakers, b.speakerCount, preset))
        b.layoutNumber = preset;
    else
        b.layoutNumber = -1;
    // Versions before 0x0070 hold distances at half the present scale: an "offsetX" of 0.25 at
    // 0x0060 is stored as 0.5, and at 0x0070 as 0.25.
    const float scale = version < 0x0070 ? 2.0f : 1.0f;
    if (distanceRead)
        b.values[P::Distance] = distance * scale;
    if (xRead)
        b.values[P::XShift] = offsetX * scale;
    if (yRead)
        b.values[P::YShift] = offsetY * scale;
    // The low-frequency level changes at the same version as the offsets, but by the level curve
    // and not by a factor.
    if (lfeRead) {
        float& field = b.values[P::LFE];
        if (version < 0x0070)
            Ts2EffectDecibelsOf(field, lfe, field, "lfeVolume");
        else
            field = lfe;
    }
    return consumed;
}

// --- The slot

int32_t ReadTs2EffectSlot(BParFX& slot, const Ts2AttrList& slotList, const Ts2AttrList& kindList,
                          const Ts2EffectContext& context)
{
    int32_t classId = 0;
    uint8_t routersOpen = 0;
    uint16_t slotVersion = slot.revision;
    // The slot's common values are read before the kind is looked at, so bypass and levels take
    // effect even when the kind list names no known effect.
    const int32_t consumed = Ts2PairScan::Walk(slotList, [&](Ts2PairScan& s) {
        s.Flag("routersOpen", routersOpen);
        s.Int("classID", classId);
        s.Flag("bypass", slot.bypassed);
        s.Real("outLevel", slot.outputLevel);
        s.Real("outLevelDry", slot.dryLevel);
        s.Int("sendFXOutPartition", slot.selector);
        s.Version(slotVersion);
    });
    int32_t count = consumed;
    const int32_t type = Ts2EffectTypeOfKind(kindList.number);
    // A kind without an effect type ends here: the slot keeps its former effectType, and the count
    // covers the slot's own pairs only.
    if (type == BParFX::kNone)
        return count;
    slot.effectType = type;
    // Dispatches on the file's kind code, not on the type just stored, and adds each reader's
    // count to that of the slot.
    switch (kindList.number) {
    case kTs2KindFilter: count += ReadTs2Filter(slot.filter, kindList); break;
    case kTs2KindCompressor: count += ReadTs2Compressor(slot.compressor, kindList); break;
    case kTs2KindLimiter: count += ReadTs2Limiter(slot.limiter, kindList); break;
    case kTs2KindGainer: count += ReadTs2Gainer(slot.gainer, kindList); break;
    case kTs2KindInverter: count += ReadTs2Inverter(slot.inverter, kindList); break;
    case kTs2KindDyx: count += ReadTs2Dyx(slot.dyx, kindList); break;
    case kTs2KindSurroundPanner: count += ReadTs2SurroundPanner(slot.surroundPanner, kindList); break;
    case kTs2KindLoFi: count += ReadTs2LoFi(slot.lofi, kindList); break;
    case kTs2KindDistortion: count += ReadTs2Distortion(slot.distortion, kindList); break;
    case kTs2KindGrindle: {
        // "mix" fills the Clean slot here, while in the rotator's table below the same key fills
        // Wet. "bright" is a number in this kind but a flag in the chimer.
        static const Ts2FlatKey kKeys[] = {{"tone", BParFXGrindle::Tone},
                                           {"drive", BParFXGrindle::Drive},
                                           {"bass", BParFXGrindle::Bass},
                                           {"bright", BParFXGrindle::Bright},
                                           {"mix", BParFXGrindle::Clean}};
        uint16_t v = 0;
        count += ReadTs2FlatKind(slot.grindle.values, kKeys, kindList, v);
        break;
    }
    case kTs2KindRotator: {
        // "accelHi" and "accelLo" fill the treble and bass slots; the values are stored as read,
        // so the version stays in a local.
        static const Ts2FlatKey kKeys[] = {{"speed", BParFXRotator::Speed},
                                           {"balance", BParFXRotator::Balance},
                                           {"accelHi", BParFXRotator::AccelTreble},
                                           {"accelLo", BParFXRotator::AccelBass},
                                           {"distance", BParFXRotator::Distance},
                                           {"mix", BParFXRotator::Wet}};
        uint16_t v = 0;
        count += ReadTs2FlatKind(slot.rotator.values, kKeys, kindList, v);
        break;
    }
    case kTs2KindChimer: count += ReadTs2Chimer(slot.chimer, kindList); break;
    case kTs2KindCabinet: count += ReadTs2Cabinet(slot.cabinet, kindList); break;
    case kTs2KindShaper: count += ReadTs2Shaper(slot.shaper, kindList); break;
    case kTs2KindStereo: count += ReadTs2Stereo(slot.stereoSpread, kindList); break;
    case kTs2KindChorus: count += ReadTs2Chorus(slot.chorus, kindList); break;
    case kTs2KindFlanger: count += ReadTs2Flanger(slot.flanger, kindList); break;
    case kTs2KindPhaser: count += ReadTs2Phaser(slot.phaser, kindList); break;
    case kTs2KindReverb: count += ReadTs2Reverb(slot.reverb, kindList); break;
    case kTs2KindDelay: count += ReadTs2Delay(slot.delay, kindList); break;
    case kTs2KindSendLevels: count += ReadTs2SendLevels(slot.sendLevels, kindList); break;
    // The one reader that needs the context, since its impulse response is a file that has to be
    // located.
    case kTs2KindIRC: count += ReadTs2IRC(slot.irc, kindList, context); break;
    default: break;
    }
    return count;
}
