// What the panels' tick asks the engine: which assignments took a value,
// which parameters were written, and the undo steps edits leave open.

#include "engine/core/BInstrument.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/processing/tests/OneGroupEngine.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Gives each test a fresh engine with one program of one group; program_ points into what engine_
// owns.
class AssignmentChangeTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine_, program_));
    }
    void TearDown() override
    {
        // The engine goes before the base fixture is torn down.
        engine_.reset();
        EngineTest::TearDown();
    }

    // Appends a record by writing its fields directly, with a value already marked as pending. No
    // controller has to be dispatched to produce the report that the tests then take.
    static BAutomationObject& add(BHeapArray<BAutomationObject>& list, int32_t parameter, int32_t slot, int32_t chain)
    {
        const int32_t index = list.GetCount();
        EXPECT_EQ(list.SetCount(index + 1), 0);
        BAutomationObject& record = list[index];
        record.kind = BAutomationObject::kKindMidiController;
        record.parameterId = parameter;
        record.slot = slot;
        record.genericIndex = chain;
        record.valuePending = 1;
        return record;
    }

    std::unique_ptr<BInstrument> engine_;
    BProgram* program_ = nullptr;
};

// The cases run in order on shared records, so a report taken by one row is gone for the rows
// after it.
TEST_F(AssignmentChangeTest, AReportIsTakenFromTheRightListOnceAndOnlyWithClear)
{
    // Four records over three lists: two on the instrument, one on its group and one on the rack
    // slot. Parameter 411 is on both the instrument and the group, so the group argument decides
    // which is taken.
    add(program_->GetAutomation(), 411, -1, 20);
    add(program_->GetAutomation(), 413, 3, -1);
    add(program_->GetGroup(0)->automation, 411, -1, -1);
    add(engine_->GetRack()->GetSlot(0)->GetAutomation(), 425, -1, -1);
    // The lowest int32_t; as the slot argument it matches the record of slot 3, which a request
    // for slot 2 does not.
    constexpr int32_t kAnySlot = static_cast<int32_t>(0x80000000u);
    struct Case {
        int32_t program, group, slot, chain, parameter;
        bool expected;
    };
    // Rows two and three are the same request, true and then false, because the first take cleared
    // the report. Row four still finds the instrument's 411, so taking the group's left it alone.
    const Case cases[] = {
        {0, -1, 0, 0, 411, false},     // the instrument's record is of chain 20
        {0, 0, 0, 7, 411, true},       // the group's list, whatever the chain
        {0, 0, 0, 7, 411, false},      // taken
        {0, -1, 0, 20, 411, true},     // the instrument's, its chain
        {0, -1, 2, -1, 413, false},    // another slot
        {0, -1, kAnySlot, -1, 413, true},
        {0, -1, 0, -1, 425, true},     // the rack slot's own list
        {0, 5, 0, -1, 411, false},     // no such group
        {-1, -1, 0, -1, 425, false},   // no instrument
        {128, -1, 0, -1, 411, false},  // an empty slot
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine_->TakeAssignmentChange(c.program, c.group, c.slot, c.chain, c.parameter, true), c.expected)
            << c.program << "/" << c.group << "/" << c.slot << "/" << c.chain << "/" << c.parameter;

    // Added after the loop, so the clearing requests above cannot have touched it.
    BAutomationObject& kept = add(program_->GetAutomation(), 412, -1, -1);
    EXPECT_TRUE(engine_->TakeAssignmentChange(0, -1, 0, -1, 412, false));
    EXPECT_TRUE(engine_->TakeAssignmentChange(0, -1, 0, -1, 412, false)) << "without clear the report stays";
    EXPECT_EQ(kept.valuePending, 1);
}

TEST_F(AssignmentChangeTest, AWrittenParameterIsReportedChangedButATouchReportIsNot)
{
    const BParameterCell value = BParameterCell::Float(0.3f);
    ASSERT_EQ(engine_->SetEngineParameter(0, 411, kValueNormalized, &value, -1, -1, -1, false, false, true, false),
              kParameterWriteDone);
    ASSERT_EQ(engine_->SetEngineParameter(0, 708, kValueNormalized, &value, -1, -1, 0x3FF019B, false, false, true,
                                          false),
              kParameterWriteDone);
    // The changed and marked queries below are made after this roll.
    engine_->RollParameterFlags();
    EXPECT_TRUE(engine_->IsParameterChanged(0, 411));
    EXPECT_FALSE(engine_->IsParameterChanged(0, 708));
    EXPECT_TRUE(engine_->IsParameterMarked(0, 411));
    // Clearing the mark leaves the changed state alone: the two are kept apart.
    engine_->ClearParameterMark(0, 411);
    EXPECT_FALSE(engine_->IsParameterMarked(0, 411));
    EXPECT_TRUE(engine_->IsParameterChanged(0, 411)) << "the changed set stays";
}

TEST_F(AssignmentChangeTest, AnUndoStepOpenedTwiceIsRecordedOnceByTheNextRoll)
{
    // Zeroed so that the checks below see only what this test's undo steps do.
    program_->modified = 0;
    engine_->OpenUndoStep(0);
    engine_->OpenUndoStep(0);
    // Indices that name no program of this engine, opened between two checks of program 0, which
    // must stay untouched by them.
    engine_->OpenUndoStep(-1);
    engine_->OpenUndoStep(8192);
    EXPECT_EQ(program_->modified, 0) << "open only";
    engine_->RollParameterFlags();
    EXPECT_EQ(program_->modified, 1) << "the step is recorded";
    program_->modified = 0;
    // A second roll with nothing opened since the first must leave the flag at 0.
    engine_->RollParameterFlags();
    EXPECT_EQ(program_->modified, 0) << "and recorded once";
}

} // namespace
