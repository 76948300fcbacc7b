// The playing voices a slot header shows: a chord through the host's buffer
// entry counts as many voices as its notes, from the buffer that starts them
// through their release, and none once the release is over; at any buffer
// length the count is the engine's list of active voices, and another
// thread reads it while the audio thread plays.

#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace playing_voice_count {

constexpr float kRate = 44100.0f;
constexpr int32_t kOn = 100;
constexpr int32_t kOff = 4410;
constexpr int32_t kFrames = 8820;
constexpr uint8_t kChord[] = {60, 64, 67};

class ChordTest : public engine_test::HostedGroupTest {
protected:
    // A tone on every key, without a volume envelope: a note-off ends its
    // voice with the 10 ms fade.
    void MakeChordGroup()
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kRate, Open::kAtHostRate));
        BSamplePoolItem& sample = NewSample(sample_signals::Sine(kFrames, kRate, 220.0, 0.25));
        sample.info.sampleRate = int32_t(kRate);
        ASSERT_NE(engine_test::AddSampleZone(*program_, sample), nullptr);
    }

    // The notes one frame apart from kOn + 1, the last one in the next
    // buffer at length 17, released one frame apart from kOff.
    static std::vector<Event> Chord()
    {
        std::vector<Event> events;
        for (int32_t n = 0; n < 3; ++n) {
            events.push_back({kOn + 1 + n, 0x90, kChord[n], 100});
            events.push_back({kOff + n, 0x80, kChord[n], 0});
        }
        return events;
    }

    int32_t ListedVoices()
    {
        int32_t count = 0;
        for (BVoice* v = rack_->GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive())
            ++count;
        return count;
    }
};

class PlayingVoiceCount : public ChordTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(PlayingVoiceCount, AChordCountsItsNotesUntilTheirReleaseEnds)
{
    const uint32_t length = GetParam();
    ASSERT_NO_FATAL_FAILURE(MakeChordGroup());
    struct Seen {
        int32_t end, program, slot, listed;
    };
    std::vector<Seen> seen;
    const auto look = [&](int32_t end) {
        seen.push_back({end, rack_->GetPlayingVoiceCount(0, false), rack_->GetPlayingVoiceCount(0, true),
                        ListedVoices()});
    };
    int32_t done = 0;
    Play(Chord(), kFrames, int32_t(length), [&](int32_t at) {
        if (at > 0)
            look(at);
        done = at;
    });
    look(done + int32_t(length));

    // The 10 ms fade, and a buffer to end in.
    const int32_t released = kOff + 2 + 441 + int32_t(length);
    for (const Seen& s : seen) {
        SCOPED_TRACE(testing::Message() << "after frame " << s.end);
        EXPECT_EQ(s.program, s.listed);
        EXPECT_EQ(s.slot, s.listed);
        if (s.end <= kOn + 1) {
            EXPECT_EQ(s.program, 0);
        } else if (s.end > kOn + 3 && s.end <= kOff) {
            EXPECT_EQ(s.program, 3) << "the chord held";
        } else if (s.end > released) {
            EXPECT_EQ(s.program, 0) << "the release over";
        }
    }
    // Other entries and slots play nothing.
    EXPECT_EQ(rack_->GetPlayingVoiceCount(1, false), 0);
    EXPECT_EQ(rack_->GetPlayingVoiceCount(128, true), 0);
}

INSTANTIATE_TEST_SUITE_P(BufferLengths, PlayingVoiceCount, testing::Values(1u, 17u, 441u));

using PlayingVoiceCountThreads = ChordTest;

// Every count the UI thread reads is one the chord passes through.
TEST_F(PlayingVoiceCountThreads, AReaderOnAnotherThreadSeesOnlyTheChordsCounts)
{
    ASSERT_NO_FATAL_FAILURE(MakeChordGroup());
    std::atomic<bool> playing{true};
    std::atomic<int32_t> outside{0};
    std::atomic<int64_t> reads{0};
    std::thread reader([&] {
        while (playing.load()) {
            const int32_t program = rack_->GetPlayingVoiceCount(0, false);
            const int32_t slot = rack_->GetPlayingVoiceCount(0, true);
            if (program < 0 || program > 3 || slot < 0 || slot > 3)
                outside.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    // A loaded machine may not start the reader before the chords end.
    while (reads.load() == 0)
        std::this_thread::yield();
    for (int repeat = 0; repeat < 8; ++repeat)
        Play(Chord(), kFrames, 17);
    playing.store(false);
    reader.join();
    EXPECT_EQ(outside.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(rack_->GetPlayingVoiceCount(0, false), 0);
}

} // namespace playing_voice_count
