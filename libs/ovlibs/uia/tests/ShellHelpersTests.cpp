/*
 * Checks the helpers that hand paths, links and programs to the desktop, and the wrapper around
 * dynamic libraries. Where something should start, a RecordingOpener is set up first and
 * afterwards gives back the arguments that arrived, one per line, so whole argument lists are
 * compared. Refused input is judged by the return value alone.
 */
#include "uia/DynamicLibrary.h"
#include "uia/ShellHelpers.h"

#include "testing/RecordingOpener.h"

#include <gtest/gtest.h>

#include <string>

namespace shell_helpers_tests {

using testing_support::RecordingOpener;

TEST(ShellHelpers, OpenWithPassesThePathAsOneArgumentNeverToAShell)
{
    RecordingOpener opener;
    // A shell would split this path at the spaces and the semicolon and expand $HOME and the
    // backquotes. Getting it back unchanged on one line shows that it travelled as a single
    // argument.
    const std::string path = "/tmp/my song; rm -rf $HOME `id`.qzi";
    ASSERT_TRUE(OV::UIA::openWith(path));
    EXPECT_EQ(opener.arguments(), path + "\n");

    // Nothing to open, and a name that the opener would take for an option.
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
        // Made anew for each accepted link, so the record compared below belongs to this link.
        RecordingOpener opener;
        ASSERT_TRUE(OV::UIA::openUrl(link)) << link;
        EXPECT_EQ(opener.arguments(), std::string(link) + "\n");
    }
}

TEST(ShellHelpers, ProgramsStartWithTheirParametersAndTheCompanionIsNeverThere)
{
    RecordingOpener opener;
    EXPECT_TRUE(OV::UIA::shellOpen("xdg-open", "one  two"));
    // The two spaces separate the words without leaving an empty argument between them.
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
