/*
 * Gives a tracking test a settings store in a temporary folder and resets the client's
 * process-wide state around it. SetUp redirects the store before the registry is opened on it,
 * then clears the application key, consent and token an earlier test may have left. TearDown goes
 * the other way: the client is destroyed while its store still exists, and the redirection is
 * lifted last.
 */
#pragma once
// The tracking client's tests: a settings store in a folder of the test's
// own, beside the local usage-data service.

#include "gp/Registry.h"
#include "gp/RegistryBackEnd.h"
#include "platform/SettingsStore.h"
#include "usagedata/Tracking.h"
#include "usagedata/TrackingClient.h"
#include "usagedata/TrackingSettings.h"

#include "UsageTestServer.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <string>

// Failures show values as their JSON text.
inline void PrintTo(const UsageValue& value, std::ostream* out)
{
    *out << ov::zelk::writeJson(value);
}

namespace tracking_test {

inline constexpr const char* kAppKey = "Tessaro Application";

using Request = testing_support::UsageRequest;
using TestServer = testing_support::UsageTestServer;
using testing_support::decodeUploadBody;
using testing_support::waitForUsage;

class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SettingsStore::setFolderOverrides(home.path().string(), (home.path() / "machine").string());
        OV::GP::initRegistry(kAppKey);
        ov::zelk::setApplicationKey("Shared");
        ov::zelk::resetTransferConsent();
        ov::zelk::clearProjectToken();
    }
    void TearDown() override
    {
        ov::zelk::Client::destroyInstance();
        ov::zelk::setApplicationKey("Shared");
        ov::zelk::resetTransferConsent();
        ov::zelk::clearProjectToken();
        OV::GP::shutdownRegistry();
        OV::GP::DETAIL::resetRegistryStores();
        platform::SettingsStore::setFolderOverrides("", "");
    }
    void storeText(const std::string& area, const char* name, const std::string& text)
    {
        // A failed ASSERT leaves just this helper; the calling test is marked as failed but runs
        // on.
        ASSERT_TRUE(ov::zelk::writeSettingText(area, name, text));
    }
    void storeNumber(const std::string& area, const char* name, uint32_t value)
    {
        ASSERT_TRUE(ov::zelk::writeSettingNumber(area, name, value));
    }

    // As a member it outlives TearDown, so the folder is there while the client is destroyed.
    testing_support::TempFolder home;
};

} // namespace tracking_test
