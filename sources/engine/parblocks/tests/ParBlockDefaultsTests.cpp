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

struct NamedBlock
{
    const char* block;
    std::span<const int32_t> ids;
    std::vector<const char*> names;
};

template <class K>
NamedBlock Names(const char* block, std::vector<const char*> names)
{
    return {block, std::span<const int32_t>(K::kParameterIds), std::move(names)};
}

std::vector<const char*> Numbered(const char* prefix, int first, int last)
{
    static std::vector<std::unique_ptr<std::string>> keep;
    std::vector<const char*> names;
    for (int i = first; i <= last; ++i)
    {
        keep.push_back(std::make_unique<std::string>(prefix + std::to_string(i)));
        names.push_back(keep.back()->c_str());
    }
    return names;
}

std::vector<const char*> SendLevelNames()
{
    std::vector<const char*> names = Numbered("Level ", 1, 8);
    for (const char* name : Numbered("SC Level ", 1, 16))
        names.push_back(name);
    names.push_back("SC Level PGM");
    return names;
}

std::vector<NamedBlock> NamedBlocks()
{
    return {
        Names<BParFXDelay>("Delay", {"Time", "Feedback", "Damping", "Pan"}),
        Names<BParFXChorus>("Chorus", {"Depth", "Speed", "Phase"}),
        Names<BParFXFlanger>("Flanger", {"Color", "Depth", "Speed", "Phase", "Feedback"}),
        Names<BParFXPhaser>("Phaser", {"Depth", "Speed", "Phase", "Feedback"}),
        Names<BParFXSpirale>("Spirale",
            {"Rate", "Center", "Spread", "Feedback", "Mix", "Notches", "Amount", "Stereo", "Mod Mix"}),
        Names<BParFXZephlan>("Zephlan",
            {"Amount", "Pitch", "Rate", "Width", "Mix", "Voices", "Feedback", "Damping", "Detune", "Offset"}),
        Names<BParFXCantilo>("Cantilo", {"Amount", "Rate", "Delay", "Voices", "Width", "Feedback", "Mix"}),
        Names<BParFXCoreCell>("CoreCell", Numbered("Knob ", 1, 10)),
        Names<BParFXGainer>("Gainer", {"Gain"}),
        Names<BParFXHilbertLimiter>("HilbertLimiter", {"Threshold", "Release", "Ceiling"}),
        Names<BParFXTorquon>("Torquon",
            {"Input", "Saturate", "Compress", "Character", "Mix", "Attack", "Release"}),
        Names<BParFXReverb>("Reverb", {"Pre Dly", "Size", "Color", "Stereo", "Damping"}),
        Names<BParFXQuorinReverb>("QuorinReverb",
            {"Time", "Size", "Damping", "Mod", "Diff", "PreDelay", "HighCut", "LowShelf", "Stereo"}),
        Names<BParFXPlateReverb>("PlateReverb", {"Decay", "Lo Shelf", "Hi Damp", "Pre Dly", "Stereo"}),
        Names<BParFXEchoraDelay>("EchoraDelay",
            {"Time", "Feedback", "Low Cut", "High Cut", "Saturate", "Tape Age", "Flutter", "Quality", "Depth",
                "Rate", "BBD Type", "Amount", "Size", "Mod"}),
        Names<BParFXIRC>("IRC", {"Pre Dly", "IR Size", "HighPass", "LowPass", "IR Size", "HighPass", "LowPass"}),
        Names<BParFXLimiter>("Limiter", {"In Gain", "Release"}),
        Names<BParFXCompressor>("Compressor", {"Threshold", "Ratio", "Attack", "Release"}),
        Names<BParFXSurroundPanner>("SurroundPanner",
            {"LFE", "Size", "Diverge", "Distance", "Angle", "X Shift", "Y Shift"}),
        Names<BParFXLoFi>("LoFi", {"Bits", "S.Rate", "Noise", "N.Color"}),
        Names<BParFXShaper>("Shaper", {"Saturate"}),
        Names<BParFXStereoSpread>("StereoSpread", {"Spread", "Pan"}),
        Names<BParFXDistortion>("Distortion", {"Drive", "Damping"}),
        Names<BParFXFilter>("Filter",
            {"Cutoff", "Reso", "Gain", "Bandw", "Talk", "Sharp", "Size", "Shift 2", "Shift 3", "Reso 2", "Reso 3",
                "Type 1", "Type 2", "Type 3", "Amt 1", "Amt 2", "Amt 3", "Gain", "Cutoff LP", "Cutoff HP",
                "Freq 1", "Bandw 1", "Gain 1", "Freq 2", "Bandw 2", "Gain 2", "Freq 3", "Bandw 3", "Gain 3"}),
        Names<BParFXSendLevels>("SendLevels", SendLevelNames()),
        Names<BParFXGrindle>("Grindle", {"Tone", "Drive", "Bass", "Bright", "Clean"}),
        Names<BParFXRotator>("Rotator", {"Speed", "Balance", "Accel Trbl", "Accel Bass", "Distance", "Wet"}),
        Names<BParFXChimer>("Chimer", {"Volume", "Treble", "Mid", "Bass"}),
        Names<BParFXBounder>("Bounder", {"PreAmp", "Master", "Presence", "Treble", "Mid", "Bass"}),
        Names<BParFXMako62>("Mako62",
            {"Rhythm", "Lead", "Bass", "Mid", "Treble", "Post Gain", "Reso", "Presence"}),
        Names<BParFXCrateon>("Crateon",
            {"Norm Vol", "Brill Vol", "Bass", "Treble", "Tone Cut", "Trem Sp", "Trem Dpt"}),
        Names<BParFXEmberline>("Emberline",
            {"Norm Pre", "Ovrd Pre", "Master", "Presence", "Depth", "Treble", "Mid", "Bass"}),
        Names<BParFXLynxa>("Lynxa", {"Volume", "Distortion", "Filter", "Bass", "Balls", "Treble", "Tone"}),
        Names<BParFXGnarlix>("Gnarlix", {"Volume", "Tone", "Drive", "Bass", "Mid", "Treble"}),
        Names<BParFXHowlo>("Howlo", {"Pedal"}),
        Names<BParFXCabinet>("Cabinet", {"Size", "Air", "Treble", "Bass"}),
        Names<BParFXTape>("Tape", {"Gain", "Warmth", "HF Rolloff"}),
        Names<BParFXTrans>("Trans", {"Attack", "Sustain", "Input"}),
        Names<BParFXFBComp>("FBComp", {"Input", "Makeup", "Attack", "Release", "Ratio", "Mix", "Amount"}),
        Names<BParFXDIVOVA>("DIVOVA",
            {"LF Gain", "LF Frq", "LMF Gain", "LMF Frq", "LMF Q", "HMF Gain", "HMF Frq", "HMF Q", "HF Gain",
                "HF Frq"}),
        Names<BParFXSSLGBusComp>("SSLGBusComp", {"Threshold", "Makeup", "Attack", "Release", "Ratio", "Mix"}),
        Names<BParLFO>("LFO", {"Fade In", "Freq", "PW", "Phase", "Sine", "Rect", "Tri", "Saw", "Rand"}),
        Names<BParEnv_AHDSR>("Envelope", {"Sustain", "Attack", "Hold", "Decay", "Release", "Curve"}),
        Names<BParEnv_DBD>("DBD envelope", {"Break", "Decay 1", "Decay 2"}),
        Names<BParEnvF>("EnvelopeFollower", {"Attack", "Decay", "Gain", "Adapt"}),
        Names<BParGlide>("Glide", {"Speed"}),
    };
}

TEST(ParBlockDefaults, ValuesAreTheNamedParametersInFieldOrder)
{
    for (const NamedBlock& block : NamedBlocks())
    {
        SCOPED_TRACE(block.block);
        ASSERT_EQ(block.ids.size(), block.names.size());
        for (size_t i = 0; i < block.ids.size(); ++i)
        {
            const char* label = GetParameterLabel(block.ids[i]);
            ASSERT_NE(label, nullptr) << "value " << i;
            EXPECT_STREQ(label, block.names[i]) << "value " << i << ", parameter " << block.ids[i];
        }
    }
}

TEST(ParBlockDefaults, SlotLevelsAndFixedMorphValues)
{
    auto fx = std::make_unique<BParFX>();
    fx->dyx.values[BParFXDYX::Morph] = 0.7f;
    fx->dyx.values[BParFXDYX::Amount] = 0.2f;
    fx->SetDefaults();

    EXPECT_STREQ(GetParameterLabel(ParameterId::insert_effect_output_gain), "Output");
    EXPECT_STREQ(GetParameterLabel(ParameterId::send_effect_dry_level), "Dry");
    EXPECT_EQ(fx->outputLevel, GetParameterDefault(ParameterId::insert_effect_output_gain));
    EXPECT_EQ(fx->dryLevel, GetParameterDefault(ParameterId::send_effect_dry_level));
    // The morph filter starts unmorphed and fully dry, whatever its
    // descriptors would suggest.
    EXPECT_EQ(fx->dyx.values[BParFXDYX::Morph], 0.0f);
    EXPECT_EQ(fx->dyx.values[BParFXDYX::Amount], 1.0f);
    EXPECT_EQ(fx->dyx.mapId, -1);
    EXPECT_FALSE(fx->dyx.flag);
}

} // namespace
