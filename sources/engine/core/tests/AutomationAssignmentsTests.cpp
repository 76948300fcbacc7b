// Automation assignments: where they live, how values reach them, and the
// slot's lookup lists that the controller and host dispatch walk.

#include "engine/core/BInstrument.h"
#include "engine/processing/BHostBridge.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/processing/tests/OneGroupEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace automation_test {

constexpr int32_t kMidi = BAutomationObject::kKindMidiController;
constexpr int32_t kHost = BAutomationObject::kKindHostAutomation;
constexpr int32_t kVolume = 411;          // the instrument's or a group's volume
constexpr int32_t kSlotVolume = 422;      // the rack slot's volume
// Each script slot has 512 knob ids, so script slot 2 starts at 712 + 2 * 512 = 1736.
constexpr int32_t kFirstScriptKnob = 712; // script slot 0's first knob

// One call of the host parameter hook, kept so that tests can check the order of a gesture.
struct Heard {
    HostParameterEvent event;
    int32_t parameter;
    float value;
};

// Script controls the instrument's scripts declare: knobs, sliders, switches.
class DeclaringServices : public BEngineServices {
public:
    // The same answer for each script slot: three knobs, one switch and none of any other kind.
    int32_t GetScriptControlCount(int32_t, int32_t, int32_t kind) const override
    {
        return kind == kScriptKnob ? 3 : kind == kScriptSwitch ? 1 : 0;
    }
};

class AutomationAssignmentsTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine_, program_));
        // The hook captures the fixture and writes to heard_, so it must not run after the
        // fixture's members are gone.
        engine_->SetHostParameterHook([this](HostParameterEvent event, int32_t parameter, float value, int32_t) {
            heard_.push_back({event, parameter, value});
        });
    }
    void TearDown() override
    {
        // Members are destroyed in reverse order, which would end heard_ before engine_. Resetting
        // the engine here means the hook's target outlives it.
        engine_.reset();
        EngineTest::TearDown();
    }

    // The instrument's own list; group and rack slot records are kept elsewhere and do not show up
    // in its count.
    BHeapArray<BAutomationObject>& Records() { return program_->GetAutomation(); }
    BProgramContainer& Slot(int32_t slot) { return *engine_->GetRack()->GetSlot(slot); }

    // An instrument-volume assignment of program 0 (module slot 0).
    bool AddVolume(int32_t kind, int32_t number, int32_t slot = 0)
    {
        // Group -1 addresses the instrument itself and the second -1 is the generic index, so the
        // record lands in Records().
        return engine_->AddAutomation(0, -1, slot, -1, kVolume, kind, number, false);
    }

    // Keeps list order, so a comparison checks both which records survived and that their order
    // held.
    std::vector<int32_t> ParameterIds()
    {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < Records().GetCount(); ++i)
            ids.push_back(Records()[i].parameterId);
        return ids;
    }

    // The records of a list from first to last, checking its back links.
    static std::vector<const BAutomationObject*> Walk(const BSlotListHead& head)
    {
        std::vector<const BAutomationObject*> seen;
        const BAutomationObject* previous = nullptr;
        for (const BAutomationObject* r = head.first; r != nullptr; r = r->listNext) {
            EXPECT_EQ(r->listPrev, previous);
            seen.push_back(r);
            previous = r;
        }
        // For an empty list previous is still null, so last must be null and the count 0.
        EXPECT_EQ(head.last, previous);
        EXPECT_EQ(head.count, int32_t(seen.size()));
        return seen;
    }

    std::unique_ptr<BInstrument> engine_;
    BProgram* program_ = nullptr;
    std::vector<Heard> heard_;
};

TEST_F(AutomationAssignmentsTest, AddsEachAssignmentOnceWhereItsParameterLives)
{
    // A known volume, from which the new record's starting position can be worked out below.
    program_->volume = 1.0f;
    program_->modified = 0;
    EXPECT_TRUE(AddVolume(kMidi, 7));
    // The same source on the same address is refused, and the modified count below stays at 1.
    EXPECT_FALSE(AddVolume(kMidi, 7));
    ASSERT_EQ(Records().GetCount(), 1);
    EXPECT_EQ(program_->modified, 1);
    const BAutomationObject& record = Records()[0];
    EXPECT_EQ(record.engine, &engine_->GetModelServices());
    EXPECT_EQ(record.programIndex, 0);
    EXPECT_EQ(record.number, 7);
    // Volume 1 of at most 4 on a cubic scale.
    EXPECT_NEAR(record.currentValue, std::cbrt(0.25), 1e-6);
    // The starting position was read from the parameter, so nothing waits to be applied.
    EXPECT_EQ(record.valuePending, 0);

    // Refused sources and addresses add nothing.
    EXPECT_FALSE(AddVolume(kHost, 1024));
    // Controllers run from 0 to 127 and host ids from 0 to 1023; both refused numbers are one past
    // the end.
    EXPECT_FALSE(AddVolume(kMidi, 128));
    EXPECT_FALSE(AddVolume(3, 1));
    EXPECT_FALSE(engine_->AddAutomation(0, 5, 0, -1, kVolume, kMidi, 1, false)); // no group 5
    EXPECT_FALSE(engine_->AddAutomation(128, -1, 0, -1, kVolume, kMidi, 1, false)); // empty slot 1
    EXPECT_FALSE(engine_->AddAutomation(-1, -1, 0, -1, kVolume, kMidi, 1, false));
    EXPECT_EQ(Records().GetCount(), 1);

    // A group's parameter goes to the group, the slot's own to the slot;
    // toggles take values unscaled.
    EXPECT_TRUE(engine_->AddAutomation(0, 0, 0, -1, kVolume, kMidi, 8, false));
    EXPECT_TRUE(engine_->AddAutomation(0, -1, 0, -1, kSlotVolume, kMidi, 9, false));
    EXPECT_TRUE(engine_->AddAutomation(0, 0, 0, -1, 20, kMidi, 10, false));
    EXPECT_EQ(program_->GetGroup(0)->automation.GetCount(), 2);
    // Index 1 because the group's volume record was added before it.
    EXPECT_EQ(program_->GetGroup(0)->automation[1].toggleMode, 2);
    EXPECT_EQ(Slot(0).GetAutomation().GetCount(), 1);
    EXPECT_EQ(Records().GetCount(), 1);
    // The lists follow every change.
    EXPECT_EQ(Walk(Slot(0).controllerLists[7]).size(), 1u);
    // The slot's own record is found through the same controller lists as the instrument's.
    EXPECT_EQ(Walk(Slot(0).controllerLists[9]).size(), 1u);
}

TEST_F(AutomationAssignmentsTest, RemovesTheFirstMatchAndAnAnySlotRecordForEverySlot)
{
    // The order of adding matters: the record for slot -1 is first, so it is the first candidate
    // for a request on any slot.
    ASSERT_TRUE(AddVolume(kMidi, 7, -1));
    ASSERT_TRUE(AddVolume(kMidi, 7, 2));
    ASSERT_TRUE(AddVolume(kHost, 7, 2));
    EXPECT_FALSE(engine_->RemoveAutomation(0, -1, 2, -1, kVolume, kMidi, 6));
    EXPECT_FALSE(engine_->RemoveAutomation(0, -1, 2, 5, kVolume, kMidi, 7)); // another generic index
    // The slot -1 record comes first and matches a request for slot 3.
    EXPECT_TRUE(engine_->RemoveAutomation(0, -1, 3, -1, kVolume, kMidi, 7));
    // Only the slot -1 record went; the two for slot 2 moved up, the controller's before the
    // host's.
    ASSERT_EQ(Records().GetCount(), 2);
    EXPECT_EQ(Records()[0].slot, 2);
    EXPECT_EQ(Records()[0].kind, kMidi);
    // The same request fails now, since the records that remain belong to slot 2.
    EXPECT_FALSE(engine_->RemoveAutomation(0, -1, 3, -1, kVolume, kMidi, 7));
    EXPECT_TRUE(engine_->RemoveAutomation(0, -1, 2, -1, kVolume, kMidi, 7));
    EXPECT_EQ(Records().GetCount(), 1);
    EXPECT_TRUE(Slot(0).controllerLists[7].IsEmpty());
    // Controllers and host ids have separate lists, so the host record with the same number 7 is
    // still chained.
    EXPECT_EQ(Walk(Slot(0).automationLists[7]).size(), 1u);
}

// The automation tab's edits reach the record Remove would take, in place;
// bounds outside 0..1 or not a number are held to the range, and a change of
// the records (not an edit of one) is told once.
TEST_F(AutomationAssignmentsTest, EditsWriteTheMatchingRecordInPlaceWithinTheRange)
{
    // Drains any change reported during set-up, so the next report can only come from the two
    // adds.
    engine_->AutomationEdits().TakeChanged();
    ASSERT_TRUE(AddVolume(kMidi, 7));
    ASSERT_TRUE(AddVolume(kHost, 7));
    // Two adds give one report, and taking it clears it.
    EXPECT_TRUE(engine_->AutomationEdits().TakeChanged());
    EXPECT_FALSE(engine_->AutomationEdits().TakeChanged());
    // The rows build on each other: the third sets the start to 0 and still expects the end 0.75
    // written by the second. A value that is not a number ends up as 0, not as the previous bound.
    const struct {
        BAutomationField field;
        float value;
        float rangeMin, rangeMax;
        uint8_t softTakeOver;
    } cases[] = {
        {BAutomationField::kRangeStart, 0.25f, 0.25f, 1.0f, 0},
        {BAutomationField::kRangeEnd, 0.75f, 0.25f, 0.75f, 0},
        {BAutomationField::kRangeStart, -3.0f, 0.0f, 0.75f, 0},
        {BAutomationField::kRangeEnd, 7.0f, 0.0f, 1.0f, 0},
        {BAutomationField::kRangeEnd, std::nanf(""), 0.0f, 0.0f, 0},
        {BAutomationField::kSoftTakeover, 1.0f, 0.0f, 0.0f, 1},
        {BAutomationField::kSoftTakeover, 0.0f, 0.0f, 0.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_TRUE(engine_->AutomationEdits().Edit(0, -1, 0, -1, kVolume, kMidi, 7, c.field, c.value));
        ASSERT_EQ(Records().GetCount(), 2);
        EXPECT_EQ(Records()[0].rangeMin, c.rangeMin);
        EXPECT_EQ(Records()[0].rangeMax, c.rangeMax);
        EXPECT_EQ(Records()[0].softTakeOver, c.softTakeOver);
        // The host record of the same number is another source.
        EXPECT_EQ(Records()[1].rangeMin, 0.0f);
        EXPECT_EQ(Records()[1].rangeMax, 1.0f);
    }
    // None of the edits counted as a change of the records, although they wrote new ranges.
    EXPECT_FALSE(engine_->AutomationEdits().TakeChanged());
    // No record has controller 8, and program 128 does not exist here, so both edits are refused.
    EXPECT_FALSE(engine_->AutomationEdits().Edit(0, -1, 0, -1, kVolume, kMidi, 8, BAutomationField::kRangeStart, 0.5f));
    EXPECT_FALSE(engine_->AutomationEdits().Edit(128, -1, 0, -1, kVolume, kMidi, 7, BAutomationField::kRangeStart, 0.5f));
}

// The stored position is (value - minimum) / (maximum - minimum), clamped to 0..1. For 0.5..1 and
// 0.75 that is 0.25 / 0.5 = 0.5; for the reversed range 1..0 and 0.25 it is -0.75 / -1 = 0.75.
TEST_F(AutomationAssignmentsTest, AppliedValuesArePositionsOnTheSourceRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int32_t parameter;
        float minimum, maximum, value, stored;
    } cases[] = {
        {kVolume, 0.5f, 1.0f, 0.75f, 0.5f},
        {kVolume, 0.5f, 1.0f, 0.25f, 0.0f}, // clamped
        {kVolume, 0.5f, 1.0f, 1.5f, 1.0f},
        {kVolume, 0.3f, 0.3f, 0.3f, 0.0f},  // an empty range divides by nothing
        {kVolume, 1.0f, 0.0f, 0.25f, 0.75f}, // a reversed range
        {20, 0.5f, 1.0f, 0.25f, 0.25f},      // a toggle takes it unscaled
        {kVolume, 0.0f, 1.0f, nan, 0.125f},  // not a number: left as it was
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.parameter << " " << c.minimum << ".." << c.maximum << " " << c.value);
        ASSERT_TRUE(engine_->AddAutomation(0, -1, 0, -1, c.parameter, kMidi, 1, false));
        BAutomationObject& record = Records()[0];
        record.rangeMin = c.minimum;
        record.rangeMax = c.maximum;
        // A start that no other row expects, so a record left untouched can be told from one that
        // was written.
        record.currentValue = 0.125f;
        // Applying a value clears the pending mark; the row that is not a number must leave it at
        // 1.
        record.valuePending = 1;
        engine_->ApplyAutomationValue(c.value, 0, -1, 0, -1, c.parameter, 2, 1);
        EXPECT_FLOAT_EQ(record.currentValue, c.stored);
        EXPECT_EQ(record.valuePending, std::isnan(c.value) ? 1 : 0);
        // Removed in each round, so Records()[0] is the record of the current case.
        ASSERT_TRUE(engine_->RemoveAutomation(0, -1, 0, -1, c.parameter, kMidi, 1));
    }
}

TEST_F(AutomationAssignmentsTest, OnlyTheFirstHostAssignmentBelow512TellsTheHost)
{
    // The id above 511 is added first to show that it is passed over and does not use up the turn
    // of the one telling the host.
    ASSERT_TRUE(AddVolume(kHost, 600));
    ASSERT_TRUE(AddVolume(kHost, 5));
    ASSERT_TRUE(AddVolume(kHost, 6));
    ASSERT_TRUE(AddVolume(kMidi, 5));
    // A marker value: if the apply below reached this record, it would become 0.4.
    Records()[0].currentValue = 0.9f;
    engine_->ApplyAutomationValue(0.4f, 0, -1, 0, -1, kVolume, 4, 1);
    // One applied value arrives as a whole gesture, begin, value and end, for id 5 alone.
    ASSERT_EQ(heard_.size(), 3u);
    EXPECT_EQ(heard_[0].event, HostParameterEvent::BeginEdit);
    EXPECT_EQ(heard_[1].event, HostParameterEvent::Value);
    EXPECT_EQ(heard_[2].event, HostParameterEvent::EndEdit);
    for (const Heard& h : heard_)
        EXPECT_EQ(h.parameter, 5);
    EXPECT_FLOAT_EQ(heard_[1].value, 0.4f);
    EXPECT_FLOAT_EQ(Records()[1].hostValue, 0.4f);
    // The second host record follows the value without telling the host, so its hostValue stays 0.
    EXPECT_FLOAT_EQ(Records()[2].currentValue, 0.4f);
    EXPECT_FLOAT_EQ(Records()[2].hostValue, 0.0f);
    EXPECT_FLOAT_EQ(Records()[3].currentValue, 0.4f);
    // Ids from 512 up are passed over.
    EXPECT_FLOAT_EQ(Records()[0].currentValue, 0.9f);

    // A value within a gesture is the value alone; a new assignment with
    // the push flag tells the host where the parameter stands.
    heard_.clear();
    engine_->ApplyAutomationValue(0.6f, 0, -1, 0, -1, kVolume, 2, 1);
    ASSERT_EQ(heard_.size(), 1u);
    EXPECT_EQ(heard_[0].event, HostParameterEvent::Value);
    heard_.clear();
    // Position cbrt(0.5 / 4) = 0.5 is what the host should hear for this volume.
    program_->GetGroup(0)->volume = 0.5f;
    ASSERT_TRUE(engine_->AddAutomation(0, 0, 0, -1, kVolume, kHost, 9, true));
    ASSERT_EQ(heard_.size(), 3u);
    EXPECT_EQ(heard_[1].parameter, 9);
    EXPECT_NEAR(heard_[1].value, std::cbrt(0.5 / 4.0), 1e-6);
}

// The id list holds both ends of each of script slot 2's ranges and the neighbours just outside,
// so a bound that is off by one changes the result.
TEST_F(AutomationAssignmentsTest, RemovingAScriptSlotDropsItsThreeRanges)
{
    // Script slot 2: 1736..2247, 4298..4809, 6860..7371.
    const std::vector<int32_t> ids = {1735, 1736, 2247, 2248, 4297, 4298, 4809, 4810, 6859, 6860, 7371, 7372, 8398};
    // Empties the list from the front and adds the ids again, so each part of the test starts from
    // the same records.
    auto fill = [&] {
        while (Records().GetCount() > 0)
            ASSERT_TRUE(engine_->RemoveAutomation(0, -1, 0, -1, Records()[0].parameterId, kMidi, 1));
        for (const int32_t id : ids)
            ASSERT_TRUE(engine_->AddAutomation(0, -1, 0, -1, id, kMidi, 1, false));
    };
    fill();
    engine_->RemoveScriptSlotAutomation(0, 2, false);
    // Six of the thirteen ids lie inside the ranges, which leaves seven.
    EXPECT_EQ(ParameterIds(), (std::vector<int32_t>{1735, 2248, 4297, 4810, 6859, 7372, 8398}));
    EXPECT_EQ(Walk(Slot(0).controllerLists[1]).size(), 7u);

    // A slot above 4 owns none.
    fill();
    engine_->RemoveScriptSlotAutomation(0, 5, false);
    EXPECT_EQ(ParameterIds(), ids);

    // Keeping the valid ones: controls the script still declares stay
    // (3 knobs, no slider, 1 switch).
    DeclaringServices services;
    // The services object is a local of this test, so the engine must be given null again before
    // the test returns.
    BEngineTestAccess::SetServices(*engine_, &services);
    while (Records().GetCount() > 0)
        ASSERT_TRUE(engine_->RemoveAutomation(0, -1, 0, -1, Records()[0].parameterId, kMidi, 1));
    // Counted from the start of their ranges these are knobs 0, 2 and 3, slider 0 and switches 0
    // and 1. With three knobs, no slider and one switch declared, only knobs 0 and 2 and switch 0
    // may stay.
    for (const int32_t id : {1736, 1738, 1739, 4298, 6860, 6861})
        ASSERT_TRUE(engine_->AddAutomation(0, -1, 0, -1, id, kMidi, 1, false));
    engine_->RemoveScriptSlotAutomation(0, 2, true);
    EXPECT_EQ(ParameterIds(), (std::vector<int32_t>{1736, 1738, 6860}));
    BEngineTestAccess::SetServices(*engine_, nullptr);
}

TEST_F(AutomationAssignmentsTest, ScriptDeclaredAssignmentsGoWithTheirScript)
{
    // 712 + 512 = 1224.
    const int32_t knob = kFirstScriptKnob + 512; // script slot 1's first knob
    // The offset is added to the number a script asks for: 3 becomes 13, and 1014 becomes 1024,
    // one past the last host id.
    program_->automationIdOffset = 10;
    program_->modified = 0;
    // A user's assignment on the same module slot as the script's, to show that removal goes by
    // who made the record and not only by slot.
    ASSERT_TRUE(AddVolume(kHost, 3, 1));
    EXPECT_TRUE(engine_->AddScriptAutomation(0, 1, knob, 3, -1));
    EXPECT_FALSE(engine_->AddScriptAutomation(0, 1, knob + 1, 1014, -1)); // id 1024
    EXPECT_EQ(program_->modified, 1); // from the user's assignment only
    ASSERT_EQ(Records().GetCount(), 2);
    EXPECT_EQ(Records()[1].number, 13);
    EXPECT_EQ(Records()[1].scriptCreated, 1);
    EXPECT_EQ(Records()[0].scriptCreated, 0);

    // Module slot 0 has no script-made record, so nothing goes.
    engine_->RemoveScriptCreatedAutomation(0, 0);
    EXPECT_EQ(Records().GetCount(), 2);
    engine_->RemoveScriptCreatedAutomation(0, 1);
    // The user's assignment on slot 1 outlives the removal for that slot.
    EXPECT_EQ(ParameterIds(), std::vector<int32_t>{kVolume});
    EXPECT_TRUE(Slot(0).automationLists[13].IsEmpty());
}

TEST_F(AutomationAssignmentsTest, ListsChainSlotInstrumentAndGroupRecordsAndSkipUnknownKinds)
{
    // The group's record is added first and still comes last in the chain: the order is slot,
    // instrument, group, not the order of adding.
    ASSERT_TRUE(engine_->AddAutomation(0, 0, 0, -1, kVolume, kMidi, 5, false));
    ASSERT_TRUE(engine_->AddAutomation(0, -1, 0, -1, kSlotVolume, kMidi, 5, false));
    ASSERT_TRUE(engine_->AddAutomation(0, -1, 0, -1, 413, kMidi, 5, false));
    ASSERT_TRUE(engine_->AddAutomation(0, -1, 0, -1, kVolume, kMidi, 5, false));
    ASSERT_TRUE(AddVolume(kHost, 1023));
    // A record of a kind no list holds, as damaged data may leave one.
    Records()[0].kind = 3;
    // The kind was written straight into the record, so the lists know nothing of it until they
    // are rebuilt.
    engine_->RebuildAutomationLists(0);
    const std::vector<const BAutomationObject*> order = Walk(Slot(0).controllerLists[5]);
    // Records()[0] is left out because of its kind; the instrument contributes only its volume
    // record at index 1.
    const std::vector<const BAutomationObject*> expected = {&Slot(0).GetAutomation()[0], &Records()[1],
                                                            &program_->GetGroup(0)->automation[0]};
    EXPECT_EQ(order, expected);
    // 1023 is the highest host id and needs a list of its own.
    EXPECT_EQ(Walk(Slot(0).automationLists[1023]).size(), 1u);
}

TEST_F(AutomationAssignmentsTest, ListsLetGoOfGroupsAndProgramsThatLeave)
{
    ASSERT_EQ(program_->AddGroup(), 1);
    ASSERT_TRUE(engine_->AddAutomation(0, 1, 0, -1, kVolume, kMidi, 12, false));
    ASSERT_TRUE(engine_->AddAutomation(0, -1, 0, -1, kVolume, kMidi, 13, false));
    // The group just added goes, together with its record on controller 12; the fixture's group
    // stays.
    engine_->RemoveEmptyGroups(0);
    ASSERT_EQ(program_->GetGroupCount(), 1);
    EXPECT_TRUE(Slot(0).controllerLists[12].IsEmpty());
    // Walks the list again after the removal: a link to the removed group's record would be
    // followed here.
    Slot(0).DispatchController(0, 0, 12, 0.5f);

    // A program detached from its slot is no longer reached either.
    BProgram* detached = Slot(0).DetachProgram(0);
    ASSERT_EQ(detached, program_);
    EXPECT_TRUE(Slot(0).controllerLists[13].IsEmpty());
    // Installing the program again chains its records anew, and the engine has its program back
    // for the tear-down.
    ASSERT_TRUE(Slot(0).InstallProgram(0, detached));
    EXPECT_EQ(Walk(Slot(0).controllerLists[13]).size(), 1u);
}

TEST_F(AutomationAssignmentsTest, HostValuesReachAssignmentsUnlessTheEngineOrTheSlotIsHeld)
{
    ASSERT_TRUE(AddVolume(kHost, 5));
    BAutomationObject& record = Records()[0];
    // A marker: each refused dispatch below must leave this value in place.
    record.currentValue = 0.25f;

    // One past the last id and one before the first.
    engine_->DispatchHostAutomation(1024, 0.5f);
    engine_->DispatchHostAutomation(-1, 0.5f);
    engine_->LockProcessing(false);
    engine_->DispatchHostAutomation(5, 0.5f);
    engine_->UnlockProcessing();
    // With the engine's processing locked not even the activity mark is set, unlike the slot case
    // below.
    EXPECT_FALSE(BEngineTestAccess::AutomationAssignments(*engine_).IsHostActivitySet(5));
    EXPECT_FLOAT_EQ(record.currentValue, 0.25f);

    // Another thread holds the slot: the value passes it by.
    std::promise<void> held;
    // The lock is recursive, so the test thread could take it again; holding the slot needs a
    // second thread.
    std::promise<void> release;
    std::thread editor([&] {
        std::lock_guard<std::recursive_mutex> lock(Slot(0).GetLock());
        held.set_value();
        release.get_future().wait();
    });
    // Waits until the editor really has the lock, or the dispatch could slip in before it.
    held.get_future().wait();
    // This must return without waiting for the lock, because the editor is released only on the
    // next line.
    engine_->DispatchHostAutomation(5, 0.5f);
    release.set_value();
    editor.join();
    // The host's activity is noted although the slot was busy and the value itself was dropped.
    EXPECT_TRUE(BEngineTestAccess::AutomationAssignments(*engine_).IsHostActivitySet(5));
    EXPECT_FLOAT_EQ(record.currentValue, 0.25f);

    // Through the host's setter, as a host automates.
    static_cast<OV::AB::IInstrument&>(*engine_).setParameter(5, 0.5f);
    EXPECT_FLOAT_EQ(record.currentValue, 0.5f);
    // The volume is 4 * 0.5^3 = 0.5.
    EXPECT_FLOAT_EQ(program_->volume, 4.0f * 0.125f);
    EXPECT_FLOAT_EQ(BEngineTestAccess::HostBridge(*engine_).GetParameterValue(5), 0.5f);
    BEngineTestAccess::AutomationAssignments(*engine_).ClearHostActivity();
    EXPECT_FALSE(BEngineTestAccess::AutomationAssignments(*engine_).IsHostActivitySet(5));
}

// Slot 1 as a bank of entries 5 and 7 with entry 5 current.
class BankAutomationTest : public AutomationAssignmentsTest {
protected:
    // Programs are numbered 128 to a slot, so 128 + 5 is entry 5 of slot 1.
    void SetUp() override
    {
        AutomationAssignmentsTest::SetUp();
        BBank& rack = *engine_->GetRack();
        current_ = rack.CreateProgram(128 + 5);
        other_ = rack.CreateProgram(128 + 7);
        ASSERT_NE(current_, nullptr);
        ASSERT_NE(other_, nullptr);
        BProgramContainer& bank = Slot(1);
        bank.slotKind = BProgramContainer::kKindBank;
        bank.GetBankEntries() = {5, 7};
        bank.SetPlayingEntry(5);
        // All volumes start at 1, so a dispatch that reaches the wrong one shows up.
        current_->volume = 1.0f;
        other_->volume = 1.0f;
        bank.volume = 1.0f;
    }

    BProgram* current_ = nullptr;
    BProgram* other_ = nullptr;
};

TEST_F(BankAutomationTest, ABankServesItsCurrentProgramAndItsOwnParameters)
{
    // Program 133 is the current entry and 135 the other; both get number 20 for both kinds, so
    // only the bank's choice of program tells them apart.
    for (const int32_t kind : {kMidi, kHost}) {
        ASSERT_TRUE(engine_->AddAutomation(133, -1, 0, -1, kVolume, kind, 20, false));
        ASSERT_TRUE(engine_->AddAutomation(135, -1, 0, -1, kVolume, kind, 20, false));
        ASSERT_TRUE(engine_->AddAutomation(135, -1, 0, -1, kSlotVolume, kind, 20, false));
    }
    ASSERT_TRUE(engine_->AddAutomation(135, -1, 0, -1, 421, kMidi, 20, false));
    // Index 2 follows the two volume records of this program; its slot volume records are not in
    // this list.
    BAutomationObject& unknownSlotParameter = other_->GetAutomation()[2];
    ASSERT_EQ(unknownSlotParameter.parameterId, 421);

    // Slot 1 listens on MIDI channel 2.
    EXPECT_TRUE(Slot(1).DispatchController(1, 1, 20, 0.5f));
    // Position 0.5 gives 4 * 0.125 = 0.5, while the program that is not current keeps 1.
    EXPECT_FLOAT_EQ(current_->volume, 0.5f);
    EXPECT_FLOAT_EQ(other_->volume, 1.0f);
    // The slot's parameters follow whatever program is current.
    EXPECT_FLOAT_EQ(Slot(1).volume, 0.5f);
    // The record took the value and stays pending, although its program is not the current one.
    EXPECT_EQ(unknownSlotParameter.valuePending, 1);

    // Host values: the current program alone.
    engine_->DispatchHostAutomation(20, 0.0f);
    EXPECT_FLOAT_EQ(current_->volume, 0.0f);
    EXPECT_FLOAT_EQ(other_->volume, 1.0f);
    // The slot's volume still has the controller's 0.5: the host value 0 did not reach it.
    EXPECT_FLOAT_EQ(Slot(1).volume, 0.5f);
}

TEST_F(AutomationAssignmentsTest, ControllersReachAGroupOnItsChannelOrOnTheSlots)
{
    BGroup& group = *program_->GetGroup(0);
    ASSERT_TRUE(engine_->AddAutomation(0, 0, 0, -1, kVolume, kMidi, 30, false));
    BAutomationObject& record = group.automation[0];
    // Stored channels count from 1 and dispatched ones from 0, so 3 hears channel 2. A group's own
    // channel wins over the slot's, -1 falls back to the slot's, and 0 in the deciding place hears
    // all channels.
    struct Case {
        int16_t groupChannel;
        uint16_t slotChannel;
        int32_t channel;
        bool heard;
    } cases[] = {
        {3, 0, 2, true},   {3, 0, 0, false}, {3, 5, 2, true},  {3, 5, 4, false},
        {-1, 5, 4, true},  {-1, 5, 2, false}, {-1, 0, 63, true}, {0, 5, 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.groupChannel << " " << c.slotChannel << " " << c.channel);
        group.midiChannel = c.groupChannel;
        engine_->GetRack()->slotNumbers[0] = c.slotChannel;
        record.valuePending = 0;
        // The result is true even in the rows where the group does not hear the controller; only
        // the pending mark shows that.
        EXPECT_TRUE(Slot(0).DispatchController(0, c.channel, 30, 0.5f));
        EXPECT_EQ(record.valuePending, c.heard ? 1 : 0);
    }
    // Out of range, or a slot under its processing lock: nothing.
    group.midiChannel = -1;
    // With this setting any valid channel is heard, so the refusals below come from the range
    // checks and the lock, not from the channel.
    engine_->GetRack()->slotNumbers[0] = 0;
    record.valuePending = 0;
    // Channel 64 and controller 128 are each one past the last valid number.
    Slot(0).DispatchController(0, 64, 30, 0.5f);
    Slot(0).DispatchController(0, 0, 128, 0.5f);
    engine_->GetProcessingLocks().LockProgram(0);
    Slot(0).DispatchController(0, 0, 30, 0.5f);
    engine_->GetProcessingLocks().UnlockProgram(0);
    EXPECT_EQ(record.valuePending, 0);
}

TEST_F(AutomationAssignmentsTest, SoftTakeoverWaitsUntilTheControllerMeetsTheValue)
{
    ASSERT_TRUE(AddVolume(kMidi, 40));
    BAutomationObject& record = Records()[0];
    record.softTakeOver = 1;
    // Sets the position the controller has to meet; the volume on the next line, 4 * 0.5^3, agrees
    // with it.
    record.SetCurrentValue(0.5f);
    program_->volume = 0.5f;
    // From below: passed over until it reaches 0.5, then followed.
    for (const float x : {0.1f, 0.3f, 0.49f})
        Slot(0).DispatchController(0, 0, 40, x);
    EXPECT_FLOAT_EQ(program_->volume, 0.5f);
    // The step from 0.49 to 0.5005 crosses 0.5, so the controller takes over from here.
    Slot(0).DispatchController(0, 0, 40, 0.5005f);
    EXPECT_NEAR(program_->volume, 4.0 * std::pow(0.5005, 3.0), 1e-6);
    // Once taken over, a large jump is followed at once: 4 * 0.2^3 = 0.032.
    Slot(0).DispatchController(0, 0, 40, 0.2f);
    EXPECT_NEAR(program_->volume, 4.0 * std::pow(0.2, 3.0), 1e-6);

    // From above, and a jump across the value counts as meeting it.
    record.SetCurrentValue(0.5f);
    Slot(0).DispatchController(0, 0, 40, 0.9f);
    // 0.9 is above 0.5 and has not met it, so the volume stays at 0.032. Setting the current value
    // had started the wait again.
    EXPECT_NEAR(program_->volume, 4.0 * std::pow(0.2, 3.0), 1e-6);
    // From 0.9 to 0.3 the controller passes 0.5 without landing on it, and the volume becomes 4 *
    // 0.3^3 = 0.108.
    Slot(0).DispatchController(0, 0, 40, 0.3f);
    EXPECT_NEAR(program_->volume, 4.0 * std::pow(0.3, 3.0), 1e-6);
}

} // namespace automation_test
