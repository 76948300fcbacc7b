#include "uia/DynamicLibrary.h"
#include "uia/ShellHelpers.h"

#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace shell_helpers_tests {

// An xdg-open of the test's own first in PATH: it writes each argument it
// got on a line of its own.
class RecordingOpener {
public:
    RecordingOpener()
    {
        script_ = folder_.path() / "xdg-open";
        std::ofstream(script_) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << record().string()
                               << ".part\"\nmv \"" << record().string() << ".part\" \"" << record().string() << "\"\n";
        chmod(script_.c_str(), 0755);
        const char* path = std::getenv("PATH");
        previousPath_ = path != nullptr ? path : "";
        setenv("PATH", (folder_.path().string() + ":" + previousPath_).c_str(), 1);
    }
    ~RecordingOpener() { setenv("PATH", previousPath_.c_str(), 1); }

    std::filesystem::path record() const { return folder_.path() / "arguments"; }
    // The arguments of the one start, once it has written them.
    std::string arguments() const
    {
        for (int i = 0; i < 2000 && !std::filesystem::exists(record()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(record());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    testing_support::TempFolder folder_;
    std::filesystem::path script_;
    std::string previousPath_;
};

TEST(ShellHelpers, OpenWithPassesThePathAsOneArgumentNeverToAShell)
{
    RecordingOpener opener;
    const std::string path = "/tmp/my song; rm -rf $HOME `id`.qzi";
    ASSERT_TRUE(OV::UIA::openWith(path));
    EXPECT_EQ(opener.arguments(), path + "\n");

    EXPECT_FALSE(OV::UIA::openWith(""));
    EXPECT_FALSE(OV::UIA::openWith("--help"));
}

TEST(ShellHelpers, OpenUrlTakesOnlyWebAndMailLinks)
{
    const std::pair<const char*, bool> links[] = {
        {"https://example.com/a?b=c&d", true}, {"HTTP://example.com", true}, {"mailto:info@example.com", true},
        {"file:///etc/passwd", false},          {"javascript:alert(1)", false}, {"/usr/bin/xterm", false},
        {"https://a.com b", false},             {"https://", false},          {"-https://a.com", false},
        {"", false},                            {nullptr, false},
    };
    for (const auto& [link, accepted] : links) {
        if (!accepted) {
            EXPECT_FALSE(OV::UIA::openUrl(link)) << (link ? link : "null");
            continue;
        }
        RecordingOpener opener;
        ASSERT_TRUE(OV::UIA::openUrl(link)) << link;
        EXPECT_EQ(opener.arguments(), std::string(link) + "\n");
    }
}

TEST(ShellHelpers, ProgramsStartWithTheirParametersAndTheCompanionIsNeverThere)
{
    RecordingOpener opener;
    EXPECT_TRUE(OV::UIA::shellOpen("xdg-open", "one  two"));
    EXPECT_EQ(opener.arguments(), "one\ntwo\n");
    EXPECT_FALSE(OV::UIA::shellOpen("", "x"));
    EXPECT_FALSE(OV::UIA::shellOpen(nullptr, nullptr));
    EXPECT_FALSE(OV::UIA::shellOpen("tessaro-no-such-program", nullptr));
    EXPECT_FALSE(OV::UIA::startCompanionApp(nullptr));
    EXPECT_EQ(OV::UIA::readRegistryString(0x8, "Software\\Orvelle\\Portavo", "ExecutablePath"), "");
}

TEST(ShellHelpers, LibrariesLoadWithTheirSymbols)
{
    void* library = OV::UIA::loadLibrary("libm.so.6");
    ASSERT_NE(library, nullptr);
    using Cosine = double (*)(double);
    auto cosine = reinterpret_cast<Cosine>(OV::UIA::getProcAddress(library, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(OV::UIA::getProcAddress(library, "tessaro_no_such_symbol"), nullptr);
    OV::UIA::freeLibrary(library);
    EXPECT_EQ(OV::UIA::loadLibrary("libtessaro-no-such-library.so"), nullptr);
    OV::UIA::freeLibrary(nullptr);
}

} // namespace shell_helpers_tests
