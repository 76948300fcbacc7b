// The slot operations on a real engine: addressing, the MIDI channel,
// mute and solo, clearing and removing, the default instrument, and the
// guards around them, which must be released on every path.

#include "engine/core/BEngine.h"
#include "engine/editing/BSlotOperations.h"
#include "engine/core/BEngineStateIO.h"
#include "engine/core/BEngineDialogs.h"
#include "engine/core/BEngineGuards.h"
#include "engine/core/BFormManager.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BZone.h"
#include "formats/files/BAppSettings.h"
#include "engine/sync/tests/StuckAudioBlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace slot_ops_tests {

// Counts what the operations tell the forms.
class CountingFormManager : public BFormManager {
public:
    // Inputs and cursor are counted in pairs, on and off apart, so a test can tell a balanced
    // operation (equal counts) from one that did nothing (both 0).
    int32_t inputOff = 0;
    int32_t inputOn = 0;
    int32_t refreshes = 0;
    int32_t cursorOn = 0;
    int32_t cursorOff = 0;

protected:
    // The conditional yields the counter itself, so true adds to inputOn and false to inputOff.
    // The base class is not called, so these overrides do nothing but count.
    void EnableInput(bool enabled) override { ++(enabled ? inputOn : inputOff); }
    void RefreshForms() override { ++refreshes; }
    void ShowWaitCursor(bool on) override { ++(on ? cursorOn : cursorOff); }
};

// Gives a test a fresh engine without a host, wired to the counting forms. A test typically fills
// slots with Place, runs an operation on engine_ and ends with ExpectNothingHeld to show that
// locks and busy marks were given back.
class SlotOpsTest : public EngineTest {
protected:
    void SetUp() override
    {
        // The base sets up first because the engine is built on top of it; TearDown runs the same
        // steps in reverse.
        EngineTest::SetUp();
        engine_ = std::make_unique<BInstrument>(nullptr);
        engine_->SetFormManager(&forms_);
    }
    void TearDown() override
    {
        // The engine must go here and not with the fixture's members: those are destroyed after
        // TearDown, when the base has already torn down its part.
        engine_.reset();
        EngineTest::TearDown();
    }

    BBank* Rack() { return engine_->GetRack(); }

    // An instrument of `groups` groups, one zone in group 0, at the program index.
    BProgram* Place(int32_t programIndex, int32_t groups = 1)
    {
        // A program index is slot * 128 + entry, so 3 * 128 + 5 = 389 is entry 5 of slot 3.
        BProgram* program = Rack()->CreateProgram(programIndex);
        // Null is handed back rather than asserted, since ASSERT macros only work in functions
        // returning void. Callers assert the result themselves.
        if (program == nullptr)
            return nullptr;
        // The groups come before the zone, which goes into group 0; at least one group is
        // therefore expected.
        for (int32_t g = 0; g < groups; ++g)
            program->AddGroup();
        program->AddZone(0);
        // The kind is written on every call, so a test that wants a bank must set kKindBank after
        // its last Place in that slot, or the next Place turns it back into an instrument.
        Rack()->GetSlot(programIndex / 128)->slotKind = BProgramContainer::kKindInstrument;
        return program;
    }

    // Checks the processing lock, the lock of each slot, the forms' busy count and the engine's
    // busy flag. All are EXPECTs, so one run reports everything still held. It may also be called
    // inside a guard's scope to show that the guard took nothing.
    void ExpectNothingHeld()
    {
        EXPECT_EQ(engine_->SlotOperations().GetProcessingLockDepth(), 0);
        for (int32_t s = 0; s < BBank::kSlotCount; ++s)
            EXPECT_EQ(engine_->SlotOperations().GetSlotLockDepth(s), 0) << s;
        EXPECT_EQ(forms_.GetBusyCount(), 0);
        EXPECT_FALSE(engine_->SlotOperations().Status().IsEngineBusy());
    }

    // Declared before engine_, so it is destroyed after it: the engine holds a pointer to these
    // forms for as long as it lives.
    CountingFormManager forms_;
    std::unique_ptr<BInstrument> engine_;
};

TEST_F(SlotOpsTest, MidiChannelIsClampedAndSlotsOutsideTheRackAreIgnored)
{
    struct Case {
        int32_t slot;
        int32_t channel;
        int32_t stored; // what slot 2 reads afterwards
    };
    // The cases build on each other on one engine. 70 is cut to 64, -3 is raised to 0 and 17 is
    // stored as it is; then slots 64 and -1, just outside 0 to 63, must leave the 17 in slot 2.
    // Reordering the rows changes the expected column.
    const Case cases[] = {{2, 70, 64}, {2, -3, 0}, {2, 17, 17}, {64, 5, 17}, {-1, 9, 17}};
    for (const Case& c : cases) {
        engine_->SetSlotMidiChannel(c.slot, c.channel);
        EXPECT_EQ(engine_->GetSlotMidiChannel(2), c.stored) << c.slot << " " << c.channel;
    }
    // Reading outside the rack gives 0 instead of the value of a neighbouring slot.
    EXPECT_EQ(engine_->GetSlotMidiChannel(-1), 0);
    EXPECT_EQ(engine_->GetSlotMidiChannel(64), 0);

    // While an instrument replaces another, the slot keeps its channel.
    engine_->SlotOperations().Status().SetKeepSlotSettings(true);
    // 33 is within the range, so nothing but the flag can keep it from being stored; slot 2 still
    // reads the 17 from the table.
    engine_->SetSlotMidiChannel(2, 33);
    engine_->SlotOperations().Status().SetKeepSlotSettings(false);
    EXPECT_EQ(engine_->GetSlotMidiChannel(2), 17);
}

TEST_F(SlotOpsTest, SoloAndMuteSilenceTheRightSlots)
{
    for (int32_t s : {2, 3, 5, 7})
        ASSERT_NE(Place(s * 128), nullptr);
    // With slot 3 on solo, slots 2 and 7 fall silent though nobody muted them, and 5 is silent on
    // two counts. Only 3 keeps an effective mute of 0.
    engine_->SetSlotSolo(3, true);
    engine_->SetSlotMute(5, true);
    for (int32_t s : {2, 3, 5, 7})
        EXPECT_EQ(Rack()->slotFlags[s][BBank::kSlotEffectiveMute], s == 3 ? 0 : 1) << s;

    // Clearing the solo leaves only the muted slot silenced; the reset then
    // also takes the mute away.
    engine_->SetSlotSolo(3, false);
    for (int32_t s : {2, 3, 5, 7})
        EXPECT_EQ(Rack()->slotFlags[s][BBank::kSlotEffectiveMute], s == 5 ? 1 : 0) << s;
    // The solo goes to slot 2 while the reset is called with slot 5, so the loop below shows that
    // the reset clears the solo of a slot other than its argument as well as the mute of 5.
    engine_->SetSlotSolo(2, true);
    EXPECT_EQ(engine_->ResetSlotSoloMute(5), 0);
    for (int32_t s : {2, 3, 5, 7}) {
        EXPECT_EQ(Rack()->slotFlags[s][BBank::kSlotSolo], 0) << s;
        EXPECT_EQ(Rack()->slotFlags[s][BBank::kSlotEffectiveMute], 0) << s;
    }
    ExpectNothingHeld();
}

TEST_F(SlotOpsTest, ClearSlotEmptiesOneSlotAndIgnoresSlotsAboveTheRack)
{
    // Two programs in slot 3 show that the whole slot is emptied; the one in slot 4 shows that the
    // neighbour is left alone.
    ASSERT_NE(Place(3 * 128), nullptr);
    ASSERT_NE(Place(3 * 128 + 5), nullptr);
    ASSERT_NE(Place(4 * 128), nullptr);
    Rack()->GetSlot(3)->slotKind = BProgramContainer::kKindBank;
    // The edited program lies in the slot about to be cleared, so the clearing has to reset the
    // edit position too, to -1.
    engine_->SetEditedProgram(3 * 128 + 5);

    // 64 is the first index past the rack. The result is 0 here as well, so it does not tell
    // whether anything was cleared; the program and the modified flag do.
    EXPECT_EQ(engine_->ClearSlot(64), 0);
    EXPECT_EQ(engine_->ClearSlot(1000), 0);
    EXPECT_TRUE(engine_->IsProgramSlotUsed(3 * 128));
    EXPECT_FALSE(engine_->SlotOperations().Status().IsMultiModified());

    EXPECT_EQ(engine_->ClearSlot(3), 0);
    EXPECT_FALSE(engine_->IsProgramSlotUsed(3 * 128));
    EXPECT_FALSE(engine_->IsProgramSlotUsed(3 * 128 + 5));
    EXPECT_EQ(Rack()->GetSlot(3)->slotKind, BProgramContainer::kKindEmpty);
    EXPECT_EQ(Rack()->GetSlot(3)->GetProgramCount(), 0);
    EXPECT_TRUE(engine_->IsProgramSlotUsed(4 * 128));
    EXPECT_EQ(engine_->SlotOperations().Status().GetEditedSlot(), -1);
    EXPECT_EQ(engine_->GetEditedProgram(), -1);
    EXPECT_TRUE(engine_->SlotOperations().Status().IsMultiModified());
    // The counts are compared with each other and not with a number: however often the operation
    // blocks input, it must allow it again as often.
    EXPECT_EQ(forms_.inputOff, forms_.inputOn);
    EXPECT_GE(forms_.refreshes, 1);

    // A negative slot clears every slot.
    EXPECT_EQ(engine_->ClearSlot(-1), 0);
    EXPECT_EQ(Rack()->GetOccupiedSlotCount(), 0);
    ExpectNothingHeld();
}

TEST_F(SlotOpsTest, RemoveProgramOfAnEmptyEntryChangesNothing)
{
    // 9 * 128 + 4 is a valid index with no program in it, while -1 and 8192 = 64 * 128 lie just
    // outside the rack. All three return 0, leave the multi unmodified and do not even switch the
    // form input off.
    EXPECT_EQ(engine_->RemoveProgram(9 * 128 + 4), 0);
    EXPECT_EQ(engine_->RemoveProgram(-1), 0);
    EXPECT_EQ(engine_->RemoveProgram(8192), 0);
    EXPECT_FALSE(engine_->SlotOperations().Status().IsMultiModified());
    EXPECT_EQ(forms_.inputOff, 0);

    // A bank keeps its kind, even when its last program goes.
    ASSERT_NE(Place(9 * 128 + 1), nullptr);
    ASSERT_NE(Place(9 * 128 + 4), nullptr);
    BProgramContainer* slot = Rack()->GetSlot(9);
    slot->slotKind = BProgramContainer::kKindBank;
    // The entry list holds positions within the slot, 1 and 4, not program indices. It is filled
    // by hand to match the two programs placed above, and RemoveProgram has to keep it in step.
    slot->GetBankEntries() = {1, 4};
    // Entry 1 is being edited while entry 4 is removed: the edit position falls back to -1 even
    // though the edited program itself stays.
    engine_->SetEditedProgram(9 * 128 + 1);
    EXPECT_EQ(engine_->RemoveProgram(9 * 128 + 4), 0);
    EXPECT_FALSE(engine_->IsProgramSlotUsed(9 * 128 + 4));
    EXPECT_EQ(slot->slotKind, BProgramContainer::kKindBank);
    EXPECT_EQ(slot->GetBankEntries(), std::vector<uint16_t>{1});
    EXPECT_EQ(engine_->GetEditedProgram(), -1);
    EXPECT_EQ(engine_->SlotOperations().Status().GetEditedSlot(), -1);
    EXPECT_EQ(engine_->RemoveProgram(9 * 128 + 1), 0);
    EXPECT_EQ(slot->slotKind, BProgramContainer::kKindBank);
    EXPECT_TRUE(slot->GetBankEntries().empty());
    EXPECT_TRUE(engine_->SlotOperations().Status().IsMultiModified());
    ExpectNothingHeld();
}

// No default file: an untitled instrument of one group at the default volume.
TEST_F(SlotOpsTest, NewDefaultInstrumentWithoutDefaultFileIsAnEmptyUntitledInstrument)
{
    BEngineStateIO::SetSlotFileIO(nullptr);
    engine_->NewDefaultInstrument(6 * 128);
    BProgram* program = engine_->GetProgram(6 * 128);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->GetGroupCount(), 1);
    EXPECT_EQ(program->GetZoneCount(), 0);
    EXPECT_TRUE(program->GetDefaultSavePath().IsEmpty());
    EXPECT_FLOAT_EQ(program->volume, GetDefaultVolumeGain());
    // Works the gain out apart from the engine's own function: 2^(-v / 600), so a setting of 0
    // gives 1.0 and 600 gives 0.5.
    EXPECT_FLOAT_EQ(program->volume,
                    std::pow(2.0f, -static_cast<float>(BAppSettings::Get().defaultVolume) / 600.0f));
    EXPECT_EQ(Rack()->GetSlot(6)->slotKind, BProgramContainer::kKindInstrument);
    EXPECT_EQ(program->GetProgramIndex(), 6 * 128);
    EXPECT_TRUE(engine_->SlotOperations().Status().IsMultiModified());

    // Indices on both sides of the range create nothing, so slot 6 stays the only occupied one.
    engine_->NewDefaultInstrument(8192);
    engine_->NewDefaultInstrument(-4);
    EXPECT_EQ(Rack()->GetOccupiedSlotCount(), 1);
    ExpectNothingHeld();
}

TEST_F(SlotOpsTest, RemoveEmptyGroupsKeepsOneGroupAndFollowsTheCurrentGroup)
{
    // Groups 0..4; zones in 1 and 3; the current group 3 becomes group 1.
    BProgram* program = Place(0, 5);
    ASSERT_NE(program, nullptr);
    // Place put the zone into group 0. It is moved to group 1 by hand, and the zone counts of both
    // groups are changed with it so that they agree with the zone's own index.
    program->GetZone(0)->groupIndex = 1;
    program->GetGroup(0)->zoneCount = 0;
    program->GetGroup(1)->zoneCount = 1;
    const int32_t z = program->AddZone(3);
    ASSERT_GE(z, 0);
    // The names identify the surviving groups once their indices have shifted.
    program->GetGroup(1)->name = "one";
    program->GetGroup(3)->name = "three";
    program->activeGroupIdx = 3;
    engine_->RemoveEmptyGroups(0);
    // Groups 0, 2 and 4 go, so 1 becomes 0 and 3 becomes 1. The groupIndex of each zone and the
    // active group have to be renumbered the same way, or they would point at the wrong group or
    // past the end.
    ASSERT_EQ(program->GetGroupCount(), 2);
    EXPECT_EQ(program->GetGroup(0)->name, "one");
    EXPECT_EQ(program->GetGroup(1)->name, "three");
    EXPECT_EQ(program->GetZone(0)->groupIndex, 0);
    EXPECT_EQ(program->GetZone(z)->groupIndex, 1);
    EXPECT_EQ(program->activeGroupIdx, 1);

    // Only empty groups: the current one stays.
    BProgram* bare = Rack()->CreateProgram(128);
    // Created directly because Place would add a zone, and this program must have none.
    ASSERT_NE(bare, nullptr);
    for (int32_t g = 0; g < 3; ++g)
        bare->AddGroup();
    bare->GetGroup(2)->name = "kept";
    bare->activeGroupIdx = 2;
    engine_->RemoveEmptyGroups(128);
    ASSERT_EQ(bare->GetGroupCount(), 1);
    EXPECT_EQ(bare->GetGroup(0)->name, "kept");
    EXPECT_EQ(bare->activeGroupIdx, 0);
    ExpectNothingHeld();
}

TEST_F(SlotOpsTest, StatusTextKeepsAtMost255Characters)
{
    engine_->SetStatusText(std::string(300, 'x'));
    // Taking the flag also clears it, so one change of text is reported once: true, then false.
    EXPECT_TRUE(engine_->SlotOperations().Status().TakeStatusTextChanged());
    EXPECT_FALSE(engine_->SlotOperations().Status().TakeStatusTextChanged());
    EXPECT_EQ(engine_->SlotOperations().Status().GetStatusText(), std::string(255, 'x'));
}

// A suspension of slot 70 touches nothing; a negative one stops the whole
// engine and its end resumes it; an exception passing the guards releases them.
TEST_F(SlotOpsTest, GuardsReleaseOnEveryPath)
{
    {
        // Slot 70 lies past the last slot, 63, so nothing may be held even while the lock object
        // is alive.
        BEngine::EditLock lock(*engine_, 70);
        ExpectNothingHeld();
    }
    {
        BEngine::EditLock lock(*engine_, -5);
        EXPECT_EQ(engine_->SlotOperations().GetProcessingLockDepth(), 1);
        // A slot lock inside a suspension of the whole engine is counted on its own: the
        // processing depth is 1 and slot 4 has a depth of 1 as well.
        BEngine::EditLock nested(*engine_, 4);
        EXPECT_EQ(engine_->SlotOperations().GetSlotLockDepth(4), 1);
    }
    ExpectNothingHeld();

    std::atomic<int32_t> counter{0};
    try {
        EngineNotifyGuard notify(*engine_);
        EngineBusyFlagGuard busy(*engine_);
        FormUpdateGuard cursor(&forms_);
        BEngine::EditLock lock(*engine_, 2);
        // The count is raised by hand because the guard only takes it down when it ends: 1 here, 0
        // after the exception has passed. The counter is declared outside the try block so that it
        // outlives the guard.
        counter.fetch_add(1);
        ScopedCountGuard count(&counter);
        EXPECT_EQ(forms_.GetBusyCount(), 1);
        EXPECT_FALSE(forms_.IsInputEnabled());
        EXPECT_TRUE(engine_->SlotOperations().Status().IsEngineBusy());
        EXPECT_EQ(forms_.GetWaitCursorDepth(), 1);
        // Unwinding destroys the guards in reverse order of their construction, the count first
        // and the notify guard last.
        throw std::runtime_error("edit failed");
    } catch (const std::runtime_error&) {
    }
    ExpectNothingHeld();
    EXPECT_EQ(counter.load(), 0);
    EXPECT_EQ(forms_.GetWaitCursorDepth(), 0);
    EXPECT_EQ(forms_.cursorOn, 1);
    EXPECT_EQ(forms_.cursorOff, 1);
    EXPECT_TRUE(forms_.IsInputEnabled());

    // An unmatched end leaves the count at 0; guards without a target do nothing.
    forms_.SetEngineBusy(false);
    // If an unmatched end took a count to -1, the next real begin would only bring it to 0 and the
    // forms would look idle during work.
    forms_.EndWaitCursor();
    EXPECT_EQ(forms_.GetBusyCount(), 0);
    EXPECT_EQ(forms_.GetWaitCursorDepth(), 0);
    engine_->SetFormManager(nullptr);
    { EngineNotifyGuard notify(*engine_); }
    { FormUpdateGuard cursor(nullptr); }
    { ScopedCountGuard count(nullptr); }
    engine_->SetFormManager(&forms_);
    ExpectNothingHeld();
}

// The progress run happens on another thread while the caller waits, and its
// failure reaches the caller; the slot update runs through it with the slot
// suspended and the busy flag set, and releases both.
TEST_F(SlotOpsTest, ProgressRunsOnAWorkerWhileTheCallerWaits)
{
    BEngineDialogs dialogs;
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id worker;
    bool sawRunning = false;
    std::string title;
    dialogs.RunWithProgress(
        [&] {
            // Plain variables are enough although two threads use them: the caller reads them
            // after RunWithProgress has returned, when the worker is finished with them.
            worker = std::this_thread::get_id();
            sawRunning = dialogs.IsProgressRunning();
            // Read before the nested run, which brings a title of its own.
            title = dialogs.GetProgressTitle();
            // A nested run happens in place.
            dialogs.RunWithProgress([&] { EXPECT_EQ(std::this_thread::get_id(), worker); }, "inner");
        },
        "Progress");
    // A default id stands for no thread, so this shows that the work ran at all; the next check
    // shows that it ran elsewhere.
    EXPECT_NE(worker, std::thread::id());
    EXPECT_NE(worker, caller);
    EXPECT_TRUE(sawRunning);
    EXPECT_EQ(title, "Progress");
    EXPECT_FALSE(dialogs.IsProgressRunning());
    EXPECT_THROW(dialogs.RunWithProgress([] { throw std::runtime_error("worker failed"); }, "x"),
                 std::runtime_error);
    EXPECT_FALSE(dialogs.IsProgressRunning());

    ASSERT_NE(Place(128), nullptr);
    // The engine now points at a local object. It is detached again below, because dialogs ends
    // with this test body, before TearDown destroys the engine.
    engine_->SetEngineDialogs(&dialogs);
    EXPECT_EQ(engine_->UpdateSlotWithProgress(128, -1, false, false), 0);
    EXPECT_EQ(engine_->UpdateSlotWithProgress(128, 0, false, true), 0);
    // Two updates ran, yet the wait cursor was shown and hidden once between them.
    EXPECT_EQ(forms_.cursorOn, 1);
    EXPECT_EQ(forms_.cursorOff, 1);
    engine_->SetEngineDialogs(nullptr);
    // An index far outside the rack returns 0 too, here with no dialogs attached, and must leave
    // nothing held.
    EXPECT_EQ(engine_->UpdateSlotWithProgress(99999, -1, true, false), 0);
    ExpectNothingHeld();
}

// A block that never ends: the engine's stop is never acknowledged, so the
// erase fails rather than change what the block reads, and every guard it
// took is released. Once the block ends the engine stops as usual.
TEST_F(SlotOpsTest, AStopTheAudioThreadNeverAnswersHoldsNothing)
{
    // Stands in for the audio device: 64 frames at 44100 Hz make a block of about 1.45 ms, and
    // processing is reported as active.
    class ShortBuffers : public BAudioTaskQueue::DeviceInfo {
    public:
        uint32_t GetBufferFrames() const override { return 64; }
        double GetSampleRate() const override { return 44100.0; }
        bool IsProcessingInactive() const override { return false; }
    } device;
    BAudioTaskQueue& queue = engine_->GetAudioTaskQueue();
    queue.SetDeviceInfo(&device);
    ASSERT_NE(Place(0), nullptr);
    // Read before the block gets stuck, so that the failed erase can be shown to put the render
    // state back where it was.
    const int32_t stateBefore = engine_->GetRenderState().renderState.load();

    StuckAudioBlock audio(queue);

    EXPECT_THROW(engine_->EraseMulti(), std::runtime_error);
    EXPECT_TRUE(engine_->IsProgramSlotUsed(0));
    EXPECT_EQ(engine_->GetRenderState().renderState.load(), stateBefore);
    ExpectNothingHeld();

    audio.Release();
    EXPECT_EQ(engine_->EraseMulti(), 0);
    EXPECT_FALSE(engine_->IsProgramSlotUsed(0));
    ExpectNothingHeld();
    // The device is local to this test while the queue belongs to the engine, so the pointer is
    // withdrawn before the device goes out of scope.
    queue.SetDeviceInfo(nullptr);
}

} // namespace slot_ops_tests
