// Each block's parameter values must be the engine parameters whose names the
// reset table gives, in the block's field order; a value tied to the wrong
// parameter id would reset to (and be addressed as) another parameter.

#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParInternalMod.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

// One row of the comparison: the parameter ids a block class declares, next to the labels expected
// for them. Entry i of both lists describes the same value, so the order of the names matters as
// much as their spelling.
struct NamedBlock
{
    const char* block;
    // A view, not a copy: it points into the kParameterIds array of the block class.
    std::span<const int32_t> ids;
    // Borrowed pointers: the text must outlive the row. String literals do, and so do the strings
    // that Numbered keeps.
    std::vector<const char*> names;
};

// K appears in no function argument, so each call has to name the block class explicitly; the text
// in `block` serves failure messages only and isn't checked against K.
template <class K>
NamedBlock BlockNames(const char* block, std::vector<const char*> names)
{
    return {block, std::span<const int32_t>(K::kParameterIds), std::move(names)};
}

// Builds labels that differ only in a trailing number, with both ends included: ("Level ", 1, 8)
// gives "Level 1" to "Level 8". A first above last gives an empty list.
std::vector<const char*> Numbered(const char* prefix, int first, int last)
{
    // Owns the text behind the returned pointers until the program ends. Each string has its own
    // allocation because the vector moves its elements when it grows: a short string held directly
    // in it may store its characters inside the object, and the pointers handed out earlier would
    // then dangle. Nothing is removed, so each call adds its strings again.
    static std::vector<std::unique_ptr<std::string>> keep;
    std::vector<const char*> names;
    for (int i = first; i <= last; ++i)
    {
        keep.push_back(std::make_unique<std::string>(prefix + std::to_string(i)));
        names.push_back(keep.back()->c_str());
    }
    return names;
}

// The order follows the block's values: 8 plain levels, 16 with the SC prefix, then the PGM one,
// 25 names in all.
std::vector<const char*> SendLevelNames()
{
    std::vector<const char*> names = Numbered("Level ", 1, 8);
    // The list returned here goes away after the loop, but the characters it points to stay with
    // Numbered, so copying the bare pointers is enough.
    for (const char* name : Numbered("SC Level ", 1, 16))
        names.push_back(name);
    names.push_back("SC Level PGM");
    return names;
}

// The expected labels, one row per block class. Labels may repeat within a row: the Filter row has
// "Gain" at index 2 and again at index 17, so a label alone doesn't identify a value, and the test
// compares by position. A value inserted in the middle of a block needs its label at the same
// place here, or every later entry is compared with its neighbour's label.
std::vector<NamedBlock> NamedBlocks()
{
    return {
        BlockNames<BParFXDelay>("Delay", {"Time", "Feedback", "Damping", "Pan"}),
        BlockNames<BParFXChorus>("Chorus", {"Depth", "Speed", "Phase"}),
        BlockNames<BParFXFlanger>("Flanger", {"Color", "Depth", "Speed", "Phase", "Feedback"}),
        BlockNames<BParFXPhaser>("Phaser", {"Depth", "Speed", "Phase", "Feedback"}),
        BlockNames<BParFXSpirale>("Spirale",
            {"Rate", "Center", "Spread", "Feedback", "Mix", "Notches", "Amount", "Stereo", "Mod Mix"}),
        BlockNames<BParFXZephlan>("Zephlan",
            {"Amount", "Pitch", "Rate", "Width", "Mix", "Voices", "Feedback", "Damping", "Detune", "Offset"}),
        BlockNames<BParFXCantilo>("Cantilo", {"Amount", "Rate", "Delay", "Voices", "Width", "Feedback", "Mix"}),
        BlockNames<BParFXCoreCell>("CoreCell", Numbered("Knob ", 1, 10)),
        BlockNames<BParFXGainer>("Gainer", {"Gain"}),
        BlockNames<BParFXHilbertLimiter>("HilbertLimiter", {"Threshold", "Release", "Ceiling"}),
        BlockNames<BParFXTorquon>("Torquon",
            {"Input", "Saturate", "Compress", "Character", "Mix", "Attack", "Release"}),
        BlockNames<BParFXReverb>("Reverb", {"Pre Dly", "Size", "Color", "Stereo", "Damping"}),
        BlockNames<BParFXQuorinReverb>("QuorinReverb",
            {"Time", "Size", "Damping", "Mod", "Diff", "PreDelay", "HighCut", "LowShelf", "Stereo"}),
        BlockNames<BParFXPlateReverb>("PlateReverb", {"Decay", "Lo Shelf", "Hi Damp", "Pre Dly", "Stereo"}),
        BlockNames<BParFXEchoraDelay>("EchoraDelay",
            {"Time", "Feedback", "Low Cut", "High Cut", "Saturate", "Tape Age", "Flutter", "Quality", "Depth",
                "Rate", "BBD Type", "Amount", "Size", "Mod"}),
        BlockNames<BParFXIRC>("IRC", {"Pre Dly", "IR Size", "HighPass", "LowPass", "IR Size", "HighPass", "LowPass"}),
        BlockNames<BParFXLimiter>("Limiter", {"In Gain", "Release"}),
        BlockNames<BParFXCompressor>("Compressor", {"Threshold", "Ratio", "Attack", "Release"}),
        BlockNames<BParFXSurroundPanner>("SurroundPanner",
            {"LFE", "Size", "Diverge", "Distance", "Angle", "X Shift", "Y Shift"}),
        BlockNames<BParFXLoFi>("LoFi", {"Bits", "S.Rate", "Noise", "N.Color"}),
        BlockNames<BParFXShaper>("Shaper", {"Saturate"}),
        BlockNames<BParFXStereoSpread>("StereoSpread", {"Spread", "Pan"}),
        BlockNames<BParFXDistortion>("Distortion", {"Drive", "Damping"}),
        BlockNames<BParFXFilter>("Filter",
            {"Cutoff", "Reso", "Gain", "Bandw", "Talk", "Sharp", "Size", "Shift 2", "Shift 3", "Reso 2", "Reso 3",
                "Type 1", "Type 2", "Type 3", "Amt 1", "Amt 2", "Amt 3", "Gain", "Cutoff LP", "Cutoff HP",
                "Freq 1", "Bandw 1", "Gain 1", "Freq 2", "Bandw 2", "Gain 2", "Freq 3", "Bandw 3", "Gain 3"}),
        BlockNames<BParFXSendLevels>("SendLevels", SendLevelNames()),
        BlockNames<BParFXGrindle>("Grindle", {"Tone", "Drive", "Bass", "Bright", "Clean"}),
        BlockNames<BParFXRotator>("Rotator", {"Speed", "Balance", "Accel Trbl", "Accel Bass", "Distance", "Wet"}),
        BlockNames<BParFXChimer>("Chimer", {"Volume", "Treble", "Mid", "Bass"}),
        BlockNames<BParFXBounder>("Bounder", {"PreAmp", "Master", "Presence", "Treble", "Mid", "Bass"}),
        BlockNames<BParFXMako62>("Mako62",
            {"Rhythm", "Lead", "Bass", "Mid", "Treble", "Post Gain", "Reso", "Presence"}),
        BlockNames<BParFXCrateon>("Crateon",
            {"Norm Vol", "Brill Vol", "Bass", "Treble", "Tone Cut", "Trem Sp", "Trem Dpt"}),
        BlockNames<BParFXEmberline>("Emberline",
            {"Norm Pre", "Ovrd Pre", "Master", "Presence", "Depth", "Treble", "Mid", "Bass"}),
        BlockNames<BParFXLynxa>("Lynxa", {"Volume", "Distortion", "Filter", "Bass", "Balls", "Treble", "Tone"}),
        BlockNames<BParFXGnarlix>("Gnarlix", {"Volume", "Tone", "Drive", "Bass", "Mid", "Treble"}),
        BlockNames<BParFXHowlo>("Howlo", {"Pedal"}),
        BlockNames<BParFXCabinet>("Cabinet", {"Size", "Air", "Treble", "Bass"}),
        BlockNames<BParFXTape>("Tape", {"Gain", "Warmth", "HF Rolloff"}),
        BlockNames<BParFXTrans>("Trans", {"Attack", "Sustain", "Input"}),
        BlockNames<BParFXFBComp>("FBComp", {"Input", "Makeup", "Attack", "Release", "Ratio", "Mix", "Amount"}),
        BlockNames<BParFXDIVOVA>("DIVOVA",
            {"LF Gain", "LF Frq", "LMF Gain", "LMF Frq", "LMF Q", "HMF Gain", "HMF Frq", "HMF Q", "HF Gain",
                "HF Frq"}),
        BlockNames<BParFXSSLGBusComp>("SSLGBusComp", {"Threshold", "Makeup", "Attack", "Release", "Ratio", "Mix"}),
        BlockNames<BParLFO>("LFO", {"Fade In", "Freq", "PW", "Phase", "Sine", "Rect", "Tri", "Saw", "Rand"}),
        BlockNames<BParEnv_AHDSR>("Envelope", {"Sustain", "Attack", "Hold", "Decay", "Release", "Curve"}),
        BlockNames<BParEnv_DBD>("DBD envelope", {"Break", "Decay 1", "Decay 2"}),
        BlockNames<BParEnvF>("EnvelopeFollower", {"Attack", "Decay", "Gain", "Adapt"}),
        BlockNames<BParGlide>("Glide", {"Speed"}),
    };
}

// Looks up the label of each id a block declares and compares it with the expected one at the same
// index, so two differently labelled ids that change places are both reported.
TEST(ParBlockDefaults, ValuesAreTheNamedParametersInFieldOrder)
{
    for (const NamedBlock& block : NamedBlocks())
    {
        // Adds the block's name to every failure in this pass; the value index alone would fit any
        // block.
        SCOPED_TRACE(block.block);
        // The loop below indexes both lists by the ids' size, so unequal lengths must stop here. A
        // fatal failure leaves the whole test, and the blocks after this one aren't checked.
        ASSERT_EQ(block.ids.size(), block.names.size());
        for (size_t i = 0; i < block.ids.size(); ++i)
        {
            // An id without a label ends the test at the null check; the comparison after it is by
            // characters, since the two pointers come from different places.
            const char* label = GetParameterLabel(block.ids[i]);
            ASSERT_NE(label, nullptr) << "value " << i;
            EXPECT_STREQ(label, block.names[i]) << "value " << i << ", parameter " << block.ids[i];
        }
    }
}

TEST(ParBlockDefaults, SlotLevelsAndFixedMorphValues)
{
    auto fx = std::make_unique<BParFX>();
    // Neither value is the expected one (0.7 against 0, 0.2 against 1), so the checks below hold
    // only if SetDefaults writes both.
    fx->dyx.values[BParFXDYX::Morph] = 0.7f;
    fx->dyx.values[BParFXDYX::Amount] = 0.2f;
    fx->SetDefaults();

    // The labels pin down which parameters the two ids stand for. The levels are then compared
    // with the defaults looked up for these ids, so a changed default needs no edit here.
    EXPECT_STREQ(GetParameterLabel(ParameterId::insert_effect_output_gain), "Output");
    EXPECT_STREQ(GetParameterLabel(ParameterId::send_effect_dry_level), "Dry");
    EXPECT_EQ(fx->outputLevel, GetParameterDefault(ParameterId::insert_effect_output_gain));
    EXPECT_EQ(fx->dryLevel, GetParameterDefault(ParameterId::send_effect_dry_level));
    // The morph filter starts unmorphed and fully dry, whatever its
    // descriptors would suggest.
    EXPECT_EQ(fx->dyx.values[BParFXDYX::Morph], 0.0f);
    // Written as plain numbers, unlike the two levels above, because these values don't follow a
    // parameter default.
    EXPECT_EQ(fx->dyx.values[BParFXDYX::Amount], 1.0f);
    EXPECT_EQ(fx->dyx.mapId, -1);
    EXPECT_FALSE(fx->dyx.flag);
}

} // namespace
