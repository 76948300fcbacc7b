#include "engine/core/tests/EngineTestSupport.h"
#include "engine/core/BEngineKeyboardUI.h"
#include "engine/core/BInstrument.h"
#include "engine/modulation/BExtMod.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BModuleSlot.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/BMidiEventQueue.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/OneGroupEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Queued {
    int32_t kind;
    int32_t data1;
    int32_t data2;
    int32_t time;
    bool operator==(const Queued&) const = default;
};

std::vector<Queued> Incoming(BMidiEventQueue& queue, bool parametersOnly = false)
{
    std::vector<Queued> events;
    for (BEngineEvent* e = queue.GetIncoming().Head(); e != nullptr; e = e->next) {
        if (!parametersOnly || e->kind == BEngineEvent::kRpn || e->kind == BEngineEvent::kNrpn)
            events.push_back({e->kind, e->data1, e->data2, e->time});
    }
    return events;
}

TEST(MidiEventQueue, ParameterNumbersAreAssembledFromTheirControllers)
{
    constexpr int32_t RPN = BEngineEvent::kRpn;
    constexpr int32_t NRPN = BEngineEvent::kNrpn;
    struct Case {
        std::vector<std::pair<int32_t, int32_t>> controllers; // (number, value), one per frame
        std::vector<Queued> expected;                          // parameter events after the flush
    };
    const Case cases[] = {
        // A data entry right after a new selection goes out at once; the
        // following fine value arrives with the flush.
        {{{101, 0}, {100, 0}, {6, 2}, {38, 5}}, {{RPN, 0, 256, 2 * 1024}, {RPN, 0, 261, 3 * 1024}}},
        {{{99, 1}, {98, 2}, {6, 3}, {38, 4}}, {{NRPN, 130, 384, 2 * 1024}, {NRPN, 130, 388, 3 * 1024}}},
        // The fine part first, then the coarse part of the number.
        {{{100, 5}, {101, 1}, {38, 9}}, {{RPN, 133, 9, 2 * 1024}}},
        // No selection: data entry is only a controller.
        {{{6, 10}, {38, 1}}, {}},
        // Several entries for one number within a buffer: the last value once.
        {{{101, 0}, {100, 1}, {6, 1}, {6, 2}, {6, 3}}, {{RPN, 1, 128, 2 * 1024}, {RPN, 1, 384, 4 * 1024}}},
        // A new number selected in between is sent at its own first entry.
        {{{101, 0}, {100, 0}, {6, 1}, {100, 1}, {6, 7}}, {{RPN, 0, 128, 2 * 1024}, {RPN, 1, 896, 4 * 1024}}},
        // A value waiting for the flush goes out for its own number when
        // another (here an NRPN) is selected.
        {{{101, 0}, {100, 0}, {6, 2}, {38, 5}, {99, 1}, {98, 2}, {6, 3}},
         {{RPN, 0, 256, 2 * 1024}, {RPN, 0, 261, 3 * 1024}, {NRPN, 130, 389, 6 * 1024}}},
        // Selecting the same number again is no change.
        {{{101, 0}, {100, 0}, {6, 1}, {100, 0}, {6, 2}}, {{RPN, 0, 128, 2 * 1024}, {RPN, 0, 256, 4 * 1024}}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        BMidiEventQueue queue(64);
        int32_t frame = 0;
        for (const auto& [number, value] : cases[i].controllers)
            queue.Queue(0xB3, number, value, 0, 1024 * frame++);
        queue.FlushControllerChanges();
        EXPECT_EQ(Incoming(queue, true), cases[i].expected) << "case " << i;
    }
}

TEST(MidiEventQueue, ControllersCoalesceAndMessagesKeepTheirOrder)
{
    BMidiEventQueue queue(64);
    queue.Queue(0x90, 60, 100, 0, 5 * 1024);
    queue.Queue(0x90, 64, 90, 0, 5 * 1024 + 1);
    queue.Queue(0xB0, 7, 10, 0, 1 * 1024);
    queue.Queue(0xB0, 7, 20, 0, 2 * 1024);
    queue.Queue(0xB0, 7, 30, 0, 3 * 1024);
    queue.Queue(0xB0, 1, 64, 0, 4 * 1024);
    queue.Queue(0xE0, 0x7F, 0x7F, 1, 6 * 1024); // port 1: channel 16
    queue.Queue(0x90, 1, 1, 4, 0);               // port 4 does not exist
    queue.Queue(0x90, 2, 2, 0, -50);             // before the block: frame 0
    queue.FlushControllerChanges();
    const std::vector<Queued> expected = {
        {BEngineEvent::kNoteOn, 60, 100, 5 * 1024},    {BEngineEvent::kNoteOn, 64, 90, 5 * 1024 + 1},
        {BEngineEvent::kNoteOn, 2, 2, 0},              {BEngineEvent::kControlChange, 1, 64, 4 * 1024},
        {BEngineEvent::kControlChange, 7, 30, 3 * 1024}, {BEngineEvent::kPitchBend, 0x7F, 0x7F, 6 * 1024},
    };
    EXPECT_EQ(Incoming(queue), expected);
    EXPECT_EQ(queue.GetChannel(16).pitchBend, 8191);
    // A second flush has nothing left to send.
    const int32_t count = queue.GetIncoming().GetCount();
    queue.FlushControllerChanges();
    EXPECT_EQ(queue.GetIncoming().GetCount(), count);
}

// A note goes after the values changed up to its time, each sent with the
// value it had there; what changes after the note waits for the flush.
TEST(MidiEventQueue, ANoteFollowsTheControllersChangedBeforeIt)
{
    BMidiEventQueue queue(64);
    queue.Queue(0xB0, 64, 127, 0, 1 * 1024);
    queue.Queue(0xE1, 0, 0x50, 0, 2 * 1024);
    queue.Queue(0xB1, 1, 20, 0, 9 * 1024); // stamped after the note
    queue.Queue(0x80, 60, 0, 0, 3 * 1024);
    queue.Queue(0xB0, 64, 0, 0, 4 * 1024);
    queue.Queue(0xB0, 64, 10, 0, 5 * 1024);
    queue.QueueFromKeyboard(0x90, 62, 90, 6 * 1024);
    queue.Queue(0xB0, 7, 30, 0, 7 * 1024);
    queue.FlushControllerChanges();
    const std::vector<Queued> expected = {
        {BEngineEvent::kControlChange, 64, 127, 1 * 1024}, {BEngineEvent::kPitchBend, 0, 0x50, 2 * 1024},
        {BEngineEvent::kNoteOff, 60, 0, 3 * 1024},         {BEngineEvent::kControlChange, 64, 10, 5 * 1024},
        {BEngineEvent::kNoteOn, 62, 90, 6 * 1024},         {BEngineEvent::kControlChange, 7, 30, 7 * 1024},
        {BEngineEvent::kControlChange, 1, 20, 9 * 1024},
    };
    EXPECT_EQ(Incoming(queue), expected);
    const int32_t count = queue.GetIncoming().GetCount();
    queue.FlushControllerChanges();
    EXPECT_EQ(queue.GetIncoming().GetCount(), count);
}

TEST(MidiEventQueue, PitchBendBytesAndControllerOrderOfTheFlush)
{
    struct Bend {
        int32_t lsb, msb;
        int16_t held;
    };
    // The centre, both ends.
    for (const Bend& b : {Bend{0x00, 0x40, 0}, Bend{0x00, 0x00, -8192}, Bend{0x7F, 0x7F, 8191}}) {
        BMidiEventQueue queue(64);
        queue.Queue(0xE2, b.lsb, b.msb, 0, 7);
        queue.FlushControllerChanges();
        EXPECT_EQ(queue.GetChannel(2).pitchBend, b.held);
        EXPECT_EQ(Incoming(queue), (std::vector<Queued>{{BEngineEvent::kPitchBend, b.lsb, b.msb, 7}})) << b.held;
    }
    // Changed in the order 10, 7: sent in number order, each once.
    BMidiEventQueue queue(64);
    queue.Queue(0xB0, 10, 64, 0, 3);
    queue.Queue(0xB0, 7, 100, 0, 5);
    queue.FlushControllerChanges();
    EXPECT_EQ(Incoming(queue), (std::vector<Queued>{{BEngineEvent::kControlChange, 7, 100, 5},
                                                     {BEngineEvent::kControlChange, 10, 64, 3}}));
}

// An instrument in slot 0 with three zones of one group:
// zone 0 keys 0-59, zone 1 keys 60-127 soft, zone 2 keys 60-127 loud.
class EventStageTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        engine_ = std::make_unique<BInstrument>(nullptr);
        program_ = engine_->GetRack()->CreateProgram(0);
        ASSERT_NE(program_, nullptr);
        ASSERT_EQ(program_->AddGroup(), 0);
        struct Range {
            int16_t lowKey, highKey, lowVelocity, highVelocity, root;
        };
        const Range ranges[] = {{0, 59, 1, 127, 48}, {60, 127, 1, 63, 60}, {60, 127, 64, 127, 60}};
        sample_.flags |= BSample::kFlagDataResident;
        sample_.info.channelCount = 2;
        for (const Range& r : ranges) {
            const int32_t index = program_->AddZone(0);
            ASSERT_GE(index, 0);
            BZone* zone = program_->GetZone(index);
            zone->lowKey = r.lowKey;
            zone->highKey = r.highKey;
            zone->lowVelocity = r.lowVelocity;
            zone->highVelocity = r.highVelocity;
            zone->rootKey = r.root;
            zone->SetSample(&sample_);
        }
        stage_ = &engine_->GetEventStage();
    }
    void TearDown() override
    {
        engine_test::ReleaseZoneSamples(program_);
        engine_.reset();
        EngineTest::TearDown();
    }

    // One host buffer of one sub-block.
    void Block(int32_t frames = 512)
    {
        engine_->FlushControllerChanges();
        engine_->ProcessIncomingMidi(frames);
        engine_->RunEventStage(frames);
    }
    std::vector<BVoice*> Voices()
    {
        std::vector<BVoice*> voices;
        for (BVoice* v = engine_->GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive())
            voices.push_back(v);
        return voices;
    }
    // A source block in the group's external slot, with a volume target;
    // the group builds its source at the next rebuild.
    void SetSourceBlock(int32_t groupIndex, int32_t slot, int32_t kind, int32_t controller)
    {
        BParExternalMod* block = program_->GetGroup(groupIndex)->externalModulators.ResetSlot(slot);
        ASSERT_NE(block, nullptr);
        block->sourceClass = BParExternalMod::kSource;
        block->sourceKind = kind;
        block->controllerNumber = controller;
        block->assignments[0].targetKind = 2;
        block->assignments[0].intensity = 0.5f;
        block->assignmentCount = 1;
    }
    // The rebuilt group's source of external slot `slot`.
    BExtMod* GroupSource(int32_t groupIndex, int32_t slot)
    {
        BGroup* group = program_->GetGroup(groupIndex);
        group->RebuildModulation(true, false, false, true);
        BExtMod* source = dynamic_cast<BExtMod*>(group->GetModulatorInstance(BGroup::kInternalModulators + slot)->object);
        EXPECT_NE(source, nullptr);
        if (source != nullptr) {
            source->current = source->pending = 0.0f;
            source->countdown = -1;
        }
        return source;
    }
    int32_t ZoneIndex(const BVoice* voice)
    {
        for (int32_t i = 0; i < program_->GetZoneCount(); ++i) {
            if (program_->GetZone(i) == voice->zone)
                return i;
        }
        return -1;
    }

    BSamplePoolItem sample_{BPath(), 0};
    std::unique_ptr<BInstrument> engine_;
    BProgram* program_ = nullptr;
    BEventStage* stage_ = nullptr;
};

TEST_F(EventStageTest, NoteOnStartsTheZoneMappedAtItsKeyAndVelocityOnly)
{
    struct Case {
        int32_t key, velocity, zone;
    };
    const Case cases[] = {{64, 100, 2}, {64, 20, 1}, {59, 127, 0}, {60, 63, 1}, {60, 64, 2}, {0, 1, 0}};
    for (const Case& c : cases) {
        engine_->QueueMidiEvent(0x90, c.key, c.velocity, 0, 0);
        Block();
        const std::vector<BVoice*> voices = Voices();
        ASSERT_EQ(voices.size(), 1u) << "key " << c.key << " velocity " << c.velocity;
        BVoice* voice = voices[0];
        EXPECT_EQ(ZoneIndex(voice), c.zone);
        EXPECT_EQ(voice->key, c.key);
        EXPECT_EQ(voice->velocity, c.velocity);
        EXPECT_EQ(voice->sample, &sample_);
        EXPECT_EQ(voice->position, 0);
        const BZone* zone = program_->GetZone(c.zone);
        EXPECT_FLOAT_EQ(voice->pitchRatio, std::exp2((c.key - zone->rootKey) / 12.0f));
        EXPECT_EQ(voice->instrumentIndex.load(), 0);
        engine_->GetVoiceRenderer().RetireVoice(voice);
    }

    // Outside the instrument's range: nothing.
    program_->highKey = 100;
    engine_->QueueMidiEvent(0x90, 101, 100, 0, 0);
    Block();
    EXPECT_TRUE(Voices().empty());
    // A muted group plays nothing.
    program_->GetGroup(0)->muted = 1;
    engine_->QueueMidiEvent(0x90, 64, 100, 0, 0);
    Block();
    EXPECT_TRUE(Voices().empty());
}

// The editing thread republishes the key table without pause while notes
// start: each note still finds exactly its zone (a table freed under the
// reader would show as a use after free).
TEST_F(EventStageTest, NotesFindTheirZonesWhileTheKeyTableIsRebuilt)
{
    program_->RebuildKeyZoneTable();
    std::atomic<bool> stop{false};
    std::atomic<int> rebuilds{0};
    std::thread editor([&] {
        while (!stop.load()) {
            program_->RebuildKeyZoneTable();
            rebuilds.fetch_add(1);
        }
    });
    int32_t wrong = 0;
    for (int32_t i = 0; i < 3000 || rebuilds.load() < 100; ++i) {
        const int32_t key = i % 128;
        const int32_t velocity = 1 + (i * 7) % 127;
        engine_->QueueMidiEvent(0x90, key, velocity, 0, 0);
        Block(32);
        const std::vector<BVoice*> voices = Voices();
        const int32_t expected = key < 60 ? 0 : (velocity < 64 ? 1 : 2);
        if (voices.size() != 1 || ZoneIndex(voices[0]) != expected)
            ++wrong;
        for (BVoice* voice : voices)
            engine_->GetVoiceRenderer().RetireVoice(voice);
        engine_->QueueMidiEvent(0x80, key, 0, 0, 0);
        Block(32);
    }
    stop.store(true);
    editor.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GE(rebuilds.load(), 100);
}

TEST_F(EventStageTest, GroupChannelFiltersNotes)
{
    program_->GetGroup(0)->midiChannel = 3; // MIDI channel 3 of port 0
    program_->UpdateMidiChannelMask();         // the slot listens on channel 1 and its groups' channels
    engine_->QueueMidiEvent(0x90, 64, 100, 0, 0); // channel 1
    Block();
    EXPECT_TRUE(Voices().empty());
    engine_->QueueMidiEvent(0x92, 64, 100, 0, 0); // channel 3
    Block();
    EXPECT_EQ(Voices().size(), 1u);
}

TEST_F(EventStageTest, NoteOffReleasesTheVoicesOfItsNoteAtItsFrame)
{
    engine_->QueueMidiEvent(0x90, 64, 100, 0, 0);
    engine_->QueueMidiEvent(0x90, 40, 100, 0, 0);
    Block();
    ASSERT_EQ(Voices().size(), 2u);

    engine_->QueueMidiEvent(0x80, 64, 33, 0, 100 * 1024);
    Block();
    BVoice* released = nullptr;
    BVoice* held = nullptr;
    for (BVoice* v : Voices())
        (v->key == 64 ? released : held) = v;
    ASSERT_NE(released, nullptr);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(released->delayedRelease);
    EXPECT_EQ(released->releaseCountdown, 100);
    EXPECT_EQ(released->releaseVelocity, 33);
    EXPECT_FALSE(held->delayedRelease);

    // The release itself: a short fade from the recorded frame, then stop.
    engine_->GetVoiceRenderer().ReleaseVoice(released);
    EXPECT_FALSE(released->keyHeld);
    EXPECT_EQ(released->state, BVoice::kFadingOut);
    EXPECT_EQ(released->fadeDelay, 100);
    EXPECT_TRUE(released->stopAfterFade);

    // Velocity 0 is a note-off too; a sample that is not ready stops at once.
    sample_.flags &= ~BSample::kFlagDataResident;
    engine_->QueueMidiEvent(0x90, 40, 0, 0, 0);
    Block();
    EXPECT_TRUE(held->retire);
    EXPECT_EQ(held->state, BVoice::kStopped);
    // Every note record has gone back to its pool.
    EXPECT_EQ(stage_->GetNoteRecords().GetCount(), 0);
    EXPECT_EQ(stage_->GetNoteOffs().GetCount(), 0);
}

TEST_F(EventStageTest, EventsLandAtTheirFrameWithinTheBlock)
{
    // Due in the second sub-block of 512 frames, 188 frames into it.
    engine_->QueueMidiEvent(0x90, 64, 100, 0, 700 * 1024);
    engine_->FlushControllerChanges();
    engine_->ProcessIncomingMidi(512);
    engine_->RunEventStage(512);
    EXPECT_TRUE(Voices().empty());
    engine_->ProcessIncomingMidi(512);
    engine_->RunEventStage(512);
    ASSERT_EQ(Voices().size(), 1u);
    EXPECT_EQ(Voices()[0]->startDelay, 188);

    // A note-off before the voice's start frame does not release it.
    BVoice* voice = Voices()[0];
    engine_->GetVoiceRenderer().RetireVoice(voice);
    engine_->QueueMidiEvent(0x90, 65, 100, 0, 300 * 1024);
    engine_->QueueMidiEvent(0x80, 65, 100, 0, 200 * 1024);
    Block();
    ASSERT_EQ(Voices().size(), 1u);
    EXPECT_FALSE(Voices()[0]->delayedRelease);
}

TEST_F(EventStageTest, ControllersReachTheirAssignmentsAndState)
{
    BHeapArray<BAutomationObject>& assignments = program_->GetAutomation();
    ASSERT_EQ(assignments.Resize(2), 0);
    assignments[0].kind = BAutomationObject::kKindMidiController;
    assignments[0].number = 7;
    assignments[0].rangeMin = 0.0f;
    assignments[0].rangeMax = 2.0f;
    assignments[1].kind = BAutomationObject::kKindMidiController;
    assignments[1].number = 8;
    engine_->RebuildAutomationLists(0);

    engine_->QueueMidiEvent(0xB0, 7, 10, 0, 0);
    engine_->QueueMidiEvent(0xB0, 7, 127, 0, 5 * 1024);
    engine_->QueueMidiEvent(0xE0, 0x00, 0x40, 0, 0);
    Block();
    // The buffer's last value (frame 5) reaches the assignment on the control
    // tick at or after its frame: 32, the next block's start.
    EXPECT_EQ(assignments[0].valuePending, 0);
    Block();
    EXPECT_FLOAT_EQ(assignments[0].currentValue, 2.0f * 127 * 0.007874016f);
    EXPECT_EQ(assignments[0].valuePending, 1);
    EXPECT_EQ(assignments[1].valuePending, 0);
    EXPECT_EQ(stage_->GetAppliedController(0, 7), 127);
    EXPECT_EQ(stage_->GetAppliedPitchBend(0), 0);
    EXPECT_EQ(stage_->GetControllers().GetCount(), 0);

    // RPN 16383 deselects the channel's parameter and is not applied.
    engine_->QueueMidiEvent(0xB0, 101, 0, 0, 0);
    engine_->QueueMidiEvent(0xB0, 100, 0, 0, 0);
    engine_->QueueMidiEvent(0xB0, 6, 1, 0, 0);
    Block();
    EXPECT_EQ(stage_->GetMidiQueue().GetChannel(0).paramNumber, 0);
    engine_->QueueMidiEvent(0xB0, 101, 127, 0, 0);
    engine_->QueueMidiEvent(0xB0, 100, 127, 0, 0);
    engine_->QueueMidiEvent(0xB0, 6, 0, 0, 0);
    Block();
    EXPECT_EQ(stage_->GetMidiQueue().GetChannel(0).paramNumber, -1);
}

TEST_F(EventStageTest, AControllerThatMeetsABusySlotReachesItsAssignmentsOnceTheSlotIsFree)
{
    BHeapArray<BAutomationObject>& assignments = program_->GetAutomation();
    ASSERT_EQ(assignments.Resize(3), 0);
    for (int32_t i = 0; i < 3; ++i) {
        assignments[i].kind = BAutomationObject::kKindMidiController;
        assignments[i].rangeMin = 0.0f;
        assignments[i].rangeMax = 1.0f;
    }
    assignments[0].number = 7;
    assignments[1].number = 8;
    assignments[2].number = 9;
    // Controller 9 is assigned to a group that listens on MIDI channel 3 only.
    program_->GetGroup(0)->midiChannel = 3;
    program_->UpdateMidiChannelMask();
    assignments[2].groupIndex = 0;
    assignments[2].programIndex = 0;
    engine_->RebuildAutomationLists(0);

    // Another thread holds the slot while it rebuilds the slot's lists.
    std::promise<void> held;
    std::promise<void> release;
    std::thread editor([&] {
        std::lock_guard<std::recursive_mutex> lock(engine_->GetRack()->GetSlot(0)->GetLock());
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    engine_->QueueMidiEvent(0xB0, 7, 10, 0, 0);
    engine_->QueueMidiEvent(0xB0, 9, 50, 0, 0); // channel index 0: not for the group of channel 3
    Block();
    engine_->QueueMidiEvent(0xB0, 7, 100, 0, 0);
    engine_->QueueMidiEvent(0xB2, 9, 60, 0, 0);
    Block();
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(assignments[i].valuePending, 0) << i;
    release.set_value();
    editor.join();

    // The next block that gets the slot hands on the latest value of each.
    Block();
    EXPECT_EQ(assignments[0].valuePending, 1);
    EXPECT_FLOAT_EQ(assignments[0].currentValue, 100 * 0.007874016f);
    EXPECT_EQ(assignments[1].valuePending, 0);
    EXPECT_EQ(assignments[2].valuePending, 1);
    EXPECT_FLOAT_EQ(assignments[2].currentValue, 60 * 0.007874016f);

    // Once handed on, a value is not applied again.
    assignments[0].valuePending = 0;
    assignments[0].currentValue = -1.0f;
    Block();
    EXPECT_EQ(assignments[0].valuePending, 0);
    EXPECT_FLOAT_EQ(assignments[0].currentValue, -1.0f);
}

TEST_F(EventStageTest, ScriptCallbacksRunAndCanIgnoreANote)
{
    struct Calls {
        std::vector<int32_t> kinds;
    } calls;
    program_->GetScriptSlots(); // slots exist; engines only where a script is loaded
    stage_->SetScriptCallback(
        [](void* context, BScriptParser*, int32_t slot, int32_t kind, BEngineEvent& event) {
            static_cast<Calls*>(context)->kinds.push_back(kind);
            if (kind == BEventStage::kCallbackNote && event.data1 == 61)
                event.ignoredAt = slot;
        },
        &calls);
    engine_->QueueMidiEvent(0x90, 61, 100, 0, 0);
    Block();
    // Multi scripts see every message first; an instrument script may ignore
    // the note, which then starts nothing.
    const bool multiScripts = engine_->GetRack()->GetScriptEngine(0) != nullptr;
    const bool instrumentScripts = program_->GetScriptEngine(0) != nullptr;
    EXPECT_EQ(std::count(calls.kinds.begin(), calls.kinds.end(), BEventStage::kCallbackMidiIn) > 0, multiScripts);
    EXPECT_EQ(std::count(calls.kinds.begin(), calls.kinds.end(), BEventStage::kCallbackNote) > 0, instrumentScripts);
    EXPECT_EQ(Voices().empty(), instrumentScripts);
    stage_->SetScriptCallback(nullptr, nullptr);
}

TEST_F(EventStageTest, ParameterEventsGoOutAsFourControllersOnConsecutiveFrames)
{
    std::vector<std::pair<uint32_t, int32_t>> sent;
    stage_->SetMidiOutput(
        [](void* context, uint32_t word, int32_t frame) {
            static_cast<std::vector<std::pair<uint32_t, int32_t>>*>(context)->emplace_back(word, frame);
        },
        &sent);
    stage_->QueueControllerEvent(BEngineEvent::kRpn, 2, 2 * 128 + 3, 5 * 128 + 7, 10 * 1024, 0);
    stage_->GetControllers().Head()->midiOut = 1;
    engine_->RunEventStage(512);
    const std::vector<std::pair<uint32_t, int32_t>> expected = {
        {0x20B06500u | 2, 10}, {0x20B06400u | 3, 11}, {0x20B00600u | 5, 12}, {0x20B02600u | 7, 13}};
    EXPECT_EQ(sent, expected);
}

TEST_F(EventStageTest, EventsOfABusySlotWaitUnagedAndASlotLockDropsThem)
{
    // Due 700 frames into the buffer: in the second sub-block of 512.
    const auto queueDelayedNote = [this](int32_t key) {
        engine_->QueueMidiEvent(0x90, key, 100, 0, 0);
        engine_->FlushControllerChanges();
        engine_->ProcessIncomingMidi(512);
        BEngineEvent* record = stage_->GetNoteRecords().Tail();
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->data1, key);
        record->time = 700 * 1024;
    };
    // A loader at work on the slot: the record waits where it is.
    ASSERT_NO_FATAL_FAILURE(queueDelayedNote(64));
    ASSERT_EQ(stage_->GetNoteRecords().GetCount(), 1);
    std::atomic<int32_t>& busy = engine_->GetRack()->GetSlot(0)->GetBusyCounter();
    busy.store(1);
    for (int i = 0; i < 3; ++i)
        engine_->RunEventStage(512);
    EXPECT_TRUE(Voices().empty());
    ASSERT_EQ(stage_->GetNoteRecords().GetCount(), 1);
    EXPECT_EQ(stage_->GetNoteRecords().Head()->time, 700 * 1024);
    // New notes for the busy slot are not queued at all.
    engine_->QueueMidiEvent(0x90, 40, 100, 0, 0);
    Block();
    EXPECT_EQ(stage_->GetNoteRecords().GetCount(), 1);
    busy.store(0);
    engine_->RunEventStage(512);
    EXPECT_TRUE(Voices().empty());
    engine_->RunEventStage(512);
    ASSERT_EQ(Voices().size(), 1u);
    EXPECT_EQ(Voices()[0]->key, 64);
    EXPECT_EQ(Voices()[0]->startDelay, 188);

    // The slot's lock ends its voices and drops what it had queued, so that
    // nothing of it reaches what the slot holds afterwards.
    ASSERT_NO_FATAL_FAILURE(queueDelayedNote(65));
    engine_->GetProcessingLocks().LockProgram(0);
    EXPECT_TRUE(Voices().empty());
    EXPECT_EQ(stage_->GetNoteRecords().GetCount(), 0);
    engine_->GetProcessingLocks().UnlockProgram(0);
    for (int i = 0; i < 3; ++i)
        engine_->RunEventStage(512);
    EXPECT_TRUE(Voices().empty());
}

TEST_F(EventStageTest, ControllerValuesReachTheExternalModulationSources)
{
    BGroup* group = program_->GetGroup(0);
    struct Source {
        int32_t slot, kind, controller;
    };
    const Source sources[] = {{16, BParExternalMod::kController, 1},
                              {17, BParExternalMod::kController, 2},
                              {18, BParExternalMod::kPitchBend, 0},
                              {19, BParExternalMod::kPolyAftertouch, 0},
                              {20, BParExternalMod::kChannelAftertouch, 0}};
    BExtMod* groupSources[5] = {};
    for (const Source& source : sources)
        SetSourceBlock(0, source.slot - BGroup::kInternalModulators, source.kind, source.controller);
    for (int i = 0; i < 5; ++i) {
        groupSources[i] = GroupSource(0, sources[i].slot - BGroup::kInternalModulators);
        ASSERT_NE(groupSources[i], nullptr);
    }

    engine_->QueueMidiEvent(0x90, 64, 100, 0, 0);
    engine_->QueueMidiEvent(0x90, 40, 100, 0, 0);
    Block();
    ASSERT_EQ(Voices().size(), 2u);
    BExtModWithTargets<1> voiceSources[2][2];
    for (int v = 0; v < 2; ++v) {
        BVoice* voice = Voices()[v];
        for (int m = 0; m < 2; ++m) {
            voiceSources[v][m].sourceKind = m == 0 ? BParExternalMod::kController : BParExternalMod::kPolyAftertouch;
            voiceSources[v][m].controllerNumber = 1;
            voiceSources[v][m].countdown = -1;
            voice->modules[m] = &voiceSources[v][m];
        }
        voice->moduleCount = 2;
    }
    BExtModWithTargets<1> (&atKey64)[2] = voiceSources[Voices()[0]->key == 64 ? 0 : 1];
    BExtModWithTargets<1> (&atKey40)[2] = voiceSources[Voices()[0]->key == 64 ? 1 : 0];

    engine_->QueueMidiEvent(0xB0, 1, 127, 0, 64 * 1024); // control tick 2
    engine_->QueueMidiEvent(0xE0, 0x00, 0x60, 0, 0);       // (0x60 << 7) - 8192 = 4096
    engine_->QueueMidiEvent(0xA0, 64, 127, 0, 0);
    engine_->QueueMidiEvent(0xD0, 127, 0, 0, 0);
    Block();
    EXPECT_EQ(stage_->GetAppliedPolyPressure(0, 64), 127);
    EXPECT_EQ(stage_->GetAppliedPolyPressure(0, 40), 0);
    // The group's own instances take the value at once; a source of another
    // controller stays where it was.
    EXPECT_FLOAT_EQ(groupSources[0]->current, 1.0f);
    EXPECT_FLOAT_EQ(groupSources[1]->current, 0.0f);
    EXPECT_FLOAT_EQ(groupSources[2]->current, 0.5f);
    EXPECT_FLOAT_EQ(groupSources[3]->current, 1.0f);
    EXPECT_FLOAT_EQ(groupSources[4]->current, 1.0f);
    // Voices take a controller change at its control tick; polyphonic
    // pressure only at its own key.
    for (BExtMod* source : {&atKey64[0], &atKey40[0]}) {
        EXPECT_FLOAT_EQ(source->pending, 1.0f);
        EXPECT_FLOAT_EQ(source->current, 0.0f);
        EXPECT_EQ(source->countdown, 2);
    }
    EXPECT_FLOAT_EQ(atKey64[1].current, 1.0f);
    EXPECT_FLOAT_EQ(atKey40[1].current, 0.0f);

    // A group on another channel hears nothing of channel 1.
    group->midiChannel = 5;
    engine_->QueueMidiEvent(0xB0, 1, 0, 0, 0);
    Block();
    EXPECT_FLOAT_EQ(groupSources[0]->current, 1.0f);

    for (BVoice* voice : Voices()) {
        voice->modules[0] = voice->modules[1] = nullptr;
        voice->moduleCount = 0;
    }
}

TEST_F(EventStageTest, KeyboardDisplayFollowsTheSelectedInstrumentsNotes)
{
    EXPECT_EQ(stage_->GetLastNote(0), -1);
    engine_->QueueMidiEvent(0x90, 64, 90, 0, 0);
    Block();
    engine_->QueueMidiEvent(0x90, 40, 30, 0, 0);
    Block();
    EXPECT_EQ(stage_->GetKeyDisplayVelocity(64), 90);
    EXPECT_EQ(stage_->GetKeyDisplayVelocity(40), 30);
    EXPECT_EQ(stage_->GetLastNote(0), 40);
    EXPECT_EQ(stage_->GetPreviousNote(0), 64);
    EXPECT_FALSE(stage_->IsKeyNoteOffShown(64));
    engine_->QueueMidiEvent(0x80, 64, 0, 0, 0);
    Block();
    EXPECT_TRUE(stage_->IsKeyNoteOffShown(64));
    EXPECT_FALSE(stage_->IsKeyNoteOffShown(40));

    // Another instrument is selected: this one's notes no longer show.
    stage_->SetSelectedInstrument(128);
    stage_->ClearKeyNoteOffShown(64);
    engine_->QueueMidiEvent(0x90, 64, 120, 0, 0);
    engine_->QueueMidiEvent(0x80, 40, 0, 0, 0);
    Block();
    EXPECT_EQ(stage_->GetKeyDisplayVelocity(64), 90);
    EXPECT_FALSE(stage_->IsKeyNoteOffShown(40));
    EXPECT_EQ(stage_->GetLastNote(0), 64);
}

TEST_F(EventStageTest, TheDisplayTickClearsEndedKeysAndKeepsHeldOnes)
{
    engine_->QueueMidiEvent(0x90, 64, 90, 0, 0);
    engine_->QueueMidiEvent(0x90, 40, 30, 0, 0);
    Block();
    engine_->QueueMidiEvent(0x80, 64, 0, 0, 0);
    Block();
    ASSERT_TRUE(stage_->IsKeyNoteOffShown(64));
    engine_->ClearKeyboardDisplay(false);
    EXPECT_EQ(stage_->GetKeyDisplayVelocity(64), 0);
    EXPECT_FALSE(stage_->IsKeyNoteOffShown(64));
    EXPECT_EQ(stage_->GetKeyDisplayVelocity(40), 30);
    engine_->ClearKeyboardDisplay(true);
    EXPECT_EQ(stage_->GetKeyDisplayVelocity(40), 0);
}

TEST_F(EventStageTest, IncomingControllersRaiseTheirReceivedFlag)
{
    engine_->QueueMidiEvent(0xB0, 1, 10, 0, 0);
    engine_->QueueMidiEvent(0xB0, 127, 64, 0, 0);
    Block();
    for (int32_t controller = 0; controller < 128; ++controller)
        EXPECT_EQ(engine_->WasControllerReceived(controller), controller == 1 || controller == 127) << controller;
    engine_->ClearControllerFlags();
    EXPECT_FALSE(engine_->WasControllerReceived(1));
}

TEST_F(EventStageTest, EventsAreDelayedByTheInstrumentsShareOfTheLargestLatency)
{
    // The engine aligns to 300 frames; this instrument's own terms add to
    // 100, so its events move 200 frames later. Terms above the largest
    // latency never move an event before its message.
    struct Case {
        int32_t maxLatency, term0, term1, effect, expectedShift;
    };
    const Case cases[] = {{300, 50, 30, 20, 200}, {0, 0, 0, 0, 0}, {100, 80, 40, 0, -20}};
    for (const Case& c : cases) {
        engine_->GetEventStage().SetMaxLatency(c.maxLatency);
        program_->delayTerms[0] = c.term0;
        program_->delayTerms[1] = c.term1;
        program_->largestEffectLatency = c.effect;
        const int32_t expected = std::max(10 + c.expectedShift, 0);

        stage_->NoteOn(0, 64, 100, 10 * 1024, nullptr);
        ASSERT_NE(stage_->GetNoteRecords().Head(), nullptr);
        EXPECT_EQ(stage_->GetNoteRecords().Head()->time, expected * 1024);
        stage_->QueueControllerEvent(BEngineEvent::kControlChange, 0, 7, 64, 10 * 1024);
        ASSERT_NE(stage_->GetControllers().Head(), nullptr);
        EXPECT_EQ(stage_->GetControllers().Head()->time, expected * 1024);
        stage_->NoteOff(0, 64, 50, 20 * 1024);
        ASSERT_NE(stage_->GetNoteOffs().Head(), nullptr);
        EXPECT_EQ(stage_->GetNoteOffs().Head()->time, std::max(20 + c.expectedShift, 0) * 1024);

        engine_->RunEventStage(1024);
        const std::vector<BVoice*> voices = Voices();
        ASSERT_EQ(voices.size(), 1u);
        EXPECT_EQ(voices[0]->startDelay, expected);
        EXPECT_EQ(voices[0]->releaseCountdown, std::max(20 + c.expectedShift, 0));
        engine_->GetVoiceRenderer().RetireVoice(voices[0]);
        engine_->RunEventStage(1024);
    }
    EXPECT_EQ(stage_->GetNoteRecords().GetCount(), 0);
}

TEST_F(EventStageTest, ANoteWithoutKeyOrVelocityPlaysEveryZoneOnce)
{
    // A fourth zone whose root key lies outside its own range plays its low key.
    const int32_t extra = program_->AddZone(0);
    ASSERT_GE(extra, 0);
    BZone* zone = program_->GetZone(extra);
    zone->lowKey = 70;
    zone->highKey = 80;
    zone->lowVelocity = 1;
    zone->highVelocity = 90;
    zone->rootKey = 60;
    zone->SetSample(&sample_);

    stage_->NoteOn(0, -1, -1, 0, nullptr);
    engine_->RunEventStage(512);
    std::vector<std::pair<int32_t, int32_t>> played; // (key, velocity) by zone
    played.resize(4, {-1, -1});
    for (BVoice* voice : Voices()) {
        ASSERT_GE(ZoneIndex(voice), 0);
        EXPECT_EQ(played[ZoneIndex(voice)].first, -1) << "zone started twice";
        played[ZoneIndex(voice)] = {voice->key, voice->velocity};
    }
    const std::vector<std::pair<int32_t, int32_t>> expected = {{48, 127}, {60, 63}, {60, 127}, {70, 90}};
    EXPECT_EQ(played, expected);
    // The record keeps its missing key and velocity and counts its voices.
    BEngineEvent* record = stage_->GetNoteRecords().Head();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->data1, -1);
    EXPECT_EQ(record->data2, -1);
    EXPECT_EQ(record->voiceCount, 4);

    // With a key but no velocity only that key's zones play, each once.
    for (BVoice* voice : Voices())
        engine_->GetVoiceRenderer().RetireVoice(voice);
    stage_->NoteOn(0, 64, -1, 0, nullptr);
    engine_->RunEventStage(512);
    EXPECT_EQ(Voices().size(), 2u);
    zone->SetSample(nullptr);
}

TEST_F(EventStageTest, PartnerIsTheFirstSoundingAncestor)
{
    engine_->QueueMidiEvent(0x90, 64, 100, 0, 0);
    Block();
    BEngineEvent* root = stage_->GetNoteRecords().Head();
    ASSERT_NE(root, nullptr);
    stage_->NoteOn(0, -1, 80, 0, nullptr);
    stage_->NoteOn(0, -1, -1, 0, nullptr);
    BEngineEvent* child = root->next;
    ASSERT_NE(child, nullptr);
    BEngineEvent* grandchild = child->next;
    ASSERT_NE(grandchild, nullptr);
    child->parentId = root->id;
    child->flags |= BEngineEvent::kFlagSounding;
    grandchild->parentId = child->id;
    EXPECT_EQ(stage_->FindPartnerRecord(*grandchild), root);
    EXPECT_EQ(stage_->FindPartnerRecord(*root), root);
    // A parent that no longer sounds ends the search there.
    root->flags &= static_cast<uint8_t>(~BEngineEvent::kFlagSounding);
    EXPECT_EQ(stage_->FindPartnerRecord(*grandchild), child);
    // A cycle of parent ids ends.
    root->flags |= BEngineEvent::kFlagSounding;
    root->parentId = grandchild->id;
    grandchild->flags |= BEngineEvent::kFlagSounding;
    (void)stage_->FindPartnerRecord(*grandchild);
}

TEST_F(EventStageTest, ScriptDisallowedGroupsStartNothing)
{
    const int32_t second = program_->AddGroup();
    ASSERT_EQ(second, 1);
    program_->GetZone(1)->groupIndex = 1;
    program_->GetZone(2)->groupIndex = 1;
    struct Case {
        int32_t scriptSlot;
        bool noteOffReceived;
        size_t voices;
        bool soundingAfter;
    };
    // A note no script has handled starts with a clear mask; a script's mask
    // holds, and a masked note already released ends its sounding state.
    const Case cases[] = {{-1, false, 1, true}, {0, false, 0, true}, {0, true, 0, false}};
    for (const Case& c : cases) {
        stage_->ClearKeyNoteOffShown(64);
        stage_->NoteOn(0, 64, 100, 0, nullptr);
        BEngineEvent* record = stage_->GetNoteRecords().Head();
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->groupMask, nullptr);
        record->groupMask[0] |= 2; // group 1
        record->scriptSlot = c.scriptSlot;
        if (c.noteOffReceived)
            record->flags |= BEngineEvent::kFlagNoteOffReceived;
        engine_->RunEventStage(512);
        EXPECT_EQ(Voices().size(), c.voices) << c.scriptSlot;
        EXPECT_EQ((record->flags & BEngineEvent::kFlagSounding) != 0, c.soundingAfter);
        EXPECT_EQ(stage_->IsKeyNoteOffShown(64), !c.soundingAfter);
        for (BVoice* voice : Voices())
            engine_->GetVoiceRenderer().RetireVoice(voice);
        record->flags = 0;
        engine_->RunEventStage(512);
        EXPECT_EQ(stage_->GetNoteRecords().GetCount(), 0);
    }
}

TEST_F(EventStageTest, NotesMarkTheSlotPlayedOrAskForItsSamples)
{
    BEventStage::TakePlayedFlag();
    engine_->GetEventStage().TakeSlotLoadRequests();
    engine_->QueueMidiEvent(0x90, 64, 100, 0, 0);
    Block();
    EXPECT_EQ(stage_->GetSlotPlayState(0), BEventStage::kPlayStatePlayed);
    EXPECT_TRUE(BEventStage::TakePlayedFlag());
    EXPECT_FALSE(BEventStage::TakePlayedFlag());
    EXPECT_EQ(engine_->GetEventStage().TakeSlotLoadRequests(), 0u);

    // A zone whose sample is not in memory asks the loader for the slot; the
    // slot stays waiting for its samples while further notes play. The loader
    // waits meanwhile: the sample's flags are the test's.
    engine_test::LoaderHeldOff loader;
    sample_.flags &= ~BSample::kFlagDataResident;
    engine_->QueueMidiEvent(0x90, 40, 100, 0, 0);
    Block();
    EXPECT_EQ(stage_->GetSlotPlayState(0), BEventStage::kPlayStateLoading);
    EXPECT_EQ(engine_->GetEventStage().TakeSlotLoadRequests(), uint64_t(1));
    EXPECT_EQ(engine_->GetEventStage().TakeSlotLoadRequests(), 0u);
    sample_.flags |= BSample::kFlagDataResident;
    engine_->QueueMidiEvent(0x90, 41, 100, 0, 0);
    Block();
    EXPECT_EQ(stage_->GetSlotPlayState(0), BEventStage::kPlayStateLoading);
    EXPECT_EQ(engine_->GetEventStage().TakeSlotLoadRequests(), 0u);
    loader.Withdraw(sample_);
}

TEST_F(EventStageTest, OnScreenKeyboardNotesShowTheirOwnRelease)
{
    // From the keyboard: both flags; from the host: only the first.
    stage_->GetMidiQueue().QueueFromKeyboard(0x90, 64, 100, 0);
    engine_->QueueMidiEvent(0x90, 40, 100, 0, 0);
    Block();
    stage_->GetMidiQueue().QueueFromKeyboard(0x80, 64, 100, 0);
    engine_->QueueMidiEvent(0x80, 40, 100, 0, 0);
    Block();
    EXPECT_TRUE(stage_->IsKeyNoteOffShown(64));
    EXPECT_TRUE(stage_->IsKeyboardNoteOffShown(64));
    EXPECT_TRUE(stage_->IsKeyNoteOffShown(40));
    EXPECT_FALSE(stage_->IsKeyboardNoteOffShown(40));

    // A keyboard note a script has handled shows only the first flag.
    stage_->ClearKeyboardNoteOffShown(64);
    stage_->GetMidiQueue().QueueFromKeyboard(0x90, 64, 100, 0);
    engine_->FlushControllerChanges();
    engine_->ProcessIncomingMidi(512);
    for (BEngineEvent* r = stage_->GetNoteRecords().Head(); r != nullptr; r = r->next)
        r->scriptSlot = 0;
    engine_->RunEventStage(512);
    stage_->GetMidiQueue().QueueFromKeyboard(0x80, 64, 100, 0);
    Block();
    EXPECT_FALSE(stage_->IsKeyboardNoteOffShown(64));
}

TEST_F(EventStageTest, TheRacksSelectionReachesTheKeyboardDisplay)
{
    struct Silent : BKeyboardListener {
        void Notify(const BKeyboardNotification&) override {}
        void RefreshAll(int32_t, int32_t) override {}
    } listener;
    BEngineKeyboardUI ui(engine_.get(), &listener);
    ui.SetSelection(5 * BBank::kProgramsPerSlot + 2, -1);
    EXPECT_EQ(stage_->GetSelectedInstrument(), 5 * BBank::kProgramsPerSlot + 2);
    // A selected slot stands for its first instrument; an empty one for none.
    ui.SetSelection(-1, 0);
    EXPECT_EQ(stage_->GetSelectedInstrument(), program_->GetProgramIndex());
    ui.SetSelection(-1, 9);
    EXPECT_EQ(stage_->GetSelectedInstrument(), -1);

    // Selected elsewhere: this instrument's notes do not show.
    ui.SetSelection(128, -1);
    engine_->QueueMidiEvent(0x90, 64, 77, 0, 0);
    Block();
    EXPECT_EQ(stage_->GetKeyDisplayVelocity(64), 0);
    ui.SetSelection(-1, -1);
    engine_->QueueMidiEvent(0x90, 65, 77, 0, 0);
    Block();
    EXPECT_EQ(stage_->GetKeyDisplayVelocity(65), 77);
}

} // namespace

namespace {

// Slots 0..3 hold one instrument each, listening as the table says; which of
// them a message reaches, and under which channel.
class EventDistributionTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        engine_ = std::make_unique<BInstrument>(nullptr);
        for (int32_t slot = 0; slot < 4; ++slot) {
            BProgram* program = engine_->GetRack()->CreateProgram(slot * 128);
            ASSERT_NE(program, nullptr);
            ASSERT_EQ(program->AddGroup(), 0);
            programs_[slot] = program;
        }
        BBank& rack = *engine_->GetRack();
        rack.slotNumbers[0] = 0; // omni
        rack.slotNumbers[1] = 3; // channel index 2
        rack.slotNumbers[2] = 5; // channel index 4, and its group's channel 7 (index 6)
        programs_[2]->GetGroup(0)->midiChannel = 7;
        programs_[2]->UpdateMidiChannelMask();
        rack.slotNumbers[3] = 9; // channel index 8, reached by address as well
        stage_ = &engine_->GetEventStage();
    }
    void TearDown() override
    {
        engine_.reset();
        EngineTest::TearDown();
    }
    // (instrument, channel) of each queued event of the list.
    static std::vector<std::pair<int32_t, int32_t>> Reached(BEventList& list)
    {
        std::vector<std::pair<int32_t, int32_t>> reached;
        for (BEngineEvent* e = list.Head(); e != nullptr; e = e->next)
            reached.emplace_back(e->instrumentIndex, e->channel);
        return reached;
    }

    std::unique_ptr<BInstrument> engine_;
    BProgram* programs_[4] = {};
    BEventStage* stage_ = nullptr;
};

TEST_F(EventDistributionTest, EventsReachTheInstrumentsThatListen)
{
    using Reach = std::vector<std::pair<int32_t, int32_t>>;
    struct Case {
        int32_t channel, instrument;
        Reach expected;
    };
    const Case cases[] = {
        {0, -1, {{0, 0}}},
        {2, -1, {{0, 2}, {128, 2}}},
        {4, -1, {{0, 4}, {256, 4}}},
        {6, -1, {{0, 6}, {256, 6}}},
        {8, -1, {{0, 8}, {384, 8}}},
        // Addressed: that instrument only, on its slot's channel (omni: 0).
        {2, 384, {{384, 8}}},
        {5, 128, {{128, 2}}},
        {5, 0, {{0, 0}}},
        {5, 512, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " instrument " << c.instrument);
        stage_->NoteOn(c.channel, 60, 100, 0, nullptr, false, c.instrument);
        EXPECT_EQ(Reached(stage_->GetNoteRecords()), c.expected);
        stage_->QueueControllerEvent(BEngineEvent::kControlChange, c.channel, 1, 64, 0, c.instrument);
        EXPECT_EQ(Reached(stage_->GetControllers()), c.expected);
        stage_->ClearPendingEvents(-1, false);
    }

    // A slot that is busy hears nothing.
    engine_->GetRack()->GetSlot(1)->GetBusyCounter().store(1);
    stage_->NoteOn(2, 60, 100, 0, nullptr);
    EXPECT_EQ(Reached(stage_->GetNoteRecords()), (Reach{{0, 2}}));
    engine_->GetRack()->GetSlot(1)->GetBusyCounter().store(0);

    // Polyphonic pressure reaches an instrument only inside its key range.
    stage_->ClearPendingEvents(-1, false);
    programs_[0]->highKey = 60;
    stage_->QueueControllerEvent(BEngineEvent::kPolyPressure, 2, 70, 127, 0);
    EXPECT_EQ(Reached(stage_->GetControllers()), (Reach{{128, 2}}));
}

TEST_F(EventDistributionTest, ClearingDropsTheEventsOfAnInstrumentOrSlot)
{
    for (int32_t channel : {2, 4})
        stage_->NoteOn(channel, 60, 100, 0, nullptr);
    stage_->NoteOff(2, 60, 0, 0);
    stage_->QueueControllerEvent(BEngineEvent::kControlChange, 4, 1, 1, 0);
    // Slot 0 has records on channels 2 and 4, slot 1 on 2, slot 2 on 4.
    ASSERT_EQ(stage_->GetNoteRecords().GetCount(), 4);
    ASSERT_EQ(stage_->GetNoteOffs().GetCount(), 2);

    stage_->ClearPendingEvents(128, false);
    EXPECT_EQ(Reached(stage_->GetNoteRecords()),
              (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {0, 4}, {256, 4}}));
    EXPECT_EQ(stage_->GetNoteOffs().GetCount(), 1);
    stage_->ClearPendingEvents(2, true);
    EXPECT_EQ(Reached(stage_->GetNoteRecords()), (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {0, 4}}));
    EXPECT_EQ(Reached(stage_->GetControllers()), (std::vector<std::pair<int32_t, int32_t>>{{0, 4}}));
    stage_->ClearPendingEvents(-1, false);
    EXPECT_EQ(stage_->GetNoteRecords().GetCount(), 0);
    EXPECT_EQ(stage_->GetNoteOffs().GetCount(), 0);
    EXPECT_EQ(stage_->GetControllers().GetCount(), 0);
}

TEST(EventList, ANodeFreedTwiceLeavesTheListIntact)
{
    BEventList list(4);
    BEngineEvent* a = list.Add();
    BEngineEvent* b = list.Add();
    list.Free(a);
    list.Free(a);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.Head(), b);
    EXPECT_EQ(list.Tail(), b);
    // The pool still hands out each node once.
    BEngineEvent* c = list.Add();
    BEngineEvent* d = list.Add();
    BEngineEvent* e = list.Add();
    EXPECT_NE(c, d);
    EXPECT_NE(e, nullptr);
    EXPECT_EQ(list.Add(), nullptr);
    EXPECT_EQ(list.GetCount(), 4);
}


TEST_F(EventStageTest, ANoteOffReleasesEveryMatchingNoteWhenTheReleasePoolIsEmpty)
{
    for (int32_t i = 0; i < 3; ++i)
        engine_->QueueMidiEvent(0x90, 64, 100, 0, 0);
    Block();
    ASSERT_EQ(Voices().size(), 3u);
    // A fourth note of the key starts in the block of its note-off.
    engine_->QueueMidiEvent(0x90, 64, 100, 0, 0);
    engine_->FlushControllerChanges();
    engine_->ProcessIncomingMidi(512);

    while (stage_->GetNoteOffs().Add() != nullptr) {
    }
    // Due in the second of two sub-blocks of 512 frames, 188 frames into it.
    stage_->NoteOff(0, 64, 33, 700 * 1024);
    stage_->GetNoteOffs().Clear();
    engine_->RunEventStage(512);
    ASSERT_EQ(Voices().size(), 4u);
    for (BVoice* voice : Voices())
        EXPECT_FALSE(voice->delayedRelease);
    engine_->ProcessIncomingMidi(512);
    engine_->RunEventStage(512);
    for (BVoice* voice : Voices()) {
        EXPECT_TRUE(voice->delayedRelease);
        EXPECT_EQ(voice->releaseCountdown, 188);
        EXPECT_EQ(voice->releaseVelocity, 33);
    }
    // The released records went back to their pool.
    EXPECT_EQ(stage_->GetNoteRecords().GetCount(), 0);
}

// Held notes over quiet sub-blocks: their records have nothing to do and
// the stage stops walking them, until something could change one.
TEST_F(EventStageTest, HeldNotesOverQuietBlocksStillTakeTheirReleaseWhenThePoolIsEmpty)
{
    engine_->QueueMidiEvent(0x90, 64, 100, 0, 0);
    engine_->QueueMidiEvent(0x90, 40, 100, 0, 0);
    for (int32_t i = 0; i < 4; ++i)
        Block();
    ASSERT_EQ(Voices().size(), 2u);

    while (stage_->GetNoteOffs().Add() != nullptr) {
    }
    // The record carries its own release, due 100 frames into the next sub-block.
    stage_->NoteOff(0, 64, 33, 100 * 1024);
    stage_->GetNoteOffs().Clear();
    Block();
    for (BVoice* voice : Voices()) {
        EXPECT_EQ(voice->delayedRelease, voice->key == 64) << voice->key;
        if (voice->key == 64) {
            EXPECT_EQ(voice->releaseCountdown, 100);
            EXPECT_EQ(voice->releaseVelocity, 33);
        }
    }
    EXPECT_EQ(stage_->GetNoteRecords().GetCount(), 1);
}

// A held note's record keeps its time inside the sub-block: quiet
// sub-blocks shorter than that time still age it, frame by frame.
TEST_F(EventStageTest, AHeldNotesTimeAgesInSubBlocksShorterThanIt)
{
    engine_->QueueMidiEvent(0x90, 64, 100, 0, 20 * 1024);
    for (int32_t i = 0; i < 4; ++i)
        Block(64);
    const BEngineEvent* record = stage_->GetNoteRecords().Head();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->time, 20 * 1024);
    for (int32_t frames : {1, 1, 17}) {
        const int32_t before = record->time;
        Block(frames);
        EXPECT_EQ(record->time, std::max(before - frames * 1024, 0)) << frames;
    }
    EXPECT_EQ(record->time, 1 * 1024);
    EXPECT_EQ(Voices().size(), 1u);
}

TEST_F(EventStageTest, ScriptsFindTheNewestAddressableNoteById)
{
    stage_->NoteOn(0, 60, 100, 0, nullptr);
    stage_->NoteOn(0, 61, 100, 0, nullptr);
    stage_->NoteOn(0, 62, 100, 0, nullptr);
    BEngineEvent* first = stage_->GetNoteRecords().Head();
    BEngineEvent* second = first->next;
    BEngineEvent* third = second->next;
    second->id = first->id;
    third->id = first->id;
    EXPECT_EQ(stage_->FindNoteEventById(first->id), nullptr);
    first->flags |= BEngineEvent::kFlagAddressable;
    second->flags |= BEngineEvent::kFlagAddressable;
    EXPECT_EQ(stage_->FindNoteEventById(first->id), second);
    EXPECT_EQ(stage_->FindNoteEventById(first->id + 100), nullptr);
}

// A voice's sources take a value from the first control tick of the voice at
// or after the event's frame: at once for frame 0, else after that many
// ticks of 32 frames.
TEST_F(EventStageTest, ExternalSourcesTakeControllerValuesFromTheTickAtOrAfterTheirFrame)
{
    // One source of each kind the cases send.
    const int32_t kinds[] = {BParExternalMod::kPitchBend, BParExternalMod::kController,
                             BParExternalMod::kChannelAftertouch};
    for (int32_t slot = 0; slot < 3; ++slot)
        SetSourceBlock(0, slot, kinds[slot], 1);
    BExtMod* groupSources[3] = {};
    for (int32_t slot = 0; slot < 3; ++slot) {
        groupSources[slot] = GroupSource(0, slot);
        ASSERT_NE(groupSources[slot], nullptr);
    }
    engine_->QueueMidiEvent(0x90, 64, 100, 0, 0);
    Block();
    ASSERT_EQ(Voices().size(), 1u);
    BExtModWithTargets<1> voiceSource;
    Voices()[0]->modules[0] = &voiceSource;
    Voices()[0]->moduleCount = 1;

    struct Case {
        int32_t status, data1, data2, frame, kind;
        float value;
        int32_t countdown; // -1: current at once
    };
    const Case cases[] = {
        {0xE0, 0x00, 0x40, 0, BParExternalMod::kPitchBend, 0.0f, -1},
        {0xE0, 0x7F, 0x7F, 0, BParExternalMod::kPitchBend, 8191.0f / 8192.0f, -1},
        {0xE0, 0x00, 0x00, 0, BParExternalMod::kPitchBend, -1.0f, -1},
        {0xB0, 1, 127, 31, BParExternalMod::kController, 1.0f, 1},
        {0xB0, 1, 0, 32, BParExternalMod::kController, 0.0f, 1},
        {0xB0, 1, 127, 100, BParExternalMod::kController, 1.0f, 4},
        {0xD0, 127, 0, 100, BParExternalMod::kChannelAftertouch, 1.0f, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.status << " " << c.data1 << " " << c.data2 << std::dec
                                        << " at " << c.frame);
        BExtMod* groupSource = groupSources[std::find(std::begin(kinds), std::end(kinds), c.kind) - std::begin(kinds)];
        voiceSource.sourceKind = c.kind;
        voiceSource.controllerNumber = 1;
        for (BExtMod* source : {groupSource, static_cast<BExtMod*>(&voiceSource)}) {
            source->current = source->pending = 0.5f;
            source->countdown = -1;
        }
        engine_->QueueMidiEvent(c.status, c.data1, c.data2, 0, c.frame * 1024);
        Block();
        EXPECT_FLOAT_EQ(groupSource->current, c.value);
        EXPECT_FLOAT_EQ(voiceSource.pending, c.value);
        EXPECT_EQ(voiceSource.countdown, c.countdown);
        EXPECT_FLOAT_EQ(voiceSource.current, c.countdown < 0 ? c.value : 0.5f);
    }
    Voices()[0]->modules[0] = nullptr;
    Voices()[0]->moduleCount = 0;
}

TEST_F(EventStageTest, PolyphonicPressureReachesTheGroupsMappedAtItsKey)
{
    // A second group mapped only at keys 0..59 through its own zone.
    ASSERT_EQ(program_->AddGroup(), 1);
    const int32_t low = program_->AddZone(1);
    program_->GetZone(low)->lowKey = 0;
    program_->GetZone(low)->highKey = 59;
    program_->RebuildKeyZoneTable();
    BExtMod* sources[2] = {};
    for (int32_t g = 0; g < 2; ++g) {
        BModuleSlot* slot = program_->GetGroup(g)->GetModulatorInstance(BGroup::kInternalModulators);
        slot->Create<BExtModWithTargets<1>>();
        sources[g] = dynamic_cast<BExtMod*>(slot->object);
        ASSERT_NE(sources[g], nullptr);
        sources[g]->sourceKind = BParExternalMod::kPolyAftertouch;
    }
    engine_->QueueMidiEvent(0xA0, 70, 127, 0, 0);
    Block();
    EXPECT_FLOAT_EQ(sources[0]->current, 1.0f);
    EXPECT_FLOAT_EQ(sources[1]->current, 0.0f);
    engine_->QueueMidiEvent(0xA0, 40, 64, 0, 0);
    Block();
    EXPECT_FLOAT_EQ(sources[1]->current, 64.0f / 127.0f);
    // Outside the instrument's key range the event never reaches it.
    program_->highKey = 60;
    engine_->QueueMidiEvent(0xA0, 70, 0, 0, 0);
    Block();
    EXPECT_FLOAT_EQ(sources[0]->current, 64.0f / 127.0f);
    EXPECT_EQ(stage_->GetAppliedPolyPressure(0, 70), 127);
}

// The instrument hears channel 7 for its second group only: the first group,
// on the slot's channel, neither plays nor modulates from it.
TEST_F(EventStageTest, AGroupOnTheSlotsChannelIgnoresAnotherGroupsChannel)
{
    ASSERT_EQ(program_->AddGroup(), 1);
    program_->GetGroup(1)->midiChannel = 7;
    program_->UpdateMidiChannelMask();
    const int32_t zone = program_->AddZone(1);
    ASSERT_GE(zone, 0);
    program_->GetZone(zone)->SetSample(&sample_);
    program_->RebuildKeyZoneTable();
    BExtMod* sources[2] = {};
    for (int32_t g = 0; g < 2; ++g) {
        SetSourceBlock(g, 0, BParExternalMod::kController, 1);
        sources[g] = GroupSource(g, 0);
        ASSERT_NE(sources[g], nullptr);
    }

    engine_->QueueMidiEvent(0x96, 30, 100, 0, 0); // channel 7
    engine_->QueueMidiEvent(0xB6, 1, 127, 0, 0);
    Block();
    ASSERT_EQ(Voices().size(), 1u);
    EXPECT_EQ(Voices()[0]->groupIndex, 1);
    EXPECT_FLOAT_EQ(sources[0]->current, 0.0f);
    EXPECT_FLOAT_EQ(sources[1]->current, 1.0f);
    engine_->GetVoiceRenderer().RetireVoice(Voices()[0]);

    engine_->QueueMidiEvent(0x90, 30, 100, 0, 0); // the slot's channel 1
    engine_->QueueMidiEvent(0xB0, 1, 64, 0, 0);
    Block();
    ASSERT_EQ(Voices().size(), 1u);
    EXPECT_EQ(Voices()[0]->groupIndex, 0);
    EXPECT_FLOAT_EQ(sources[0]->current, 64.0f / 127.0f);
    EXPECT_FLOAT_EQ(sources[1]->current, 1.0f);
}

} // namespace
