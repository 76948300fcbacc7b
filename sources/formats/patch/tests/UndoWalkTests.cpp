// The undo history of a loaded instrument walked end to end while a host
// plays it, and the slot's editing threads racing each other: a loaded
// instrument file, real WAV samples, the engine's own edit operations and
// the host's own render entry on a thread of its own.

#include "engine/editing/BSlotOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgramContainer.h"
#include "formats/patch/HostStateIO.h"
#include "gp/MemoryStream.h"

#include "formats/patch/tests/UndoWalkTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace undo_walk_tests {

// 200 edits of a loaded instrument while it plays; then every step back to
// the loaded state and forward again to the last one, each landing on the
// state recorded at that point, and the whole way back and forth at once.
TEST_F(UndoWalkTest, TwoHundredEditsWalkBackToTheLoadedFilesAndForwardToTheLast)
{
    constexpr int32_t kEdits = 200;
    for (const uint32_t seed : {1u, 7u, 2026u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        ASSERT_NO_FATAL_FAILURE(OpenRack());
        StartRender();
        std::mt19937 random(seed);
        // states[k]: what position k of the history holds.
        std::vector<InstrumentState> states{Snapshot()};
        ASSERT_EQ(states[0].samples.size(), size_t(kZones));
        for (int32_t z = 0; z < kZones; ++z)
            ASSERT_EQ(states[0].samples[size_t(z)].second, originals_[size_t(z)]);
        for (int32_t e = 0; e < kEdits; ++e) {
            RandomEdit(random);
            const size_t position = size_t(Store().GetPosition(0));
            ASSERT_LE(position, states.size()) << "edit " << e;
            states.resize(position + 1);
            states[position] = Snapshot();
        }
        const int32_t last = Store().GetPosition(0);
        ASSERT_EQ(last, Store().GetStepCount(0));
        ASSERT_GT(last, kEdits / 2);

        for (int32_t k = last - 1; k >= 0; --k) {
            ASSERT_TRUE(rack_->UndoRedo(0, -1)) << k;
            ASSERT_TRUE(Snapshot() == states[size_t(k)]) << "undone to " << k;
        }
        EXPECT_FALSE(rack_->UndoRedo(0, -1));
        for (int32_t k = 1; k <= last; ++k) {
            ASSERT_TRUE(rack_->UndoRedo(0, +1)) << k;
            ASSERT_TRUE(Snapshot() == states[size_t(k)]) << "redone to " << k;
        }
        EXPECT_FALSE(rack_->UndoRedo(0, +1));
        ASSERT_TRUE(rack_->UndoRedo(0, -last));
        EXPECT_TRUE(Snapshot() == states[0]);
        for (int32_t z = 0; z < kZones; ++z)
            EXPECT_EQ(FileBytes(folder_.path() / SampleName(z)), originals_[size_t(z)]) << z;
        ASSERT_TRUE(rack_->UndoRedo(0, last));
        EXPECT_TRUE(Snapshot() == states[size_t(last)]);
        StopRender();
    }
}

// One slot, six threads: edits of its zones and its sample, undo and redo,
// loads of two instruments and clears and new default instruments, saves of
// the slot and of the multi, and the host asking for its state, a bounded
// number of each, while the host plays. No thread ever works on an
// instrument another one frees; afterwards nothing is held, the slot's
// history, when it has one, still walks back to its start, and what was
// saved last loads.
TEST_F(UndoWalkTest, EditsUndoRedoLoadsAndClearsOfOneSlotTakeTurns)
{
    ASSERT_NO_FATAL_FAILURE(OpenRack());
    StartRender();
    std::thread editor([this] {
        std::mt19937 random(5);
        for (int32_t i = 0; i < 60; ++i) {
            SetZoneValue(i % kZones, i % 2 == 0 ? BEngine::kZoneHighKey : BEngine::kZoneRootKey, 60 + i % 40);
            if (i % 10 == 0) {
                {
                    BProcessingLocks::SlotGuard guard(rack_->GetProcessingLocks(), 0);
                    BProgram* program = rack_->GetProgram(0);
                    BZone* zone = program != nullptr ? program->GetZone(0) : nullptr;
                    if (zone != nullptr) {
                        zone->editSelectionStart = 10;
                        zone->editSelectionLength = 200;
                    }
                }
                rack_->ApplySampleEdit(0, 0, BEngine::kSampleReverse);
                rack_->RecordUndoStep(0, BEngine::kUndoUnspecified, 0, 0);
            }
        }
    });
    std::thread undoer([this] {
        for (int32_t i = 0; i < 40; ++i)
            rack_->UndoRedo(0, i % 3 == 2 ? +1 : -1);
    });
    std::thread loader([this] {
        for (int32_t i = 0; i < 12; ++i) {
            switch (i % 4) {
            case 0: rack_->LoadInstrument(0, 0, PathOf("other.qzi"), 1); break;
            case 1: rack_->ClearSlot(0); break;
            case 2: rack_->NewDefaultInstrument(0); break;
            default: rack_->LoadInstrument(0, 0, PathOf("walk.qzi"), 1); break;
            }
        }
    });
    std::atomic<int32_t> saves{0};
    std::thread saver([this, &saves] {
        for (int32_t i = 0; i < 16; ++i) {
            const bool multi = i % 4 == 3;
            const BPath file = PathOf(multi ? "raced.qzm" : "raced.qzi");
            if (rack_->SaveProgram(multi ? -1 : 0, file, BPath(), 0, 0, -1, 0, 0) == 0)
                saves.fetch_add(1);
        }
    });
    std::atomic<int32_t> states{0};
    std::thread hostState([this, &states] {
        for (int32_t i = 0; i < 12; ++i) {
            OV::GP::MemoryStream stream;
            stream.open(OV::GP::kModeUpdate, 1024, 1.5f);
            stream.setByteOrder(OV::GP::Stream::kNativeOrder);
            if (rack_->saveState(stream) && stream.memory().tell() > 0)
                states.fetch_add(1);
            OV::GP::MemoryStream preset;
            preset.open(OV::GP::kModeUpdate, 1024, 1.5f);
            preset.setByteOrder(OV::GP::Stream::kNativeOrder);
            rack_->saveContainerState(preset);
        }
    });
    editor.join();
    undoer.join();
    loader.join();
    saver.join();
    hostState.join();
    StopRender();

    // An empty slot saves nothing, a multi always saves; the host's state is
    // always written.
    EXPECT_GE(saves.load(), 4);
    EXPECT_EQ(states.load(), 12);

    EXPECT_GT(blocks_.load(), 10);
    EXPECT_EQ(rack_->SlotOperations().GetProcessingLockDepth(), 0);
    EXPECT_EQ(rack_->SlotOperations().GetSlotLockDepth(0), 0);
    ASSERT_TRUE(rack_->IsProgramSlotUsed(0));
    ASSERT_TRUE(Store().HasHistory(0));
    const int32_t position = Store().GetPosition(0);
    if (position > 0) {
        EXPECT_TRUE(rack_->UndoRedo(0, -position));
    }
    EXPECT_EQ(Store().GetPosition(0), 0);
    EXPECT_EQ(rack_->LoadInstrument(0, 0, PathOf("raced.qzm"), 1), kLoadOk);
}

} // namespace undo_walk_tests
