// A shape program runs per tick on the audio thread: after its init made the
// tables, the note, modulate and release lists allocate nothing.
#include "AllocationCounter.h"
#include "memory/SampleMemory.h"
#include "script/BModShapeProgram.h"

#include <gtest/gtest.h>

namespace mod_shape_realtime {

TEST(ModShapeRealTime, RunningEveryListAllocatesNothing)
{
    ASSERT_EQ(InitSampleMemory(), 0);
    {
        BModShapeProgram program;
        ASSERT_EQ(program.Compile("on init\n  make_table($c)\n  $c[0] := 0\n  $c[128] := 1\nend on\n"
                                  "on note\n  $b := -1.0e6\n  make_table($c)\nend on\n"
                                  "on modulate\n  if($b < -1.0e5)\n    $b := ftable($c, $signal)\n  else\n"
                                  "    $a := ftable($c, $signal) - $b\n    $b := $b + $a * 0.25\n"
                                  "    has_tail(fabs($a) >= 1.0e-5)\n  end if\n"
                                  "  $out := $in * fcubic(1.0 - (1.0 - $b) * $intensity)\nend on\n"
                                  "on release\n  $c[$signal * 128] := fcinv_flip($signal)\nend on\n"),
                  0);
        ASSERT_EQ(program.GetLastError(), "");
        program.ResetRegisters();
        program.Run(BModShapeProgram::kInit);
        ModProgramState& state = program.GetState();
        uint64_t allocated = 0;
        {
            testing_support::AllocationScope allocations;
            program.Run(BModShapeProgram::kNote);
            for (int32_t tick = 0; tick < 1000; ++tick) {
                state.SetRegister(BModShapeProgram::kSignalRegister, static_cast<float>(tick % 100) / 100.0f);
                state.SetRegister(4, 1.0f);
                program.Run(BModShapeProgram::kModulate);
            }
            program.Run(BModShapeProgram::kRelease);
            allocated = allocations.count();
        }
        EXPECT_EQ(allocated, 0u);
        EXPECT_GT(ModFloatOfWord(state.GetRegisterWord(5)), 0.0f);
    }
    ReleaseSampleMemory();
}

// Voices run one program on registers of their own: a state made in place
// with the program's tables allocates nothing, reads the tables the init
// wrote, keeps its registers apart from another voice's and frees no table.
TEST(ModShapeRealTime, AVoicesStateRunsTheProgramsTablesWithItsOwnRegisters)
{
    ASSERT_EQ(InitSampleMemory(), 0);
    {
        BModShapeProgram program;
        ASSERT_EQ(program.Compile("on init\n  make_table($c)\n  $c[0] := 0.5\n  $c[128] := 0.5\nend on\n"
                                  "on modulate\n  $a := $a + 1.0\n  $out := ftable($c, $signal) + vinvert()\nend on\n"),
                  0);
        ASSERT_EQ(program.GetLastError(), "");
        program.ResetRegisters();
        program.Run(BModShapeProgram::kInit);
        float outs[2] = {};
        float counts[2] = {};
        uint64_t allocated = 0;
        {
            testing_support::AllocationScope allocations;
            for (int32_t voice = 0; voice < 2; ++voice) {
                ModProgramState state(BModShapeProgram::kRegisterCount);
                state.ShareTablesOf(program.GetState());
                state.flags = voice == 1 ? ModProgramState::kFlagInvertedPolarity : 0u;
                state.SetRegister(BModShapeProgram::kSignalRegister, 0.0f);
                for (int32_t tick = 0; tick <= voice * 2; ++tick)
                    program.Run(BModShapeProgram::kModulate, state);
                outs[voice] = ModFloatOfWord(state.GetRegisterWord(5));
                counts[voice] = ModFloatOfWord(state.GetRegisterWord(0));
            }
            allocated = allocations.count();
        }
        EXPECT_EQ(allocated, 0u);
        // 0.5 from the table; +1 plain, -1 with the invert switch.
        EXPECT_EQ(outs[0], 1.5f);
        EXPECT_EQ(outs[1], -0.5f);
        EXPECT_EQ(counts[0], 1.0f);
        EXPECT_EQ(counts[1], 3.0f);
        // The program's own registers and table are as the init left them.
        EXPECT_EQ(ModFloatOfWord(program.GetState().GetRegisterWord(0)), 0.0f);
        ASSERT_NE(program.GetState().GetTable(2), nullptr);
        EXPECT_EQ(program.GetState().GetTable(2)[0], 0.5f);
    }
    ReleaseSampleMemory();
}

} // namespace mod_shape_realtime
