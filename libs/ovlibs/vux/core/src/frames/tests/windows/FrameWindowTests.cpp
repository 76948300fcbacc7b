// Frames and toolkit dialogs in real windows on the test program's X server:
// what the server shows, what the window manager is told, modal runs. The
// UI thread's timers are stepped by the test, so ticks come by passes.

#include "WindowTestServer.h"
#include "XServerReadBack.h"
#include "SteppedTimers.h"

#include "gp/ResourceRegistry.h"
#include "uia/NestedLoop.h"
#include "uia/TimerJob.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/detail/PanelItem.h"
#include "vux/resource/ResourceManager.h"
#include "vux/core/src/frames/Dialog.h"
#include "vux/core/src/frames/ProgressDialogBase.h"
#include "vux/core/src/frames/ProgressFormBase.h"
#include "vux/core/src/frames/Window.h"
#include "vux/core/src/tests/RecordBytes.h"
#include "vux/resource/tests/StockResources.h"

#include <cstdio>
#include <functional>
#include <thread>

namespace frame_window_test {

using namespace window_tests;
using OV::GP::Rect;
using OV::UIA::Size;
using OV::UIA::WindowProperties;
using OV::VUX::Form;
using OV::VUX::FormManager;
using OV::VUX::SelectorControl;

using MainFrame = OV::VUX::Window<OV::UIA::StandaloneWindow>;

// Form, track and handle have different colours, so a single pixel tells which of them was painted
// there.
constexpr uint32_t kFormColour = 0xFF204060;
constexpr uint32_t kTrackColour = 0xFFB0B0B0;
constexpr uint32_t kHandleColour = 0xFF3C64A0;
constexpr uint32_t kHandlePicture = 7;

// Runs `step` on every pass of a modal loop, as the program's loop would run
// its timers and jobs.
class ModalSteps {
public:
    // Replaces the runner that nested loops use throughout the process. The step usually captures
    // a test's locals by reference, so this object must go before they do; the tests give it a
    // block of its own.
    ModalSteps(WindowTestServer& server, std::function<void()> step)
    {
        OV::UIA::setNestedLoopRunner([&server, step = std::move(step)](const OV::UIA::LoopCondition& done) {
            server.pumpUntil([&] {
                // The condition is asked before the step, so no step runs once the loop is over,
                // and again after it, because the step may be what ended it.
                if (!done()) step();
                return done();
            });
        });
    }
    // Installs a plain pumping runner, not whichever was there before. It captures nothing and
    // looks the server up when called, so it may outlive the test.
    ~ModalSteps()
    {
        OV::UIA::setNestedLoopRunner([](const OV::UIA::LoopCondition& done) {
            std::string ignored;
            WindowTestServer::get(ignored)->pumpUntil(done);
        });
    }
};

// Fills the form with one known colour for the pixel checks and makes the manager its owner, so
// the caller only borrows the pointer.
Form* placeForm(FormManager& manager, Size size, uint32_t colour)
{
    auto* form = new Form();
    form->setSize(size);
    form->setBackgroundMode(OV::VUX::DETAIL::PanelItem::kColourFill);
    form->setBackgroundColor(colour);
    manager.setOwnsForms(true);
    manager.appendForm(form, true);
    return form;
}

// Serves frames and dialogs alike. The cast is dereferenced at once, so the container must already
// hold a FormManager.
FormManager& managerOf(OV::VUX::ManagerContainer& container)
{
    return *dynamic_cast<FormManager*>(container.getFormManager());
}

// Rows lie one after another without padding: 40,20 in a picture 160 wide is pixel 20 * 160 + 40 =
// 3240. The point must lie inside the picture.
uint32_t pixelAt(const OV::UIA::Picture& picture, int32_t x, int32_t y)
{
    return picture.pixels()[y * picture.width() + x];
}

// Compares the window's pixels with the back buffer. A read of another size counts as not yet
// shown, so a caller can repeat this until the server has caught up. The buffer's alpha is masked
// off: 0xFF204060 is compared as 0x00204060.
bool serverShows(const MainFrame& frame)
{
    const OV::UIA::Picture& buffer = frame.backBuffer();
    const std::vector<uint32_t> shown =
        native_window_test::readPixels(xWindowOf(frame), {0, 0, buffer.width(), buffer.height()});
    if (shown.size() != size_t(buffer.width()) * size_t(buffer.height())) return false;
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i] != (buffer.pixels()[i] & 0x00FFFFFFu)) return false;
    return true;
}

class FrameWindowTest : public WindowTest {
protected:
    testing_support::SteppedTimers timers;
};

// Follows a change in two steps, first into the back buffer at a tick and then to the server,
// which is given time to catch up.
TEST_F(FrameWindowTest, TheServerShowsExactlyTheBackBufferAfterEachTick)
{
    // The pictures outlive the frame whose controls hold them.
    OV::VUX::TESTS::StockResources resources;
    MainFrame frame(nullptr, nullptr, true);
    Form* form = placeForm(managerOf(frame), {160, 80}, kFormColour);
    // A horizontal slider: a 20-pixel handle on a coloured track.
    auto handle = std::make_unique<OV::UIA::Picture>();
    ASSERT_TRUE(handle->setSize(20, 20, true));
    handle->clear(kHandleColour);
    ASSERT_TRUE(resources.pictures()->add(kHandlePicture, std::move(handle)));
    form->setResourceManager(&resources);
    auto* bar = new SelectorControl();
    bar->setRect({10, 10, 150, 30});
    bar->setVertical(false);
    bar->getTrack().setFillMode(OV::VUX::DETAIL::PanelItem::kColourFill);
    bar->getTrack().setColour(kTrackColour);
    bar->getHandle().setId(kHandlePicture);
    bar->setValue(0.25);
    form->addControl(bar);
    frame.create(sizedProperties(40, 40, 160, 80));
    frame.show(true);
    ASSERT_TRUE(frame.hasRefreshTimer());
    ASSERT_EQ(frame.backBuffer().width(), 160);
    EXPECT_EQ(pixelAt(frame.backBuffer(), 2, 2), kFormColour);
    // The probed columns fit the handle's travel: the bar is 140 wide and the handle 20, which
    // leaves 120. At 0.25 the handle starts at 10 + 30 = 40, at 0.75 at 100 and at 0.5 at 70.
    EXPECT_EQ(pixelAt(frame.backBuffer(), 40, 20), kHandleColour);
    ASSERT_TRUE(server().pumpUntil([&] { return serverShows(frame); }));

    // Painting waits for the tick; the tick paints what is dirty and shows it.
    bar->setValue(0.75);
    // No tick has run since the change, so the old picture must still be in the buffer.
    EXPECT_EQ(pixelAt(frame.backBuffer(), 100, 20), kTrackColour);
    timers.passes(1);
    EXPECT_EQ(pixelAt(frame.backBuffer(), 100, 20), kHandleColour);
    EXPECT_EQ(pixelAt(frame.backBuffer(), 40, 20), kTrackColour);
    EXPECT_TRUE(server().pumpUntil([&] { return serverShows(frame); }));

    // Only the dirty region is painted: a mark outside it stays in the buffer.
    frame.backBuffer().fillRect(0, 70, 4, 4, 0xFFFF00FF);
    bar->setValue(0.5);
    timers.passes(1);
    EXPECT_EQ(pixelAt(frame.backBuffer(), 1, 71), 0xFFFF00FFu);
    EXPECT_EQ(pixelAt(frame.backBuffer(), 100, 20), kTrackColour);
    EXPECT_EQ(pixelAt(frame.backBuffer(), 70, 20), kHandleColour);
}

// Lower-case digits after 0x and no leading zeros, the form in which the window is looked for in
// the property text.
std::string hexOf(uint64_t window)
{
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(window));
    return hex;
}

// The step moves through stages: 0 reads the properties and resizes the dialog, 1 waits for the
// hosted frame to follow, 2 means the dialog was told to end. The checks come after the loop, on
// values saved while the windows existed.
TEST_F(FrameWindowTest, AModalDialogOverTheMainWindowHostsItsFormsAndTakesItsMinimum)
{
    MainFrame main(nullptr, nullptr, true);
    placeForm(managerOf(main), {400, 300}, kFormColour);
    main.create(sizedProperties(20, 20, 400, 300));
    main.show(true);

    OV::VUX::Dialog dialog(&main, nullptr, true);
    Form* form = placeForm(managerOf(dialog), {150, 90}, 0xFF808080);
    form->setMinimumSize(true, {120, 70});
    std::string transientFor;
    std::string hints;
    Size hosted;
    Size resizedForm;
    int32_t stage = 0;
    {
        ModalSteps steps(server(), [&] {
            // A pass may come before both native windows are there; it then does nothing and the
            // next one tries again.
            if (dialog.impl() == nullptr || dialog.hostedFrame().impl() == nullptr) return;
            if (stage == 0) {
                transientFor = server().property(xWindowOf(dialog), "WM_TRANSIENT_FOR");
                hints = server().property(xWindowOf(dialog), "WM_NORMAL_HINTS");
                hosted = dialog.hostedFrame().getSize(true);
                // The user drags the dialog larger: the child and its form follow.
                dialog.setSize({220, 130}, true);
                stage = 1;
            } else if (stage == 1 && dialog.hostedFrame().getSize(true) == Size{220, 130}) {
                // Read before the dialog ends, while the form still has the size the drag gave it.
                resizedForm = form->getSize();
                stage = 2;
                dialog.endDialog();
            }
        });
        // Empty properties, so the owner comes from the parent container and the size of 150 by 90
        // from the form.
        EXPECT_EQ(dialog.runModal(WindowProperties{}), 1);
    }
    // Without both stages behind it, the strings and sizes below would be unset and their failures
    // misleading.
    ASSERT_EQ(stage, 2);
    EXPECT_NE(transientFor.find(hexOf(xWindowOf(main))), std::string::npos)
        << "the parent container's window owns it: " << transientFor;
    EXPECT_EQ(hosted, (Size{150, 90}));
    EXPECT_NE(hints.find("minimum size: 120 by 70"), std::string::npos) << hints;
    // A maximum equal to the dialog's own size would pin it for the window manager, so its absence
    // shows that the dialog can be resized.
    EXPECT_EQ(hints.find("maximum size: 150 by 90"), std::string::npos) << "resizable: " << hints;
    EXPECT_EQ(resizedForm, (Size{220, 130}));
    EXPECT_EQ(dialog.impl(), nullptr);
}

class TestProgressDialog : public OV::VUX::ProgressDialogBase {
public:
    using ProgressDialogBase::ProgressDialogBase;
    // Records the calling thread. A default id therefore means that onFinish() has not run.
    void onFinish() override { finishedOn = std::this_thread::get_id(); }
    std::thread::id finishedOn;
};

// The progress form's resource: text label 1 and bar 2.
constexpr int32_t kProgressFormId = 920;

// Builds the form's record field by field in the order it is read. The 2 that ends the header
// counts the entries below, and their ids 1 and 2 are the ones makeProgressForm() passes on. The
// bytes are static so that they outlast this call.
void registerProgressForm()
{
    using namespace record_bytes;
    const Bytes label = Bytes().u32(2).add(textPanel2(panel1(1, 0xFFB0B0B0, 0), text2(0, 0, 0, ""), 1, 1, 1, 1)).u32(0);
    Bytes bar = Bytes().u32(12).ref(0).add(panel1(1, 0xFFB0B0B0, 0)).f32(0.0f).f32(1.0f).u32(100);
    bar.u8(0).u8(0).u8(0).u8(0).u32(1).f32(1.0f).u32(0).i32(0).i32(0).u8(0).f32(0.1f).f32(0.0f).u32(1);
    Bytes form;
    form.u32(6).add(panel1(1, 0xFFFFFFFF, 0)).i32(200).i32(40).u8(0).str("").i32(2);
    form.add(entry(1, "Label", "", control7(4, 4, 196, 18, 1, 0, 0, "").add(label)));
    form.add(entry(2, "Selector", "", control7(4, 22, 196, 36, 1, 0, 3, "").add(bar)));
    static const std::vector<uint8_t> bytes = form.data;
    OV::GP::registerIndexedResource("FRM", kProgressFormId, {bytes.data(), bytes.size()});
}

// Loaded from its resource when the dialog places it.
OV::VUX::ProgressFormBase* makeProgressForm()
{
    // A static initialiser runs once per process, so the toolkit and the resource are set up by
    // whichever test comes first. The form itself is new on each call, and the tests pass it to a
    // dialog with ownership.
    static const bool ready = [] {
        if (!OV::VUX::isToolkitInitialised()) OV::VUX::initToolkit();
        registerProgressForm();
        return true;
    }();
    (void)ready;
    return new OV::VUX::ProgressFormBase(1, 2);
}

class CountingJob : public OV::UIA::TimerJob {
public:
    CountingJob(OV::UIA::ProgressIndicator* indicator, int32_t total) : TimerJob(indicator), total_(total) {}
    void update() override
    {
        // A job may have no indicator, and then there is nothing to report to.
        if (indicator() == nullptr) return;
        indicator()->setText("step " + std::to_string(steps));
        // The cast keeps the fraction: 1 of 3 gives 0.33, where whole numbers would give 0 until
        // the last step.
        indicator()->setProgress(double(steps) / total_);
    }
    // The last step reports itself done, with its text and a full bar.
    bool step() override
    {
        // Counts first, then compares. With a total of 3 the first two calls return true, and the
        // third completes the job and returns false.
        if (++steps < total_) return true;
        complete();
        return false;
    }
    int32_t steps = 0;

private:
    int32_t total_;
};

TEST_F(FrameWindowTest, ATimerJobDrivesTheProgressDialogUntilItFinishes)
{
    TestProgressDialog dialog(nullptr);
    OV::VUX::ProgressFormBase* form = makeProgressForm();
    dialog.setProgressForm(form, kProgressFormId, true);
    CountingJob job(&dialog, 3);
    {
        // Must be in place before start(), whose modal loop it serves. Each pass of that loop
        // steps the timers once, and this is what moves the job on.
        ModalSteps steps(server(), [&] { timers.passes(1); });
        job.start();
    }
    EXPECT_EQ(job.steps, 3);
    EXPECT_FALSE(dialog.isOpen());
    EXPECT_EQ(dialog.finishedOn, std::this_thread::get_id());
    // The form can still be read, because the closed dialog that holds it lives until the end of
    // the test.
    ASSERT_NE(form->getTextLabel(), nullptr);
    EXPECT_EQ(form->getTextLabel()->getText(), "step 3");
    EXPECT_DOUBLE_EQ(form->getBar()->getValue(), 1.0);
}

TEST_F(FrameWindowTest, FinishFromAWorkerClosesTheDialogOnTheUiThread)
{
    TestProgressDialog dialog(nullptr);
    OV::VUX::ProgressFormBase* form = makeProgressForm();
    dialog.setProgressForm(form, kProgressFormId, true);
    bool posted = false;
    bool openAfterPosting = false;
    {
        ModalSteps steps(server(), [&] {
            // Waits for the dialog to open and then lets only one worker go, however many passes
            // follow.
            if (posted || !dialog.isOpen()) return;
            posted = true;
            std::thread worker([&] { dialog.finish(); });
            // Joined within the step, so the loop handles nothing in between. What is read next is
            // the state finish() left behind, before the UI thread could act on it.
            worker.join();
            // The worker only asked: nothing has happened to the window yet.
            openAfterPosting = dialog.isOpen() && dialog.finishedOn == std::thread::id();
        });
        dialog.show();
    }
    ASSERT_TRUE(posted);
    EXPECT_TRUE(openAfterPosting);
    EXPECT_FALSE(dialog.isOpen());
    EXPECT_EQ(dialog.finishedOn, std::this_thread::get_id());
}

} // namespace frame_window_test

namespace frame_window_test {

// The counter is -1 until the request, which sets it to 0; the same pass then runs the first tick.
// A final 1 means that this one tick closed the dialog, and a close that took another would leave
// 2.
TEST_F(FrameWindowTest, AFormsCloseRequestEndsTheDialogOnTheNextTick)
{
    TestProgressDialog dialog(nullptr);
    OV::VUX::ProgressFormBase* form = makeProgressForm();
    dialog.setProgressForm(form, kProgressFormId, true);
    int32_t ticksAfterRequest = -1;
    bool openUntilTheTick = false;
    {
        ModalSteps steps(server(), [&] {
            if (!dialog.isOpen()) return;
            if (ticksAfterRequest < 0) {
                form->requestClose();
                ticksAfterRequest = 0;
                // Read between the request and the tick: asking alone must not close the dialog.
                openUntilTheTick = dialog.isOpen();
            }
            ++ticksAfterRequest;
            timers.passes(1);
        });
        dialog.show();
    }
    EXPECT_TRUE(openUntilTheTick);
    EXPECT_EQ(ticksAfterRequest, 1);
    EXPECT_FALSE(dialog.isOpen());
}

} // namespace frame_window_test

namespace frame_window_test {

// Records the thread it is deleted on.
class SelfDeletingProgressDialog : public OV::VUX::ProgressDialogBase {
public:
    explicit SelfDeletingProgressDialog(std::thread::id* deletedOn)
        : ProgressDialogBase(nullptr), deletedOn_(deletedOn)
    {
        // The dialog deletes itself, so it has to be created with new and nobody else may delete
        // it.
        setAutoDelete(true);
    }
    ~SelfDeletingProgressDialog() override { *deletedOn_ = std::this_thread::get_id(); }

private:
    // Written by the destructor, so the variable it points to must outlive the dialog.
    std::thread::id* deletedOn_;
};

// The dialog is never shown, so no modal loop is there to carry the finish over; the deletion has
// to come from the UI thread's ordinary pumping.
TEST_F(FrameWindowTest, AClosedSelfDeletingDialogFinishedFromAWorkerIsDeletedOnTheUiThread)
{
    std::thread::id deletedOn;
    auto* dialog = new SelfDeletingProgressDialog(&deletedOn);
    // The pointer is captured by value and not used again after finish(), since the object may be
    // gone as soon as events are pumped.
    std::thread worker([dialog] { dialog->finish(); });
    worker.join();
    // Joined but not yet pumped: a default id shows that the worker did not run the destructor
    // itself.
    EXPECT_EQ(deletedOn, std::thread::id()) << "not on the worker";
    ASSERT_TRUE(server().pumpUntil([&] { return deletedOn != std::thread::id(); }));
    EXPECT_EQ(deletedOn, std::this_thread::get_id());
}

} // namespace frame_window_test
