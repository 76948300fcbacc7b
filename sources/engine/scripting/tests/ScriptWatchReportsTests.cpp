// A watched variable as the authoring tool's debugger sees it: the script
// plays through the host's render entry, and each report reaches the tool's
// debugging service (a peer program of the tests' own) through the engine's
// debugging client, stamped with the frame where its note is heard.

#include "engine/processing/tests/HostedGroupTest.h"

#include "../../../../libs/scrivo-common/ipc/tests/LinkTestSupport.h"

#include "scrivointegration/ScrivoDebuggingClient.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace script_watch_reports {

constexpr float kRate = 44100.0f;
constexpr int32_t kNoteOn = 3000;
constexpr uint32_t kBuffer = 441;

// What the service got in one "logMessage" of a watch.
struct Watch {
    std::string text;
    int64_t line = 0;
    int64_t engineTimeUs = 0;
    std::optional<uint32_t> variable;
    std::optional<uint32_t> element;
};

int64_t LittleEndian(const msgpack::object& bin)
{
    int64_t value = 0;
    std::memcpy(&value, bin.via.bin.ptr, sizeof value);
    return value;
}

std::vector<Watch> Watches(const std::vector<std::string>& lines)
{
    std::vector<Watch> found;
    for (const std::string& line : lines) {
        if (line.rfind("logMessage ", 0) != 0)
            continue;
        const std::string bytes = link_test::unhex(line.substr(11));
        const msgpack::object_handle handle = msgpack::unpack(bytes.data(), bytes.size());
        const msgpack::object* m = handle.get().via.array.ptr;
        if (m[3].as<int64_t>() != 0 || m[7].is_nil())
            continue;  // a print or a warning
        Watch watch{m[6].as<std::string>(), m[2].as<int64_t>(), LittleEndian(m[5]), m[7].as<uint32_t>(), {}};
        if (!m[8].is_nil())
            watch.element = m[8].as<uint32_t>();
        found.push_back(watch);
    }
    return found;
}

class ScriptWatchReports : public engine_test::HostedGroupTest {
protected:
    void SetUp() override
    {
        HostedGroupTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kRate, Open::kAtHostRate));
        ASSERT_NE(AddZone(sample_signals::Sine(44100, double(kRate), 441.0, 0.25)), nullptr);
        client_ = rack_->GetDebuggingClient();
        ASSERT_NE(client_, nullptr);
        peer_.serve(service_.settings.endpoint.name, 5);
        client_->startLink(service_.settings);
        ASSERT_TRUE(Until([&] { return client_->isConnected(); }));
    }
    void TearDown() override
    {
        client_->stopLink();
        HostedGroupTest::TearDown();
    }

    // Ticks the client as the UI thread does until `done` holds.
    template <class Done>
    bool Until(Done done)
    {
        const auto limit = std::chrono::steady_clock::now() + testing_support::kHangGuard;
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            client_->process();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    std::vector<Watch> Received() const { return Watches(peer_.received()); }

    link_test::OwnService service_{"watch", {5, 0}};
    link_test::PeerProcess peer_{TESSARO_LINK_PEER};
    ov::scrivo::ScrivoDebuggingClient* client_ = nullptr;
};

TEST_F(ScriptWatchReports, TheDebuggerGetsEachWatchedValueAtTheFrameItsNoteIsHeard)
{
    ASSERT_NO_FATAL_FAILURE(CompileScript("on init\n"
                                          "declare $velocity := 1\n"
                                          "declare %keys[128]\n"
                                          "watch_var($velocity)\n"
                                          "watch_array_idx(%keys, 64)\n"
                                          "end on\n"
                                          "on note\n"
                                          "$velocity := $EVENT_VELOCITY\n"  // line 8
                                          "%keys[$EVENT_NOTE] := $EVENT_VELOCITY\n"
                                          "end on\n"));
    // The init callback reports what it left, outside a line.
    ASSERT_TRUE(Until([&] { return Received().size() >= 2; }));
    const std::vector<Watch> init = Received();
    EXPECT_EQ(init[0].text, "$velocity: 1");
    EXPECT_EQ(init[0].line, 0);
    EXPECT_EQ(init[1].text, "%keys[64]: 0");
    EXPECT_EQ(init[1].element, 64u);

    // Two notes in one buffer of the host: only the watched key's element
    // reports, each report stamped with its note's frame.
    const sample_signals::Signal heard =
        Play({{kNoteOn, 0x90, 60, 90}, {kNoteOn + 100, 0x90, 64, 70}}, kNoteOn + 4000, int32_t(kBuffer));
    ASSERT_TRUE(Until([&] { return Received().size() >= 5; }));
    const std::vector<Watch> all = Received();
    const std::vector<Watch> played(all.begin() + 2, all.end());
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(played[0].text, "$velocity: 90");
    EXPECT_EQ(played[0].line, 8);
    EXPECT_FALSE(played[0].element.has_value());
    EXPECT_EQ(played[1].text, "$velocity: 70");
    EXPECT_EQ(played[2].text, "%keys[64]: 70");
    EXPECT_EQ(played[2].line, 9);
    EXPECT_EQ(played[2].element, 64u);
    EXPECT_EQ(played[0].variable, played[1].variable);
    EXPECT_NE(played[0].variable, played[2].variable);

    // The first note is heard from its frame on (the sine starts at 0 there),
    // as the first report says.
    for (int32_t frame = 0; frame < kNoteOn; ++frame)
        ASSERT_EQ(heard[0][size_t(frame)], 0.0f) << frame;
    EXPECT_GT(std::fabs(heard[0][size_t(kNoteOn) + 1]), 1e-3f);
    EXPECT_EQ(played[0].engineTimeUs, std::llround(double(kNoteOn) / kRate * 1e6));
    EXPECT_EQ(played[2].engineTimeUs, std::llround(double(kNoteOn + 100) / kRate * 1e6));
}

// Without the tool the script plays the same and nothing is sent.
TEST_F(ScriptWatchReports, AScriptPlaysTheSameWhileNoDebuggerListens)
{
    client_->stopLink();
    ASSERT_FALSE(client_->isConnected());
    ASSERT_NO_FATAL_FAILURE(CompileScript("on init\ndeclare $v\nwatch_var($v)\nend on\n"
                                          "on note\n$v := $EVENT_VELOCITY\nend on\n"));
    const sample_signals::Signal heard = Play({{kNoteOn, 0x90, 60, 90}}, kNoteOn + 2000, int32_t(kBuffer));
    EXPECT_GT(sample_signals::RmsDb(heard[0], kNoteOn, kNoteOn + 2000), -20.0);
    client_->process();
    EXPECT_TRUE(Received().empty());
}

} // namespace script_watch_reports
