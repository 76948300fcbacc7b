// Watch reports made while a note callback runs on the audio thread: the
// look-up, the text and the record are made without allocating.
#include "ScriptTextFixture.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <string>

namespace script_watch_realtime {

TEST(ScriptWatchRealTime, ReportsOfAPlayingCallbackAllocateNothing)
{
    scripttest::TextScript s;
    s.host.debugger = true;
    s.Load("on init\ndeclare $i\ndeclare ~f\ndeclare @s\ndeclare %a[8]\nwatch_var($i)\nwatch_var(~f)\n"
           "watch_var(@s)\nwatch_array_idx(%a, 3)\nend on\n"
           "on note\n$i := 0\nwhile ($i < 100)\n~f := int_to_real($i) / 3.0\n@s := \"step \" & $i\n"
           "%a[$i mod 8] := $i\ninc($i)\nend while\nend on\n");
    s.host.logs.clear();
    // Every report of the run fits: the recording host itself allocates nothing.
    s.host.logs.reserve(1000);
    BEngineEvent note;
    note.kind = BEngineEvent::kNoteOn;
    note.data1 = 60;
    note.data2 = 100;
    note.polySlot = 1;
    uint64_t allocated = 0;
    {
        testing_support::AllocationScope allocations;
        s.script.RunCallback(BScriptParser::kNoteCallback, &note);
        allocated = allocations.count();
    }
    EXPECT_EQ(allocated, 0u);
    // $i, ~f and @s once before the loop or in each turn, %a[3] in 13 of the
    // 100 turns.
    ASSERT_EQ(s.host.logs.size(), size_t(1 + 100 * 3 + 13));
    EXPECT_EQ(std::string(s.host.logs.back().text), "$i: 100");
}

} // namespace script_watch_realtime
