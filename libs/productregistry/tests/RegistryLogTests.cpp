#include "RegistryTestHome.h"

#include "productregistry/Engine.h"
#include "productregistry/RegistryLog.h"
#include "productregistry/StringCipher.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <vector>

using namespace OV::VT3;

namespace {

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

std::string unhex(const std::string& text)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return bytes;
}

std::vector<std::string> lines(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> list;
    for (std::string line; std::getline(in, line);)
        list.push_back(line);
    return list;
}

class LoggerGuard {
public:
    ~LoggerGuard() { StandardLogger::instance().endLog(); }
};

// Logs through the engine like any registry object does.
class Writer : public SupportsLogging {};

} // namespace

TEST(StringCipher, BlowfishKnownAnswers)
{
    // The published vectors of the algorithm (key, plain, cipher).
    const char* const cases[][3] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    };
    for (const auto& c : cases) {
        const BlowfishKey key(unhex(c[0]));
        std::string block = unhex(c[1]);
        key.processBlocks(block, false);
        EXPECT_EQ(hex(block), c[2]) << c[0];
        key.processBlocks(block, true);
        EXPECT_EQ(hex(block), c[1]);
    }
}

TEST(StringCipher, PadsToWholeBlocksAndRoundTrips)
{
    const BlowfishKey& key = StandardLogger::logKey();
    const std::pair<std::string, size_t> cases[] = {{"1234567", 8}, {"12345678", 16}, {"a", 8}, {"123456789", 16}};
    for (const auto& [text, cipheredBytes] : cases) {
        const std::string ciphered = cipherText(text, key, false);
        EXPECT_EQ(ciphered.size(), cipheredBytes / 3 * 4 + (cipheredBytes % 3 != 0 ? 4 : 0)) << text;
        EXPECT_EQ(cipherText(ciphered, key, true), text);
        EXPECT_EQ(cipherText("  " + ciphered + "\n", key, true), text);
    }
    EXPECT_EQ(cipherText("", key, false), "");
    EXPECT_EQ(cipherTextWithKey("plain", "", false), "plain");
    EXPECT_EQ(cipherTextWithKey(cipherTextWithKey("a name", "KEY", false), "KEY", true), "a name");
    EXPECT_THROW(cipherText("abc", key, true), std::logic_error);
    EXPECT_THROW(cipherText("ab!=", key, true), std::logic_error);
}

TEST(RegistryLog, LevelTwoKeepsErrorsAndWarningsOnly)
{
    RegistryTestHome home;
    LoggerGuard guard;
    const std::filesystem::path folder = home.root() / "logs";
    std::filesystem::create_directories(folder);
    RegistryTestHome::setNumber(true, "LogLevel", 2);
    RegistryTestHome::setString(true, "LogFile", (folder / "any.txt").string());
    Engine::instance().setUpLogging();
    ASSERT_EQ(StandardLogger::instance().level(), 2u);

    Writer writer;
    writer.log("broken", 1);
    writer.log("odd", 2);
    writer.log("entry", 4);
    writer.log("information", 6);
    writer.log("answer", 7);
    StandardLogger::instance().endLog();
    writer.log("after the end", 1);

    const std::vector<std::string> file = lines(folder / "vt3.log");
    ASSERT_EQ(file.size(), 5u);
    EXPECT_EQ(file[0], "");
    EXPECT_EQ(file[1], "");
    const BlowfishKey& key = StandardLogger::logKey();
    const std::regex head(R"(\[\d{4}-[A-Z][a-z]{2}-\d{2} \d{2}:\d{2}:\d{2}\] \[\d+\])");
    const std::string error = cipherText(file[2], key, true);
    const std::string warning = cipherText(file[3], key, true);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(error, match, head)) << error;
    EXPECT_EQ(match.position(0), 0);
    EXPECT_EQ(error.substr(match.length(0)), "  ERROR: broken");
    ASSERT_TRUE(std::regex_search(warning, match, head));
    EXPECT_EQ(warning.substr(match.length(0)), "    WARNING: odd");
    EXPECT_EQ(cipherText(file[4], key, true), "\n\n[End of log]");
}

TEST(RegistryLog, NoFileWithoutALevel)
{
    for (const bool setZero : {false, true}) {
        RegistryTestHome home;
        LoggerGuard guard;
        if (setZero)
            RegistryTestHome::setNumber(true, "LogLevel", 0);
        Engine::instance().setUpLogging();
        EXPECT_EQ(StandardLogger::instance().level(), 0u);
        Writer().log("nothing", 1);
        EXPECT_FALSE(std::filesystem::exists(home.root() / "Documents" / "Orvelle" / "Vantree" / "vt3.log"));
    }
}

TEST(RegistryLog, InformationIsIndentedByItsLevelInTheUserDataFolder)
{
    RegistryTestHome home;
    LoggerGuard guard;
    RegistryTestHome::setNumber(true, "LogLevel", 7);
    Engine::instance().setUpLogging();
    Writer().log("Engine initialized", 6);
    StandardLogger::instance().endLog();
    const std::vector<std::string> file = lines(home.root() / "Documents" / "Orvelle" / "Vantree" / "vt3.log");
    ASSERT_EQ(file.size(), 4u);
    const std::string line = cipherText(file[2], StandardLogger::logKey(), true);
    EXPECT_NE(line.find("]" + std::string(12, ' ') + "Engine initialized"), std::string::npos) << line;
}
