/*
 * Exercises SettingsStore on real files in a temporary folder. Most tests load a store, change it
 * in memory, save it, and let a second store on the same path show what reached the disk. Others
 * write damaged or older text straight into the file and check the state that load reports and
 * where the bad file was put. The remaining ones cover how the store paths are found and how saves
 * from several stores or processes are merged. The folder overrides and environment variables are
 * shared by the whole process, so the tests that change them have to keep that from reaching the
 * others.
 */
#include "platform/KnownFolders.h"
#include "platform/SettingsStore.h"

#include "EnvironmentScope.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using platform::SettingsStore;
using platform::SettingsValue;

// GoogleTest builds a new fixture for each test, so every test starts with its own folder and no
// settings file.
class SettingsStoreTest : public ::testing::Test {
protected:
    // Must stay declared before file_, whose initializer uses it: members are initialized in order
    // of declaration.
    testing_support::TempFolder folder_;
    // The "sub" folder does not exist yet, so the first save has to create it.
    std::string file_ = folder_.file("sub/user.settings");
};

TEST_F(SettingsStoreTest, EveryValueTypeSurvivesSaveAndLoad)
{
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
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
        // This store ends with the block, so the checks after it can only see what was written to
        // the file.
        SettingsStore store(file_);
        EXPECT_EQ(store.load(), SettingsStore::LoadState::kMissing);
        for (const auto& [name, value] : cases)
            store.set("Software\\Orvelle\\Tessaro Application", name, value);
        // A key without values has to be written in its own right, since no value line would imply
        // it.
        store.createKey("Software\\Orvelle\\Empty Key");
        ASSERT_TRUE(store.save());
    }
    SettingsStore store(file_);
    ASSERT_EQ(store.load(), SettingsStore::LoadState::kLoaded);
    for (const auto& [name, value] : cases) {
        // Looked up in another letter case than it was stored in, while the value name is passed
        // unchanged.
        const SettingsValue* read = store.find("software\\orvelle\\TESSARO APPLICATION", name);
        ASSERT_NE(read, nullptr) << name;
        EXPECT_EQ(*read, value) << name;
    }
    EXPECT_TRUE(store.hasKey("Software\\Orvelle\\Empty Key"));
    // Never created directly: storing a deeper key brings its parents into being.
    EXPECT_TRUE(store.hasKey("Software"));
    const std::vector<std::string> children = store.subKeys("software\\orvelle");
    // Only direct children are listed, in their stored spelling. "Empty Key" comes first although
    // it was created last.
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
    // Both calls to set hit one value: the name stays as first written, the number is the later
    // one.
    const auto values = store.values("key");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, "ValueName");
    EXPECT_EQ(values[0].value.number, 2u);
    // The answer tells whether something was removed, so erasing the same name again gives false.
    EXPECT_TRUE(store.erase("key", "VALUENAME"));
    EXPECT_FALSE(store.erase("key", "VALUENAME"));

    store.set("A\\B\\C", "x", SettingsValue::uint32(1));
    store.set("A\\Bee", "y", SettingsValue::uint32(1));
    // Matches whole path parts: "a\b" takes A\B and A\B\C with it, but not A\Bee, which only
    // begins with the same letters.
    EXPECT_TRUE(store.deleteKeyTree("a\\b"));
    EXPECT_FALSE(store.hasKey("A\\B\\C"));
    EXPECT_TRUE(store.hasKey("A\\Bee")); // a sibling with the same prefix stays
    EXPECT_FALSE(store.deleteKeyTree("a\\b"));
}

// A damaged file is renamed, not repaired. Load reports kCorrupt, the store starts empty, and the
// original bytes stay available under another name.
TEST_F(SettingsStoreTest, DamagedFilesAreKeptAsideAndNeverOverwritten)
{
    SettingsStore good(file_);
    good.load();
    good.set("K", "name", SettingsValue::text("value"));
    good.set("K", "n", SettingsValue::uint32(7));
    ASSERT_TRUE(good.save());
    const std::string valid = folder_.read("sub/user.settings");

    // Each variant is cut or edited at the first match in the valid text, so the values saved
    // above must keep "7" and ":value" easy to find. 99999999999, for example, replaces the 7 and
    // is above the uint32 limit of 4294967295.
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
        // Frees the name for this round. With the earlier file still there, the damaged one would
        // be set aside as ".corrupt-2".
        std::filesystem::remove(folder_.file("sub/user.settings.corrupt"));
        SettingsStore store(file_);
        EXPECT_EQ(store.load(), SettingsStore::LoadState::kCorrupt) << text;
        EXPECT_EQ(store.setAsidePath(), file_ + ".corrupt");
        EXPECT_EQ(folder_.read("sub/user.settings.corrupt"), text);
        // Nothing is kept from a damaged file, not even values that stand before the damage.
        EXPECT_EQ(store.find("K", "name"), nullptr);
        // The next save starts a fresh file; the damaged one stays aside.
        store.set("K", "fresh", SettingsValue::uint32(1));
        ASSERT_TRUE(store.save());
        EXPECT_EQ(folder_.read("sub/user.settings.corrupt"), text);
    }

    // A second damaged file does not replace the first one kept aside.
    folder_.write("sub/user.settings", "second");
    // The ".corrupt" file of the last loop round is still there, so the next free name is used.
    SettingsStore store(file_);
    EXPECT_EQ(store.load(), SettingsStore::LoadState::kCorrupt);
    EXPECT_EQ(store.setAsidePath(), file_ + ".corrupt-2");
    EXPECT_EQ(folder_.read("sub/user.settings.corrupt-2"), "second");
}

TEST_F(SettingsStoreTest, FoldersComeFromOverridesThenEnvironment)
{
    // The overrides are static and outlive this test, so the empty strings below have to clear
    // them again for the tests that follow.
    SettingsStore::setFolderOverrides("/u", "/m");
    EXPECT_EQ(SettingsStore::userStorePath(), "/u/Orvelle/registry/user.settings");
    EXPECT_EQ(SettingsStore::machineStorePath(), "/m/Orvelle/registry/machine.settings");
    SettingsStore::setFolderOverrides("", "");
    EXPECT_NE(SettingsStore::userStorePath(), "/u/Orvelle/registry/user.settings");
}

// The settings find the home as every other folder does: HOME when it is an
// absolute path, else the account's home from the password database.
TEST_F(SettingsStoreTest, TheUsersStoreIsBelowTheHomeEveryFolderUses)
{
    // getpwuid_r puts the strings of the entry into this buffer and only points to them, so the
    // buffer has to live until the home is copied.
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    ASSERT_EQ(::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found), 0);
    // A user without an entry is not an error for getpwuid_r: it returns 0 and leaves the result
    // null, hence the second check.
    ASSERT_NE(found, nullptr) << "this account has no entry in the password database";
    const std::string accountHome = found->pw_dir;
    // The expected paths are made by appending to this home, so "/" itself or a trailing slash
    // would make the comparison meaningless.
    ASSERT_TRUE(accountHome.size() > 1 && accountHome.front() == '/' && accountHome.back() != '/') << accountHome;

    struct Case {
        const char* name;
        const char* variable; // HOME, or null for none
        std::string home;
    };
    const Case cases[] = {
        {"unset", nullptr, accountHome},
        {"empty", "", accountHome},
        {"relative", "relative/home", accountHome},
        {"absolute with a trailing slash", "/srv/musician/", "/srv/musician"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::EnvironmentScope environment;
        environment.unset("TESSARO_CONFIG_HOME");
        // When set, XDG_CONFIG_HOME takes the place of .config below the home, so the expected
        // path holds only without it.
        environment.unset("XDG_CONFIG_HOME");
        if (c.variable != nullptr)
            environment.set("HOME", c.variable);
        else
            environment.unset("HOME");
        EXPECT_EQ(platform::knownFolderPath(platform::KnownFolder::kHome), c.home);
        // The trailing slash is dropped before joining: "/srv/musician/" gives
        // "/srv/musician/.config/..." without a double slash.
        EXPECT_EQ(SettingsStore::userStorePath(), c.home + "/.config/Orvelle/registry/user.settings");
    }
}

TEST_F(SettingsStoreTest, WritabilityFollowsTheNearestExistingFolder)
{
    // None of a, b and c exists, so the answer comes from the temporary folder above them.
    SettingsStore store(folder_.file("a/b/c/store.settings"));
    EXPECT_TRUE(store.canWrite());
    // A plain file in the way (a permission check would not hold for root).
    folder_.write("plain", "x");
    // A folder cannot be made below a plain file, whoever asks, so this is refused for root as
    // well.
    SettingsStore denied(folder_.file("plain/sub/store.settings"));
    EXPECT_FALSE(denied.canWrite());
    denied.load();
    denied.set("K", "v", SettingsValue::uint32(1));
    // A save that cannot reach its file reports false and does not throw.
    EXPECT_FALSE(denied.save());
}

// A save must write only the store's own changes onto the file as it now stands. Writing back
// everything it once loaded would undo what another store saved in between.
TEST_F(SettingsStoreTest, TwoStoresOnOneFileKeepEachOthersChanges)
{
    {
        SettingsStore seed(file_);
        seed.load();
        seed.set("Shared", "tempo", SettingsValue::uint32(120));
        seed.set("Shared", "gone", SettingsValue::uint32(1));
        seed.set("Old\\Tree", "x", SettingsValue::uint32(1));
        ASSERT_TRUE(seed.save());
    }
    SettingsStore first(file_);
    SettingsStore second(file_);
    ASSERT_EQ(first.load(), SettingsStore::LoadState::kLoaded);
    // Both stores load the same state before either saves, so the second one's copy is out of date
    // by the time it saves.
    ASSERT_EQ(second.load(), SettingsStore::LoadState::kLoaded);

    first.set("First", "a", SettingsValue::text("from first"));
    first.set("Shared", "tempo", SettingsValue::uint32(100));
    first.erase("Shared", "gone");
    second.set("Second\\Deep", "b", SettingsValue::text("from second"));
    second.set("Shared", "tempo", SettingsValue::uint32(140));
    second.deleteKeyTree("Old");
    ASSERT_TRUE(first.save());
    // Has to combine both sides: First\a and the erased "gone" from the first store, the new key
    // and the deleted tree from this one, and 140 for the tempo both changed.
    ASSERT_TRUE(second.save());
    // The later save also holds what the earlier one wrote.
    ASSERT_NE(second.find("First", "a"), nullptr);

    SettingsStore reader(file_);
    ASSERT_EQ(reader.load(), SettingsStore::LoadState::kLoaded);
    ASSERT_NE(reader.find("First", "a"), nullptr);
    EXPECT_EQ(reader.find("First", "a")->bytes, "from first");
    ASSERT_NE(reader.find("Second\\Deep", "b"), nullptr);
    EXPECT_TRUE(reader.hasKey("Second"));
    ASSERT_NE(reader.find("Shared", "tempo"), nullptr);
    EXPECT_EQ(reader.find("Shared", "tempo")->number, 140u); // the later save wins for that value only
    // The second store had loaded "gone" and never touched it, so its save must not bring it back.
    EXPECT_EQ(reader.find("Shared", "gone"), nullptr);
    EXPECT_FALSE(reader.hasKey("Old\\Tree"));

    // A store whose save found nothing of its own to write leaves the others' changes.
    first.set("First", "a", SettingsValue::text("again"));
    // The tempo of 100 went out with this store's earlier save and is no longer a pending change,
    // so it does not replace the 140.
    ASSERT_TRUE(first.save());
    ASSERT_EQ(reader.load(), SettingsStore::LoadState::kLoaded);
    EXPECT_EQ(reader.find("Shared", "tempo")->number, 140u);
    EXPECT_NE(reader.find("Second\\Deep", "b"), nullptr);
}

TEST_F(SettingsStoreTest, TwoProcessesSavingAtOnceLoseNothing)
{
    constexpr int kRounds = 40;
    // Loads once and then saves after every value, so each save meets a file the other process may
    // have changed since.
    auto saveRounds = [this](const char* who) {
        SettingsStore store(file_);
        store.load();
        for (int i = 0; i < kRounds; ++i) {
            store.set(who, "n" + std::to_string(i), SettingsValue::uint32(static_cast<uint32_t>(i)));
            if (!store.save())
                return false;
        }
        return true;
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it runs no destructors or exit handlers: it neither
    // removes the temporary folder the parent still uses nor reports test results of its own.
    if (child == 0)
        ::_exit(saveRounds("Child") ? 0 : 1);
    EXPECT_TRUE(saveRounds("Parent"));
    int status = 0;
    // The file is read only after the child has ended, when both writers are done.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only if the child ended normally and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    SettingsStore reader(file_);
    ASSERT_EQ(reader.load(), SettingsStore::LoadState::kLoaded);
    // Each process wrote 40 values under its own key. A single save overwriting the other's would
    // leave fewer.
    EXPECT_EQ(reader.values("Parent").size(), static_cast<size_t>(kRounds));
    EXPECT_EQ(reader.values("Child").size(), static_cast<size_t>(kRounds));
}

// The flips keep the text well formed, so the line count and the parser alone would accept some of
// them: 120000 becomes 320000, still a valid number. The checksum is what tells them apart.
TEST_F(SettingsStoreTest, AFlippedByteAnywhereIsDetected)
{
    {
        SettingsStore good(file_);
        good.load();
        good.set("Software\\Orvelle\\Tessaro Application", "masterTempo", SettingsValue::uint32(120000));
        good.set("Software\\Orvelle\\Tessaro Application", "defInstAuthor", SettingsValue::text("Someone"));
        ASSERT_TRUE(good.save());
    }
    const std::string valid = folder_.read("sub/user.settings");
    // The checksum is the last word of the last line, so it begins after the last space in the
    // file.
    const size_t checksumAt = valid.rfind(' ') + 1;
    // The replacements for the checksum digits are picked to differ from what is there and to
    // remain hex digits. The last digit is at size - 2 because a line end follows it.
    const struct {
        const char* what;
        size_t at;
        char to;
    } flips[] = {
        {"a digit of a number", valid.find("120000"), '3'},
        {"a letter of a value name", valid.find("masterTempo") + 2, 'z'},
        {"a letter of a key name", valid.find("Orvelle"), 'P'},
        {"a letter of a text", valid.find("Someone") + 1, 'O'},
        {"a digit of the checksum", checksumAt, valid[checksumAt] == '0' ? '1' : '0'},
        {"the checksum's last digit", valid.size() - 2, valid[valid.size() - 2] == 'f' ? 'e' : 'f'},
    };
    for (const auto& flip : flips) {
        std::string damaged = valid;
        damaged[flip.at] = flip.to;
        // Makes sure the flip changed something. An unchanged file would load normally and fail
        // below for the wrong reason.
        ASSERT_NE(damaged, valid) << flip.what;
        folder_.write("sub/user.settings", damaged);
        std::filesystem::remove(folder_.file("sub/user.settings.corrupt"));
        SettingsStore store(file_);
        EXPECT_EQ(store.load(), SettingsStore::LoadState::kCorrupt) << flip.what;
        EXPECT_EQ(store.setAsidePath(), file_ + ".corrupt") << flip.what;
        EXPECT_EQ(folder_.read("sub/user.settings.corrupt"), damaged) << flip.what;
        EXPECT_TRUE(store.values("Software\\Orvelle\\Tessaro Application").empty()) << flip.what;
    }
}

TEST_F(SettingsStoreTest, StoresWrittenBeforeTheChecksumStillLoad)
{
    // No store has saved yet, so the folder has to be made by hand before the file can be written.
    std::filesystem::create_directories(folder_.path() / "sub");
    // The end line counts the lines between header and end, here two keys and two values, and has
    // no checksum after the 4. "%20" in a text stands for a space.
    folder_.write("sub/user.settings", "TessaroSettings 1\nkey :Software\nkey :Software\\Orvelle\n"
                                       "u32 :masterTempo 120000\nsz :name :A%20B\nend 4\n");
    SettingsStore store(file_);
    ASSERT_EQ(store.load(), SettingsStore::LoadState::kLoaded);
    ASSERT_NE(store.find("Software\\Orvelle", "masterTempo"), nullptr);
    EXPECT_EQ(store.find("Software\\Orvelle", "masterTempo")->number, 120000u);
    EXPECT_EQ(store.find("Software\\Orvelle", "name")->bytes, "A B");
    // Saving again writes the checksum.
    store.set("Software\\Orvelle", "name", SettingsValue::text("C"));
    ASSERT_TRUE(store.save());
    const std::string text = folder_.read("sub/user.settings");
    const std::string endLine = text.substr(text.rfind("end "));
    // Only the length is compared: "end 4 ", sixteen digits and the line end make 23 characters.
    // The count stays 4 because setting "name" replaced a value and added none.
    EXPECT_EQ(endLine.size(), std::string("end 4 0123456789abcdef\n").size()) << endLine;
}

} // namespace
