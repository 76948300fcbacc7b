#include "platform/SettingsStore.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using platform::SettingsStore;
using platform::SettingsValue;

class SettingsStoreTest : public ::testing::Test {
protected:
    testing_support::TempFolder folder_;
    std::string file_ = folder_.file("sub/user.settings");
};

TEST_F(SettingsStoreTest, EveryValueTypeSurvivesSaveAndLoad)
{
    const std::string binary("\0\x01\xff\n %", 6);
    const std::pair<const char*, SettingsValue> cases[] = {
        {"plain", SettingsValue::text("Tessaro")},
        {"empty", SettingsValue::text("")},
        {"awkward name %20 \n", SettingsValue::text("line one\nline two\t100% :x \r")},
        {"utf8", SettingsValue::text("Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac")},
        {"u32max", SettingsValue::uint32(UINT32_MAX)},
        {"u32zero", SettingsValue::uint32(0)},
        {"u64", SettingsValue::uint64(UINT64_MAX)},
        {"binary", SettingsValue::binary(binary)},
        {"emptyBinary", SettingsValue::binary("")},
    };
    {
        SettingsStore store(file_);
        EXPECT_EQ(store.load(), SettingsStore::LoadState::kMissing);
        for (const auto& [name, value] : cases)
            store.set("Software\\Orvelle\\Tessaro Application", name, value);
        store.createKey("Software\\Orvelle\\Empty Key");
        ASSERT_TRUE(store.save());
    }
    SettingsStore store(file_);
    ASSERT_EQ(store.load(), SettingsStore::LoadState::kLoaded);
    for (const auto& [name, value] : cases) {
        const SettingsValue* read = store.find("software\\orvelle\\TESSARO APPLICATION", name);
        ASSERT_NE(read, nullptr) << name;
        EXPECT_EQ(*read, value) << name;
    }
    EXPECT_TRUE(store.hasKey("Software\\Orvelle\\Empty Key"));
    EXPECT_TRUE(store.hasKey("Software"));
    const std::vector<std::string> children = store.subKeys("software\\orvelle");
    EXPECT_EQ(children, (std::vector<std::string>{"Empty Key", "Tessaro Application"}));
    // No temporary files stay behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path() / "sub"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(SettingsStoreTest, NamesIgnoreLetterCaseAndKeepTheirFirstSpelling)
{
    SettingsStore store(file_);
    store.load();
    store.set("Key", "ValueName", SettingsValue::uint32(1));
    store.set("KEY", "valuename", SettingsValue::uint32(2));
    const auto values = store.values("key");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, "ValueName");
    EXPECT_EQ(values[0].value.number, 2u);
    EXPECT_TRUE(store.erase("key", "VALUENAME"));
    EXPECT_FALSE(store.erase("key", "VALUENAME"));

    store.set("A\\B\\C", "x", SettingsValue::uint32(1));
    store.set("A\\Bee", "y", SettingsValue::uint32(1));
    EXPECT_TRUE(store.deleteKeyTree("a\\b"));
    EXPECT_FALSE(store.hasKey("A\\B\\C"));
    EXPECT_TRUE(store.hasKey("A\\Bee")); // a sibling with the same prefix stays
    EXPECT_FALSE(store.deleteKeyTree("a\\b"));
}

TEST_F(SettingsStoreTest, DamagedFilesAreKeptAsideAndNeverOverwritten)
{
    SettingsStore good(file_);
    good.load();
    good.set("K", "name", SettingsValue::text("value"));
    good.set("K", "n", SettingsValue::uint32(7));
    ASSERT_TRUE(good.save());
    const std::string valid = folder_.read("sub/user.settings");

    const std::string damaged[] = {
        valid.substr(0, valid.size() - 1),            // cut inside the last line
        valid.substr(0, valid.find("u32")),           // cut at a line end: the count disagrees
        "garbage",
        "TessaroSettings 2\nend 0\n",                 // a newer format
        std::string(valid).replace(valid.find("7"), 1, "99999999999"), // number out of range
        std::string(valid).replace(valid.find(":value"), 6, ":v%zz"),  // bad escape
        valid + "sz :extra :after-the-end\n",
        "",
    };
    for (const std::string& text : damaged) {
        folder_.write("sub/user.settings", text);
        std::filesystem::remove(folder_.file("sub/user.settings.corrupt"));
        SettingsStore store(file_);
        EXPECT_EQ(store.load(), SettingsStore::LoadState::kCorrupt) << text;
        EXPECT_EQ(store.setAsidePath(), file_ + ".corrupt");
        EXPECT_EQ(folder_.read("sub/user.settings.corrupt"), text);
        EXPECT_EQ(store.find("K", "name"), nullptr);
        // The next save starts a fresh file; the damaged one stays aside.
        store.set("K", "fresh", SettingsValue::uint32(1));
        ASSERT_TRUE(store.save());
        EXPECT_EQ(folder_.read("sub/user.settings.corrupt"), text);
    }

    // A second damaged file does not replace the first one kept aside.
    folder_.write("sub/user.settings", "second");
    SettingsStore store(file_);
    EXPECT_EQ(store.load(), SettingsStore::LoadState::kCorrupt);
    EXPECT_EQ(store.setAsidePath(), file_ + ".corrupt-2");
    EXPECT_EQ(folder_.read("sub/user.settings.corrupt-2"), "second");
}

TEST_F(SettingsStoreTest, FoldersComeFromOverridesThenEnvironment)
{
    SettingsStore::setFolderOverrides("/u", "/m");
    EXPECT_EQ(SettingsStore::userStorePath(), "/u/Orvelle/registry/user.settings");
    EXPECT_EQ(SettingsStore::machineStorePath(), "/m/Orvelle/registry/machine.settings");
    SettingsStore::setFolderOverrides("", "");
    EXPECT_NE(SettingsStore::userStorePath(), "/u/Orvelle/registry/user.settings");
}

TEST_F(SettingsStoreTest, WritabilityFollowsTheNearestExistingFolder)
{
    SettingsStore store(folder_.file("a/b/c/store.settings"));
    EXPECT_TRUE(store.canWrite());
    // A plain file in the way (a permission check would not hold for root).
    folder_.write("plain", "x");
    SettingsStore denied(folder_.file("plain/sub/store.settings"));
    EXPECT_FALSE(denied.canWrite());
    denied.load();
    denied.set("K", "v", SettingsValue::uint32(1));
    EXPECT_FALSE(denied.save());
}

} // namespace
