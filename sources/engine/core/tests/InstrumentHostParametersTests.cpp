// The host's parameter list through the instrument interface: an assigned
// host number is named, ranged and shown as the engine parameter or script
// control it drives; an unassigned one answers its neutral values.

#include "engine/parameters/tests/ParameterAccessTestSupport.h"

#include "engine/patch/BAutomationObject.h"

#include <gtest/gtest.h>

#include <string>

namespace instrument_host_parameters_tests {

class InstrumentHostParameters : public ParameterAccessTest {
protected:
    OV::AB::ParameterInfo Info(int32_t index)
    {
        OV::AB::ParameterInfo info;
        info.maxNameLength = 64;
        engine_->getParameterInfo(index, info);
        return info;
    }
    std::string Name(int32_t index)
    {
        std::string name;
        engine_->getParameterName(index, 64, name);
        return name;
    }
    std::string Text(int32_t index, double x)
    {
        std::string text;
        EXPECT_TRUE(engine_->getParameterText(index, x, text));
        return text;
    }
};

TEST_F(InstrumentHostParameters, AssignedNumbersShowTheEnginesParameterAndScriptControl)
{
    program_->name = "Strings";
    const int32_t knobId = ParamIdBlockIndexA + kScriptControlsPerScript * 1 + 3;
    services_.controls[{1, kScriptKnob, 3}] = {40, -10, 90, "12"};
    ASSERT_TRUE(engine_->AddAutomation(kProgram, 0, -1, -1, 411, BAutomationObject::kKindHostAutomation, 5, false));
    ASSERT_TRUE(
        engine_->AddAutomation(kProgram, -1, 1, -1, knobId, BAutomationObject::kKindHostAutomation, 6, false));

    EXPECT_EQ(Name(5), "Volume - Strings");
    const OV::AB::ParameterInfo volume = Info(5);
    EXPECT_EQ(volume.flags & OV::AB::IInstrument::kParameterNotAssigned, 0u);
    EXPECT_EQ(volume.name, "Volume - Strings");
    EXPECT_EQ(volume.unit, "dB");
    char expected[64];
    engine_->HostParameters().ConvertParameterValue(expected, sizeof expected, 411, kValueText, 0.25f, kProgram, 0, -1,
                                                    -1);
    EXPECT_EQ(Text(5, 0.25), std::string(expected) + "dB");

    EXPECT_EQ(Name(6), "12 - Strings");
    EXPECT_EQ(Text(6, 0.5), "12") << "a knob whose unit code names no unit shows its text";
    services_.controls[{1, kScriptKnob, 3}].text = "";
    EXPECT_EQ(Text(6, 0.5), "40") << "a knob without a text shows its value";

    // Nothing assigned: the neutral answers.
    EXPECT_EQ(Name(7), "#007");
    EXPECT_EQ(Name(1024), "#1024");
    EXPECT_NE(Info(7).flags & OV::AB::IInstrument::kParameterNotAssigned, 0u);
    EXPECT_EQ(Text(7, 0.5), "n/a");
}

// A host number on a group's filter cutoff shows the text its filter kind
// gives: kinds 13 to 15 the stored value times 100, whatever the host's
// position.
TEST_F(InstrumentHostParameters, AFilterCutoffShowsTheTextOfItsKind)
{
    BParFX& filter = Fill(Group(0).insertEffects, 2, BParFX::kFilter, 13);
    filter.filter.values[BParFXFilter::Cutoff] = 0.5f;
    ASSERT_TRUE(engine_->AddAutomation(kProgram, 0, 2, -1, 25, BAutomationObject::kKindHostAutomation, 8, false));
    EXPECT_EQ(Text(8, 0.9), " 50.0Hz");
    EXPECT_EQ(Text(8, 0.1), " 50.0Hz");
    filter.filter.values[BParFXFilter::Cutoff] = 0.25f;
    EXPECT_EQ(Text(8, 0.9), " 25.0Hz");
}

} // namespace instrument_host_parameters_tests
