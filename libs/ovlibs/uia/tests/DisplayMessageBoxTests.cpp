// Boxes on a real X display, answered with keys as a user would.

#include "testing/SharedXvfbServer.h"

#include "uia/BMessage.h"
#include "uia/Application.h"
#include "uia/KeyCodes.h"

#include "gp/MessageBox.h"
#include "platform/DisplayMessageBox.h"
#include "platform/KeyUsage.h"
#include "platform/ManualResetEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace display_box_tests {

// The UI thread with video on the test's X server and the box service.
class DisplayGuiThread {
public:
    DisplayGuiThread()
    {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        thread_ = std::thread([this] {
            // Made on its own thread, which is the UI thread from now on.
            loop_ = std::make_unique<OV::UIA::Application>();
            opened_ = loop_->open(OV::UIA::Application::Video::kWanted);
            platform::enableDisplayMessageBoxes();
            BMessage::initMessageBoxService(std::this_thread::get_id(), "Tessaro");
            videoDriver_ = loop_->videoDriver();
            running_.set();
            if (opened_)
                loop_->run();
            BMessage::stopMessageBoxService();
            platform::disableDisplayMessageBoxes();
            loop_->close();
        });
        running_.wait();
        unsetenv("SDL_VIDEODRIVER");
    }
    ~DisplayGuiThread()
    {
        loop_->quit();
        thread_.join();
        OV::GP::setMessageBoxCaption("Orvelle");
    }
    bool onDisplay() const { return opened_ && videoDriver_ == "x11"; }

private:
    std::unique_ptr<OV::UIA::Application> loop_;
    platform::ManualResetEvent running_;
    bool opened_ = false;
    std::string videoDriver_;
    std::thread thread_;
};

// Polls the server; generous, for busy machines.
template <typename Condition>
bool waitFor(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(DisplayMessageBox, BoxesOfTwoWorkersComeOneAfterTheOtherWithTheirOwnAnswers)
{
    std::string reason;
    testing_support::XvfbServer* x = testing_support::sharedXvfbServer(reason);
    if (x == nullptr)
        GTEST_SKIP() << reason;
    DisplayGuiThread gui;
    ASSERT_TRUE(gui.onDisplay());

    int32_t answerA = -1;
    int32_t answerB = -1;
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
        ~Joined()
        {
            BMessage::stopMessageBoxService();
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
        ASSERT_EQ(x->run({"xdotool", "windowfocus", "--sync", window}), 0);
        ASSERT_EQ(x->run({"xdotool", "key", title == "Box A" ? "Return" : "Escape"}), 0);
        ASSERT_TRUE(waitFor([&] { return testing_support::findWindowByTitle(*x, title).empty(); })) << title;
    }
    ASSERT_TRUE(waitFor([] { return BMessage::waitingRequesterCount() == 0; }));
    EXPECT_EQ(answerA, OV::GP::kButtonYes);
    EXPECT_EQ(answerB, OV::GP::kButtonCancel);
}

// The key value of the key in the US-Y place, read on the UI thread.
uint32_t keyInTheUsYPlace()
{
    std::atomic<uint32_t> key{0};
    platform::ManualResetEvent read;
    OV::UIA::Application::instance()->postJob([&] {
        key = OV::UIA::translateKey(platform::KeyUsage::kY, false).key & 0xFFFF;
        read.set();
    });
    read.wait();
    return key;
}

TEST(DisplayMessageBox, TheKeyTablesFollowALayoutChangeOnTheDisplay)
{
    std::string reason;
    testing_support::XvfbServer* x = testing_support::sharedXvfbServer(reason);
    if (x == nullptr)
        GTEST_SKIP() << reason;
    ASSERT_EQ(x->run({"setxkbmap", "us"}), 0);
    DisplayGuiThread gui;
    ASSERT_TRUE(gui.onDisplay());
    OV::UIA::Application::instance()->postJob([] { OV::UIA::buildKeyTables(); });
    EXPECT_TRUE(waitFor([] { return keyInTheUsYPlace() == 'Y'; }));
    // The loop hears the server's new layout; nobody refreshes the tables by hand.
    ASSERT_EQ(x->run({"setxkbmap", "de"}), 0);
    EXPECT_TRUE(waitFor([] { return keyInTheUsYPlace() == 'Z'; }));
    ASSERT_EQ(x->run({"setxkbmap", "us"}), 0);
    EXPECT_TRUE(waitFor([] { return keyInTheUsYPlace() == 'Y'; }));
}

} // namespace display_box_tests
