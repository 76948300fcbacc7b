/*
 * Checks which voice the stealer fades out for a given mode, release preference and scope, and
 * what it marks on the key display. Each test starts from four sounding voices with distinct keys,
 * ages and steal values, plus a fresh voice that asks for room and can't be its own victim.
 * StealVoice is called directly and doesn't look at voice counts, so each call takes a victim
 * whenever one is in scope. A victim leaves the sounding state, so consecutive calls work down the
 * remaining voices.
 */
#include "engine/voices/BVoiceStealer.h"

#include "engine/sync/BAudioTaskQueue.h"
#include "engine/patch/BVoiceLimit.h"
#include "engine/processing/BEngineRenderState.h"
#include "engine/renderdata/BVoice.h"
#include "engine/voices/BVoicePool.h"
#include "memory/BPoolMem.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using RS = BEngineRenderState;

struct VoiceShape {
    int32_t key;
    int32_t age;
    int32_t stealValue;
    bool keyHeld;
};

// Four sounding voices of instrument 0 and a new one whose start overflows.
class VoiceStealerTest : public testing::Test {
protected:
    BPoolMemInstance<PMThreadSync::None> memory;
    BAudioTaskQueue tasks;
    // Eight records cover the five voices of SetUp and the two more that the scope test starts.
    BVoicePool pool{tasks, memory, 8};
    RS render;
    BVoiceStealer stealer{pool, render};
    std::vector<BVoice*> playing;
    BVoice* fresh = nullptr;
    BVoiceLimit limits;

    void SetUp() override
    {
        ASSERT_EQ(pool.GrowRecords(&memory), kMemOK);
        limits.SetDefaults(4);
        // key, age, steal value, held
        for (const VoiceShape& shape : {VoiceShape{60, 5, 1, true}, VoiceShape{72, 9, 3, false},
                                        VoiceShape{48, 2, 7, true}, VoiceShape{67, 7, 2, false}}) {
            BVoice* voice = Start(0);
            voice->key = shape.key;
            voice->age = shape.age;
            voice->stealValue = shape.stealValue;
            // Overrides the held key that Start sets, leaving 72 and 67 as the released voices.
            voice->keyHeld = shape.keyHeld;
            playing.push_back(voice);
        }
        fresh = Start(0);
        fresh->key = 50;
    }

    void TearDown() override { pool.FreeAll(); }

    BVoice* Start(int32_t instrument)
    {
        BVoice* voice = pool.Acquire();
        voice->instrumentIndex.store(instrument);
        voice->state = BVoice::kPlaying;
        voice->keyHeld = true;
        return voice;
    }

    // Steals within the fresh voice's instrument and returns the victim's key, or -1, which none
    // of the voices uses, when nothing was stolen.
    int32_t VictimKey(uint16_t mode, bool preferReleased)
    {
        limits.mode = mode;
        limits.preferReleased = preferReleased ? 1 : 0;
        BVoice* victim = stealer.StealVoice(fresh, limits, false, false, false, -1);
        return victim != nullptr ? victim->key : -1;
    }
};

TEST_F(VoiceStealerTest, EachModeChoosesItsVictim)
{
    struct Case {
        uint16_t mode;
        bool preferReleased;
        int32_t key;
    };
    // Without the preference all four compete: 72 is oldest at age 9, and 48 has the highest steal
    // value, 7. With it only 72 and 67 are left: 67 is newer (7 against 9) and lower, while 72 has
    // the higher steal value (3 against 2).
    const Case cases[] = {
        {BVoiceLimit::kKillOldest, false, 72},  {BVoiceLimit::kKillNewest, false, 48},
        {BVoiceLimit::kKillHighest, false, 72}, {BVoiceLimit::kKillLowest, false, 48},
        {BVoiceLimit::kKillAny, false, 48},     {BVoiceLimit::kKillNewest, true, 67},
        {BVoiceLimit::kKillLowest, true, 67},   {BVoiceLimit::kKillAny, true, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " prefer released " << c.preferReleased);
        // Each case sees the voices sounding again.
        for (BVoice* voice : playing)
            voice->state = BVoice::kPlaying;
        EXPECT_EQ(VictimKey(c.mode, c.preferReleased), c.key);
    }
}

TEST_F(VoiceStealerTest, VictimFadesOutAndItsNoteOffIsShown)
{
    limits.mode = BVoiceLimit::kKillOldest;
    limits.preferReleased = 0;
    BVoice* victim = stealer.StealVoice(fresh, limits, false, false, false, 0);
    ASSERT_EQ(victim, playing[1]);
    EXPECT_EQ(victim->state, BVoice::kFadingOut);
    // The flag is set because the shown instrument, 0, is the victim's own.
    EXPECT_NE(render.keyDisplayFlags[72].load() & RS::kKeyNoteOffShown, 0);
    // A fading voice no longer sounds: the next steal takes the next oldest.
    EXPECT_EQ(stealer.StealVoice(fresh, limits, false, false, false, 0), playing[3]);
    // Another instrument shown: the fade is not marked on its keyboard.
    EXPECT_EQ(stealer.StealVoice(fresh, limits, false, false, false, 5), playing[0]);
    // Key 60 still fades; the shown instrument decides only whether the flag is set.
    EXPECT_EQ(render.keyDisplayFlags[60].load(), 0);
}

TEST_F(VoiceStealerTest, ScopesLeaveOtherInstrumentsPreviewsAndSilentVoicesAlone)
{
    limits.mode = BVoiceLimit::kKillOldest;
    limits.preferReleased = 0;
    BVoice* elsewhere = Start(1);
    // Ages 100 and 200 exceed those of SetUp, so either voice would be picked as oldest if its
    // exclusion failed.
    elsewhere->age = 100;
    BVoice* preview = Start(0);
    preview->isPreview = true;
    preview->age = 200;
    // Takes the oldest voice, age 9, out of the running, which leaves playing[3] at age 7 as the
    // oldest of instrument 0.
    playing[1]->retire = true;

    EXPECT_EQ(stealer.StealVoice(fresh, limits, false, false, false, -1), playing[3]);
    // Widening to any instrument lets in the voice aged 100, but still not the older preview.
    EXPECT_EQ(stealer.StealVoice(fresh, limits, false, true, false, -1), elsewhere);
    // A group scope mixed with the wider ones is refused, as is a
    // voice-less steal narrower than the whole engine.
    EXPECT_EQ(stealer.StealVoice(fresh, limits, true, false, true, -1), nullptr);
    EXPECT_EQ(stealer.StealVoice(nullptr, limits, false, false, false, -1), nullptr);
    EXPECT_EQ(preview->state, BVoice::kPlaying);
}

} // namespace
