#include "formats/samples/SampleReencoding.h"

#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct ReencodingCase {
    const char* name;
    bool reWriteWav;
    bool plainOnly;
    bool compress;
    bool expected;
};

TEST(SampleReencoding, FollowsExtensionSettingAndFlags)
{
    const ReencodingCase cases[] = {
        {"a.sd2", false, false, false, true},
        {"a.SD2", false, false, true, true},
        {"a.wav", false, false, false, false},
        {"a.wav", true, false, false, false},
        {"a.aiff", true, true, false, false},
        {"a.wav", false, false, true, true},
        {"a.qcw", false, false, true, false},
        {"a.qcw", false, true, true, false},
        {"a.qcw", false, false, false, true},
        {"a.qcw", true, false, true, true}, // re-writing forces even a wanted compressed file
        {"a.snd", true, false, false, true},
        {"a.snd", false, true, false, true},
        {"a.snd", false, false, false, false},
        {"a.rx2", false, false, true, true},
        {"noext", false, false, false, false},
    };
    const bool saved = BAppSettings::Get().reWriteWAV;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " reWrite " << c.reWriteWav << " plain " << c.plainOnly
                                        << " compress " << c.compress);
        BAppSettings::Get().reWriteWAV = c.reWriteWav;
        EXPECT_EQ(NeedsSampleReencoding(BPath::FromFileSystemPath(std::filesystem::path("/tmp") / c.name),
                                        c.plainOnly, c.compress),
                  c.expected);
    }
    BAppSettings::Get().reWriteWAV = saved;
}

} // namespace
