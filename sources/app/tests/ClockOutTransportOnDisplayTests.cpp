// The transport of the MIDI clock the program sends as the master, as a drum
// machine on its MIDI output gets it: the program on a Jack server, its clock
// output switched on by --clock-out or on the MIDI page of the settings, and
// the master panel's play switch pressed in the window. The first press starts
// the song from its beginning (Start), the second stops it where it stands
// (Stop), the third plays on from there (its song position, then Continue),
// the fourth stops it again; each message comes at the start of a cycle and
// the clocks keep their one grid through them all, a clock every 1,000 frames
// at 120 BPM and 48 kHz.

#include "abframework/ui/ListPageControls.h"
#include "abframework/ui/MainSetupForm.h"
#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/ResourceFormSource.h"
#include "testing/BesideProgram.h"
#include "testing/JackTestClient.h"
#include "testing/JackTestServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace clock_out_transport_on_display_tests {

using app_test::ProgramRun;
using app_test::SourceForm;
using app_test::WaitFor;
using testing_support::JackTestClient;
using ReceivedEvent = testing_support::JackTestClient::ReceivedEvent;

constexpr const char* kJackDevice = "Jack Audio only (no timeline sync)";
constexpr uint8_t kSongPosition = 0xF2;
constexpr uint8_t kTimingClock = 0xF8;
constexpr uint8_t kStart = 0xFA;
constexpr uint8_t kContinue = 0xFB;
constexpr uint8_t kStop = 0xFC;
// 24 clocks a beat at the rack's 120 BPM on the server's 48 kHz.
constexpr uint32_t kClockSpacing = testing_support::JackTestServer::kRate / 48;
constexpr size_t kClocksPerBeat = 24;
// The unit of the song position.
constexpr size_t kClocksPerSixteenth = 6;

enum class ClockOutFrom { kCommandLine, kMidiPage };

bool IsTransport(uint8_t status)
{
    return status == kSongPosition || status == kStart || status == kContinue || status == kStop;
}

// The sixteenths a song position pointer carries.
uint32_t SixteenthsOf(const ReceivedEvent& position)
{
    return position.bytes.size() == 3 ? uint32_t(position.bytes[1]) | uint32_t(position.bytes[2]) << 7 : ~0u;
}

class ClockOutTransport : public app_test::ProgramOnDisplayTest, public testing::WithParamInterface<ClockOutFrom> {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded())
            return;
        server_ = testing_support::JackTestServer::shared();
        if (server_ == nullptr)
            GTEST_SKIP() << "no Jack server: " << testing_support::JackTestServer::reason();
        scope_ = std::make_unique<testing_support::JackServerScope>(server_->name());
        ears_ = std::make_unique<JackTestClient>("transport-ears", 0.0);
        port_ = ears_->addMidiIn("midi_in");
        ASSERT_FALSE(port_.empty());
        ASSERT_TRUE(ears_->activate());
    }
    void TearDown() override
    {
        ProgramOnDisplayTest::TearDown();
        ears_.reset();
        scope_.reset();
    }

    size_t Count(uint8_t status) const
    {
        size_t count = 0;
        for (const ReceivedEvent& event : ears_->received())
            count += !event.bytes.empty() && event.bytes[0] == status ? 1 : 0;
        return count;
    }
    bool WaitForCount(uint8_t status, size_t count) const
    {
        return WaitFor([&] { return Count(status) >= count || !run_->running(); }) && Count(status) >= count;
    }
    // F4 into the window, until the panel is drawn.
    void ShowTheMasterPanel()
    {
        Xdo({"windowfocus", "--sync", window_});
        const std::vector<uint32_t> before = app_test::WithoutLoadReadOuts(WindowShot());
        Xdo({"key", "F4"});
        ASSERT_TRUE(WaitFor([&] { return app_test::WithoutLoadReadOuts(WindowShot()) != before; }))
            << "the master panel does not show";
    }
    // File, "Audio and MIDI Settings...", the MIDI page, its outputs, the
    // "MIDI clock out" switch and OK, clicked where the forms put them.
    void SwitchClockOutOnTheMidiPage()
    {
        using OV::AB::ListPageControls;
        using OV::AB::MainSetupForm;
        const std::string resources = testing_support::besideProgramText(TESSARO_APP_RESOURCES);
        const SourceForm main = SourceForm::Read(resources + "/settings.txt", MainSetupForm::kFormId);
        const SourceForm list = SourceForm::Read(resources + "/settingslist.txt", ListPageControls::kFormId);
        for (const int id : {MainSetupForm::kPagesId, MainSetupForm::kMidiTabId, MainSetupForm::kOkId})
            ASSERT_EQ(main.controls.count(id), 1u) << "control " << id;
        for (const int id : {ListPageControls::kOutputsId, ListPageControls::kClockOutId})
            ASSERT_EQ(list.controls.count(id), 1u) << "control " << id;
        std::string dialog;
        ASSERT_NO_FATAL_FAILURE(app_test::OpenTheFileMenu(*x_, window_));
        ASSERT_NO_FATAL_FAILURE(app_test::ChooseAudioAndMidiSettings(*x_, *run_, window_, dialog));
        // A click before the dialog is shown and painted is lost.
        ASSERT_TRUE(app_test::WaitUntilViewable(*x_, dialog));
        app_test::SettledShot([&] { return app_test::ReadXwd(x_->output({"xwd", "-id", dialog, "-silent"})); });
        const auto click = [&](int x, int y) {
            Xdo({"mousemove", "--window", dialog, std::to_string(x), std::to_string(y), "click", "1"});
        };
        const SourceForm::Control& pages = main.controls.at(MainSetupForm::kPagesId);
        const auto onPage = [&](int id) {
            click(pages.left + list.controls.at(id).centreX(), pages.top + list.controls.at(id).centreY());
        };
        const auto onDialog = [&](int id) { click(main.controls.at(id).centreX(), main.controls.at(id).centreY()); };
        onDialog(MainSetupForm::kMidiTabId);
        onPage(ListPageControls::kOutputsId);
        onPage(ListPageControls::kClockOutId);
        onDialog(MainSetupForm::kOkId);
        ASSERT_TRUE(WaitFor([&] { return testing_support::findWindowByTitle(*x_, "Audio and MIDI Settings").empty(); }));
    }

    testing_support::JackTestServer* server_ = nullptr;
    std::unique_ptr<testing_support::JackServerScope> scope_;
    std::unique_ptr<JackTestClient> ears_;
    std::string port_;
};

TEST_P(ClockOutTransport, ThePlaySwitchStartsStopsAndContinuesTheSongOnTheClocksGrid)
{
    if (SetUpEnded())
        return;
    std::vector<std::string> arguments = {"--device", kJackDevice, "--midi-out", port_};
    if (GetParam() == ClockOutFrom::kCommandLine)
        arguments.emplace_back("--clock-out");
    run_ = std::make_unique<ProgramRun>(home_.path(), arguments, ProgramRun::Input::kNone, "transport",
                                        server_->name(), x_->display());
    ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    if (GetParam() == ClockOutFrom::kMidiPage) {
        ASSERT_NO_FATAL_FAILURE(SwitchClockOutOnTheMidiPage());
    }
    ASSERT_TRUE(WaitForCount(kTimingClock, 1)) << "no MIDI clock\n" << run_->out() << run_->err();
    ASSERT_NO_FATAL_FAILURE(ShowTheMasterPanel());

    // Two beats of clocks before each press; each press waits for its message.
    size_t starts = 0;
    size_t stops = 0;
    for (const uint8_t expected : {kStart, kStop, kContinue, kStop}) {
        SCOPED_TRACE(int(expected));
        ASSERT_TRUE(WaitForCount(kTimingClock, Count(kTimingClock) + 2 * kClocksPerBeat)) << run_->err();
        ClickOn(app_test::kMasterPlaySwitchX, app_test::kMasterPlaySwitchY);
        const bool starting = expected != kStop;
        const size_t count = starting ? ++starts : ++stops;
        ASSERT_TRUE(WaitFor([&] { return Count(kStart) + Count(kContinue) >= starts && Count(kStop) >= stops; }))
            << (starting ? "no Start or Continue" : "no Stop") << " after the press\n"
            << run_->out() << run_->err();
        EXPECT_EQ(Count(expected), starting ? 1u : count);
    }
    ASSERT_TRUE(WaitForCount(kTimingClock, Count(kTimingClock) + 2)) << run_->err();
    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();

    const std::vector<ReceivedEvent> events = ears_->received();
    std::vector<size_t> transport;
    std::vector<size_t> clocks;
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].bytes.empty())
            continue;
        if (IsTransport(events[i].bytes[0]))
            transport.push_back(i);
        else if (events[i].bytes[0] == kTimingClock)
            clocks.push_back(i);
    }
    // The song position the clock sends as it begins to lead, then the presses'.
    std::vector<uint8_t> statuses;
    for (const size_t i : transport)
        statuses.push_back(events[i].bytes[0]);
    ASSERT_EQ(statuses, (std::vector<uint8_t>{kSongPosition, kSongPosition, kStart, kStop, kSongPosition, kContinue,
                                              kStop}));
    const ReceivedEvent& startPosition = events[transport[1]];
    const ReceivedEvent& start = events[transport[2]];
    const ReceivedEvent& resumePosition = events[transport[4]];
    const ReceivedEvent& resume = events[transport[5]];
    for (const size_t i : transport) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].offset, 0u) << "a transport message at the start of its cycle";
    }
    EXPECT_EQ(SixteenthsOf(startPosition), 0u);
    EXPECT_EQ(startPosition.frame, start.frame);
    EXPECT_EQ(resumePosition.frame, resume.frame);

    // One grid of clocks from the first to the last, whatever the transport did.
    for (size_t c = 1; c < clocks.size(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_NEAR(double(events[clocks[c]].frame - events[clocks[c - 1]].frame), double(kClockSpacing), 1.0);
    }
    const auto firstClockAfter = [&](size_t index) {
        for (const size_t c : clocks)
            if (c > index)
                return events[c];
        return ReceivedEvent{};
    };
    for (const size_t at : {transport[2], transport[5]}) {
        SCOPED_TRACE(at);
        const ReceivedEvent next = firstClockAfter(at);
        EXPECT_GE(next.frame, events[at].frame);
        EXPECT_LT(next.frame - events[at].frame, kClockSpacing) << "the song's first clock is the grid's next";
    }
    // The stop parks the song after the clocks it played; playing on resumes
    // at the next sixteenth from there.
    size_t played = 0;
    for (const size_t c : clocks)
        played += c > transport[2] && c < transport[3] ? 1 : 0;
    EXPECT_GE(played, 2 * kClocksPerBeat);
    EXPECT_EQ(SixteenthsOf(resumePosition), (played + kClocksPerSixteenth - 1) / kClocksPerSixteenth);
}

INSTANTIATE_TEST_SUITE_P(Switched, ClockOutTransport,
                         testing::Values(ClockOutFrom::kCommandLine, ClockOutFrom::kMidiPage),
                         [](const testing::TestParamInfo<ClockOutFrom>& info) {
                             return info.param == ClockOutFrom::kCommandLine ? "ByTheCommandLine" : "OnTheMidiPage";
                         });

} // namespace clock_out_transport_on_display_tests
