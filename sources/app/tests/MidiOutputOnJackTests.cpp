// The program's MIDI output on a Jack server of the test's own, as a user
// reaches it from the command line: --midi-out opens a port of another Jack
// client and --clock-out sends MIDI clock there as the master, 24 clocks a
// beat at the rack's tempo, counted in frames of the receiver's cycles. Both
// are kept for the next start, and a receiver is kept by its client and port
// together: another client with a port of that name is not taken for it.

#include "app/tests/ProgramRun.h"
#include "testing/JackTestClient.h"
#include "testing/JackTestServer.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace midi_output_on_jack_tests {

using app_test::ProgramRun;
using testing_support::JackServerScope;
using testing_support::JackTestClient;
using testing_support::JackTestServer;

constexpr const char* kJackDevice = "Jack Audio only (no timeline sync)";
constexpr const char* kProgramKey = "Software\\Orvelle\\Tessaro Application";
constexpr uint8_t kTimingClock = 0xF8;
constexpr uint8_t kSongPosition = 0xF2;
// Clocks a beat at the rack's tempo, 120 BPM.
constexpr uint32_t kClocksPerBeat = 24;
constexpr double kBeatsPerSecond = 2.0;

// A client of the test with one MIDI input, which the program can send to.
struct Receiver {
    explicit Receiver(const std::string& client) : jack(std::make_unique<JackTestClient>(client, 0.0))
    {
        port = jack->addMidiIn("midi_in");
        EXPECT_FALSE(port.empty());
        EXPECT_TRUE(jack->activate());
    }
    std::vector<JackTestClient::ReceivedEvent> with(uint8_t status) const
    {
        std::vector<JackTestClient::ReceivedEvent> found;
        for (const JackTestClient::ReceivedEvent& event : jack->received())
            if (!event.bytes.empty() && event.bytes[0] == status)
                found.push_back(event);
        return found;
    }
    bool waitForClocks(size_t count) const
    {
        return app_test::Eventually([&] { return with(kTimingClock).size() >= count; });
    }
    std::unique_ptr<JackTestClient> jack;
    std::string port;
};

class MidiOutputOnJack : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.start()) << JackTestServer::reason();
        scope_ = std::make_unique<JackServerScope>(server_.name());
    }
    void TearDown() override { scope_.reset(); }

    std::unique_ptr<ProgramRun> Run(const std::vector<std::string>& options, const std::string& name)
    {
        std::vector<std::string> arguments = {"--device", kJackDevice};
        arguments.insert(arguments.end(), options.begin(), options.end());
        auto run = std::make_unique<ProgramRun>(home_.path(), arguments, ProgramRun::Input::kNone, name, server_.name());
        EXPECT_TRUE(run->WaitForOutput("Ctrl-C quits")) << run->out() << run->err();
        return run;
    }
    std::string Listing(const std::string& name)
    {
        ProgramRun list(home_.path(), {"--list-devices"}, ProgramRun::Input::kNone, name, server_.name());
        EXPECT_EQ(list.Wait(), 0) << list.err();
        return list.out();
    }
    const platform::SettingsValue* Saved(const std::string& value)
    {
        store_ = std::make_unique<platform::SettingsStore>(
            (home_.path() / "config" / "Orvelle" / "registry" / "user.settings").string());
        store_->load();
        return store_->find(kProgramKey, value);
    }

    JackTestServer server_;
    std::unique_ptr<JackServerScope> scope_;
    testing_support::TempFolder home_;
    std::unique_ptr<platform::SettingsStore> store_;
};

// Two beats of clocks one rate / 48 frames apart, without drift, after the
// song position the master sends when it starts to lead; kept and sent
// again at the next start without the options.
TEST_F(MidiOutputOnJack, ClockOutSendsTwentyFourClocksABeatToTheOutputAndIsKept)
{
    Receiver ears("clock-ears");
    std::unique_ptr<ProgramRun> run = Run({"--midi-out", ears.port, "--clock-out"}, "clock");
    EXPECT_NE(run->out().find("sending MIDI to " + ears.port), std::string::npos) << run->out();
    EXPECT_NE(run->out().find("sending MIDI clock to the MIDI outputs"), std::string::npos) << run->out();
    ASSERT_TRUE(ears.waitForClocks(2 * kClocksPerBeat + 1)) << run->out() << run->err();
    EXPECT_EQ(run->Signal(SIGINT), 0) << run->err();

    const std::vector<JackTestClient::ReceivedEvent> clocks = ears.with(kTimingClock);
    const std::vector<JackTestClient::ReceivedEvent> positions = ears.with(kSongPosition);
    ASSERT_FALSE(positions.empty()) << "the song position comes when the clock starts to lead";
    EXPECT_LE(int32_t(positions.front().frame - clocks.front().frame), 0);
    const double spacing = double(ears.jack->sampleRate()) / (kBeatsPerSecond * kClocksPerBeat);
    for (size_t i = 1; i < clocks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(double(clocks[i].frame - clocks[i - 1].frame), spacing, 1.0);
        EXPECT_NEAR(double(clocks[i].frame - clocks[0].frame), spacing * double(i), 1.0) << "drift";
    }

    const platform::SettingsValue* clockOut = Saved("midiClockOut");
    ASSERT_NE(clockOut, nullptr);
    EXPECT_EQ(clockOut->number, 1u);
    EXPECT_NE(Listing("list").find("output \"" + ears.port + "\" (saved)"), std::string::npos);

    const size_t before = ears.with(kTimingClock).size();
    std::unique_ptr<ProgramRun> again = Run({}, "again");
    EXPECT_TRUE(ears.waitForClocks(before + kClocksPerBeat)) << again->out() << again->err();
    EXPECT_EQ(again->Signal(SIGINT), 0) << again->err();
}

// A receiver is named by client and port: of two clients whose ports are
// both "midi_in", the one --midi-out named is saved, and after a restart
// with only the other there, that one gets nothing until the saved client
// comes back, which then gets the clock.
TEST_F(MidiOutputOnJack, TheSavedReceiverIsItsClientsPortNotAnyPortOfThatName)
{
    auto first = std::make_unique<Receiver>("ears-a");
    auto second = std::make_unique<Receiver>("ears-b");
    std::unique_ptr<ProgramRun> run = Run({"--midi-out", second->port, "--clock-out"}, "chosen");
    ASSERT_TRUE(second->waitForClocks(kClocksPerBeat)) << run->out() << run->err();
    EXPECT_EQ(run->Signal(SIGINT), 0) << run->err();
    EXPECT_TRUE(first->with(kTimingClock).empty()) << "the client not named";
    const std::string listing = Listing("list");
    EXPECT_NE(listing.find("output \"ears-b:midi_in\" (saved)"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("output \"ears-a:midi_in\" (saved)"), std::string::npos) << listing;

    second.reset();
    first = std::make_unique<Receiver>("ears-a");
    std::unique_ptr<ProgramRun> again = Run({}, "again");
    second = std::make_unique<Receiver>("ears-b");
    EXPECT_TRUE(second->waitForClocks(kClocksPerBeat)) << again->out() << again->err();
    EXPECT_TRUE(first->with(kTimingClock).empty()) << "another client's port of the same name";
    EXPECT_EQ(again->Signal(SIGINT), 0) << again->err();
}

// With "incoming notes" among what the settings send to the outside world,
// the notes a sender plays into the program go on to the MIDI output, each
// on the frame of its cycle it came at.
TEST_F(MidiOutputOnJack, IncomingNotesGoOnToTheOutputOnTheirFrames)
{
    constexpr uint32_t kKeyboardAndIncomingNotes = 1 | 16;
    ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [](platform::SettingsStore& store, const std::string& key) {
        store.set(key, "Locale", platform::SettingsValue::text("en"));
        store.set(key, "midiOutMode", platform::SettingsValue::uint32(kKeyboardAndIncomingNotes));
    }));
    JackTestClient keys("thru-keys");
    ASSERT_FALSE(keys.addMidiOut("out").empty());
    ASSERT_TRUE(keys.activate());
    Receiver ears("thru-ears");
    std::unique_ptr<ProgramRun> run = Run({"--midi-out", ears.port}, "thru");
    // The program opens the sender as it comes; a first note tells it has.
    keys.sendAt(0, 0, {0x90, 40, 1});
    ASSERT_TRUE(app_test::Eventually([&] { return !ears.with(0x90).empty(); }))
        << run->out() << run->err();

    const std::vector<uint32_t> offsets = {0, 1, 17, 100, 255, 33, 2};
    const size_t sentBefore = keys.sent().size();
    const size_t receivedBefore = ears.with(0x90).size();
    for (size_t i = 0; i < offsets.size(); ++i)
        keys.sendAt(0, offsets[i], {0x90, uint8_t(60 + i), 100});
    ASSERT_TRUE(keys.waitSent());
    ASSERT_TRUE(app_test::Eventually([&] { return ears.with(0x90).size() >= receivedBefore + offsets.size(); }));
    EXPECT_EQ(run->Signal(SIGINT), 0) << run->err();

    const std::vector<JackTestClient::SentEvent> sent = keys.sent();
    const std::vector<JackTestClient::ReceivedEvent> notes = ears.with(0x90);
    ASSERT_EQ(notes.size(), receivedBefore + offsets.size()) << "each note once";
    const uint32_t period = ears.jack->bufferSize();
    const int64_t delay = int64_t(notes[receivedBefore].frame) - int64_t(sent[sentBefore].frame);
    EXPECT_GE(delay, 0);
    EXPECT_EQ(delay % int64_t(period), 0) << "a whole number of cycles";
    for (size_t i = 0; i < offsets.size(); ++i) {
        SCOPED_TRACE(i);
        const JackTestClient::ReceivedEvent& note = notes[receivedBefore + i];
        EXPECT_EQ(note.bytes, (std::vector<uint8_t>{0x90, uint8_t(60 + i), 100}));
        EXPECT_EQ(note.offset, offsets[i]);
        EXPECT_EQ(int64_t(note.frame) - int64_t(sent[sentBefore + i].frame), delay);
    }
}

// A name no output has: refused with the outputs there are, nothing played.
TEST_F(MidiOutputOnJack, AnOutputNoPortIsCalledIsRefusedWithTheOutputsThereAre)
{
    Receiver ears("some-ears");
    ProgramRun wrong(home_.path(), {"--device", kJackDevice, "--midi-out", "midi_in"}, ProgramRun::Input::kNone,
                     "wrong", server_.name());
    EXPECT_EQ(wrong.Wait(), 2) << wrong.out();
    EXPECT_NE(wrong.err().find("no MIDI output is called \"midi_in\""), std::string::npos) << wrong.err();
    EXPECT_NE(wrong.err().find("  \"some-ears:midi_in\""), std::string::npos) << wrong.err();
    EXPECT_EQ(wrong.out().find("playing"), std::string::npos) << wrong.out();
}

// Settings of the versions that saved a Jack port by its name alone: the
// entry opens the one port of that name, there at the start or coming
// later, and is saved by client and port from then on.
class FormerEntryOnJack : public MidiOutputOnJack {
protected:
    void ExpectFoundAndSavedAgain(bool receiverFirst)
    {
        ASSERT_TRUE(app_test::StoreProgramSettings(home_.path(), [](platform::SettingsStore& store, const std::string& key) {
            store.set(key, "Locale", platform::SettingsValue::text("en"));
            store.set(key, "midiClockOut", platform::SettingsValue::uint32(1));
            store.set(key, "AB2 MidiDevice0 Name", platform::SettingsValue::text("midi_in"));
            store.set(key, "AB2 MidiDevice0 UID", platform::SettingsValue::text("WinMidi Output midi_in"));
            store.set(key, "AB2 MidiDevice0 PortID", platform::SettingsValue::uint32(0));
            store.set(key, "AB2 MidiDevice0 Type", platform::SettingsValue::uint32(1));
        }));
        std::unique_ptr<Receiver> ears;
        if (receiverFirst)
            ears = std::make_unique<Receiver>("old-ears");
        std::unique_ptr<ProgramRun> run = Run({}, "old");
        if (!receiverFirst)
            ears = std::make_unique<Receiver>("old-ears");
        EXPECT_TRUE(ears->waitForClocks(kClocksPerBeat)) << run->out() << run->err();
        EXPECT_EQ(run->Signal(SIGINT), 0) << run->err();
        std::vector<std::string> outputs;
        for (int n = 0; Saved("AB2 MidiDevice" + std::to_string(n) + " Name") != nullptr; ++n) {
            const std::string entry = "AB2 MidiDevice" + std::to_string(n);
            const platform::SettingsValue* type = Saved(entry + " Type");
            if (type != nullptr && type->number == 1)
                outputs.push_back(Saved(entry + " Name")->bytes);
        }
        EXPECT_EQ(outputs, std::vector<std::string>{"old-ears:midi_in"});
    }
};

TEST_F(FormerEntryOnJack, FindsThePortThereAtTheStart) { ExpectFoundAndSavedAgain(true); }

TEST_F(FormerEntryOnJack, FindsThePortThatComesLater) { ExpectFoundAndSavedAgain(false); }

} // namespace midi_output_on_jack_tests
