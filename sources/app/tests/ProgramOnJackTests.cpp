// The program on a Jack server of the test's own, as a musician meets it:
// it plays to Jack, notes sound on through a period change, the server dies
// and the program plays on elsewhere and says where, the server comes back
// and so does the program; Ctrl-C quits without waiting out a timeout.

#include "app/tests/ProgramRun.h"
#include "testing/JackTestClient.h"
#include "testing/JackTestServer.h"
#include "testing/TempFolder.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

using app_test::Occurrences;
using app_test::ProgramRun;
using testing_support::JackServerScope;
using testing_support::JackTestClient;
using testing_support::JackTestServer;

constexpr const char* kOnJack = "playing on Audio only (no timeline sync) (Jack)";

bool SoundsIn(const std::vector<float>& samples, size_t from, size_t to)
{
    return std::any_of(samples.begin() + long(from), samples.begin() + long(std::min(to, samples.size())),
                       [](float x) { return std::fabs(x) > 1e-3f; });
}

uintmax_t FileSize(const std::filesystem::path& path)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

TEST(ProgramOnJack, PlaysOnJackThroughAPeriodChangeAndLivesThroughTheServerGoingAndComingBack)
{
    JackTestServer server("tessaro-program-" + std::to_string(getpid()));
    ASSERT_TRUE(server.start()) << JackTestServer::reason();
    testing_support::TempFolder home;
    ProgramRun run(home.path(), {app_test::PianoPath()}, ProgramRun::Input::kNone, "jack", server.name());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.WaitForOutput(kOnJack)) << run.out() << run.err();

    {
        JackServerScope scope(server.name());
        JackTestClient keys("program-keys");
        JackTestClient ears("program-ears", 20.0);
        ASSERT_FALSE(keys.addMidiOut("out").empty());
        ASSERT_FALSE(ears.addAudioIn("in").empty());
        ASSERT_TRUE(keys.activate());
        ASSERT_TRUE(ears.activate());
        const auto own = keys.ports("^Orvelle[^:]*:Tessaro$", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
        const auto out = ears.ports("^Orvelle[^:]*:(Output 1|Out 1 - .*)$", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        ASSERT_EQ(own.size(), 1u);
        ASSERT_EQ(out.size(), 1u);
        ASSERT_TRUE(keys.connect("program-keys:out", own[0]));
        ASSERT_TRUE(ears.connect(out[0], "program-ears:in"));

        // A held chord while the period goes to 128 and back.
        ears.startRecording();
        ASSERT_TRUE(ears.waitRecorded(2048));
        keys.sendAt(0, 0, {0x90, 60, 110});
        ASSERT_TRUE(keys.waitSent());
        const uint32_t noteOn = keys.sent().back().frame - ears.recordingStart();
        ASSERT_TRUE(ears.waitRecorded(noteOn + 4800));
        ASSERT_TRUE(keys.setBufferSize(128));
        const uint32_t atSmall = uint32_t(ears.recording(0).size());
        ASSERT_TRUE(ears.waitRecorded(atSmall + 9600));
        keys.sendAt(0, 0, {0x90, 67, 110});
        ASSERT_TRUE(keys.waitSent());
        const uint32_t second = keys.sent().back().frame - ears.recordingStart();
        ASSERT_TRUE(ears.waitRecorded(second + 4800));
        ASSERT_TRUE(keys.setBufferSize(JackTestServer::kPeriod));
        const uint32_t atBack = uint32_t(ears.recording(0).size());
        ASSERT_TRUE(ears.waitRecorded(atBack + 4800));
        const std::vector<float> sound = ears.recording(0);
        EXPECT_TRUE(SoundsIn(sound, noteOn, noteOn + 4800)) << "the note before the change";
        EXPECT_TRUE(SoundsIn(sound, second, second + 4800)) << "a note at 128 frames";
        EXPECT_TRUE(SoundsIn(sound, atBack, atBack + 4800)) << "sound after the period came back";
    }

    // The server dies: the program says where it plays now, and it plays there.
    server.stop(true);
    ASSERT_TRUE(run.WaitForOutput("went away; playing on WAV File Audio Device")) << run.out() << run.err();
    const std::filesystem::path wav = app_test::WavOf(home.path());
    const uintmax_t before = FileSize(wav);
    const auto grows = [&] { return FileSize(wav) > before + 48000; };
    for (int i = 0; i < 3000 && !grows(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(grows()) << "the WAV file records what the program plays";

    // The server comes back: the program is back on it once it lists it.
    ASSERT_TRUE(server.start()) << JackTestServer::reason();
    ASSERT_TRUE(run.WaitForOutput("again")) << run.out() << run.err();
    EXPECT_EQ(Occurrences(run.out(), kOnJack), 2u) << run.out();

    EXPECT_EQ(run.Signal(SIGINT), 0) << run.err();
    EXPECT_EQ(run.err().find("ran out"), std::string::npos) << run.err();
}

// The Jack transport devices tie the song to the Jack transport: asked to
// follow the MIDI clock as well, the program says why not and ends, having
// played and saved nothing; the plain Jack device follows it, and a transport
// device chosen later says that the kept wish to follow is idle there.
TEST(ProgramOnJack, FollowingTheMidiClockIsRefusedOnAJackTransportDevice)
{
    JackTestServer server("tessaro-follow-" + std::to_string(getpid()));
    ASSERT_TRUE(server.start()) << JackTestServer::reason();
    testing_support::TempFolder home;
    for (const char* device : {"Slave timeline synchronization", "Timebase master (try, fallback: slave)"}) {
        SCOPED_TRACE(device);
        ProgramRun refused(home.path(), {"--device", std::string("Jack ") + device, "--follow", "midi"},
                           ProgramRun::Input::kNone, "refused", server.name());
        ASSERT_TRUE(refused.started());
        EXPECT_EQ(refused.Wait(), 2) << refused.out() << refused.err();
        EXPECT_NE(refused.err().find(std::string("--follow midi cannot be used with the Jack device \"") + device),
                  std::string::npos)
            << refused.err();
        EXPECT_EQ(refused.out().find("following the MIDI clock"), std::string::npos) << refused.out();
        EXPECT_EQ(refused.out().find("playing on"), std::string::npos) << refused.out();
    }
    ProgramRun listed(home.path(), {"--list-devices"}, ProgramRun::Input::kNone, "listed", server.name());
    EXPECT_EQ(listed.Wait(), 0) << listed.err();
    EXPECT_EQ(listed.out().find("(saved)"), std::string::npos) << "no device was saved: " << listed.out();

    ProgramRun plain(home.path(), {"--device", "Jack Audio only (no timeline sync)", "--follow", "midi"},
                     ProgramRun::Input::kNone, "plain", server.name());
    ASSERT_TRUE(plain.WaitForOutput(kOnJack)) << plain.out() << plain.err();
    EXPECT_NE(plain.out().find("following the MIDI clock that comes in"), std::string::npos) << plain.out();
    EXPECT_EQ(plain.Signal(SIGINT), 0) << plain.err();

    // The wish to follow is kept; on a transport device the program says it is idle.
    ProgramRun saved(home.path(), {"--device", "Jack Slave timeline synchronization"}, ProgramRun::Input::kNone,
                     "saved", server.name());
    ASSERT_TRUE(saved.WaitForOutput("Ctrl-C quits")) << saved.out() << saved.err();
    EXPECT_NE(saved.out().find("the MIDI clock that comes in is not followed: the Jack device \"Slave timeline "
                               "synchronization\" ties the song to the Jack transport"),
              std::string::npos)
        << saved.out();
    EXPECT_EQ(saved.Signal(SIGINT), 0) << saved.err();
}

} // namespace
