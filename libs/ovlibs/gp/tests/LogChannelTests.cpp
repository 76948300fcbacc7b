/*
 * Sets a mode and a list of names, then checks which log channels are enabled and what debugPrint
 * writes to stderr for them. A leading + or - on a channel marks its default and is no part of its
 * name. The selection is shared by the whole process, so the fixture resets it after each test.
 */
#include "gp/LogChannel.h"

#include <gtest/gtest.h>

namespace {

// Restores the default selection when a test ends.
struct LogChannelSelectionTest : ::testing::Test {
    ~LogChannelSelectionTest() override { OV::GP::setLogChannelSelection(0, {}); }
};

TEST_F(LogChannelSelectionTest, ChannelsFollowPrefixAndSelection)
{
    struct Case {
        int32_t mode;
        std::set<std::string> listed;
        const char* channel;
        bool enabled;
    };
    // Mode 0 ignores the list, mode 1 enables listed names, and mode 2 enables all but the
    // channels marked -, which need listing. A listed name covers whole dotted parts: "GP" covers
    // "GP.VolumeInfo" but not "GPU".
    const Case cases[] = {
        {0, {}, nullptr, true},
        {0, {}, "", true},
        {0, {}, "+", true},
        {0, {}, "+GP.VolumeInfo.rescanInternal", true},
        {0, {}, "AB.MidiParser", false},
        {0, {"AB"}, "AB.MidiParser", false},
        {0, {}, "-HAF.MIDI.Clock", false},
        {1, {"GP"}, "GP", true},
        {1, {"GP"}, "GP.VolumeInfo", true},
        {1, {"GP"}, "GPU", false},
        {1, {"HAF.MIDI"}, "-HAF.MIDI.Clock", true},
        {1, {"HAF.MIDI.Clock.X"}, "-HAF.MIDI.Clock", false},
        {1, {""}, "AB.MidiParser", false},
        {2, {}, "AB.MidiParser", true},
        {2, {}, "-HAF.MIDI.Clock", false},
        {2, {"HAF"}, "-HAF.MIDI.Clock", true},
        {3, {"AB"}, "AB.MidiParser", false},
    };
    for (const Case& c : cases) {
        OV::GP::setLogChannelSelection(c.mode, c.listed);
        EXPECT_EQ(OV::GP::isLogChannelEnabled(c.channel), c.enabled)
            << "mode " << c.mode << " channel " << (c.channel ? c.channel : "(null)");
    }
}

TEST_F(LogChannelSelectionTest, LinesCarryTheNameWithoutItsMark)
{
    struct Case {
        const char* channel;
        const char* line;
    };
    const Case cases[] = {
        {nullptr, "message\n"},
        {"+", "message\n"},
        {"+GP.VolumeInfo.rescanInternal", "GP.VolumeInfo.rescanInternal: message\n"},
        {"-HAF.MIDI.Clock", ""},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        OV::GP::debugPrint(c.channel, "message");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    }
    OV::GP::setLogChannelSelection(1, {"HAF"});
    ::testing::internal::CaptureStderr();
    // An empty message still gives a line with the name, now that listing HAF has enabled the
    // channel.
    OV::GP::debugPrint("-HAF.MIDI.Clock", "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "HAF.MIDI.Clock: \n");
}

} // namespace
