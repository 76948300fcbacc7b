/*
 * Drives a form container with direct calls and hand-made mouse and tick events, and checks which
 * forms are reached, in which order and with which coordinates. The probe forms log what they
 * receive, and those given a shared trace also write to it, so one vector shows the order across
 * forms. Points go in as container coordinates and arrive in the log as the form's own. The later
 * tests take forms away while hovered, during a tick or by deleting them, and check that the
 * container keeps no trace of them.
 */
#include "ContainerTestParts.h"

#include <gtest/gtest.h>

#include <memory>

using namespace container_test;

namespace {

using OV::UIA::WindowEvent::kMouseButton;
using OV::UIA::WindowEvent::kMouseEnter;
using OV::UIA::WindowEvent::kMouseLeave;
using OV::UIA::WindowEvent::kMouseMove;

TEST(FormContainer, HoldsAtMost128FormsAndRefusesTheNextUntouched)
{
    std::vector<std::unique_ptr<ProbeForm>> forms;
    PlainContainer container;
    for (int i = 0; i < 129; ++i) forms.push_back(std::make_unique<ProbeForm>(UIA::Size{10, 2}));
    // Form i takes rows 2i to 2i + 2, so none overlap, and addForm answers with the count after
    // the call.
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(container.addForm(forms[i].get(), {0, 2 * i, 10, 2 * i + 2}, true), uint32_t(i + 1));

    // A refusal shows only in the answer staying at 128: the form gets no entry and no owner, and
    // is not made active although true was passed.
    EXPECT_EQ(container.addForm(forms[128].get(), {0, 0, 10, 2}, true), 128u);
    EXPECT_EQ(container.getFormCount(), 128u);
    EXPECT_EQ(container.getFormRect(forms[128].get()), nullptr);
    EXPECT_EQ(forms[128]->getOwner(), nullptr);
    EXPECT_FALSE(forms[128]->isActive());
    EXPECT_EQ(container.getForm(127), forms[127].get());
    // A form placed twice would be released twice.
    EXPECT_EQ(container.addForm(forms[0].get(), {0, 0, 10, 2}, true), 128u);
    // The unique_ptrs own these forms, so removal clears the owner and leaves the deleting to
    // them.
    container.removeAllForms();
    EXPECT_EQ(forms[0]->getOwner(), nullptr);
}

TEST(FormContainer, AppendedFormsStackBelowTheActiveOnesAndConvertPoints)
{
    ProbeForm first({100, 50});
    ProbeForm hidden({100, 70});
    ProbeForm second({80, 30});
    PlainContainer container;
    container.appendForm(&first, true);
    container.appendForm(&hidden, false);
    container.appendForm(&second, true);
    // The inactive form takes no room: second starts at 50, not at 120, and the bounding size is
    // the wider 100 by 50 + 30.
    EXPECT_EQ(*container.getFormRect(&second), (UIA::Rect{0, 50, 80, 80}));
    EXPECT_EQ(container.getFormsBoundingSize(), (UIA::Size{100, 80}));

    UIA::Point point{5, 5};
    EXPECT_TRUE(container.formPointToContainer(&second, point));
    EXPECT_EQ(point, (UIA::Point{5, 55}));
    container.containerPointToForm(&second, point);
    EXPECT_EQ(point, (UIA::Point{5, 5}));

    // Row 60 is 10 rows into second, which starts at 50, so that form sees (10, 10) and first sees
    // nothing.
    auto record = press(10, 60);
    container.handleEvent(kMouseButton, &record);
    EXPECT_EQ(first.log.size(), 0u);
    ASSERT_EQ(second.log.size(), 1u);
    EXPECT_EQ(second.log[0], (Received{kMouseButton, {10, 10}}));
    // The record is the caller's again afterwards.
    EXPECT_EQ(record.y, 60);
}

struct OverlapCase {
    const char* name;
    bool overlapping;
    bool upperHandles;
    // Each entry is the form's tag followed by the event code: 1000 is the button and 1004
    // entering; the moving test below adds 1002 for a move and 1005 for leaving.
    std::vector<std::string> expected;
};

class PressOverOverlappingForms : public testing::TestWithParam<OverlapCase> {};

TEST_P(PressOverOverlappingForms, ReachesTheFormsInTheModesOrder)
{
    const OverlapCase& c = GetParam();
    std::vector<std::string> trace;
    ProbeForm lower;
    ProbeForm upper;
    PlainContainer container;
    container.setOverlapping(c.overlapping);
    lower.tag = "L";
    upper.tag = "U";
    lower.pressAnswer = 0;
    upper.pressAnswer = c.upperHandles ? 1 : 0;
    container.addForm(&lower, {0, 0, 100, 50}, true);
    container.addForm(&upper, {20, 10, 120, 60}, true);
    // Attached after the placing, so anything a form hears while being placed stays out of the
    // trace.
    lower.trace = &trace;
    upper.trace = &trace;

    // (30, 20) lies in both rectangles, so the mode and the upper form's answer decide who hears
    // the press.
    auto record = press(30, 20);
    container.handleEvent(kMouseButton, &record);
    EXPECT_EQ(trace, c.expected);
}

// Without overlapping, the first placed form gets the press alone, even though it answers 0. With
// it, an answer of 0 passes the press from U down to L and an answer of 1 stops it at U, while
// both forms are entered either way.
INSTANTIATE_TEST_SUITE_P(
    Modes, PressOverOverlappingForms,
    testing::Values(OverlapCase{"FirstPlacedOnly", false, false, {"L1000"}},
                    // Entering forms come first in this mode, from the last placed down.
                    OverlapCase{"LastPlacedThenBelow", true, false, {"U1004", "L1004", "U1000", "L1000"}},
                    OverlapCase{"LastPlacedHandles", true, true, {"U1004", "L1004", "U1000"}}),
    [](const testing::TestParamInfo<OverlapCase>& info) { return std::string(info.param.name); });

TEST(FormContainer, MovingBetweenFormsLeavesThenEntersThenMoves)
{
    std::vector<std::string> trace;
    ProbeForm top({100, 50});
    ProbeForm bottom({100, 50});
    PlainContainer container;
    top.tag = "A";
    bottom.tag = "B";
    container.appendForm(&top, true);
    container.appendForm(&bottom, true);
    top.trace = &trace;
    bottom.trace = &trace;

    auto inTop = moveTo(10, 10);
    container.handleEvent(kMouseMove, &inTop);
    auto inBottom = moveTo(10, 60);
    container.handleEvent(kMouseMove, &inBottom);
    EXPECT_EQ(trace, (std::vector<std::string>{"A1004", "A1002", "A1005", "B1004", "B1002"}));
    EXPECT_EQ(bottom.log.back(), (Received{kMouseMove, {10, 10}}));
    EXPECT_EQ(container.getHoverForm(), &bottom);

    // Entering with the window, then moving, enters once.
    trace.clear();
    // The leave goes to the hovered form and the enter picks the form under its own point, so the
    // move that follows finds A already hovered and adds only 1002.
    container.handleEvent(kMouseLeave, &inBottom);
    container.handleEvent(kMouseEnter, &inTop);
    container.handleEvent(kMouseMove, &inTop);
    EXPECT_EQ(trace, (std::vector<std::string>{"B1005", "A1004", "A1002"}));
}

TEST(FormContainer, RemovedHoverFormHearsNoLeave)
{
    ProbeForm top({100, 50});
    ProbeForm bottom({100, 50});
    PlainContainer container;
    container.appendForm(&top, true);
    container.appendForm(&bottom, true);
    auto inTop = moveTo(10, 10);
    container.handleEvent(kMouseMove, &inTop);
    ASSERT_EQ(container.getHoverForm(), &top);

    container.removeForm(&top);
    EXPECT_EQ(container.getHoverForm(), nullptr);
    top.clearLog();
    auto inBottom = moveTo(10, 60);
    container.handleEvent(kMouseMove, &inBottom);
    EXPECT_TRUE(top.log.empty());
    ASSERT_EQ(bottom.codes(), (std::vector<int32_t>{kMouseEnter, kMouseMove}));
    // The point lies where top used to be, yet the leave belongs to the hovered form, bottom.
    auto outside = moveTo(10, 10);
    container.handleEvent(kMouseLeave, &outside);
    EXPECT_EQ(bottom.codes().back(), kMouseLeave);
    EXPECT_TRUE(top.log.empty());
}

TEST(FormContainer, TickDuringTickBroadcastIsIgnored)
{
    ProbeForm first;
    ProbeForm second;
    PlainContainer container;
    container.appendForm(&first, true);
    container.appendForm(&second, true);
    int32_t nested = 0;
    // The handler sends a tick from inside a tick. If the container broadcast it again, first
    // would be called again and the recursion would not end; nested staying at 1 shows that it
    // stops at the container.
    first.onTick = [&] {
        ++nested;
        container.handleEvent(VUX::ToolkitEvent::kTick, nullptr);
    };
    EXPECT_TRUE(container.handleEvent(VUX::ToolkitEvent::kTick, nullptr));
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(first.codes(), (std::vector<int32_t>{VUX::ToolkitEvent::kTick}));
    EXPECT_EQ(second.codes(), (std::vector<int32_t>{VUX::ToolkitEvent::kTick}));
}

TEST(FormContainer, FormRemovedByItsOwnTickLetsTheNextOneTick)
{
    ProbeForm first;
    ProbeForm second;
    PlainContainer container;
    container.appendForm(&first, true);
    container.appendForm(&second, true);
    // Removing first moves second from index 0 + 1 to index 0 in the middle of the broadcast. A
    // loop that simply went on to index 1 would skip it.
    first.onTick = [&] { container.removeForm(&first); };
    container.handleEvent(VUX::ToolkitEvent::kTick, nullptr);
    EXPECT_EQ(second.codes(), (std::vector<int32_t>{VUX::ToolkitEvent::kTick}));
    EXPECT_EQ(container.getFormCount(), 1u);
}

TEST(FormContainer, OwningContainerDeletesWhatItRemoves)
{
    struct Counted : ProbeForm {
        explicit Counted(int* deaths) : deaths_(deaths) {}
        ~Counted() override { ++*deaths_; }
        int* deaths_;
    };
    int deaths = 0;
    {
        PlainContainer container;
        container.setOwnsForms(true);
        // Made with new because the container deletes them: removed dies in removeForm, kept when
        // the container itself goes at the end of the block.
        auto* kept = new Counted(&deaths);
        auto* removed = new Counted(&deaths);
        container.appendForm(kept, true);
        container.appendForm(removed, true);
        container.removeForm(removed);
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(container.getFormCount(), 1u);
    }
    EXPECT_EQ(deaths, 2);
}

TEST(FormContainer, AFormDeletedWhilePlacedLeavesNoEntryBehind)
{
    PlainContainer container;
    ProbeForm kept({100, 50});
    // Declared after the container, so the forms die first here; a dying form has to take itself
    // out of the container that holds it.
    auto gone = std::make_unique<ProbeForm>(UIA::Size{100, 50});
    container.appendForm(gone.get(), true);
    container.appendForm(&kept, true);
    auto inGone = moveTo(10, 10);
    container.handleEvent(kMouseMove, &inGone);
    ASSERT_EQ(container.getHoverForm(), gone.get());

    // The deleted form is both entry 0 and the hovered form, so the entry and the hover pointer
    // must both go.
    gone.reset();
    EXPECT_EQ(container.getFormCount(), 1u);
    EXPECT_EQ(container.getForm(0), &kept);
    EXPECT_EQ(container.getHoverForm(), nullptr);
    // Events and ticks now reach only what is left.
    auto inKept = moveTo(10, 60);
    container.handleEvent(kMouseMove, &inKept);
    container.handleEvent(VUX::ToolkitEvent::kTick, nullptr);
    EXPECT_EQ(kept.codes().back(), VUX::ToolkitEvent::kTick);
}

} // namespace
