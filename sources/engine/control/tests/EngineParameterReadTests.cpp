#include "../../parameters/tests/ParameterAccessTestSupport.h"

#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parblocks/BModTable.h"
#include "engine/patch/BProgramContainer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace {

// One id at one address, with the field it must reach.
struct FieldCase {
    const char* name;
    int32_t id;
    int32_t programIndex;
    int32_t groupIndex;
    int32_t slotIndex;
    int32_t genericIndex;
    std::function<float&(ParameterAccessTest&)> field;
};

class EngineParameterRead : public ParameterAccessTest {
public:
    void SetUp() override
    {
        ParameterAccessTest::SetUp();
        BGroup& g = Group(1);
        g.sourceMode.sourceMode = BParSrcMode::kToneMachine;
        Fill(g.insertEffects, 2, BParFX::kFilter, 22);
        Fill(g.insertEffects, 3, BParFX::kDistortion);
        FillInternal(g, 4, BParInternalMod::kEnvelope);
        FillExternal(g, 5);
        Fill(program_->mainBus.effects, 0, BParFX::kSpirale);
        Fill(program_->sendEffects, 1, BParFX::kDelay);
        Fill(program_->buses[0].effects, 6, BParFX::kLimiter);
        Fill(program_->auxBus.effects, 7, BParFX::kCompressor);
        FillOutput(engine_->GetRack()->GetOutputConfiguration().partitions[kOutput].effects[3], BParFX::kPlateReverb);
    }

    BParFX& OutputSlot() { return engine_->GetRack()->GetOutputConfiguration().partitions[kOutput].effects[3]; }
};

const int32_t kOutputProgram = 8192 + ParameterAccessTest::kOutput;

// Each case stores a value that its text shows exactly enough to be read
// back, then goes through every kind.
const FieldCase kCases[] = {
    {"group smooth", 2, 0, 1, 0, -1, [](auto& t) -> float& { return t.Group(1).sourceMode.smooth; }},
    {"group speed", 9, 0, 1, 0, -1, [](auto& t) -> float& { return t.Group(1).sourceMode.speed; }},
    {"group insert gain", 21, 0, 1, 3, -1,
     [](auto& t) -> float& { return t.Group(1).insertEffects.Get(3)->outputLevel; }},
    {"group filter resonance", 26, 0, 1, 2, -1,
     [](auto& t) -> float& { return t.Group(1).insertEffects.Get(2)->filter.values[BParFXFilter::Reso]; }},
    {"group distortion drive", 70, 0, 1, 3, -1,
     [](auto& t) -> float& { return t.Group(1).insertEffects.Get(3)->distortion.values[BParFXDistortion::Drive]; }},
    {"group volume", 411, 0, 1, 0, -1, [](auto& t) -> float& { return t.Group(1).volume; }},
    {"group pan", 412, 0, 1, 0, -1, [](auto& t) -> float& { return t.Group(1).pan; }},
    {"envelope attack", 434, 0, 1, 4, -1,
     [](auto& t) -> float& {
         return t.Group(1).internalModulators.Get(4)->env.ahdsr.values[BParEnv_AHDSR::Attack];
     }},
    {"internal intensity", 469, 0, 1, 4, 0,
     [](auto& t) -> float& { return t.Group(1).internalModulators.Get(4)->assignments[0].intensity; }},
    {"external intensity", 469, 0, 1, 16 + 5, 0,
     [](auto& t) -> float& { return t.Group(1).externalModulators.Get(5)->assignments[0].intensity; }},
    {"instrument volume", 411, 0, -1, 0, -1, [](auto& t) -> float& { return t.program_->volume; }},
    {"instrument pan", 412, 0, -1, 0, -1, [](auto& t) -> float& { return t.program_->pan; }},
    {"main chain spirale mix", 238, 0, -1, 0, 1,
     [](auto& t) -> float& { return t.program_->mainBus.effects.Get(0)->spirale.values[BParFXSpirale::Mix]; }},
    {"send slot delay feedback", 399, 0, -1, 1, 2,
     [](auto& t) -> float& { return t.program_->sendEffects.Get(1)->delay.values[BParFXDelay::Feedback]; }},
    {"send slot return", 327, 0, -1, 1, 0,
     [](auto& t) -> float& { return t.program_->sendEffects.Get(1)->outputLevel; }},
    {"bus chain limiter", 217, 0, -1, 6, 3,
     [](auto& t) -> float& { return t.program_->buses[0].effects.Get(6)->limiter.values[BParFXLimiter::Release]; }},
    {"aux chain compressor", 174, 0, -1, 7, 20,
     [](auto& t) -> float& {
         return t.program_->auxBus.effects.Get(7)->compressor.values[BParFXCompressor::Ratio];
     }},
    {"bus volume", 418, 0, -1, 0, 3 + 15, [](auto& t) -> float& { return t.program_->buses[15].volume; }},
    {"rack slot pan", 423, 0, -1, 0, -1,
     [](auto& t) -> float& { return t.engine_->GetRack()->GetSlot(0)->pan; }},
    {"rack aux level", 427, 0, -1, 0, -1,
     [](auto& t) -> float& { return t.engine_->GetRack()->slotSendLevels[0][2]; }},
    {"output insert gain", 21, kOutputProgram, -1, 3, -1,
     [](auto& t) -> float& { return static_cast<EngineParameterRead&>(t).OutputSlot().outputLevel; }},
    {"output plate decay", 389, kOutputProgram, -1, 3, -1,
     [](auto& t) -> float& {
         return static_cast<EngineParameterRead&>(t).OutputSlot().plateReverb.values[BParFXPlateReverb::Decay];
     }},
};

TEST_F(EngineParameterRead, EveryKindReadsAndWritesBackTheSameField)
{
    for (const FieldCase& c : kCases) {
        SCOPED_TRACE(c.name);
        float& field = c.field(*this);
        // A value inside the range, on the descriptor's default when it has one.
        float minimum = 0.0f;
        float maximum = 0.0f;
        GetParameterRange(c.id, minimum, maximum);
        const float value = std::clamp(GetParameterDefault(c.id), minimum, maximum);
        field = value;

        auto get = [&](int32_t kind) { return Get(c.id, kind, c.slotIndex, c.groupIndex, c.genericIndex, c.programIndex); };
        auto set = [&](int32_t kind, const BParameterCell& cell) {
            return engine_->SetEngineParameter(c.programIndex, c.id, kind, &cell, c.slotIndex, c.groupIndex,
                                               c.genericIndex, true, false, true, false);
        };

        EXPECT_EQ(get(kValueApplies).GetByte(), 1);
        const BParameterCell plain = get(kValuePlain);
        EXPECT_FLOAT_EQ(plain.GetFloat(), value);

        // The field moves away and each kind brings it back.
        const float elsewhere = value == maximum ? minimum : maximum;
        field = elsewhere;
        ASSERT_EQ(set(kValuePlain, plain), kParameterWriteDone);
        EXPECT_FLOAT_EQ(field, value);

        const BParameterCell normalized = get(kValueNormalized);
        EXPECT_GE(normalized.GetFloat(), 0.0f);
        EXPECT_LE(normalized.GetFloat(), 1.0f);
        field = elsewhere;
        ASSERT_EQ(set(kValueNormalized, normalized), kParameterWriteDone);
        EXPECT_NEAR(field, value, 1e-4f * std::max(1.0f, std::fabs(value)));

        field = value;
        const std::string text = get(kValueText).GetText();
        field = elsewhere;
        ASSERT_EQ(set(kValueText, BParameterCell::Text(text.c_str())), kParameterWriteDone) << text;
        // The display text is rounded: reading the written value shows it again.
        EXPECT_EQ(std::string(get(kValueText).GetText()), text);

        // "Applies" is read only.
        field = value;
        EXPECT_EQ(set(kValueApplies, BParameterCell::Byte(1)), kParameterWriteValueRefused);
        EXPECT_FLOAT_EQ(field, value);
    }
}

// Every id of the catalogue, at every address kind, with the objects filled:
// reading in every kind is safe, and writing the plain value back leaves the
// value as it was.
TEST_F(EngineParameterRead, EveryIdReadsAndWritesBackItsPlainValueAtEveryLevel)
{
    struct Address {
        int32_t program;
        int32_t group;
        int32_t slot;
        int32_t generic;
    };
    const Address addresses[] = {
        {0, 1, 2, 0}, {0, 1, 3, 0}, {0, 1, 4, 0}, {0, 1, 21, 0}, {0, 1, 5, 0},   // group slots
        {0, -1, 0, 1}, {0, -1, 1, 2}, {0, -1, 6, 3}, {0, -1, 7, 20},           // instrument chains
        {0, -1, 0, -1}, {kOutputProgram, -1, 3, 0}, {kOutputProgram, -1, 9, 0}, // slot, output
        {1, -1, 0, 0}, {8191, 0, 0, 0}, {-5, 0, 0, 0}, {9000, -1, 0, 0},       // nothing there
    };
    for (const Address& a : addresses) {
        for (int32_t id = -2; id <= 10960; ++id) {
            if (id == 596 || id == 683 || id == 708)
                continue;  // a read that clears, and requests that store nothing
            BParameterCell cell;
            for (int32_t kind : {0, 1, 2, 3, 4, 9}) {
                engine_->GetEngineParameter(&cell, a.program, id, kind, a.slot, a.group, a.generic);
                if (kind == kValueText) {
                    ASSERT_NE(cell.GetText(), nullptr) << id;
                }
            }
            const BParameterCell before = Get(id, kValuePlain, a.slot, a.group, a.generic, a.program);
            engine_->SetEngineParameter(a.program, id, kValuePlain, &before, a.slot, a.group, a.generic, true, false,
                                        true, false);
            const BParameterCell after = Get(id, kValuePlain, a.slot, a.group, a.generic, a.program);
            if (id == 413) {
                EXPECT_NEAR(after.GetFloat(), before.GetFloat(), 1e-5f);
            } else {
                EXPECT_EQ(std::memcmp(before.bytes, after.bytes, sizeof before.bytes), 0)
                    << "id " << id << " program " << a.program << " group " << a.group << " slot " << a.slot;
            }
        }
    }
}

TEST_F(EngineParameterRead, AnswersForMissingObjectsAndOtherLevels)
{
    // Id 2 exists in tone machine mode only.
    Group(0).sourceMode.sourceMode = BParSrcMode::kSampler;
    EXPECT_EQ(Get(2, kValueApplies, 0, 0).GetByte(), 0);
    EXPECT_EQ(Get(2, kValueApplies, 0, 1).GetByte(), 1);
    EXPECT_EQ(Get(2, kValuePlain, 0, 0).GetInt(), 0);
    EXPECT_STREQ(Get(2, kValueText, 0, 0).GetText(), "");
    // Not a parameter of an instrument: reads 0 while "applying".
    EXPECT_EQ(Get(2, kValueApplies, 0, -1).GetByte(), 1);
    EXPECT_EQ(Get(2, kValuePlain, 0, -1).GetInt(), 0);
    // Numbers that name nothing do not apply anywhere.
    for (int32_t id : {475, 503, 3272, 20000}) {
        EXPECT_EQ(Get(id, kValueApplies, 0, -1).GetByte(), 0) << id;
        EXPECT_EQ(Get(id, kValueApplies, 0, 1).GetByte(), 0) << id;
    }
    // A group index past the groups reads the instrument.
    EXPECT_FLOAT_EQ(Get(411, kValuePlain, 0, 3).GetFloat(), program_->volume);

    // An empty slot: "on", type 0, not bypassed, option -1.
    for (int32_t kind : {1, 2, 4}) {
        EXPECT_EQ(Get(20, kind, 0, 1).GetByte(), 1) << kind;
        EXPECT_EQ(Get(557, kind, 0, 1).GetInt(), 0) << kind;
        EXPECT_EQ(Get(559, kind, 0, 1).GetByte(), 0) << kind;
        EXPECT_EQ(Get(637, kind, 5, -1, 0).GetInt(), -1) << kind;
    }
    // A text is a text whatever the id holds.
    EXPECT_STREQ(Get(20, kValueText, 0, 1).GetText(), "1");
    EXPECT_STREQ(Get(557, kValueText, 3, 1).GetText(), "11");

    // Id 234 is an instrument effect: at group level it does not apply even
    // in a slot that could hold it; on the main chain it reads the rate.
    Fill(Group(1).insertEffects, 6, BParFX::kSpirale).spirale.values[BParFXSpirale::Rate] = 0.25f;
    EXPECT_EQ(Get(234, kValuePlain, 6, 1).GetInt(), 0);
    program_->mainBus.effects.Get(0)->spirale.values[BParFXSpirale::Rate] = 0.75f;
    EXPECT_FLOAT_EQ(Get(234, kValuePlain, 0, -1, 0).GetFloat(), 0.75f);

    // Send ids: selector 2 reaches the send slot, 1 the main chain's slot.
    Fill(program_->mainBus.effects, 1, BParFX::kDelay).delay.values[BParFXDelay::Time] = 100.0f;
    program_->sendEffects.Get(1)->delay.values[BParFXDelay::Time] = 200.0f;
    EXPECT_FLOAT_EQ(Get(396, kValuePlain, 1, -1, 2).GetFloat(), 200.0f);
    EXPECT_FLOAT_EQ(Get(396, kValuePlain, 1, -1, 1).GetFloat(), 100.0f);

    // Bus ids need a generic index of 3..18.
    program_->buses[0].volume = 0.3f;
    EXPECT_FLOAT_EQ(Get(418, kValuePlain, 0, -1, 3).GetFloat(), 0.3f);
    EXPECT_EQ(Get(418, kValueApplies, 0, -1, 19).GetByte(), 0);

    // An output channel not in use and an output insert slot past 3 name nothing.
    EXPECT_EQ(Get(21, kValueApplies, 3, -1, 0, 8192).GetByte(), 0);
    EXPECT_EQ(Get(21, kValueApplies, 4, -1, 0, kOutputProgram).GetByte(), 0);
    EXPECT_EQ(Get(21, kValueApplies, 3, -1, 0, kOutputProgram).GetByte(), 1);
}

TEST_F(EngineParameterRead, SpecialReads)
{
    BGroup& g = Group(1);
    // The group's load meter shows only while the group sounds.
    g.sourceMode.sourceLoad = 0.5f;
    EXPECT_FLOAT_EQ(Get(16, kValuePlain, 0, 1).GetFloat(), -1.0f);
    services_.activeVoices = 1;
    EXPECT_FLOAT_EQ(Get(16, kValuePlain, 0, 1).GetFloat(), 0.5f);
    EXPECT_FLOAT_EQ(Get(16, kValueNormalized, 0, -1).GetFloat(), -1.0f);  // unconverted

    // Tune: stored as a ratio, read in octaves.
    g.tune = 2.0f;
    EXPECT_NEAR(Get(413, kValuePlain, 0, 1).GetFloat(), 1.0f, 1e-6f);

    // The return gain reads at most 4.
    program_->sendEffects.Get(1)->outputLevel = 9.0f;
    EXPECT_FLOAT_EQ(Get(328, kValuePlain, 1, -1, 0).GetFloat(), 4.0f);
    EXPECT_FLOAT_EQ(Get(327, kValuePlain, 1, -1, 0).GetFloat(), 9.0f);

    // The signed intensities.
    BModAssignment& entry = g.internalModulators.Get(4)->assignments[0];
    entry.intensity = 0.25f;
    entry.flags = BModAssignment::kFlagInverted;
    EXPECT_FLOAT_EQ(Get(472, kValuePlain, 4, 1, 0).GetFloat(), -0.25f);
    g.externalModulators.Get(5)->assignments[0].intensity = 0.5f;
    EXPECT_FLOAT_EQ(Get(473, kValuePlain, 5, 1, 0).GetFloat(), 0.5f);

    // A pitch target's intensity shows in semitones.
    entry.targetKind = 6;
    entry.intensity = 0.5f;
    EXPECT_STREQ(Get(469, kValueText, 4, 1, 0).GetText(), "  6.0");

    // Kind 21 with its second flag reads 224.
    entry.targetKind = 21;
    entry.flags |= BModAssignment::kFlagPresentedAs224;
    EXPECT_EQ(Get(697, kValuePlain, 4, 1, 0).GetInt(), 224);

    // The surround panner's change flag is reported once.
    BParFX& panner = Fill(g.insertEffects, 0, BParFX::kSurroundPanner);
    panner.surroundPanner.layoutChanged = true;
    EXPECT_EQ(Get(596, kValuePlain, 0, 1).GetByte(), 1);
    EXPECT_EQ(Get(596, kValuePlain, 0, 1).GetByte(), 0);

    // The speed lock reads as unit 22.
    g.sourceMode.speedLock = true;
    EXPECT_EQ(Get(532, kValuePlain, 0, 1).GetInt(), 22);

    // A synced attack reads its count.
    BParEnv_AHDSR& ahdsr = g.internalModulators.Get(4)->env.ahdsr;
    ahdsr.attackSync.SetUnitCode(BNoteValue::kQuarterCode);
    ahdsr.values[BParEnv_AHDSR::Attack] = 3.0f;
    EXPECT_STREQ(Get(434, kValueText, 4, 1).GetText(), "   3");
    EXPECT_NEAR(Get(434, kValueNormalized, 4, 1).GetFloat(), 2.0f / 11.0f, 1e-6f);
    EXPECT_EQ(Get(674, kValuePlain, 4, 1).GetInt(), BNoteValue::kQuarterCode);

    // The dynamics table entry, copied as stored.
    g.dynamics.values[63] = 0.125f;
    EXPECT_FLOAT_EQ(Get(415, kValueNormalized, 63, 1).GetFloat(), 0.125f);
    EXPECT_EQ(Get(415, kValuePlain, 64, 1).GetInt(), 0);
}

TEST_F(EngineParameterRead, TheLoFiSampleRateShowsAtTheEnginesRate)
{
    BParFX& lofi = Fill(Group(1).insertEffects, 2, BParFX::kLoFi);
    lofi.lofi.values[BParFXLoFi::SampleRate] = 0.5f;
    struct Case {
        float rate;
        const char* text;
    };
    // The last read leaves the shared display rate at the default.
    for (const Case& c : {Case{48000.0f, " 24.0k"}, Case{96000.0f, " 48.0k"}, Case{44100.0f, " 22.1k"}}) {
        engine_->SetSampleRate(c.rate);
        EXPECT_STREQ(Get(159, kValueText, 2, 1).GetText(), c.text) << c.rate;
    }
}

TEST_F(EngineParameterRead, ScriptControlsReadThroughTheScriptEngine)
{
    services_.controls[{1, kScriptKnob, 5}] = {250, 0, 1000, ""};
    services_.controls[{0, kScriptSlider, 0}] = {30, 10, 50, ""};
    const int32_t knob = 712 + 512 + 5;
    EXPECT_FLOAT_EQ(Get(knob, kValueNormalized, 1).GetFloat(), 0.25f);
    EXPECT_FLOAT_EQ(Get(knob, kValuePlain, 1).GetFloat(), 250.0f);
    EXPECT_STREQ(Get(knob, kValueText, 1).GetText(), "250");
    services_.controls[{1, kScriptKnob, 5}].text = "quarter";
    EXPECT_STREQ(Get(knob, kValueText, 1).GetText(), "quarter");
    EXPECT_FLOAT_EQ(Get(3274, kValueNormalized, 0).GetFloat(), 0.5f);
    EXPECT_FLOAT_EQ(Get(3274, kValuePlain, 0).GetFloat(), 30.0f);

    // A control past the script's count, a script slot past 4, a group address.
    EXPECT_EQ(Get(knob + 1, kValueApplies, 1).GetByte(), 0);
    EXPECT_EQ(Get(knob, kValueApplies, 5).GetByte(), 0);
    EXPECT_EQ(Get(knob, kValuePlain, 1, 0).GetInt(), 0);
}

} // namespace
