#include "productregistry/ProductRegistryNames.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>

namespace {

TEST(ProductRegistryNames, ContentKindsAreEightAndAnyOtherFails)
{
    EXPECT_EQ(OV::VT3::contentKindNames().size(), 8u);
    EXPECT_EQ(OV::VT3::contentKindName(0), "Projects");
    EXPECT_EQ(OV::VT3::contentKindName(3), "FX");
    EXPECT_EQ(OV::VT3::contentKindName(7), "Oneshots");
    for (int32_t kind : {8, -1, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(kind);
        try {
            OV::VT3::contentKindName(kind);
            ADD_FAILURE() << "no failure";
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "invalid map<K, T> key");
        }
    }
}

TEST(ProductRegistryNames, ProductKeysNormaliseByTheirVendor)
{
    const std::pair<std::string, std::string> cases[] = {
        {"|Orvelle|Grand Piano", "Grand Piano"},
        {"Grand Piano", "Grand Piano"},
        {"|Other|Grand Piano", "Other|Grand Piano"},
        {"|Orvelle|", ""},
        {"|orvelle|Piano", "orvelle|Piano"},
        {"|", ""},
        {"", ""},
    };
    for (const auto& [key, normalised] : cases)
        EXPECT_EQ(OV::VT3::normaliseProductKey(key), normalised) << key;
}

TEST(ProductRegistryNames, HostModesConvertBothWays)
{
    EXPECT_EQ(OV::VT3::hostModeOfName("host"), 1);
    EXPECT_EQ(OV::VT3::hostModeOfName("engine"), 2);
    EXPECT_EQ(OV::VT3::hostModeOfName("both"), 3);
    EXPECT_EQ(OV::VT3::hostModeOfName("Engine"), std::nullopt);
    EXPECT_EQ(OV::VT3::hostModeOfName(""), std::nullopt);
    EXPECT_EQ(OV::VT3::hostModeName(3), "both");
    EXPECT_EQ(OV::VT3::hostModeName(1), "host");
    EXPECT_EQ(OV::VT3::hostModeName(4), "");
    EXPECT_EQ(OV::VT3::hostModeName(0), "");
}

TEST(ProductRegistryNames, PathsAndTheContentStandardFlag)
{
    EXPECT_EQ(OV::VT3::productDatabasePath("C:\\Data\\", "Piano"), "C:\\Data\\_DatabaseResources\\Piano\\Piano.db");
    EXPECT_EQ(OV::VT3::defaultResourceFolder("C:\\Users\\Public\\Documents\\"),
              "C:\\Users\\Public\\Documents\\OV Resources\\");
    bool enabled = false;
    std::string error;
    EXPECT_TRUE(OV::VT3::parseQZSEnabled("true", enabled, error));
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(OV::VT3::parseQZSEnabled("false", enabled, error));
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(OV::VT3::parseQZSEnabled("True", enabled, error));
    EXPECT_EQ(error, "QZSEnabled::operator<< : Invalid QZSEnabled Tag: True should be either \"true\" or \"false\"");
}

} // namespace
