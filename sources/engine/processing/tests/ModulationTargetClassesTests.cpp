#include "engine/core/tests/EngineTestSupport.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parblocks/BParModBase.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/parblocks/BNoteValue.h"
#include "engine/processing/ModulationTargetClasses.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(ModulationTargetClasses, ClassesOfTargetIds)
{
    struct Case {
        int32_t id;
        bool amp, source, modulator, effect, send, extended;
    };
    const Case cases[] = {
        {0, false, false, false, false, false, false},   {2, true, false, false, false, false, false},
        {3, true, false, false, false, false, false},    {4, false, false, false, false, false, false},
        {6, false, true, false, false, false, false},    {18, false, true, false, false, false, false},
        {19, false, false, false, false, false, false},  {21, false, false, true, false, false, false},
        {23, false, false, true, false, false, false},   {24, false, false, false, false, false, false},
        {26, false, false, false, true, false, false},   {102, false, false, false, true, false, false},
        {103, false, false, false, true, true, false},   {127, false, false, false, true, true, false},
        {128, false, false, false, true, false, false},  {129, false, false, false, false, false, false},
        {131, false, false, true, false, false, false},  {162, false, false, true, false, false, false},
        {164, false, false, false, false, false, false}, {165, false, false, false, false, false, true},
        {166, false, true, false, false, false, true},   {167, false, true, false, false, false, true},
        {170, false, false, true, false, false, true},   {171, false, false, false, false, false, true},
        {173, false, false, true, false, false, true},   {204, false, false, true, false, false, true},
        {205, false, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(IsAmpTargetId(c.id), c.amp);
        EXPECT_EQ(IsSourceTargetId(c.id), c.source);
        EXPECT_EQ(IsModulatorTargetId(c.id), c.modulator);
        EXPECT_EQ(IsEffectTargetId(c.id), c.effect);
        EXPECT_EQ(IsSendTargetId(c.id), c.send);
        EXPECT_EQ(IsExtendedTargetId(c.id), c.extended);
    }
}

TEST(ModulationTargetClasses, MidiVariableLength)
{
    struct Case {
        uint32_t value;
        std::array<uint8_t, 4> bytes;
    };
    const Case cases[] = {
        {0, {0x00, 0, 0, 0}},           {0x40, {0x40, 0, 0, 0}},          {0x7F, {0x7F, 0, 0, 0}},
        {0x80, {0x81, 0x00, 0, 0}},     {0x2000, {0xC0, 0x00, 0, 0}},     {0x3FFF, {0xFF, 0x7F, 0, 0}},
        {0x4000, {0x81, 0x80, 0x00, 0}}, {0x1FFFFF, {0xFF, 0xFF, 0x7F, 0}}, {0x200000, {0x81, 0x80, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}}, {0x10000000, {0, 0, 0, 0}}, {0xFFFFFFFF, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        uint8_t buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        WriteMidiVariableLength(buffer, c.value);
        EXPECT_EQ((std::array<uint8_t, 4>{buffer[0], buffer[1], buffer[2], buffer[3]}), c.bytes) << c.value;
    }
}

TEST(ModulationTargetClasses, HexAndBits)
{
    const uint8_t bytes[8] = {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
    std::string text = "id ";
    AppendHex64(bytes, text);
    EXPECT_EQ(text, "id 0123456789abcdef");

    const uint8_t bits[2] = {0x81, 0x02};
    std::vector<int32_t> set;
    for (int32_t i = 0; i < 16; ++i)
        if (TestBit(bits, i))
            set.push_back(i);
    EXPECT_EQ(set, (std::vector<int32_t>{0, 7, 9}));
}

TEST(ModulationTargetClasses, GrindleRateCoefficients)
{
    BGrindleRateCoefficients c;
    c.SetSampleRate(44100.0f);
    EXPECT_FLOAT_EQ(c.omega, 6.283f / 44100.0f);
    EXPECT_EQ(c.decimation, 14);
    EXPECT_FLOAT_EQ(c.step, 1.0f / (32.0f * 14.0f));
    EXPECT_FLOAT_EQ(c.smoothing[0], 4.6f * 6.283f / 44100.0f);
    c.SetSampleRate(100.0f);
    EXPECT_EQ(c.decimation, 1);
    EXPECT_FLOAT_EQ(c.smoothing[1], 1.0f) << "coefficients stop at 1";
}

TEST(ModulationTargetClasses, ModuleValueRequests)
{
    // A descriptor with all conversions, unipolar, and one bipolar.
    int32_t plain = -1, bipolar = -1;
    for (int32_t id = 1; id <= 480 && (plain < 0 || bipolar < 0); ++id) {
        const BParameterDescriptor& d = ParameterDescriptorTable::Get(id);
        if (d.label == nullptr || !d.HasConversions() || d.FromText == nullptr || d.ToText == nullptr)
            continue;
        if (d.FromNormalized(1.0f) <= d.FromNormalized(0.0f))
            continue;
        int32_t& found = d.bipolar ? bipolar : plain;
        if (found < 0)
            found = id;
    }
    ASSERT_GT(plain, 0);
    const BParameterDescriptor& d = ParameterDescriptorTable::Get(plain);

    BModuleValueRequest request;
    request.descriptor = plain;
    request.kind = BModuleValueRequest::kPlain;
    EXPECT_EQ(request.ToValue(0.37f, nullptr, nullptr), 0.37f);
    request.kind = BModuleValueRequest::kNormalized;
    EXPECT_EQ(request.ToValue(0.25f, nullptr, nullptr), d.FromNormalized(0.25f));
    request.kind = 7;
    EXPECT_EQ(request.ToValue(0.25f, nullptr, nullptr), 0.0f);

    // A text beyond the range gives the nearer bound.
    request.kind = BModuleValueRequest::kText;
    char text[64];
    d.ToText(d.FromNormalized(0.5f), text, sizeof text);
    float parsed = 0.0f;
    ASSERT_TRUE(d.FromText(text, parsed));
    EXPECT_EQ(request.ToValue(0.0f, text, nullptr), parsed);
    EXPECT_EQ(request.ToValue(0.0f, "100000000", nullptr), d.FromNormalized(1.0f));
    EXPECT_EQ(request.ToValue(0.0f, "-100000000", nullptr), d.FromNormalized(0.0f));

    // A synced note value asks for a whole note count.
    BNoteValue note;
    note.synced = true;
    request.kind = BModuleValueRequest::kNormalized;
    EXPECT_EQ(request.ToValue(0.3f, nullptr, &note), std::round(note.FromNormalized(0.3f)));
    // A free note value converts the result into its unit at the tempo.
    note.synced = false;
    request.tempo = 90.0f;
    EXPECT_EQ(request.ToValue(0.25f, nullptr, &note), note.FromValue(d.FromNormalized(0.25f), 90.0f));

    if (bipolar > 0) {
        const BParameterDescriptor& b = ParameterDescriptorTable::Get(bipolar);
        request.descriptor = bipolar;
        request.bipolar = true;
        request.kind = BModuleValueRequest::kNormalized;
        EXPECT_EQ(request.ToValueBipolar(0.75f, nullptr, nullptr), b.FromNormalized(0.5f));
    }
}

// Predicates of an assignment's two shapes: the table is the first source,
// the curve the second; usesTable selects.
TEST(ModAssignmentSources, PredicatesFollowTheSelectedShape)
{
    BModAssignment a;
    EXPECT_FALSE(a.HasSource());
    EXPECT_FALSE(a.UsesSecondSource());
    EXPECT_FALSE(a.IsFirstSourceFlagged());

    a.UseCurve();
    EXPECT_TRUE(a.HasSource());
    EXPECT_TRUE(a.UsesSecondSource());
    a.shapeChanged = 1;
    EXPECT_FALSE(a.IsFirstSourceFlagged()); // no table yet

    a.UseTable();
    EXPECT_TRUE(a.HasSource());
    EXPECT_FALSE(a.UsesSecondSource()); // the curve exists but is not selected
    EXPECT_TRUE(a.IsFirstSourceFlagged());
    a.shapeChanged = 0;
    EXPECT_FALSE(a.IsFirstSourceFlagged());

    // The selector on the curve while only the table exists.
    a.curve.reset();
    a.usesTable = false;
    EXPECT_FALSE(a.HasSource());
    EXPECT_FALSE(a.UsesSecondSource());
    a.ClearShape();
    EXPECT_FALSE(a.HasSource());
}

using ZoneSample = EngineTest;

TEST_F(ZoneSample, ResidentOnlyWithASampleWhoseDataIsInMemory)
{
    BSamplePoolItem item(BPath(), BSample::kFileWav);
    BZone zone;
    EXPECT_FALSE(zone.IsSampleResident());
    zone.SetSample(&item);
    EXPECT_FALSE(zone.IsSampleResident());
    item.flags |= BSample::kFlagDataResident;
    EXPECT_TRUE(zone.IsSampleResident());
    zone.SetSample(nullptr);
    EXPECT_FALSE(zone.IsSampleResident());
}

using ProgramContainerOutput = EngineTest;

TEST_F(ProgramContainerOutput, ReferenceSelectsTheNthOutputOfItsChannelCount)
{
    BBank rack(nullptr);
    const int16_t channels[] = {2, 1, 2, 6, 2, 0, 2};
    for (int i = 0; i < 7; ++i)
        rack.GetOutputConfiguration().partitions[i].numChannels = channels[i];
    BProgramContainer slot(nullptr);
    auto ref = [](uint32_t id, uint32_t n) { return (id << 16) | n; };
    struct Case {
        uint32_t reference;
        int32_t index;
    };
    // Scanning stops at the first free output: the stereo output after it is never found.
    const Case cases[] = {{ref(2, 0), 0}, {ref(2, 1), 2}, {ref(2, 2), 4}, {ref(2, 3), 0},
                          {ref(1, 0), 1}, {ref(6, 0), 3}, {ref(8, 0), 0}, {ref(6, 1), 0}};
    for (const Case& c : cases) {
        slot.outputIndex = 77;
        slot.ResolveOutputReference(rack, c.reference);
        EXPECT_EQ(slot.outputIndex, c.index) << std::hex << c.reference;
    }
    // Without an engine's rack there is no output to name.
    slot.outputIndex = 77;
    slot.ResolveOutputReference(ref(2, 1));
    EXPECT_EQ(slot.outputIndex, 0);
}

} // namespace
