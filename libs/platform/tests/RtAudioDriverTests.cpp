/*
 * Opens each listed RtAudio entry by its id and expects the driver's name to be that id without
 * its prefix; without an ALSA card the test is skipped.
 */
#include "platform/RtAudioDriver.h"

#include <gtest/gtest.h>

using namespace platform::audio;

namespace {

TEST(RtAudioDriverAlsa, ListsEveryCard)
{
    if (!alsaSoundCardsPresent())
        GTEST_SKIP() << "no ALSA sound card on this machine";
    const auto entries = rtAudioDriverEntries();
    ASSERT_FALSE(entries.empty());
    for (const auto& entry : entries) {
        // Searching backwards from position 0 can match only at the start.
        EXPECT_EQ(entry.id.rfind("rtaudio:alsa:", 0), 0u) << entry.id;
        auto driver = openDriver(entry.id);
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->getDriverName(), entry.id.substr(std::string("rtaudio:alsa:").size()));
    }
}

} // namespace
