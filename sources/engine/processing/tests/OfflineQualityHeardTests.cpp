// The interpolation the settings ask for in offline renders: while the host
// renders offline a voice plays at that quality instead of its group's (3
// keeps the group's); in real time the group's quality always holds.

#include "engine/processing/tests/HostedGroupTest.h"
#include "formats/files/BAppSettings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class OfflineQualityHeard : public engine_test::HostedGroupTest {
protected:
    void TearDown() override
    {
        BAppSettings::Get().interpQualityOffline = savedQuality_;
        HostedGroupTest::TearDown();
    }

    // A fifth above the root, so every frame is interpolated; on and off in
    // one buffer, then a held note.
    sample_signals::Signal PlayFifth(bool offline, int32_t groupQuality, int32_t settingQuality)
    {
        MakeHostedGroup(44100.0f);
        AddZone(sample_signals::MakeSignal(20000));
        Group().interpQuality = groupQuality;
        BAppSettings::Get().interpQualityOffline = settingQuality;
        EXPECT_EQ(host_->setProcessMode(offline ? 1 : 0, 0, 0), offline);
        return Play({{5, 0x90, 67, 100}, {60, 0x80, 67, 0}, {450, 0x90, 67, 100}}, 4000, 441);
    }

    static bool Same(const sample_signals::Signal& a, const sample_signals::Signal& b)
    {
        return a.size() == b.size() && a[0].size() == b[0].size() &&
               std::memcmp(a[0].data(), b[0].data(), a[0].size() * sizeof(float)) == 0 &&
               std::memcmp(a[1].data(), b[1].data(), a[1].size() * sizeof(float)) == 0;
    }

    const int32_t savedQuality_ = BAppSettings::Get().interpQualityOffline;
};

TEST_F(OfflineQualityHeard, OfflineTheSettingsQualityReplacesTheGroupsUnless3)
{
    // What each quality sounds like in real time, with the setting against it.
    const int32_t against[3] = {2, 0, 0};
    sample_signals::Signal byQuality[3];
    for (int32_t q = 0; q < 3; ++q)
        byQuality[q] = PlayFifth(false, q, against[q]);
    ASSERT_FALSE(Same(byQuality[0], byQuality[1]));
    ASSERT_FALSE(Same(byQuality[0], byQuality[2]));
    ASSERT_FALSE(Same(byQuality[1], byQuality[2]));

    const struct {
        int32_t group, setting, heard;
    } cases[] = {{0, 2, 2}, {2, 0, 0}, {0, 1, 1}, {1, 3, 1}, {2, 3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "group " << c.group << ", setting " << c.setting);
        EXPECT_TRUE(Same(PlayFifth(true, c.group, c.setting), byQuality[c.heard]));
    }
}

} // namespace
