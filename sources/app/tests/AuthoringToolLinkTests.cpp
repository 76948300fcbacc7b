// The program's link with the authoring tool: while a program of the tool's
// name runs, the program finds the tool's debugging service (a peer program
// of the tests' own) and sends it what the instrument's script prints.

#include "app/InstrumentMaker.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/SineBurstWav.h"

#include "../../../libs/scrivo-common/ipc/tests/LinkTestSupport.h"

#include "platform/AudioDriver.h"
#include "platform/Process.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <filesystem>
#include <thread>

namespace {

using link_test::unhex;

using app_test::ProgramRun;

// Source and text of each "logMessage" the peer got.
std::vector<std::pair<std::string, std::string>> scriptMessages(const std::vector<std::string>& lines)
{
    std::vector<std::pair<std::string, std::string>> messages;
    for (const std::string& line : lines) {
        if (line.rfind("logMessage ", 0) != 0)
            continue;
        const std::string bytes = unhex(line.substr(11));
        const msgpack::object_handle handle = msgpack::unpack(bytes.data(), bytes.size());
        const msgpack::object& m = handle.get();
        messages.emplace_back(m.via.array.ptr[0].as<std::string>(), m.via.array.ptr[6].as<std::string>());
    }
    return messages;
}

TEST(AuthoringToolLink, WhileTheToolRunsTheScriptsMessagesReachItsDebuggingService)
{
    testing_support::TempFolder home;
    home.write("tone.wav", app_test::SineBurstWav(44100, 4410, 0, 440.0, 0.3));
    InstrumentSpec instrument;
    instrument.name = "Linked";
    instrument.zones.emplace_back().sample = home.path() / "tone.wav";
    instrument.script = "on init\nset_listener($OV_SIGNAL_TIMER_MS, 50000)\nend on\n"
                        "on listener\nmessage(\"tick from the script\")\nend on\n";
    std::string error;
    const auto file = home.path() / "linked.qzi";
    ASSERT_TRUE(MakeSampleInstrument(file, instrument, error)) << error;

    // The tool, as the process list shows it: a program of its name.
    const std::string prefix = "test" + std::to_string(getpid());
    const auto tool = home.path() / (prefix + ".Quillo Tools");
    std::filesystem::copy_file("/bin/sleep", tool);
    int toolPid = testing_support::spawn({tool.string(), "600"}, testing_support::environmentWith("X", "1"));
    ASSERT_GT(toolPid, 0);
    while (platform::programPathOfProcess(toolPid) != tool.string())
        std::this_thread::yield();

    link_test::PeerProcess peer{TESSARO_LINK_PEER};
    peer.serve("Quillo Tessaro Debugging Service", 5);
    ProgramRun run(home.path(), {"--device", platform::audio::kWavFileDeviceName, file.string()},
                   ProgramRun::Input::kNone, "link", {}, {}, {"TESSARO_AUTHORING_TOOL_PREFIX=" + prefix});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.WaitForOutput("Ctrl-C quits")) << run.out() << run.err();
    ASSERT_TRUE(run.Eventually([&] { return !scriptMessages(peer.received()).empty(); })) << run.err();
    const auto first = scriptMessages(peer.received()).front();
    EXPECT_EQ(first.second, "tick from the script");
    // The instrument by its name in the rack (its file's), then the multi's.
    EXPECT_EQ(first.first, "linked - New (default)");

    kill(toolPid, SIGKILL);
    waitpid(toolPid, nullptr, 0);
    EXPECT_EQ(run.Signal(SIGTERM), 0) << run.out() << run.err();
}

} // namespace
