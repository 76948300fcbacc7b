// Texts assigned while a callback runs on the audio thread: their storage was
// taken when the variables were declared, so filling them allocates nothing
// and never takes the script pool's lock.
#include "ScriptTextFixture.h"

#include "AllocationCounter.h"
#include "memory/BPoolMem.h"

#include <gtest/gtest.h>

#include <string>

namespace script_text_realtime {

// The engine's kind of script pool, counting how often it is locked.
class CountingPool final : public BPoolMem {
public:
    void Lock() override
    {
        ++locks;
        inner_.Lock();
    }
    void Unlock() override { inner_.Unlock(); }
    int locks = 0;

private:
    BPoolMemInstance<PMThreadSync::UnlikelyConcurrent> inner_;
};

TEST(ScriptTextRealTime, StringArraysAndTextsFillWithoutAllocatingOrLocking)
{
    CountingPool pool;
    scripttest::TextScript s;
    s.script.SetScriptPool(&pool);
    const std::string longest(MPrsStringExpr::kMaxText, 'z');
    s.Load("on init\ndeclare !names[64]\ndeclare @last\ndeclare $i\nend on\non note\n$i := 0\n"
           "while ($i < 64)\n!names[$i] := \"voice \" & $i & \" of key \" & $EVENT_NOTE\ninc($i)\nend while\n"
           "!names[63] := \"" + longest + "\"\n@last := !names[62] & \" and more\"\nend on\n");
    BEngineEvent note;
    note.kind = BEngineEvent::kNoteOn;
    note.data1 = 60;
    note.data2 = 100;
    note.polySlot = 1;
    const int lockedBefore = pool.locks;
    const uint64_t usedBefore = pool.GetUsedBytes();
    uint64_t allocated = 0;
    {
        testing_support::AllocationScope allocations;
        s.script.RunCallback(BScriptParser::kNoteCallback, &note);
        allocated = allocations.count();
    }
    EXPECT_EQ(allocated, 0u);
    EXPECT_EQ(pool.locks, lockedBefore);
    EXPECT_EQ(pool.GetUsedBytes(), usedBefore);
    EXPECT_TRUE(s.host.texts.empty()) << s.host.texts.front();
    std::string text;
    ASSERT_TRUE(s.script.ReadTextByName("!names", 7, text));
    EXPECT_EQ(text, "voice 7 of key 60");
    ASSERT_TRUE(s.script.ReadTextByName("!names", 63, text));
    EXPECT_EQ(text, longest);
    EXPECT_EQ(s.Text("@last"), "voice 62 of key 60 and more");
}

} // namespace script_text_realtime
