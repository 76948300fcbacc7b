// The consent to usage data in the settings: off until given, and the
// choice made is what a fresh process reads.

#include "gp/RegistryBackEnd.h"
#include "platform/SettingsStore.h"
#include "TempFolder.h"
#include "usagedata/UsageConsent.h"

#include <gtest/gtest.h>

namespace {

void OpenSettings()
{
    OV::GP::shutdownRegistry();
    OV::GP::DETAIL::resetRegistryStores();
    OV::GP::initRegistry("Tessaro Application");
}

TEST(UsageConsent, IsOffUntilGivenAndStoredTheMomentItChanges)
{
    testing_support::TempFolder folder;
    OV::GP::shutdownRegistry();
    platform::SettingsStore::setFolderOverrides(folder.file("user"), folder.file("machine"));
    OpenSettings();
    EXPECT_FALSE(IsUsageDataEnabled());
    for (const bool enabled : {true, false, true}) {
        SetUsageDataEnabled(enabled);
        OpenSettings();
        EXPECT_EQ(IsUsageDataEnabled(), enabled);
    }
    OV::GP::shutdownRegistry();
    platform::SettingsStore::setFolderOverrides("", "");
    OV::GP::DETAIL::resetRegistryStores();
}

} // namespace
