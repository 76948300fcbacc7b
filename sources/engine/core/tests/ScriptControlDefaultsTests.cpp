// What the panels read of script controls through the engine when the
// script, the control or the property is missing: each kind's resting
// values; and what they read of a declared control whose codes share a
// property.

#include "engine/core/BScriptControlProperty.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace script_control_defaults_test {

class ScriptControlDefaults : public engine_test::HostedGroupTest {
protected:
    void SetUp() override
    {
        HostedGroupTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        program_->GetScriptSlot(0)->text = "on init\ndeclare ui_knob $k(0, 100, 1)\nset_knob_defval($k, 40)\n"
                                           "declare ui_label $l(1, 1)\nset_text($l, \"hello\")\n"
                                           "set_control_help($k, \"first\")\nset_control_help($k, \"second\")\n"
                                           "end on\n";
        program_->GetScriptSlot(0)->applyPending = true;
        rack_->RecompileScripts(program_->GetProgramIndex(), false);
        ASSERT_EQ(program_->GetScriptSlot(0)->compileError, "");
    }

    BScriptControlProperty Read(int32_t scriptSlot, int32_t kind, int32_t index, int32_t code)
    {
        return rack_->GetScriptControlProperty(program_->GetProgramIndex(), scriptSlot, kind, index, code);
    }
};

TEST_F(ScriptControlDefaults, MissingControlsAnswerTheirKindsRestingValues)
{
    using K = BScriptControlProperty;
    const struct {
        int32_t kind, code;
        K::Kind type;
        int32_t value;
    } rows[] = {
        {2, 70, K::kFlag, 1},   {2, 7, K::kFlag, 0},    {2, 1, K::kInteger, 0},  {9, 70, K::kFlag, 1},
        {2, 0, K::kText, 0},    {2, 66, K::kText, 0},   {5, 1, K::kText, 0},     {10, 1, K::kFlag, 0},
        {3, 18, K::kText, 0},   {6, 93, K::kInteger, -1}, {7, 64, K::kInteger, 0x3690FF},
        {8, 35, K::kInteger, -1}, {11, 73, K::kText, 0}, {14, 62, K::kInteger, int32_t(0xFF5E5E5E)},
        {14, 85, K::kInteger, int32_t(0xFF686868)}, {14, 87, K::kInteger, int32_t(0xFFFF0000)},
        {14, 84, K::kInteger, -1}, {1, 70, K::kInteger, 0}, {16, 7, K::kInteger, 0},
    };
    for (const auto& row : rows) {
        // Script slot 1 holds no script.
        const BScriptControlProperty got = Read(1, row.kind, 0, row.code);
        EXPECT_EQ(got.kind, row.type) << row.kind << "/" << row.code;
        EXPECT_EQ(got.integer, row.value) << row.kind << "/" << row.code;
        EXPECT_EQ(got.text, "") << row.kind << "/" << row.code;
        // A control index past the declared ones answers the same.
        const BScriptControlProperty past = Read(0, row.kind, 5, row.code);
        EXPECT_EQ(past.kind, row.type) << row.kind << "/" << row.code;
        EXPECT_EQ(past.integer, row.value) << row.kind << "/" << row.code;
    }
}

TEST_F(ScriptControlDefaults, DeclaredControlsAnswerWhatTheScriptSet)
{
    EXPECT_EQ(Read(0, 2, 0, 16).integer, 40);
    EXPECT_EQ(Read(0, 2, 0, 49).integer, 40) << "codes 16 and 49 name the default value";
    EXPECT_EQ(Read(0, 2, 0, 22).integer, 100);
    const BScriptControlProperty text = Read(0, 5, 0, 1);
    EXPECT_EQ(text.kind, BScriptControlProperty::kText);
    EXPECT_EQ(text.text, "hello");
    // A help text set twice is one record holding the second.
    std::string help;
    ASSERT_TRUE(rack_->FindScriptControlHelp(program_->GetProgramIndex(), 0, 0, 2, help));
    EXPECT_EQ(help, "second");
    EXPECT_FALSE(rack_->FindScriptControlHelp(program_->GetProgramIndex(), 0, 0, 5, help)) << "the label has none";
    EXPECT_FALSE(rack_->FindScriptControlHelp(program_->GetProgramIndex(), 1, 0, 2, help));
    // Codes that name no property answer the kind's resting value.
    EXPECT_EQ(Read(0, 2, 0, 58).kind, BScriptControlProperty::kInteger);
    EXPECT_EQ(Read(0, 2, 0, 58).integer, 0);
}

// The panels select the help under the pointer on the UI thread while the
// script sets texts on its own: the current help follows the control chosen
// last, a control without help keeps it, and each change of the current
// text moves the number the info bar compares.
TEST_F(ScriptControlDefaults, TheSelectedHelpFollowsTheTextsTheScriptSetsMeanwhile)
{
    const int32_t program = program_->GetProgramIndex();
    std::string text;
    uint64_t serial = 0;
    EXPECT_FALSE(rack_->GetScriptControlHelpText(text, serial)) << "nothing selected yet";
    rack_->ShowScriptControlHelp(program, 0, 5, 0);
    EXPECT_FALSE(rack_->GetScriptControlHelpText(text, serial)) << "the label has no help";
    rack_->ShowScriptControlHelp(program, 0, 2, 0);
    ASSERT_TRUE(rack_->GetScriptControlHelpText(text, serial));
    EXPECT_EQ(text, "second");
    const uint64_t selected = serial;
    rack_->ShowScriptControlHelp(program, 0, 2, 0);
    rack_->ShowScriptControlHelp(program, 0, 5, 0);
    ASSERT_TRUE(rack_->GetScriptControlHelpText(text, serial));
    EXPECT_EQ(serial, selected) << "the same control, then one without help";

    std::atomic<bool> done{false};
    std::thread script([&] {
        for (int32_t i = 0; i < 2000; ++i) rack_->SetScriptControlHelp(program, 0, 2, 0, i % 2 != 0 ? "odd" : "even");
        done = true;
    });
    uint64_t last = selected;
    while (!done) {
        rack_->ShowScriptControlHelp(program, 0, 2, 0);
        if (!rack_->GetScriptControlHelpText(text, serial)) {
            ADD_FAILURE() << "the help went while the script set it";
            break;
        }
        EXPECT_TRUE(text == "odd" || text == "even" || text == "second") << text;
        EXPECT_GE(serial, last);
        last = serial;
    }
    script.join();
    ASSERT_TRUE(rack_->GetScriptControlHelpText(text, serial));
    EXPECT_EQ(text, "odd");
    EXPECT_EQ(serial, selected + 2000);
}

} // namespace script_control_defaults_test
