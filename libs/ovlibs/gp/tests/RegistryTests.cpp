#include "gp/Registry.h"
#include "gp/RegistryBackEnd.h"
#include "platform/SettingsStore.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using OV::GP::Registry;

// Fresh user and machine stores in a temporary folder for each test.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { useFolders(folder_.file("user"), folder_.file("machine")); }
    void TearDown() override
    {
        OV::GP::shutdownRegistry();
        platform::SettingsStore::setFolderOverrides("", "");
        OV::GP::DETAIL::resetRegistryStores();
    }
    static void useFolders(const std::string& user, const std::string& machine)
    {
        OV::GP::shutdownRegistry();
        platform::SettingsStore::setFolderOverrides(user, machine);
        OV::GP::DETAIL::resetRegistryStores();
    }
    static platform::SettingsStore& store(int root) { return OV::GP::DETAIL::registryStore(root); }

    testing_support::TempFolder folder_;
};

TEST_F(RegistryTest, MergedReadingTakesTheFirstRootWithTheRightType)
{
    const std::string path = "Software\\Orvelle\\Tessaro Application";
    store(0).set(path, "mixed", platform::SettingsValue::uint32(5));
    store(1).set(path, "mixed", platform::SettingsValue::text("machine text"));
    store(1).set("Software\\Wow6432Node\\Orvelle\\Tessaro Application", "old", platform::SettingsValue::text("32"));
    store(0).set(path, "blob", platform::SettingsValue::binary("abc"));

    Registry registry;
    ASSERT_TRUE(registry.open(path, Registry::KeyRead | Registry::KeyAllRoots));
    std::string text;
    uint32_t number = 0;
    EXPECT_TRUE(registry.readString("mixed", text));
    EXPECT_EQ(text, "machine text");
    EXPECT_TRUE(registry.readDWord("mixed", number));
    EXPECT_EQ(number, 5u);
    EXPECT_TRUE(registry.readString("old", text));
    EXPECT_EQ(text, "32");
    EXPECT_FALSE(registry.hasValue("blob"));
    EXPECT_FALSE(registry.writeDWord("mixed", 1)); // merged keys are read-only
    EXPECT_FALSE(registry.deleteValue("mixed"));

    std::vector<Registry::ValueInfo> list;
    EXPECT_TRUE(registry.listValues(list));
    ASSERT_EQ(list.size(), 3u); // duplicates across roots are listed, binary values are not
    EXPECT_EQ(list[0].rootIndex, 0);
    EXPECT_EQ(list[0].kind, 1);
    EXPECT_EQ(list[1].rootIndex, 1);
    EXPECT_EQ(list[1].kind, 2);
    EXPECT_EQ(list[2].rootIndex, 2);

    // Only the 32-bit view holds the key: the merged open still succeeds.
    Registry only32;
    store(1).set("Software\\Wow6432Node\\Orvelle\\Other", "v", platform::SettingsValue::uint32(1));
    ASSERT_TRUE(only32.open("Software\\Orvelle\\Other", Registry::KeyRead | Registry::KeyAllRoots));
    list.clear();
    ASSERT_TRUE(only32.listValues(list));
    EXPECT_EQ(list[0].rootIndex, 2);
}

TEST_F(RegistryTest, KeysOpenCreateAndPersist)
{
    const uint32_t writeFlags = Registry::KeyRead | Registry::KeyWrite | Registry::KeyCreate | Registry::KeyCurrentUser;
    {
        Registry registry;
        EXPECT_FALSE(registry.open("Software\\Orvelle\\Layouts", Registry::KeyRead | Registry::KeyCurrentUser));
        ASSERT_TRUE(registry.open("Software\\Orvelle\\Layouts", writeFlags));
        EXPECT_EQ(registry.rootIndex(), 0);
        EXPECT_TRUE(registry.writeString("name", "value"));
        EXPECT_TRUE(registry.writeBool("flag", true));
        EXPECT_TRUE(registry.writeQWord("big", 1ull << 40));
        EXPECT_TRUE(registry.writeBinary("raw", std::string("\0\1", 2)));
        EXPECT_FALSE(registry.deleteValue("missing"));
    } // closing saves the store

    OV::GP::DETAIL::resetRegistryStores(); // as a new process would
    Registry registry;
    ASSERT_TRUE(registry.open("software\\orvelle\\layouts", Registry::KeyRead | Registry::KeyCurrentUser));
    std::string text;
    bool flag = false;
    uint64_t big = 0;
    std::string raw;
    EXPECT_TRUE(registry.readString("name", text));
    EXPECT_EQ(text, "value");
    EXPECT_TRUE(registry.readBool("flag", flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(registry.readQWord("big", big));
    EXPECT_EQ(big, 1ull << 40);
    EXPECT_TRUE(registry.readBinary("raw", raw));
    EXPECT_EQ(raw, std::string("\0\1", 2));
    EXPECT_FALSE(registry.writeDWord("flag", 0)); // opened for reading only

    EXPECT_EQ(Registry::view32Path("software\\Orvelle\\X"), "Software\\Wow6432Node\\Orvelle\\X");
    EXPECT_EQ(Registry::view32Path("System\\X"), "System\\X");
}

TEST_F(RegistryTest, BackEndRootSelectors)
{
    OV::GP::initRegistry("Tessaro Application");
    OV::GP::DETAIL::ATLRegistryImpl& backEnd = *OV::GP::registryBackEnd();
    EXPECT_FALSE(backEnd.needsElevation());
    EXPECT_TRUE(backEnd.writeUInt("mixed", 3, 0));
    EXPECT_TRUE(backEnd.writeString("mixed", "machine", 1));

    std::string text;
    EXPECT_FALSE(backEnd.readString("mixed", text, 0));
    EXPECT_TRUE(backEnd.readString("mixed", text, 2));
    EXPECT_EQ(text, "machine");
    int32_t value = 0;
    EXPECT_FALSE(backEnd.readInt("mixed", -4, value, 3));
    EXPECT_EQ(value, -4);
    EXPECT_TRUE(OV::GP::readRegistryInt("mixed", 0, value, 2));
    EXPECT_EQ(value, 3);
    EXPECT_FALSE(OV::GP::readRegistryString("absent", "fallback", text, 2));
    EXPECT_EQ(text, "fallback");

    backEnd.forbidLocalMachineWrites();
    EXPECT_FALSE(backEnd.writeUInt("x", 1, 1));
    EXPECT_TRUE(backEnd.writeUInt("x", 1, 0));
    EXPECT_TRUE(OV::GP::deleteRegistryValue("x", false));
    EXPECT_FALSE(OV::GP::deleteRegistryValue("x", false));
}

TEST_F(RegistryTest, MachineWritesFailCleanlyWhenTheMachineStoreIsNotWritable)
{
    // A plain file where the machine folder would be.
    folder_.write("machine-file", "x");
    useFolders(folder_.file("user"), folder_.file("machine-file"));
    OV::GP::initRegistry("Tessaro Application");
    EXPECT_TRUE(OV::GP::registryBackEnd()->needsElevation());
    EXPECT_FALSE(OV::GP::writeRegistryUInt("v", 1, 2));
    EXPECT_FALSE(OV::GP::writeRegistryUInt("v", 1, 1));
    EXPECT_TRUE(OV::GP::writeRegistryUInt("v", 1, 0));
    Registry registry;
    EXPECT_FALSE(registry.open("SOFTWARE\\Orvelle\\X", Registry::KeyRead | Registry::KeyCreate | Registry::KeyLocalMachine |
                                                           Registry::KeyElevate));
    EXPECT_TRUE(OV::GP::flushRegistry());
}

// The agent is the machine store, for a process that may write it.
TEST_F(RegistryTest, TheElevatedAgentIsTheWritableMachineStoreOfTheSuperUser)
{
    OV::GP::initRegistry("Tessaro Application");
    OV::GP::IElevatedRegistry* agent = OV::GP::getElevatedRegistryAgent();
    if (::geteuid() != 0) {
        EXPECT_EQ(agent, nullptr);
        GTEST_SKIP() << "the super-user's half needs the super-user";
    }
    ASSERT_NE(agent, nullptr);
    const uint32_t uses = agent->useCount();
    EXPECT_EQ(OV::GP::getElevatedRegistryAgent(), agent);
    EXPECT_EQ(agent->useCount(), uses + 1);
    ASSERT_TRUE(agent->createKey("SOFTWARE\\Orvelle", "Made By Agent"));
    // Saved: a fresh load of the machine file has the key.
    platform::SettingsStore reread(store(1).filePath());
    reread.load();
    EXPECT_TRUE(reread.hasKey("SOFTWARE\\Orvelle\\Made By Agent"));
}

TEST_F(RegistryTest, ANormalUserGetsNoElevatedAgentAndItsMachineWriteFailsCleanly)
{
    if (::geteuid() != 0) {
        OV::GP::initRegistry("Tessaro Application");
        EXPECT_EQ(OV::GP::getElevatedRegistryAgent(), nullptr);
        return;
    }
    // In the system's temporary folder, which every user may enter: the
    // run's own folder may lie below one only the super-user may.
    const testing_support::TempFolder reachable(std::filesystem::temp_directory_path());
    // The machine store as an installation leaves it: the super-user's, readable by all.
    const std::string machine = reachable.file("etc");
    std::filesystem::create_directories(machine);
    std::filesystem::permissions(machine, std::filesystem::perms(0755));
    std::filesystem::permissions(reachable.path(), std::filesystem::perms(0755));
    const std::string user = reachable.file("home");
    std::filesystem::create_directories(user);
    ::chown(user.c_str(), 65534, 65534);
    useFolders(user, machine);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // For good, as a user who logged in: nothing of gtest in the child, whose answer is its exit code.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(16);
        OV::GP::initRegistry("Tessaro Application");
        int code = 0;
        if (OV::GP::getElevatedRegistryAgent() != nullptr)
            code |= 1;
        if (OV::GP::writeRegistryUInt("v", 1, 2) || OV::GP::writeRegistryUInt("v", 1, 1))
            code |= 2;
        if (!OV::GP::writeRegistryUInt("v", 1, 0))
            code |= 4;
        if (!OV::GP::flushRegistry())
            code |= 8;
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1 agent, 2 machine write, 4 user write, 8 flush, 16 no user switch";
    // The machine folder stayed as it was.
    EXPECT_TRUE(std::filesystem::is_empty(machine));
}

} // namespace
