// The search form's set-ups in the settings store: four set-ups written and
// read back as a new start reads them, and every damaged record (bad
// base64, a size below the data, a newer record, a cut stream, a text count
// far beyond the data) giving the default set-ups.

#include "tessaroui/browser/BrowserAttributesForm.h"
#include "tessaroui/panels/PanelFormServices.h"

#include "gp/Base64.h"
#include "gp/Registry.h"
#include "gp/RegistryBackEnd.h"
#include "platform/SettingsStore.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace search_settings_test {

using BRWS::BrowserAttributesForm;
using Setups = std::array<BrowserAttributesForm::Setup, BrowserAttributesForm::kSetupCount>;

// What the stream keeps of a column.
std::vector<std::string> Described(const BrowserAttributesForm::Setup& setup)
{
    // Set-ups count as equal when these strings match, so userClass and infoProperty are not
    // compared. The vendor column of Custom() begins with Vendor/1886548086/, which is
    // kPropertyContainerCode in decimal, and ends with /1/2.
    std::vector<std::string> described;
    for (const auto& column : setup)
        described.push_back(column.container.name + "/" + std::to_string(column.container.typeCode) + "/" +
                            std::to_string(column.listCount) + "/" + std::to_string(column.combinationMode) + "/" +
                            std::to_string(column.selectionMode));
    return described;
}

// Each test has its own fixture and so its own temporary folder, which outlives TearDown. Restart
// can therefore drop the state in memory and go back to the same files.
class SearchSettings : public testing::Test {
protected:
    void SetUp() override { Restart(); }
    void TearDown() override
    {
        OV::GP::shutdownRegistry();
        platform::SettingsStore::setFolderOverrides("", "");
        OV::GP::DETAIL::resetRegistryStores();
    }
    void Restart()
    {
        // SetUp comes here too, so flushing and shutting down must also work before this test has
        // started the registry. The flush comes before the reset so that what Store wrote is kept,
        // and the folders are set before the new start uses them.
        OV::GP::flushRegistry();
        OV::GP::shutdownRegistry();
        platform::SettingsStore::setFolderOverrides(folder_.file("user"), folder_.file("machine"));
        OV::GP::DETAIL::resetRegistryStores();
        OV::GP::initRegistry("Tessaro Search Settings Test");
    }
    // Size and data are separate so that a test can store a pair that disagrees; size counts
    // decoded bytes, not base64 characters. A failed ASSERT leaves only this function, which is
    // why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void Store(uint32_t size, const std::string& data)
    {
        OV::GP::Registry key;
        ASSERT_TRUE(key.open(PanelFormServices::kViewSettingsKey, OV::GP::Registry::KeyWrite |
                                                                      OV::GP::Registry::KeyCreate |
                                                                      OV::GP::Registry::KeyCurrentUser));
        ASSERT_TRUE(key.writeDWord("BrowserSearchSettingsSize", size));
        ASSERT_TRUE(key.writeString("BrowserSearchSettingsData", data));
    }
    static std::string Base64(const std::string& bytes)
    {
        return OV::GP::encodeBase64(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    // A vendor column of multiple selection in set-up 0, the rest as by default.
    static Setups Custom()
    {
        // Needs at least one column in the default set-up 0, for front(). Emptying set-up 3 sends
        // a set-up without columns through the stream as well.
        Setups setups = BrowserAttributesForm::DefaultSearchSetups();
        BrowserAttributesForm::ColumnState vendor;
        vendor.container = BRWS::AttributesContainerIdentifier("Vendor", BRWS::kPropertyContainerCode);
        vendor.selectionMode = 2;
        vendor.combinationMode = 1;
        setups[0] = {setups[0].front(), vendor};
        setups[3].clear();
        return setups;
    }
    testing_support::TempFolder folder_;
};

TEST_F(SearchSettings, FourSetUpsSurviveARestart)
{
    const Setups custom = Custom();
    const std::string stream = BrowserAttributesForm::EncodeSetups(custom);
    ASSERT_NO_FATAL_FAILURE(Store(uint32_t(stream.size()), Base64(stream)));
    // Without this the form could read values still held in memory, and the stored files would go
    // untested.
    Restart();
    BrowserAttributesForm form;
    form.LoadSearchSettings();
    for (int32_t index = 0; index < BrowserAttributesForm::kSetupCount; ++index)
        EXPECT_EQ(Described(form.GetSetup(index)), Described(custom[size_t(index)])) << index;
}

TEST_F(SearchSettings, DamagedSettingsGiveTheDefaults)
{
    const std::string good = BrowserAttributesForm::EncodeSetups(Custom());
    // The first record of set-up 0 starts after the version and its count.
    const auto patched = [&good](size_t at, uint32_t value) {
        // Works on a copy, so good stays intact for the other cases. The four bytes from at must
        // lie within the stream; nothing checks that here.
        std::string bytes = good;
        std::memcpy(bytes.data() + at, &value, sizeof value);
        return bytes;
    };
    // Bytes 0 to 3 hold the version, 4 to 7 the count and 8 to 11 the first record's own version,
    // so its text count is at 12. The next case claims 2147483647 there, which a reader has to
    // hold against the bytes left.
    const std::string newerRecord = patched(8, 3);
    const std::string hugeText = patched(12, 0x7FFFFFFFu);
    // The size stored with this stream is the shortened one, so size and data agree and only
    // reading the records can reveal the loss.
    const std::string cut = good.substr(0, good.size() - 3);
    const struct {
        const char* what;
        uint32_t size;
        std::string data;
    } cases[] = {
        {"bad base64", uint32_t(good.size()), "@@@@not*base64"},
        {"a size below the data", uint32_t(good.size() - 1), Base64(good)},
        {"a record of version 3", uint32_t(newerRecord.size()), Base64(newerRecord)},
        {"a text count beyond the data", uint32_t(hugeText.size()), Base64(hugeText)},
        {"a cut stream", uint32_t(cut.size()), Base64(cut)},
    };
    const Setups defaults = BrowserAttributesForm::DefaultSearchSetups();
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Store(c.size, c.data));
        // A new form per case keeps the previous case's result out of the comparison.
        BrowserAttributesForm form;
        form.LoadSearchSettings();
        for (int32_t index = 0; index < BrowserAttributesForm::kSetupCount; ++index)
            EXPECT_EQ(Described(form.GetSetup(index)), Described(defaults[size_t(index)])) << c.what;
    }
}

} // namespace search_settings_test
