// The tracking client's configuration as its start-up and the settings leave it.

#include "usagedata/BUsageData.h"
#include "usagedata/TrackingConfiguration.h"
#include "usagedata/UsageVocabulary.h"

#include "gp/Registry.h"
#include "gp/RegistryBackEnd.h"
#include "platform/SettingsStore.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

namespace {

using ov::zelk::TrackingConfiguration;

class TrackingConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SettingsStore::setFolderOverrides(home.path().string(), (home.path() / "machine").string());
        OV::GP::initRegistry("Tessaro Application");
        ov::zelk::clientGlobals() = {};
    }
    void TearDown() override
    {
        ov::zelk::clientGlobals() = {};
        OV::GP::shutdownRegistry();
        // The stores keep the folder they were opened in: the next test's is another.
        OV::GP::DETAIL::resetRegistryStores();
        platform::SettingsStore::setFolderOverrides("", "");
    }
    void store(const std::string& area, const std::string& name, const std::string& text)
    {
        std::lock_guard lock(OV::GP::registryMutex());
        OV::GP::DETAIL::registryStore(0).set("Software\\Orvelle\\" + area, name, platform::SettingsValue::text(text));
    }

    testing_support::TempFolder home;
};

TEST_F(TrackingConfigurationTest, WithoutSettingsOrOverridesItIsTheDefault)
{
    const TrackingConfiguration expected{"nothing", "c3e85a17d90b4f62e1a7c5d38b046f29", 0};
    EXPECT_EQ(ov::zelk::defaultConfiguration(), expected);
    EXPECT_EQ(ov::zelk::clientGlobals().applicationArea, "Shared");
    ov::zelk::startClient("Tessaro Application", 0);
    EXPECT_EQ(ov::zelk::clientGlobals().applicationArea, "Tessaro Application");
    EXPECT_EQ(ov::zelk::currentConfiguration(), expected);
}

TEST_F(TrackingConfigurationTest, TheStoredConfigurationAndTheOverridesApplyInTurn)
{
    ov::zelk::startClient("Tessaro Application", 0);
    struct Case {
        const char* stored;
        TrackingConfiguration expected;
    };
    const Case cases[] = {
        {"3 staging", {"staging", "c3e85a17d90b4f62e1a7c5d38b046f29", 3}},
        {"  7\n\tlocal  extra", {"local", "c3e85a17d90b4f62e1a7c5d38b046f29", 7}},
        {"staging", {"nothing", "c3e85a17d90b4f62e1a7c5d38b046f29", 0}},
        {"4", {"nothing", "c3e85a17d90b4f62e1a7c5d38b046f29", 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        store("Tessaro Application", "zelk-configuration", c.stored);
        EXPECT_EQ(ov::zelk::currentConfiguration(), c.expected);
    }
    // Another program's area is not this one's.
    store("Shared", "zelk-configuration", "9 shared");
    ov::zelk::clientGlobals().nameOverride = {"named", true};
    ov::zelk::clientGlobals().tokenOverride = {"0123", true};
    EXPECT_EQ(ov::zelk::currentConfiguration(), (TrackingConfiguration{"named", "0123", 0}));
}

TEST_F(TrackingConfigurationTest, TheTestFlavourIsNamedAndTakesTheSecondToken)
{
    store("Shared", "zelk-test-project-token", "5d1e0f3a2b4c6d8e9f0a1b2c3d4e5f60");
    BUsageData::init("Tessaro Application", "", 2);
    EXPECT_EQ(BUsageData::globalProperties().at(ov::zelk::vocabulary::kAppFlavour), UsageValue("Test"));
    EXPECT_EQ(ov::zelk::currentConfiguration().token, "5d1e0f3a2b4c6d8e9f0a1b2c3d4e5f60");
    for (const auto& [flavour, name] : {std::pair{0, "Productive"}, {1, "Beta"}, {2, "Test"}, {3, ""}, {-1, ""}})
        EXPECT_EQ(ov::zelk::flavourName(flavour), name) << flavour;
    EXPECT_EQ(ov::zelk::vocabulary::kSystemInformationKeys.front(), std::string("time"));
    EXPECT_EQ(ov::zelk::vocabulary::kSystemInformationKeys[11], std::string("App flavour"));
}

} // namespace
