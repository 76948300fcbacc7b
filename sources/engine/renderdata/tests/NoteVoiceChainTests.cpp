// The voices of a note record: a voice that leaves from the head, the middle
// or the tail keeps the chain whole in both directions.

#include "engine/events/BEngineEvent.h"
#include "engine/renderdata/BVoice.h"
#include "engine/renderdata/NoteVoiceChain.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace note_voice_chain_tests {

// The chain from its head, checked against the links back on the way.
std::vector<const BVoice*> Chain(const BEngineEvent& record)
{
    std::vector<const BVoice*> voices;
    const BVoice* previous = nullptr;
    for (const BVoice* voice = record.firstVoice; voice != nullptr; voice = voice->noteNext) {
        EXPECT_EQ(voice->notePrev, previous);
        EXPECT_EQ(voice->noteRecord, &record);
        previous = voice;
        voices.push_back(voice);
    }
    EXPECT_EQ(record.lastVoice, previous);
    return voices;
}

TEST(NoteVoiceChain, AVoiceLeavingFromAnyPlaceKeepsTheChainWhole)
{
    const struct {
        const char* what;
        std::vector<int> leaving;
        std::vector<int> staying;
    } cases[] = {
        {"the head: its successor becomes the head", {0}, {1, 2}},
        {"the middle", {1}, {0, 2}},
        {"the tail: its predecessor ends the chain", {2}, {0, 1}},
        {"all, head first", {0, 1, 2}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BEngineEvent record;
        record.id = 7;
        std::array<BVoice, 3> voices;
        for (BVoice& voice : voices)
            note_voices::Link(voice, record);
        ASSERT_EQ(Chain(record), (std::vector<const BVoice*>{&voices[0], &voices[1], &voices[2]}));
        for (const int v : c.leaving) {
            note_voices::Unlink(voices[size_t(v)]);
            EXPECT_EQ(voices[size_t(v)].noteRecord, nullptr);
            EXPECT_EQ(voices[size_t(v)].notePrev, nullptr);
            EXPECT_EQ(voices[size_t(v)].noteNext, nullptr);
        }
        std::vector<const BVoice*> staying;
        for (const int v : c.staying)
            staying.push_back(&voices[size_t(v)]);
        EXPECT_EQ(Chain(record), staying);
    }
}

} // namespace note_voice_chain_tests
