/*
 * Runs message box requests from worker threads against a service on a GUI thread, with a hook
 * that answers the boxes in place of a user. A requester blocks until its box is answered or the
 * service stops; without a service the box runs on the caller's own thread. The hook and the box
 * caption outlast a test, so each test sets both back at its end. The hooks capture locals by
 * reference and must be gone before those locals are.
 */
#include "GuiThreadForTests.h"

#include "uia/BMessage.h"

#include "gp/MessageBox.h"
#include "platform/ConsoleMessageBox.h"
#include "platform/ManualResetEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bmessage_tests {

// What the hook saw of one box, copied out of the request so that it can be checked after the box
// has closed.
struct ShownBox {
    std::string text;
    std::string caption;
    std::thread::id thread;
};

TEST(BMessage, RequestsFromTwoThreadsAreShownOneAfterTheOtherOnTheGuiThread)
{
    std::mutex shownMutex;
    std::vector<ShownBox> shown;
    std::atomic<int> open{0};
    std::atomic<int> mostOpen{0};
    platform::setConsoleMessageBoxAnswer([&](const platform::ConsoleMessageBoxRequest& request) {
        // Overlapping boxes would make this 2 and leave mostOpen at 2. The pause below makes such
        // an overlap likely enough to be noticed.
        const int nowOpen = ++open;
        mostOpen = std::max(mostOpen.load(), nowOpen);
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // room for a second box to overlap
        {
            std::lock_guard lock(shownMutex);
            shown.push_back({std::string(request.text), std::string(request.caption), std::this_thread::get_id()});
        }
        --open;
        // The answer depends on the text, so answers handed to the wrong requester would show up
        // as Yes and No exchanged.
        return request.text == "first?" ? int32_t(OV::GP::kButtonYes) : int32_t(OV::GP::kButtonNo);
    });

    // Optional, so that the GUI thread and the service can be ended in mid-test.
    std::optional<GuiThreadForTests> gui;
    // StartService is given the id of the thread the lambda runs on, which makes the GUI thread
    // the one that shows the boxes.
    gui.emplace([] { BMessage::StartService(std::this_thread::get_id(), "Tessaro"); },
                [] { BMessage::DestroyMessageService(); });

    int32_t firstAnswer = -1;
    int32_t secondAnswer = -1;
    std::thread first([&] {
        firstAnswer = BMessage::ShowMessageBox("", "first?", OV::GP::kIconQuestion, OV::GP::kButtonsYesNo, OV::GP::kButtonYes);
    });
    std::thread second([&] {
        secondAnswer = BMessage::ShowMessageBox("Own", "second?", OV::GP::kIconQuestion, OV::GP::kButtonsYesNo, OV::GP::kButtonYes);
    });
    first.join();
    second.join();
    // Taken now because the object is gone after the reset.
    const std::thread::id guiId = gui->id();
    gui.reset();

    EXPECT_EQ(firstAnswer, OV::GP::kButtonYes);
    EXPECT_EQ(secondAnswer, OV::GP::kButtonNo);
    EXPECT_EQ(mostOpen, 1);
    ASSERT_EQ(shown.size(), 2u);
    // Either thread may get its box first, so the checks go by the text and not by the position in
    // the list.
    for (const ShownBox& box : shown) {
        EXPECT_EQ(box.thread, guiId);
        // An empty caption shows the caption the service was started with.
        EXPECT_EQ(box.caption, box.text == "first?" ? "Tessaro" : "Own");
    }

    // Stopped: the box is shown on the calling thread.
    shown.clear();
    // The default here is No, while the hook answers this text with Yes: the result must come from
    // a box that was really shown.
    EXPECT_EQ(BMessage::ShowMessageBox("", "first?", OV::GP::kIconNone, OV::GP::kButtonsYesNo, OV::GP::kButtonNo),
              OV::GP::kButtonYes);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].thread, std::this_thread::get_id());

    platform::setConsoleMessageBoxAnswer({});
    OV::GP::setMessageBoxCaption("Orvelle");
}

TEST(BMessage, LibraryBoxesOfAWorkerShowOnTheGuiThreadWhileTheServiceRuns)
{
    std::thread::id shownOn;
    std::string shownCaption;
    platform::setConsoleMessageBoxAnswer([&](const platform::ConsoleMessageBoxRequest& request) {
        shownOn = std::this_thread::get_id();
        shownCaption = std::string(request.caption);
        // Differs from the default button Yes, so a default handed back without showing a box
        // would be noticed.
        return int32_t(OV::GP::kButtonNo);
    });
    std::optional<GuiThreadForTests> gui;
    gui.emplace([] { BMessage::StartService(std::this_thread::get_id(), "Tessaro"); },
                [] { BMessage::DestroyMessageService(); });
    int32_t answer = -1;
    std::thread worker([&] {
        const std::string text = "Replace it?";
        answer = OV::GP::showMessageBox(text.data(), text.size(), OV::GP::kButtonsYesNo, OV::GP::kButtonYes,
                                        OV::GP::kIconQuestion, nullptr);
    });
    // The box has been answered once the worker ends, so the variables the hook wrote can be read
    // without a lock.
    worker.join();
    EXPECT_EQ(answer, OV::GP::kButtonNo);
    EXPECT_EQ(shownOn, gui->id());
    EXPECT_EQ(shownCaption, "Tessaro");
    gui.reset();

    // Stopped: the library's box is its own again, on the calling thread.
    const std::string text = "Alone?";
    OV::GP::showMessageBox(text.data(), text.size(), OV::GP::kButtonsOK, OV::GP::kButtonOK, OV::GP::kIconNone, nullptr);
    EXPECT_EQ(shownOn, std::this_thread::get_id());
    platform::setConsoleMessageBoxAnswer({});
    OV::GP::setMessageBoxCaption("Orvelle");
}

TEST(BMessage, StoppingTheServiceAnswersWaitingRequestersWithTheirDefaultButton)
{
    platform::ManualResetEvent boxUp;
    platform::ManualResetEvent release;
    platform::setConsoleMessageBoxAnswer([&](const platform::ConsoleMessageBoxRequest&) {
        boxUp.set();
        release.wait(); // the user never answers
        // Neither requester expects Retry. If this late answer still reached one of them, the
        // checks below would fail.
        return int32_t(OV::GP::kButtonRetry);
    });
    std::optional<GuiThreadForTests> gui;
    // No closing callback this time: the test itself stops the service while the GUI thread is
    // stuck in the hook.
    gui.emplace([] { BMessage::StartService(std::this_thread::get_id(), "Tessaro"); });

    int32_t shownAnswer = -1;
    int32_t waitingAnswer = -1;
    std::thread shown([&] {
        shownAnswer = BMessage::ShowMessageBox("", "shown", OV::GP::kIconError, OV::GP::kButtonsRetryCancel,
                                               OV::GP::kButtonCancel);
    });
    // Wait for the first box, so that the second request is surely the one that has to queue
    // behind it.
    boxUp.wait();
    std::thread waiting([&] {
        waitingAnswer = BMessage::ShowMessageBox("", "waiting", OV::GP::kIconNone, OV::GP::kButtonsYesNo,
                                                 OV::GP::kNoDefaultButton);
    });
    // The count includes the requester whose box is up, so 2 means that one is shown and one is
    // waiting.
    while (BMessage::waitingRequesterCount() < 2)
        std::this_thread::yield();

    // The box is still open here, and release is set only after both joins. The joins can return
    // only if stopping the service frees the requesters without the box being answered.
    BMessage::DestroyMessageService();
    shown.join();
    waiting.join();
    EXPECT_EQ(shownAnswer, OV::GP::kButtonCancel);
    EXPECT_EQ(waitingAnswer, OV::GP::kButtonYes); // no default: the first button
    EXPECT_EQ(BMessage::waitingRequesterCount(), 0);

    // Must come before the reset: the GUI thread cannot finish while the hook waits. The hook is
    // cleared only after that thread has ended.
    release.set();
    gui.reset();
    platform::setConsoleMessageBoxAnswer({});
    OV::GP::setMessageBoxCaption("Orvelle");
}

} // namespace bmessage_tests
