// Which values of a filter block reach which filter parameter, by subtype,
// and the subtypes that take nothing at all.

#include "StandInFilters.h"

#include "engine/filters/BEQBands.h"
#include "engine/filters/BFilterParameterTransfer.h"
#include "engine/filters/BFilterSimpleLPHP.h"
#include "engine/filters/BFilterVersatile.h"
#include "engine/parblocks/BParFX.h"

#include <gtest/gtest.h>

namespace filter_parameter_transfer_tests {

using namespace filter_test;
using V = BParFXFilter;

// Cutoff on core parameter 0 and resonance on 2, as the formant filter routes them.
class FirstAndThirdRoutedFilter : public BFilterTemplateIDSPCore<RecordingCore> {
public:
    FirstAndThirdRoutedFilter() : BFilterTemplateIDSPCore(0, 2) {}

protected:
    void ApplyFilterType(int32_t) override {}
};

BParFX FilterBlock(int32_t subtype)
{
    BParFX block;
    block.SetDefaults();
    block.effectType = BParFX::kFilter;
    block.filter.filterType = subtype;
    float* v = block.filter.values;
    v[V::Cutoff] = 0.11f;
    v[V::Reso] = 0.22f;
    v[V::Gain] = 0.33f;
    v[V::Bandwidth] = 0.44f;
    v[V::Talk] = 0.55f;
    v[V::Sharp] = 0.66f;
    v[V::Size] = 0.77f;
    block.filter.option560 = true;
    block.outputLevel = 0.9f;
    return block;
}

TEST(FilterParameterTransfer, CoreSubtypesTakeTheirValuesOnTheirParameters)
{
    struct Case {
        int32_t subtype;
        float expected[4]; // core parameters 0..3; -1 = left at the core's 0.5
    };
    const Case cases[] = {
        {40, {-1.0f, 0.11f, 0.22f, -1.0f}},  // state-variable: cutoff and resonance only
        {25, {0.33f, 0.11f, 0.22f, 1.0f}},   // ladder: input gain as drive, option as oversampling
        {58, {-1.0f, 0.11f, 0.44f, -1.0f}},  // parallel SV: bandwidth on 2 after the resonance
        {63, {0.33f, 0.11f, 0.22f, -1.0f}},  // Daft: input gain on 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtype);
        RecordingCoreFilter filter;
        filter.SetValue(44100.0f);
        FilterBlock(c.subtype).ApplyToEffect(nullptr, filter);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(filter.core.parameters[i], c.expected[i] < 0.0f ? 0.5f : c.expected[i]) << i;
        EXPECT_FLOAT_EQ(filter.outputLevelTarget, 0.9f);
    }

    // Formant: talk and sharpness on the routed pair, size on 1.
    FirstAndThirdRoutedFilter formant;
    formant.SetValue(44100.0f);
    FilterBlock(66).ApplyToEffect(nullptr, formant);
    EXPECT_FLOAT_EQ(formant.core.parameters[0], 0.55f);
    EXPECT_FLOAT_EQ(formant.core.parameters[1], 0.77f);
    EXPECT_FLOAT_EQ(formant.core.parameters[2], 0.66f);
}

TEST(FilterParameterTransfer, LegacySubtypesTakeCutoffAndResonanceAndComputeAtOnce)
{
    for (int32_t subtype : {2, 8, 17, 19}) {
        SCOPED_TRACE(subtype);
        OnePoleStandIn filter;
        filter.SetValue(44100.0f);
        FilterBlock(subtype).ApplyToEffect(nullptr, filter);
        EXPECT_FLOAT_EQ(filter.cutoffTarget, 0.11f);
        EXPECT_FLOAT_EQ(filter.resonanceTarget, 0.22f);
        EXPECT_FLOAT_EQ(filter.lastCutoff, 0.11f);
        EXPECT_FLOAT_EQ(filter.outputLevelTarget, 0.9f);
    }
}

TEST(FilterParameterTransfer, SubtypesWithoutARuleTakeNothingNotEvenTheLevel)
{
    for (int32_t subtype : {0, 1, 5, 18, 20, 80, 90}) {
        SCOPED_TRACE(subtype);
        OnePoleStandIn filter;
        filter.SetValue(44100.0f);
        BParFX block = FilterBlock(subtype);
        block.bypassed = true;
        block.ApplyToEffect(nullptr, filter);
        EXPECT_EQ(filter.disabled, 0);
        EXPECT_FLOAT_EQ(filter.outputLevelTarget, 1.0f);
        EXPECT_FLOAT_EQ(filter.cutoffTarget, 0.0f);
    }
    // A legacy subtype reaching a core filter, or the reverse, is left alone.
    RecordingCoreFilter core;
    core.SetValue(44100.0f);
    FilterBlock(8).ApplyToEffect(nullptr, core);
    EXPECT_FLOAT_EQ(core.core.parameters[1], 0.5f);
    OnePoleStandIn legacy;
    legacy.SetValue(44100.0f);
    FilterBlock(40).ApplyToEffect(nullptr, legacy);
    EXPECT_FLOAT_EQ(legacy.cutoffTarget, 0.0f);
}

// What only a filter class takes reaches that class.
TEST(FilterParameterTransfer, ClassSpecificValuesReachTheirClasses)
{
    BEQ2Band equaliser;
    equaliser.SetValue(44100.0f);
    BParFX block = FilterBlock(87);
    block.filter.values[V::Freq1] = 400.0f;
    block.filter.values[V::Gain1] = 6.0f;
    block.filter.values[V::Freq2] = 3000.0f;
    block.filter.values[V::Gain2] = -12.0f;
    block.ApplyToEffect(nullptr, equaliser);
    EXPECT_FLOAT_EQ(equaliser.bands[0].gainTarget, 6.0f / 18.0f);
    EXPECT_FLOAT_EQ(equaliser.bands[1].gainTarget, -12.0f / 18.0f);
    // The frequency curve is a fast approximation: within 1 %.
    EXPECT_NEAR(EqNormalizedToFrequency(equaliser.bands[1].frequencyTarget), 3000.0f, 30.0f);

    BFilterSimpleLPHP simple;
    simple.SetValue(44100.0f);
    block = FilterBlock(82);
    block.filter.values[V::CutoffLP] = 0.8f;
    block.filter.values[V::CutoffHP] = 0.1f;
    block.ApplyToEffect(nullptr, simple);
    EXPECT_FLOAT_EQ(simple.LowPass().GetCoreParameter(1), 0.8f);
    EXPECT_FLOAT_EQ(simple.HighPass().GetCoreParameter(0), 0.1f);

    BFilterVersatile versatile;
    versatile.SetValue(44100.0f);
    block = FilterBlock(19);
    block.filter.values[V::Shift2] = 0.25f;
    block.filter.values[V::MultiGain] = 1.0f;
    block.ApplyToEffect(nullptr, versatile);
    EXPECT_FLOAT_EQ(versatile.offset2, 20.0f);
    EXPECT_NEAR(versatile.level, 31.622776f, 1e-3f);
}

} // namespace filter_parameter_transfer_tests
