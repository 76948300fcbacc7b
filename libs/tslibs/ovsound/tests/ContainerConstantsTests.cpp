// The container library's fixed values: its writer version in both forms it
// is stored in, the tag prefixes and the content-kind names.

#include "tslibs/ovsound/LibraryItems.h"
#include "tslibs/ovsound/SoundInfo.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace OV::SOUND;

namespace {

TEST(ContainerConstants, TheWriterVersionIsOneSevenFourteenInBothForms)
{
    const OV::GP::Version version = soundLibraryVersion();
    EXPECT_EQ(version.majorNumber, 1u);
    EXPECT_EQ(version.minorNumber, 7u);
    EXPECT_EQ(version.patchNumber, 14u);
    EXPECT_EQ(version.buildNumber, 0u);
    EXPECT_FALSE(version.hasBuild);
    // Bits 0 to 11 hold the patch number, 12 to 19 the minor and those from 20 up the major: 1 *
    // 1048576 + 7 * 4096 + 14 = 1077262.
    const uint32_t packed = RepositoryRoot::kLibraryVersion;
    EXPECT_EQ(packed, 1077262u);
    EXPECT_EQ(packed & 0xFFF, 14u);
    EXPECT_EQ((packed >> 12) & 0xFF, 7u);
    EXPECT_EQ(packed >> 20, 1u);
}

TEST(ContainerConstants, TagTextsDoubleEveryBackslashAfterTheirPrefix)
{
    struct Case {
        std::string_view prefix;
        std::string name;
        std::string tag;
    };
    // The backslash that belongs to a prefix stays single; only those of the name are doubled, one
    // at the end too. An empty name leaves the bare prefix, and the prefix at index 0 is itself
    // empty.
    const Case cases[] = {
        {kTagPrefixes[1], "a\\b", "\\:a\\\\b"},
        {kTagPrefixes[0], "a\\b\\", "a\\\\b\\\\"},
        {kTagPrefixes[2], "Mode", "\\.Mode"},
        {kTagPrefixes[3], "", "\\@"},
        {kTagPrefixes[0], "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escapeAttributeText(c.prefix, c.name), c.tag);
    }
    EXPECT_EQ(std::size(kTagPrefixes), 4u);
}

TEST(ContainerConstants, ContentKindsAreFourFlagsWithTheirNames)
{
    const auto& names = contentKindNames();
    EXPECT_EQ(names, (std::map<uint32_t, std::string>{{1, "Instrument"}, {2, "Effect"}, {4, "One-shot"}, {8, "Loop"}}));
    // The names are keyed by single bits, so a combination such as 3 (1 + 2) has no entry of its
    // own.
    EXPECT_EQ(names.count(3), 0u);
    EXPECT_EQ(names.count(0), 0u);
}

} // namespace
