// Host-automation id unwinding: where a loaded instrument's ids start, how
// far they move, and the instruments and ids it leaves alone.

#include "engine/core/AutomationIdUnwinding.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace automation_id_unwinding_tests {

// Checks how the host-automation ids of a loaded instrument are shifted clear of ids that other
// slots hold. The tests fill a rack through Add, call the unwinding functions or the program's own
// offset method, and read the ids back through Ids. Program indices run 128 to a slot, so 3 * 128
// + 1 lies in slot 3. Moved ids are held to a top of 511.
constexpr int32_t kHost = BAutomationObject::kKindHostAutomation;

class AutomationIdUnwinding : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        engine_ = std::make_unique<BInstrument>(nullptr);
    }
    void TearDown() override
    {
        engine_.reset();
        EngineTest::TearDown();
    }

    // Looked up on each call, because the table test replaces engine_ between cases and a kept
    // reference would still name the previous instrument's rack.
    BBank& Rack() { return *engine_->GetRack(); }

    // A program at the index with host-automation records of these ids in
    // its own list, and one in its group's list when given.
    BProgram* Add(int32_t index, const std::vector<int32_t>& ids, int32_t groupId = -1, bool scripted = false)
    {
        BProgram* program = Rack().CreateProgram(index);
        EXPECT_NE(program, nullptr);
        // ASSERT macros cannot be used in a function that returns a value, so the failed EXPECT is
        // followed by an explicit return before the null pointer is used.
        if (program == nullptr)
            return nullptr;
        BHeapArray<BAutomationObject>& records = program->GetAutomation();
        EXPECT_EQ(records.Resize(int32_t(ids.size())), 0);
        for (size_t i = 0; i < ids.size(); ++i) {
            records[int32_t(i)].kind = kHost;
            records[int32_t(i)].number = uint16_t(ids[i]);
            records[int32_t(i)].scriptCreated = scripted ? 1 : 0;
        }
        // The default of -1 adds no group, while 0 is a usable id and does.
        if (groupId >= 0 && program->AddGroup() == 0) {
            BHeapArray<BAutomationObject>& group = program->GetGroup(0)->automation;
            EXPECT_EQ(group.Resize(1), 0);
            group[0].kind = kHost;
            group[0].number = uint16_t(groupId);
        }
        return program;
    }

    // The program's own list comes first, then the groups in order, so a group's id stands last
    // even when it is not the highest.
    static std::vector<int32_t> Ids(const BProgram& program)
    {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < program.GetAutomation().GetCount(); ++i)
            ids.push_back(program.GetAutomation()[i].number);
        for (int32_t g = 0; g < program.GetGroupCount(); ++g)
            for (int32_t i = 0; i < program.GetGroup(g)->automation.GetCount(); ++i)
                ids.push_back(program.GetGroup(g)->automation[i].number);
        return ids;
    }

    std::unique_ptr<BInstrument> engine_;
};

TEST_F(AutomationIdUnwinding, TheNextFreeIdLiesAboveTheOtherSlotsIds)
{
    EXPECT_EQ(GetNextFreeAutomationId(Rack(), 3 * 128, false), 0u) << "an empty multi";
    Add(0, {2, 4}, 9);
    Add(5 * 128, {7});
    // Ids of the slot the instrument comes into count for none of the two.
    Add(3 * 128 + 1, {300});
    // Slot 2 is empty, so the ids of slots 0, 3 and 5 all count: the highest is 300, and 301 is
    // free.
    EXPECT_EQ(GetNextFreeAutomationId(Rack(), 2 * 128, false), 301u);
    EXPECT_EQ(GetNextFreeAutomationId(Rack(), 3 * 128, true), 10u) << "a bank: the other slots";
    // Without the bank flag, a slot listing other programs gives their lowest offset.
    Rack().GetProgram(3 * 128 + 1)->automationIdOffset = 40;
    ASSERT_NE(Add(3 * 128 + 2, {}), nullptr);
    Rack().GetProgram(3 * 128 + 2)->automationIdOffset = 25;
    // The lower of the offsets 40 and 25. The program without ids takes part too, since only its
    // offset is read here.
    EXPECT_EQ(GetNextFreeAutomationId(Rack(), 3 * 128, false), 25u);
    EXPECT_EQ(GetNextFreeAutomationId(Rack(), 3 * 128 + 2, false), 40u) << "itself not among them";
}

TEST_F(AutomationIdUnwinding, LoadedIdsMoveAboveTheOthersAndStayInsideTheRange)
{
    // All ids move by one distance, which puts the lowest on the next free id. In the first row 10
    // is free, so 3, 5 and 4 each move by 7. In the third the distance is 501, and 20 would reach
    // 521 but stops at 511. In the last the next id would be 512, outside the range, so nothing
    // moves.
    const struct {
        const char* what;
        std::vector<int32_t> others; // ids in slot 0
        std::vector<int32_t> loaded; // ids of the instrument loaded into slot 1
        int32_t groupId;
        bool scripted;
        std::vector<int32_t> expected;
        // kMoved is also the result for the empty multi, where the numbers stay as they were.
        AutomationUnwinding result;
    } cases[] = {
        {"moved above 9, its group's id with it", {0, 9}, {3, 5}, 4, false, {10, 12, 11}, AutomationUnwinding::kMoved},
        {"an empty multi: it keeps its ids", {}, {3, 5}, -1, false, {3, 5}, AutomationUnwinding::kMoved},
        {"past 511 an id stays at 511", {500}, {0, 20}, -1, false, {501, 511}, AutomationUnwinding::kMoved},
        {"a script's ids are never moved", {0, 9}, {3}, -1, true, {3}, AutomationUnwinding::kKept},
        {"no ids, nothing to move", {0, 9}, {}, -1, false, {}, AutomationUnwinding::kKept},
        {"every id taken: it keeps its own", {511}, {3}, -1, false, {3}, AutomationUnwinding::kIdsExhausted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine_ = std::make_unique<BInstrument>(nullptr);
        // Without other ids slot 0 gets no program at all, which makes the second row a truly
        // empty multi.
        if (!c.others.empty())
            Add(0, c.others);
        BProgram* program = Add(128, c.loaded, c.groupId, c.scripted);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(UnwindAutomationIds(Rack(), 128, false), c.result);
        EXPECT_EQ(Ids(*program), c.expected);
    }
}

TEST_F(AutomationIdUnwinding, AnOffsetMovesIdsByItsChangeKeptInsideTheRange)
{
    BProgram* program = Add(0, {3, 500});
    ASSERT_NE(program, nullptr);
    program->previousAutomationIdOffset = 0;
    program->automationIdOffset = 20;
    program->ApplyAutomationIdOffset();
    EXPECT_EQ(Ids(*program), (std::vector<int32_t>{23, 511}));
    program->automationIdOffset = 0;
    // This moves by 0 - 20, so the first call must have stored 20 as the previous offset. The
    // clamped id does not find its way back to 500: 511 - 20 gives 491.
    program->ApplyAutomationIdOffset();
    EXPECT_EQ(Ids(*program), (std::vector<int32_t>{3, 491})) << "below 0 none goes";
    Rack().GetSlot(0)->SetAutomationOffset(900);
    EXPECT_EQ(program->automationIdOffset, 511u);
}

} // namespace automation_id_unwinding_tests
