// Forms in a real window, worked by xdotool: the pointer's road from the
// server through the frame and the form manager to the forms stacked below
// one another, to overlapping forms in a container of their own, and to a
// control deep inside a sub-form that holds the capture.

#include "WindowTestServer.h"
#include "SteppedTimers.h"

#include "../ContainerTestParts.h"

#include "vux/core/src/containers/EventPoint.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/frames/Window.h"
#include "vux/resource/tests/StockResources.h"

#include <string>
#include <vector>

namespace form_routing_window_test {

using namespace window_tests;
using container_test::ProbeControl;
using container_test::ProbeForm;
using container_test::Received;
namespace UIA = OV::UIA;
namespace VUX = OV::VUX;
namespace E = OV::UIA::WindowEvent;

using MainFrame = VUX::Window<UIA::StandaloneWindow>;

// A control holding forms that may overlap: the pointer's events go on to
// them through the container's own routing.
class OverlapHost : public VUX::Control, public container_test::PlainContainer {
public:
    explicit OverlapHost(UIA::Rect rect) { rect_ = rect; }
    bool onEvent(int32_t event, void* record, intptr_t extra) override
    {
        if (event < 1000 || event > 1099) return Control::onEvent(event, record, extra);
        VUX::ShiftedEventPoint shifted(event, record, {rect_.left, rect_.top});
        return routeMouseEvent(event, record);
    }
};

// A form filled by one probe that answers presses.
struct ProbedForm {
    explicit ProbedForm(UIA::Size size, VUX::ResourceManager* resources) : form(new ProbeForm(size))
    {
        form->setResourceManager(resources);
        probe = new ProbeControl({0, 0, size.width, size.height});
        form->addControl(probe);
        form->initialize();
    }
    ProbeForm* form;
    ProbeControl* probe;
};

int32_t countOf(const ProbeControl& probe, std::initializer_list<int32_t> codes)
{
    int32_t n = 0;
    for (int32_t code : codes) n += probe.count(code);
    return n;
}

// The pointer codes a form heard, repeats of one code folded into one.
std::vector<std::string> crossings(const std::vector<std::string>& trace)
{
    std::vector<std::string> folded;
    for (const std::string& entry : trace) {
        const bool pointer = entry.ends_with("1002") || entry.ends_with("1004") || entry.ends_with("1005");
        if (pointer && (folded.empty() || folded.back() != entry)) folded.push_back(entry);
    }
    return folded;
}

UIA::Point pressAt(const ProbeControl& probe)
{
    for (const Received& r : probe.log)
        if (r.code == E::kMouseButton) return r.point;
    return {-1, -1};
}

UIA::Point lastMoveAt(const ProbeControl& probe)
{
    for (auto r = probe.log.rbegin(); r != probe.log.rend(); ++r)
        if (r->code == E::kMouseMove || r->code == E::kMouseDrag) return r->point;
    return {-1, -1};
}

VUX::FormManager& managerOf(MainFrame& frame)
{
    return *dynamic_cast<VUX::FormManager*>(frame.getFormManager());
}

class FormRoutingWindowTest : public WindowTest {
protected:
    void run(const std::vector<std::string>& command) { server().run(command); }
    // Shown at the size of its forms; the X window's id for xdotool.
    std::string show(MainFrame& frame, UIA::Size size)
    {
        frame.create(sizedProperties(40, 40, size.width, size.height));
        frame.show(true);
        EXPECT_TRUE(server().pumpUntil([&] { return frame.isVisible() && frame.getClientSize() == size; }));
        return std::to_string(xWindowOf(frame));
    }

    // A page the window owns, under which the tests' forms or controls lie;
    // it hears the pointer without taking presses.
    ProbedForm placePage(MainFrame& frame, UIA::Size size)
    {
        ProbedForm page(size, &resources);
        page.probe->handlesPress = false;
        managerOf(frame).setOwnsForms(true);
        managerOf(frame).appendForm(page.form, true);
        return page;
    }

    testing_support::SteppedTimers timers;
    // The pictures and fonts outlive the frames whose forms hold them.
    VUX::TESTS::StockResources resources;
};

TEST_F(FormRoutingWindowTest, FormsStackedBelowTakeOnlyThePressesOnThemAndHearTheCrossings)
{
    run({"xdotool", "mousemove", "1200", "1000"});
    MainFrame frame(nullptr, nullptr, true);
    VUX::FormManager& manager = managerOf(frame);
    manager.setOwnsForms(true);
    ProbedForm upper({200, 60}, &resources);
    ProbedForm lower({200, 60}, &resources);
    manager.appendForm(upper.form, true);
    manager.appendForm(lower.form, true);
    ASSERT_EQ(*manager.getFormRect(lower.form), (UIA::Rect{0, 60, 200, 120}));
    std::vector<std::string> trace;
    upper.form->tag = "U";
    lower.form->tag = "L";
    upper.form->trace = &trace;
    lower.form->trace = &trace;
    const std::string id = show(frame, {200, 120});

    run({"xdotool", "mousemove", "--window", id, "30", "90"});
    run({"xdotool", "click", "1"});
    ASSERT_TRUE(server().pumpUntil([&] { return lower.probe->count(E::kMouseButton) >= 1; }));
    EXPECT_EQ(upper.probe->count(E::kMouseButton), 0);
    // In the lower form's own coordinates.
    EXPECT_EQ(pressAt(*lower.probe), (UIA::Point{30, 30}));

    run({"xdotool", "mousemove", "--window", id, "30", "20"});
    run({"xdotool", "click", "1"});
    ASSERT_TRUE(server().pumpUntil([&] { return upper.probe->count(E::kMouseButton) >= 1; }));
    EXPECT_EQ(pressAt(*upper.probe), (UIA::Point{30, 20}));
    run({"xdotool", "mousemove", "1200", "1000"});
    ASSERT_TRUE(server().pumpUntil([&] { return manager.getHoverForm() == nullptr; }));
    // Each form is left before the next is entered, and the window's leave
    // leaves the last one. (The server may report a last position inside the
    // window after its leave, which enters and leaves a form once more.)
    std::vector<std::string> heard = crossings(trace);
    ASSERT_GE(heard.size(), 6u);
    heard.resize(6);
    EXPECT_EQ(heard, (std::vector<std::string>{"L1004", "L1002", "L1005", "U1004", "U1002", "U1005"}));
    EXPECT_FALSE(upper.form->isPointerInside());
    EXPECT_FALSE(lower.form->isPointerInside());
}

TEST_F(FormRoutingWindowTest, OverlappingFormsGiveThePressToTheFirstOrWithMultiHoverToTheLast)
{
    run({"xdotool", "mousemove", "1200", "1000"});
    MainFrame frame(nullptr, nullptr, true);
    ProbedForm page = placePage(frame, {300, 200});
    auto* host = new OverlapHost({10, 10, 210, 150});
    page.form->addControl(host);
    host->setOwnsForms(true);
    ProbedForm first({100, 50}, &resources);
    ProbedForm last({100, 50}, &resources);
    host->addForm(first.form, {0, 0, 100, 50}, true);
    host->addForm(last.form, {20, 10, 120, 60}, true);
    const std::string id = show(frame, {300, 200});

    struct Round {
        bool multiHover;
        bool lastHandles;
        int32_t firstPresses;
        int32_t lastPresses;
    };
    // Both forms lie under (40, 30) of the window.
    for (const Round& round : {Round{false, true, 1, 0}, Round{true, true, 0, 1}, Round{true, false, 1, 1}}) {
        host->setOverlapping(round.multiHover);
        last.probe->handlesPress = round.lastHandles;
        first.probe->log.clear();
        last.probe->log.clear();
        run({"xdotool", "mousemove", "--window", id, "40", "30"});
        run({"xdotool", "click", "1"});
        // The press and its release reach the same forms.
        const int32_t expected = 2 * (round.firstPresses + round.lastPresses);
        ASSERT_TRUE(server().pumpUntil([&] {
            return first.probe->count(E::kMouseButton) + last.probe->count(E::kMouseButton) == expected;
        }));
        EXPECT_EQ(first.probe->count(E::kMouseButton), 2 * round.firstPresses) << round.multiHover;
        EXPECT_EQ(last.probe->count(E::kMouseButton), 2 * round.lastPresses) << round.multiHover;
        // Each in its own coordinates.
        if (round.firstPresses > 0) {
            EXPECT_EQ(pressAt(*first.probe), (UIA::Point{30, 20}));
        }
        if (round.lastPresses > 0) {
            EXPECT_EQ(pressAt(*last.probe), (UIA::Point{10, 10}));
        }
        // Off the host, its forms are left.
        run({"xdotool", "mousemove", "--window", id, "290", "190"});
        ASSERT_TRUE(server().pumpUntil([&] { return !first.form->isPointerInside() && !last.form->isPointerInside(); }));
    }
}

TEST_F(FormRoutingWindowTest, AControlDeepInASubFormKeepsTheMovesOutsideUntilItsRelease)
{
    run({"xdotool", "mousemove", "1200", "1000"});
    MainFrame frame(nullptr, nullptr, true);
    VUX::FormManager& manager = managerOf(frame);
    ProbedForm page = placePage(frame, {300, 200});
    auto* sub = new VUX::SubFormControl();
    sub->setRect({100, 40, 200, 120});
    page.form->addControl(sub);
    ASSERT_NE(sub->getSubForm(), nullptr);
    auto* deep = new ProbeControl({10, 10, 30, 30});
    deep->capturesOnPress = true;
    deep->releasesOnButtonUp = true;
    sub->getSubForm()->addControl(deep);
    const std::string id = show(frame, {300, 200});

    run({"xdotool", "mousemove", "--window", id, "115", "55"});
    run({"xdotool", "mousedown", "1"});
    ASSERT_TRUE(server().pumpUntil([&] { return deep->hasCapture(); }));
    EXPECT_EQ(manager.getCaptureForm(), page.form);
    EXPECT_EQ(page.form->getCaptureControl(), sub);
    const int32_t pageMoves = countOf(*page.probe, {E::kMouseMove, E::kMouseDrag});

    // Past the sub-form, then past the window: the moves still come, in the
    // deep control's form's coordinates.
    for (const auto& [x, y] : {std::pair{290, 190}, std::pair{360, 230}}) {
        const int32_t before = countOf(*deep, {E::kMouseMove, E::kMouseDrag});
        run({"xdotool", "mousemove", "--window", id, std::to_string(x), std::to_string(y)});
        ASSERT_TRUE(server().pumpUntil([&] { return countOf(*deep, {E::kMouseMove, E::kMouseDrag}) > before; }));
        EXPECT_EQ(lastMoveAt(*deep), (UIA::Point{x - 100, y - 40}));
    }
    EXPECT_EQ(countOf(*page.probe, {E::kMouseMove, E::kMouseDrag}), pageMoves);

    // The release ends the capture, as a control's button-up does.
    run({"xdotool", "mouseup", "1"});
    ASSERT_TRUE(server().pumpUntil([&] { return !deep->hasCapture(); }));
    EXPECT_EQ(deep->count(E::kMouseButton), 2);
    EXPECT_EQ(sub->getSubForm()->getCaptureControl(), nullptr);
    EXPECT_EQ(sub->getCaptureForm(), nullptr);
    EXPECT_EQ(page.form->getCaptureControl(), nullptr);
    EXPECT_EQ(manager.getCaptureForm(), nullptr);
    // Released, a move over the page reaches the page, not the deep control.
    const int32_t moves = countOf(*deep, {E::kMouseMove, E::kMouseDrag});
    run({"xdotool", "mousemove", "--window", id, "250", "150"});
    ASSERT_TRUE(server().pumpUntil([&] { return countOf(*page.probe, {E::kMouseMove}) > pageMoves; }));
    EXPECT_EQ(countOf(*deep, {E::kMouseMove, E::kMouseDrag}), moves);
}

} // namespace form_routing_window_test
