// What the morph layer dialog's OK accepts: a name, and a smoothing read from
// its text as the leading number, above 0 and below 20.

#include "tessaroui/dialogs/MorphGroupDialog.h"

#include <gtest/gtest.h>

#include <string>

namespace morph_group_dialog_tests {

// Feeds each smoothing text through SmoothingFromText and hands the number to CheckSettings, as
// two steps, so a wrong reading and a wrong verdict fail separately. Text without a leading number
// reads as 0 and is then refused by the range check.
TEST(MorphGroupDialogChecks, OkNeedsANameAndASmoothingAbove0AndBelow20)
{
    const std::string noName = "please supply a name for the new morph layer";
    const std::string badSmoothing = "smoothing must be between 0 and 20";
    struct Case {
        const char* name;
        const char* smoothing;
        float read;
        // A reference to one of the strings declared in this test, which therefore have to outlive
        // the table.
        const std::string& refusal;
    };
    // An empty refusal means the settings are accepted.
    const std::string accepted;
    const Case cases[] = {
        {"Strings", "0.50", 0.5f, accepted},   {"Strings", "0.01", 0.01f, accepted},
        {"Strings", "19.99", 19.99f, accepted}, {"Strings", "0", 0.0f, badSmoothing},
        {"Strings", "20", 20.0f, badSmoothing}, {"Strings", "-1", -1.0f, badSmoothing},
        {"Strings", "soft", 0.0f, badSmoothing}, {"Strings", "1.5x", 1.5f, accepted},
        {"Strings", "", 0.0f, badSmoothing},    {"", "0.50", 0.5f, noName},
        {"", "soft", 0.0f, noName},
    };
    for (const Case& c : cases) {
        const float smoothing = MorphGroupDialogForm::SmoothingFromText(c.smoothing);
        EXPECT_FLOAT_EQ(smoothing, c.read) << c.smoothing;
        // The name is judged first: "" with "soft" breaks both rules and yields the message about
        // the name.
        EXPECT_EQ(MorphGroupDialog::CheckSettings(c.name, smoothing), c.refusal) << c.name << " " << c.smoothing;
    }
}

} // namespace morph_group_dialog_tests
