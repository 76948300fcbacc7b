/*
 * Runs the engine's message boxes with a scripted answer in place of a user and checks both the
 * returned values and what was asked. While an AnsweredBoxes lives, requests land in its callback,
 * which records them and presses the button labelled nextAnswer. A test therefore creates it
 * before the first box, sets nextAnswer ahead of a call and reads asked afterwards.
 */
#include "engine/core/EngineMessageBoxes.h"

#include "gp/MessageBox.h"
#include "platform/ConsoleMessageBox.h"
#include "uia/BMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine_message_boxes_tests {

struct AskedBox {
    std::string text;
    std::string caption;
    std::string icon;
    std::vector<std::string> labels;
    std::string preselected;
};

// Answers the boxes on the terminal as the test says and keeps what they asked.
class AnsweredBoxes {
public:
    AnsweredBoxes()
    {
        testing::internal::CaptureStderr(); // the box prints itself
        // The callback keeps a pointer to this object, so the object has to stay where it is until
        // the destructor removes the callback.
        platform::setConsoleMessageBoxAnswer([this](const platform::ConsoleMessageBoxRequest& request) {
            AskedBox box{std::string(request.text), std::string(request.caption), std::string(request.icon), {},
                         std::string(request.buttons[request.defaultIndex].label)};
            for (const auto& button : request.buttons)
                box.labels.emplace_back(button.label);
            asked.push_back(box);
            for (const auto& button : request.buttons)
                if (button.label == nextAnswer)
                    return button.code;
            // No label matches, as with an empty nextAnswer: the preselected button is pressed.
            return request.buttons[request.defaultIndex].code;
        });
    }
    // The callback goes first, since it writes into members that are about to be destroyed. Ending
    // the capture drops the printed text; googletest allows one capture of stderr at a time, so
    // two of these objects cannot live together.
    ~AnsweredBoxes()
    {
        platform::setConsoleMessageBoxAnswer({});
        testing::internal::GetCapturedStderr();
    }

    std::string nextAnswer;
    std::vector<AskedBox> asked;
};

TEST(EngineMessageBoxes, AQuestionPreselectsItsDefaultAndAnswersWithThePressedButton)
{
    AnsweredBoxes boxes;
    const std::pair<const char*, int32_t> answers[] = {{"Yes", 2}, {"No", 3}};
    for (const auto& [label, code] : answers) {
        boxes.nextAnswer = label;
        EXPECT_EQ(BMessage::ShowMessageBox("", "Do you really want to cancel?", 3, 2, 2), code) << label;
    }
    ASSERT_EQ(boxes.asked.size(), 2u);
    EXPECT_EQ(boxes.asked[0].icon, "Question");
    EXPECT_EQ(boxes.asked[0].labels, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(boxes.asked[0].preselected, "Yes");
    EXPECT_EQ(boxes.asked[0].caption, OV::GP::messageBoxCaption());
}

TEST(EngineMessageBoxes, PermanentChangesAreConfirmedOnceOKIsPressed)
{
    AnsweredBoxes boxes;
    boxes.nextAnswer = "Cancel";
    EXPECT_FALSE(ConfirmPermanentChanges());
    EXPECT_FALSE(ConfirmPermanentChanges());
    boxes.nextAnswer = "OK";
    EXPECT_TRUE(ConfirmPermanentChanges());
    // The earlier OK is remembered across calls, so this answer is never asked for: four calls,
    // three boxes. The test needs a process in which OK has not been pressed before.
    boxes.nextAnswer = "Cancel";
    EXPECT_TRUE(ConfirmPermanentChanges());
    ASSERT_EQ(boxes.asked.size(), 3u);
    for (const AskedBox& box : boxes.asked) {
        EXPECT_EQ(box.text, "Please confirm the following dialog to make changes permanent");
        EXPECT_EQ(box.icon, "Warning");
        EXPECT_EQ(box.labels, (std::vector<std::string>{"OK", "Cancel"}));
        EXPECT_EQ(box.preselected, "OK");
    }
}

TEST(EngineMessageBoxes, AMessageTextIsANoteWithOK)
{
    AnsweredBoxes boxes;
    // nextAnswer is left empty, so the default button closes the box.
    ShowMessageText("The library was moved.");
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].text, "The library was moved.");
    EXPECT_EQ(boxes.asked[0].icon, "");
    EXPECT_EQ(boxes.asked[0].labels, std::vector<std::string>{"OK"});
    EXPECT_EQ(boxes.asked[0].caption, OV::GP::messageBoxCaption());
}

} // namespace engine_message_boxes_tests
