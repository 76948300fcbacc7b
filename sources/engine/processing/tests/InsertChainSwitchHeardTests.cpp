// An instrument's insert chain edited on another thread while a note holds,
// heard through the host's render entry: a filter put into an empty chain or
// switched on sounds from the first buffer after the edit returned; one
// switched off gives back the dry note bit for bit from there.

#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

namespace insert_chain_switch_heard {

using sample_signals::RmsDb;
using sample_signals::Signal;

constexpr float kRate = 44100.0f;
constexpr int32_t kOnePoleLowPass = 2;
// A tone far above the filter's corner: the filter takes it well down.
constexpr double kToneHz = 6000.0;
constexpr float kCutoff = 0.05f;
constexpr size_t kBeforeEdit = 2205;
constexpr size_t kAfterEdit = 4410;

enum class Edit { kPutIn, kSwitchOn, kSwitchOff };

struct Played {
    Signal out;
    // Where the first buffer rendered after the edit returned starts.
    size_t afterReturn = 0;
};

class InsertChainSwitchHeard : public engine_test::HostedGroupTest {
protected:
    void MakeInstrument()
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kRate));
        ASSERT_NE(AddZone(sample_signals::Sine(int64_t(kRate) * 10, kRate, kToneHz, 0.5)), nullptr);
    }

    BParFX& PutFilterInBlock(bool bypassed)
    {
        BParFX* block = program_->GetMainBus().effects.ResetSlot(0);
        block->effectType = BParFX::kFilter;
        block->filter.filterType = kOnePoleLowPass;
        block->filter.values[BParFXFilter::Cutoff] = kCutoff;
        block->bypassed = bypassed;
        return *block;
    }

    // The note alone, no effect anywhere.
    Signal PlayDry(size_t frames, uint32_t length)
    {
        MakeInstrument();
        NoteOn(0);
        return Render(frames, length);
    }

    // The note in buffers of `length`; once kBeforeEdit frames are out the
    // edit runs on its own thread while the buffers go on, the way an editor
    // changes a chain under a running host.
    Played PlayWithEdit(Edit edit, uint32_t length)
    {
        MakeInstrument();
        if (edit != Edit::kPutIn) {
            PutFilterInBlock(edit == Edit::kSwitchOn);
            program_->RecreateEffectInChain(false, false, true, -1, false);
        }
        NoteOn(0);
        Played played{Render(kBeforeEdit, length)};
        std::atomic<bool> returned{false};
        std::thread editor([&] {
            if (edit == Edit::kPutIn) {
                PutFilterInBlock(false);
                program_->RecreateEffectInChain(false, false, true, -1, false);
            } else {
                // A value edit of a slot that keeps its effect.
                program_->GetMainBus().effects.Get(0)->bypassed = edit == Edit::kSwitchOff;
                program_->RecreateEffectInChain(false, false, true, 0, false);
            }
            returned.store(true);
        });
        while (!returned.load())
            RenderBufferInto(played.out, length);
        editor.join();
        played.afterReturn = played.out[0].size();
        while (played.out[0].size() < played.afterReturn + kAfterEdit)
            RenderBufferInto(played.out, length);
        return played;
    }
};

// The first and last frames where two renders differ; -1 for none.
struct Differing {
    int64_t first = -1;
    int64_t last = -1;
};

Differing Compare(const Signal& a, const Signal& b)
{
    Differing d;
    for (size_t c = 0; c < 2; ++c)
        for (size_t f = 0; f < a[c].size() && f < b[c].size(); ++f)
            if (a[c][f] != b[c][f]) {
                d.first = d.first < 0 ? int64_t(f) : std::min(d.first, int64_t(f));
                d.last = std::max(d.last, int64_t(f));
            }
    return d;
}

TEST_F(InsertChainSwitchHeard, AFilterPutInOrSwitchedOnSoundsFromTheBufferAfterTheEdit)
{
    for (const Edit edit : {Edit::kPutIn, Edit::kSwitchOn}) {
        for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
            SCOPED_TRACE(testing::Message() << (edit == Edit::kPutIn ? "put in" : "switched on") << " at "
                                            << length << " frames");
            const Played played = PlayWithEdit(edit, length);
            const size_t end = played.out[0].size();
            const Signal dry = PlayDry(end, length);
            const Differing d = Compare(played.out, dry);
            // Dry up to the edit, the filter from the buffer after it at the
            // latest; a frame past it when that buffer starts on a zero of the
            // tone, which a filter at rest gives back unchanged.
            ASSERT_GE(d.first, int64_t(kBeforeEdit));
            EXPECT_LE(d.first, int64_t(played.afterReturn) + 1);
            EXPECT_LT(RmsDb(played.out[0], played.afterReturn, end), RmsDb(dry[0], played.afterReturn, end) - 12.0);
        }
    }
}

TEST_F(InsertChainSwitchHeard, AFilterSwitchedOffFadesToTheDryNoteFromTheBufferAfterTheEdit)
{
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(testing::Message() << length << " frames");
        const Played played = PlayWithEdit(Edit::kSwitchOff, length);
        const size_t end = played.out[0].size();
        const Signal dry = PlayDry(end, length);
        const Differing d = Compare(played.out, dry);
        // Filtered from the start up to the edit (which may return before
        // another buffer is out), a 10 ms fade from the buffer after it, then
        // the dry note's own bits.
        const int64_t fade = std::lround(kRate * 0.01);
        EXPECT_GE(d.first, 0);
        EXPECT_GE(d.last, int64_t(kBeforeEdit) + fade - 2);
        EXPECT_LT(d.last, int64_t(played.afterReturn) + fade);
        EXPECT_LT(RmsDb(played.out[0], 0, kBeforeEdit), RmsDb(dry[0], 0, kBeforeEdit) - 12.0);
    }
}

} // namespace insert_chain_switch_heard
