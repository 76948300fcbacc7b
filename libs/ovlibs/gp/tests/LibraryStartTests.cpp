#include "gp/LibraryStart.h"

#include "gp/FeatureSwitches.h"
#include "gp/FileType.h"
#include "gp/MessageBox.h"
#include "gp/Registry.h"
#include "gp/RegistryBackEnd.h"
#include "platform/SettingsStore.h"

#include "EnvironmentScope.h"
#include "TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <mutex>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace OV::GP {

struct LibraryStartTestAccess {
    static LibraryStart::Step& firstStep() { return LibraryStart::steps_[0]; }
};

} // namespace OV::GP

namespace {

using OV::GP::FeatureSwitches;
using OV::GP::Registry;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

constexpr uint32_t kProgramCode = 0x4F762444; // "Ov$D"

// The user's and the machine's settings in folders of the test's own.
class SettingsFolderTest : public ::testing::Test {
protected:
    void SetUp() override { useStores(); }
    void TearDown() override
    {
        OV::GP::shutdownRegistry();
        FeatureSwitches::reset();
        platform::SettingsStore::setFolderOverrides("", "");
        OV::GP::DETAIL::resetRegistryStores();
        OV::GP::setMessageBoxCaption("Orvelle");
        // Other tests of the program find the table as the library leaves it.
        OV::GP::initFileTypeTable();
    }
    void useStores()
    {
        OV::GP::shutdownRegistry();
        platform::SettingsStore::setFolderOverrides(folder.file("user"), folder.file("machine"));
        OV::GP::DETAIL::resetRegistryStores();
    }

    testing_support::TempFolder folder;
};

using LibraryStartTest = SettingsFolderTest;

// Start, then exit: the file types are there while it runs; at exit the
// settings written meanwhile are on disk and the back end is gone.
TEST_F(LibraryStartTest, StartAndExitRunTheirStepsWithARealSettingsFolder)
{
    OV::GP::clearFileTypeTable();
    ASSERT_EQ(OV::GP::libraryApplicationCode(), 0x3F3F3F3Fu); // "????"
    ASSERT_TRUE(OV::GP::initLibrary(kProgramCode, "Tessaro"));
    EXPECT_TRUE(OV::GP::isLibraryInitialised());
    EXPECT_EQ(OV::GP::libraryApplicationCode(), kProgramCode);
    EXPECT_EQ(OV::GP::messageBoxCaption(), "Tessaro");
    ASSERT_NE(OV::GP::findFileTypeByExtension("wav"), nullptr);

    OV::GP::initRegistry("Tessaro Application");
    ASSERT_TRUE(OV::GP::writeRegistryUInt("lastRun", 7, 0));
    OV::GP::exitLibrary();
    EXPECT_FALSE(OV::GP::isLibraryInitialised());
    EXPECT_EQ(OV::GP::registryBackEnd(), nullptr);
    EXPECT_EQ(OV::GP::findFileTypeByExtension("wav"), nullptr);

    // As the next run reads it.
    OV::GP::DETAIL::resetRegistryStores();
    Registry key;
    uint32_t lastRun = 0;
    ASSERT_TRUE(key.open("Software\\Orvelle\\Tessaro Application", Registry::KeyRead | Registry::KeyCurrentUser));
    EXPECT_TRUE(key.readDWord("lastRun", lastRun));
    EXPECT_EQ(lastRun, 7u);
}

// A step that fails, by its answer or by throwing, leaves nothing of the
// start behind, and the next start is a first one again.
TEST_F(LibraryStartTest, AFailingStepUndoesTheStart)
{
    OV::GP::LibraryStart::Step& step = OV::GP::LibraryStartTestAccess::firstStep();
    const OV::GP::LibraryStart::Step realStep = step;
    const std::vector<OV::GP::LibraryStart::Step> failures{
        [] { return OV::GP::initFileTypeTable() && false; },
        []() -> bool {
            OV::GP::initFileTypeTable();
            throw std::runtime_error("no window");
        },
    };
    for (OV::GP::LibraryStart::Step failure : failures) {
        step = failure;
        EXPECT_FALSE(OV::GP::initLibrary(kProgramCode, "Tessaro"));
        step = realStep;
        EXPECT_FALSE(OV::GP::isLibraryInitialised());
        EXPECT_EQ(OV::GP::findFileTypeByExtension("wav"), nullptr);
    }
    EXPECT_TRUE(OV::GP::initLibrary(kProgramCode, "Tessaro"));
    OV::GP::exitLibrary();
}

// A second start without an exit ends the process through the fatal report,
// which names the library's start and shows once.
TEST_F(LibraryStartTest, ASecondStartEndsTheProcessWithCode1)
{
    EXPECT_EXIT(
        {
            OV::GP::setMessageBoxHandler([](std::string_view text, int32_t, int32_t, int32_t, const char*) {
                std::fprintf(stderr, "<<%.*s>>\n", int(text.size()), text.data());
                return int32_t(OV::GP::kButtonOK);
            });
            OV::GP::initLibrary(kProgramCode, "Tessaro");
            OV::GP::initLibrary(kProgramCode, "Tessaro");
            std::fprintf(stderr, "returned\n");
        },
        ExitedWithCode(1), "^<<Error init_gp:56>>\n$");
}

using FeatureSwitchTest = SettingsFolderTest;

constexpr const char* kSwitchOne = "a03e7b5c91d24f68e0b3c7a59d14e82f6c0a3b7d";

const std::map<int32_t, std::string> kSwitchNames{
    {0, "4f1a8c02e6b95d37a0c4f18e2b6d9053c7e1a4b8"},
    {1, kSwitchOne},
    {2, "62d8f0b4a91c3e57d2a0f6c84b1e937a5d0c2e6f"},
    {3, "b5e0c7a3f29d148e6a0b5c3d7f1e92a48c06d3b1"},
};

void writeSwitchValue(const std::string& name, const platform::SettingsValue& value)
{
    std::lock_guard lock(OV::GP::registryMutex());
    OV::GP::DETAIL::registryStore(0).set("Software\\Orvelle\\Tessaro Application", name, value);
}

// What the registry holds gives switches 0 to 3, read once.
TEST_F(FeatureSwitchTest, EachSwitchIsOnOnlyForItsOwnNonZeroNumber)
{
    std::string upper = kSwitchOne;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, platform::SettingsValue>> values;
        bool switchOne;
    };
    const std::vector<Case> cases{
        {"no key", {}, false},
        {"DWORD 1", {{kSwitchOne, platform::SettingsValue::uint32(1)}}, true},
        {"DWORD 0", {{kSwitchOne, platform::SettingsValue::uint32(0)}}, false},
        {"a string", {{kSwitchOne, platform::SettingsValue::text("1")}}, false},
        {"another letter case", {{upper, platform::SettingsValue::uint32(1)}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useStores();
        FeatureSwitches::reset();
        EXPECT_FALSE(OV::GP::isFeatureSwitchOn(1)); // before the read
        for (const auto& [name, value] : c.values)
            writeSwitchValue(name, value);
        FeatureSwitches::load("Tessaro Application", kSwitchNames);
        for (int32_t index : {-1, 0, 1, 2, 3, 4})
            EXPECT_EQ(OV::GP::isFeatureSwitchOn(index), index == 1 && c.switchOne) << index;
    }
}

// Read once: a later change is seen only after a reset and a new read.
TEST_F(FeatureSwitchTest, TheSwitchesAreReadAgainOnlyAfterAReset)
{
    FeatureSwitches::reset();
    FeatureSwitches::load("Tessaro Application", kSwitchNames);
    EXPECT_FALSE(OV::GP::isFeatureSwitchOn(1));
    writeSwitchValue(kSwitchOne, platform::SettingsValue::uint32(1));
    FeatureSwitches::load("Tessaro Application", kSwitchNames);
    EXPECT_FALSE(OV::GP::isFeatureSwitchOn(1));
    FeatureSwitches::reset();
    FeatureSwitches::load("Tessaro Application", kSwitchNames);
    EXPECT_TRUE(OV::GP::isFeatureSwitchOn(1));
}

// An installed query turns a feature on besides its switch; without one, or
// when it says no, the switch answers, off below 0 and past the switches read.
TEST_F(FeatureSwitchTest, AHiddenFeatureIsOnByTheQueryOrByItsSwitch)
{
    useStores();
    FeatureSwitches::reset();
    writeSwitchValue(kSwitchOne, platform::SettingsValue::uint32(1));
    FeatureSwitches::load("Tessaro Application", kSwitchNames);
    for (const bool withQuery : {false, true}) {
        SCOPED_TRACE(withQuery);
        OV::GP::setHiddenFeatureQuery(withQuery ? +[](int32_t feature) { return feature == 2; } : nullptr);
        for (int32_t feature : {-1, 0, 1, 2, 3, 4, 1 << 30})
            EXPECT_EQ(OV::GP::isHiddenFeatureOn(feature), feature == 1 || (withQuery && feature == 2)) << feature;
    }
    OV::GP::setHiddenFeatureQuery(nullptr);
    FeatureSwitches::reset();
    EXPECT_FALSE(OV::GP::isHiddenFeatureOn(1)) << "nothing read: every feature is off";
}

// An index outside 0 .. 1023 in the table reads nothing at all.
TEST_F(FeatureSwitchTest, ATableWithAnIndexOutOfRangeReadsNothing)
{
    writeSwitchValue(kSwitchOne, platform::SettingsValue::uint32(1));
    for (int32_t outside : {-1, 1024}) {
        FeatureSwitches::reset();
        std::map<int32_t, std::string> names = kSwitchNames;
        names[outside] = "ffff";
        FeatureSwitches::load("Tessaro Application", names);
        EXPECT_FALSE(OV::GP::isFeatureSwitchOn(1)) << outside;
    }
    FeatureSwitches::reset();
    FeatureSwitches::load("Tessaro Application", {{1023, kSwitchOne}});
    EXPECT_TRUE(OV::GP::isFeatureSwitchOn(1023));
}

} // namespace

// The stored language code: the caller's, cut to 15 characters, or for none
// the user's language from the environment.
TEST(LanguageCode, TheCallersCodeCutTo15OrTheUsersLanguage)
{
    testing_support::EnvironmentScope env;
    env.unset("LC_ALL");
    env.unset("LC_MESSAGES");
    struct Case {
        const char* lang;
        const char* code;
        const char* stored;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", nullptr, "DEU"},
        {"fr_FR.UTF-8", "", "FRA"},
        {"ja_JP.UTF-8", nullptr, "JPN"},
        {"pt_BR.UTF-8", nullptr, "ENG"},
        {"de_DE.UTF-8", "PTB", "PTB"},
        {"C", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNO"},
    };
    for (const Case& c : cases) {
        env.set("LANG", c.lang);
        EXPECT_STREQ(OV::GP::setLanguageCode(c.code), c.stored) << c.lang;
        EXPECT_STREQ(OV::GP::getLanguageCode(), c.stored) << c.lang;
    }
}
