// The tracking configuration: the downloaded file, the stored form and the
// version rule, and the configuration in force.

#include "usagedata/TrackingConfiguration.h"

#include "TrackingTestSupport.h"

#include <sstream>

namespace {

using ov::zelk::TrackingConfiguration;
using tracking_test::kAppKey;

class TrackingConfigurationTest : public tracking_test::SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        ov::zelk::setApplicationKey(kAppKey);
    }
    std::string stored() { return ov::zelk::readSettingText(kAppKey, "zelk-configuration"); }
};

TEST_F(TrackingConfigurationTest, FilesParseOrAreRefusedWhole)
{
    const struct {
        const char* text;
        bool ok;
        const char* url;
        uint32_t version;
    } cases[] = {
        {"TrackingServiceURL=http://a/b\nVersion=3\n", true, "http://a/b", 3},
        {"  Version  =  7  \r\n# comment\n\n\tTrackingServiceURL = x # tail\n", true, "x", 7},
        {"TrackingServiceURL=\n", true, "", 0},
        {"Version=+12\n", true, "", 12},
        {"Version=4294967295\n", true, "", 4294967295u},
        {"[section]\nVersion=3\n", false, "", 0},
        {"Version=3\nOther=1\n", false, "", 0},
        {"TrackingServiceURL=a\nTrackingServiceURL=b\n", false, "", 0},
        {"Version=4294967296\n", false, "", 0},
        {"Version=-1\n", false, "", 0},
        {"Version=\n", false, "", 0},
        {"Version=3a\n", false, "", 0},
        {"Version=3 4\n", false, "", 0},
        {"just text\n", false, "", 0},
        {"version=3\n", false, "", 0},
    };
    for (const auto& c : cases) {
        TrackingConfiguration parsed;
        std::istringstream in(c.text);
        EXPECT_EQ(ov::zelk::parseTrackingConfiguration(in, parsed), c.ok) << c.text;
        EXPECT_EQ(parsed.serviceUrl, c.url) << c.text;
        EXPECT_EQ(parsed.version, c.version) << c.text;
    }
}

TEST_F(TrackingConfigurationTest, ADownloadReplacesTheStoredOneUnlessThatIsNewer)
{
    ASSERT_TRUE(ov::zelk::writeSettingText(kAppKey, "zelk-configuration", "5 http://stored"));
    EXPECT_TRUE(ov::zelk::handleConfigurationDownload(true, "TrackingServiceURL=http://new\nVersion=3\n"));
    EXPECT_EQ(stored(), "5 http://stored");
    ASSERT_TRUE(ov::zelk::writeSettingText(kAppKey, "zelk-configuration", "3 http://stored"));
    EXPECT_TRUE(ov::zelk::handleConfigurationDownload(true, "TrackingServiceURL=http://new\nVersion=3\n"));
    EXPECT_EQ(stored(), "3 http://new");
    EXPECT_EQ(TrackingConfiguration::current().serviceUrl, "http://new");
}

TEST_F(TrackingConfigurationTest, AFailedDownloadOrParseIsReportedAndChangesNothing)
{
    EXPECT_FALSE(ov::zelk::handleConfigurationDownload(false, "TrackingServiceURL=http://new\n"));
    EXPECT_FALSE(ov::zelk::handleConfigurationDownload(true, "Version=3\nThird=1\n"));
    EXPECT_FALSE(ov::zelk::handleConfigurationDownload(true, "Version=-1\n"));
    EXPECT_EQ(stored(), "");
    const TrackingConfiguration inForce = TrackingConfiguration::current();
    EXPECT_EQ(inForce, ov::zelk::defaultConfiguration());
    EXPECT_EQ(inForce.serviceUrl, "nothing");
    EXPECT_EQ(inForce.token, "c3e85a17d90b4f62e1a7c5d38b046f29");
}

TEST_F(TrackingConfigurationTest, TheStoredFormReadsLikeStreamInput)
{
    const struct {
        const char* text;
        const char* url;
        uint32_t version;
    } cases[] = {
        {"12 ", "nothing", 12},
        {"no number", "nothing", 0},
        {"4 http://a http://b", "http://a", 4},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(ov::zelk::writeSettingText(kAppKey, "zelk-configuration", c.text));
        const TrackingConfiguration inForce = TrackingConfiguration::current();
        EXPECT_EQ(inForce.serviceUrl, c.url) << c.text;
        EXPECT_EQ(inForce.version, c.version) << c.text;
    }
}

TEST_F(TrackingConfigurationTest, TokensAndTheEndpointAreSettingsWithTheBuildsDefaults)
{
    EXPECT_EQ(ov::zelk::configurationEndpoint(), TESSARO_USAGE_CONFIGURATION_URL_FOR_TESTS);
    storeText("Shared", "zelk-project-token", "5d1e0f3a2b4c6d8e9f0a1b2c3d4e5f60");
    storeText("Shared", "zelk-configuration-url", "http://127.0.0.1:1/tracking.cfg");
    EXPECT_EQ(ov::zelk::analyticsProjectToken(), "5d1e0f3a2b4c6d8e9f0a1b2c3d4e5f60");
    EXPECT_EQ(ov::zelk::configurationEndpoint(), "http://127.0.0.1:1/tracking.cfg");
    // The test flavours' token is kept as text, whatever its letters.
    storeText("Shared", "zelk-test-project-token", "e7c2d9f0a6843b1ce95d27f0v3i1c8e6");
    ov::zelk::setProjectToken(ov::zelk::trackingProjectToken());
    EXPECT_EQ(TrackingConfiguration::current().token, "e7c2d9f0a6843b1ce95d27f0v3i1c8e6");
}

} // namespace
