// Boxes on a real X display, answered with keys as a user would.

#include "DisplayGuiThread.h"
#include "SharedXvfbServer.h"

#include "uia/BMessage.h"
#include "uia/Application.h"

#include "gp/MessageBox.h"
#include "platform/DisplayMessageBox.h"
#include "platform/ManualResetEvent.h"
#include "testing/ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace display_box_tests {

using display_loop::DisplayGuiThread;
using display_loop::waitFor;

// ShowMessageBox hands back the pressed button, so each worker sits in its call until its own box
// is answered. Both may be asking at once, while the test's thread plays the user and deals with
// whichever box is on screen.
TEST(DisplayMessageBox, BoxesOfTwoWorkersComeOneAfterTheOtherWithTheirOwnAnswers)
{
    std::string reason;
    testing_support::XvfbServer* x = testing_support::sharedXvfbServer(reason);
    if (x == nullptr)
        GTEST_SKIP() << reason;
    DisplayGuiThread gui;
    ASSERT_TRUE(gui.onDisplay());

    // Read before the workers are joined (the failure path's end joins them).
    std::atomic<int32_t> answerA{-1};
    // The value -1 means no answer yet. The poll after the loop waits for it to go, so both
    // answers are atomic: workers write them while the test still reads.
    std::atomic<int32_t> answerB{-1};
    std::thread workerA([&] {
        answerA = BMessage::ShowMessageBox("Box A", "Keep the first?", OV::GP::kIconQuestion, OV::GP::kButtonsYesNo,
                                           OV::GP::kButtonYes);
    });
    std::thread workerB([&] {
        answerB = BMessage::ShowMessageBox("Box B", "Keep the second?", OV::GP::kIconQuestion,
                                           OV::GP::kButtonsYesNoCancel, OV::GP::kButtonNo);
    });
    // After a failure: no box is left up, no worker waiting.
    struct Joined {
        testing_support::XvfbServer& x;
        std::thread& a;
        std::thread& b;
        // Destroying a thread that is still joinable ends the whole program, and a failed ASSERT
        // returns early from the test. This object is declared last and so destroyed first, while
        // the display, the loop and both threads still exist. After a pass it finds no windows and
        // the joins return at once.
        ~Joined()
        {
            BMessage::DestroyMessageService();
            for (const char* title : {"Box A", "Box B"})
                if (const std::string window = testing_support::findWindowByTitle(x, title); !window.empty())
                    x.run({"xdotool", "key", "--window", window, "Escape"});
            a.join();
            b.join();
        }
    } joined{*x, workerA, workerB};
    // Enter presses the default button (A: Yes, B: No), Escape the declining
    // one (Cancel); A gets Enter, B Escape, whichever comes first.
    for (int box = 0; box < 2; ++box) {
        // Both strings live outside the lambda, which fills them for the steps after the wait.
        std::string title, window;
        ASSERT_TRUE(waitFor([&] {
            for (const char* candidate : {"Box A", "Box B"})
                if (window = testing_support::findWindowByTitle(*x, candidate); !window.empty()) {
                    title = candidate;
                    return true;
                }
            return false;
        })) << "box " << box;
        EXPECT_EQ(testing_support::findWindowByTitle(*x, title == "Box A" ? "Box B" : "Box A"), "") << "two boxes at once";
        // The key command names no window, so its key goes to whichever has the focus; --sync
        // holds the next step back until the focus has moved.
        ASSERT_EQ(x->run({"xdotool", "windowfocus", "--sync", window}), 0);
        ASSERT_EQ(x->run({"xdotool", "key", title == "Box A" ? "Return" : "Escape"}), 0);
        // Without this wait the next round could find the same box again and answer it twice.
        ASSERT_TRUE(waitFor([&] { return testing_support::findWindowByTitle(*x, title).empty(); })) << title;
    }
    ASSERT_TRUE(waitFor([] { return BMessage::waitingRequesterCount() == 0; }));
    // A worker stores its answer only after its call has returned, so a requester count of zero
    // does not yet mean that the answer is there.
    ASSERT_TRUE(waitFor([&] { return answerA.load() != -1 && answerB.load() != -1; }));
    EXPECT_EQ(answerA.load(), OV::GP::kButtonYes);
    EXPECT_EQ(answerB.load(), OV::GP::kButtonCancel);
}

constexpr const char* kDeclinePeer = "TESSARO_DECLINE_BOXES_PEER";

// Declining is for good: it runs in a process of its own.
TEST(DisplayMessageBox, DecliningAnswersTheBoxOnScreenAndEveryLaterOneWithItsDecliningButton)
{
    std::string reason;
    // The peer counts a missing server as a failure, so the skip has to happen here, before it is
    // started.
    if (testing_support::sharedXvfbServer(reason) == nullptr)
        GTEST_SKIP() << reason;
    // Runs this same test program again, limited to the peer's test; its exit code is 0 only if
    // nothing in it failed.
    EXPECT_EQ(testing_support::runToEnd({"/proc/self/exe", "--gtest_filter=DisplayMessageBoxDeclinePeer.*"},
                                        testing_support::peerEnvironmentWith(kDeclinePeer, "1")),
              0);
}

TEST(DisplayMessageBoxDeclinePeer, DeclinesFromAnotherThread)
{
    // An ordinary run of the whole program reaches this test too; without the variable it must not
    // decline boxes for the tests that share its process.
    if (std::getenv(kDeclinePeer) == nullptr)
        GTEST_SKIP() << "the peer of another run";
    std::string reason;
    testing_support::XvfbServer* x = testing_support::sharedXvfbServer(reason);
    ASSERT_NE(x, nullptr) << reason;
    DisplayGuiThread gui;
    ASSERT_TRUE(gui.onDisplay());
    const auto ask = [] {
        return BMessage::ShowMessageBox("Box C", "Keep it?", OV::GP::kIconQuestion, OV::GP::kButtonsYesNo,
                                        OV::GP::kButtonYes);
    };
    // No atomic is needed here, since the value is read only after the join.
    int32_t answer = -1;
    std::thread worker([&] { answer = ask(); });
    // The result is kept and asserted only after the join, because leaving the test with the
    // worker unjoined would end the program.
    const bool shown = waitFor([&] { return !testing_support::findWindowByTitle(*x, "Box C").empty(); });
    platform::declineDisplayMessageBoxes();
    worker.join();
    ASSERT_TRUE(shown);
    // The default button is Yes, so No shows that the box was declined and not merely closed with
    // its default.
    EXPECT_EQ(answer, OV::GP::kButtonNo);
    EXPECT_TRUE(waitFor([&] { return testing_support::findWindowByTitle(*x, "Box C").empty(); }));
    EXPECT_EQ(ask(), OV::GP::kButtonNo) << "a later box";
    EXPECT_TRUE(testing_support::findWindowByTitle(*x, "Box C").empty());
    BMessage::DestroyMessageService();
}

} // namespace display_box_tests
