#include "GuiThreadForTests.h"

#include "uia/BMessage.h"

#include "gp/MessageBox.h"
#include "platform/ConsoleMessageBox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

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
        const int nowOpen = ++open;
        mostOpen = std::max(mostOpen.load(), nowOpen);
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // room for a second box to overlap
        {
            std::lock_guard lock(shownMutex);
            shown.push_back({std::string(request.text), std::string(request.caption), std::this_thread::get_id()});
        }
        --open;
        return request.text == "first?" ? int32_t(OV::GP::kButtonYes) : int32_t(OV::GP::kButtonNo);
    });

    std::optional<GuiThreadForTests> gui;
    gui.emplace([] { BMessage::initMessageBoxService(std::this_thread::get_id(), "Tessaro"); },
                [] { BMessage::stopMessageBoxService(); });

    int32_t firstAnswer = -1;
    int32_t secondAnswer = -1;
    std::thread first([&] {
        firstAnswer = BMessage::ShowMessageBox("", "first?", OV::GP::kButtonsYesNo, OV::GP::kButtonYes, OV::GP::kIconQuestion);
    });
    std::thread second([&] {
        secondAnswer = BMessage::ShowMessageBox("Own", "second?", OV::GP::kButtonsYesNo, OV::GP::kButtonYes, OV::GP::kIconQuestion);
    });
    first.join();
    second.join();
    const std::thread::id guiId = gui->id();
    gui.reset();

    EXPECT_EQ(firstAnswer, OV::GP::kButtonYes);
    EXPECT_EQ(secondAnswer, OV::GP::kButtonNo);
    EXPECT_EQ(mostOpen, 1);
    ASSERT_EQ(shown.size(), 2u);
    for (const ShownBox& box : shown) {
        EXPECT_EQ(box.thread, guiId);
        // An empty caption shows the caption the service was started with.
        EXPECT_EQ(box.caption, box.text == "first?" ? "Tessaro" : "Own");
    }

    // Stopped: the box is shown on the calling thread.
    shown.clear();
    EXPECT_EQ(BMessage::ShowMessageBox("", "first?", OV::GP::kButtonsYesNo, OV::GP::kButtonNo, OV::GP::kIconNone),
              OV::GP::kButtonYes);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].thread, std::this_thread::get_id());

    platform::setConsoleMessageBoxAnswer({});
    OV::GP::setMessageBoxCaption("Orvelle");
}

} // namespace
