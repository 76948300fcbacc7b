// The program on a Jack server as a musician plays it: notes from another
// client land on their frame, the period may change under a held note, the
// transport is followed or led, and the program shows itself as one client.

#include "ab/MasterClock.h"
#include "abframework/JackAudioDevice.h"
#include "abframework/JackCycleClock.h"
#include "abframework/JackTransportDevices.h"

#include "JackHostRig.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using abframework_testing::JackHostTest;
using abframework_testing::NoteStepInstrument;
using abframework_testing::OnsetLatencies;
using OV::HAF::JackAudioDevice;
using OV::HAF::WinMidiDriver;
using testing_support::JackTestClient;

// Restores the shared server's period after a test changed it.
class PeriodScope {
public:
    explicit PeriodScope(JackTestClient& client) : client_(client) {}
    ~PeriodScope() { client_.setBufferSize(testing_support::JackTestServer::kPeriod); }

private:
    JackTestClient& client_;
};

class JackHostPlaying : public JackHostTest {
protected:
    void SetUp() override
    {
        JackHostTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_NO_FATAL_FAILURE(OpenHost());
        ASSERT_NO_FATAL_FAILURE(PlayOn(JackAudioDevice::kPlainName));
        ASSERT_NO_FATAL_FAILURE(StartMidi(WinMidiDriver::kJackVirtualInputName));
        keys_ = std::make_unique<JackTestClient>("onset-keys");
        ears_ = std::make_unique<JackTestClient>("onset-ears", 12.0);
        ASSERT_FALSE(keys_->addMidiOut("out").empty());
        ASSERT_FALSE(ears_->addAudioIn("in").empty());
        ASSERT_TRUE(keys_->activate());
        ASSERT_TRUE(ears_->activate());
        const std::string own = OurPort(*keys_, "Tessaro", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
        const std::string out = OurPort(*ears_, "Out 1 - .*", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        ASSERT_FALSE(own.empty());
        ASSERT_FALSE(out.empty());
        // Sender, program, recorder: one cycle carries a note all the way.
        ASSERT_TRUE(keys_->connect("onset-keys:out", own));
        ASSERT_TRUE(ears_->connect(out, "onset-ears:in"));
    }

    void SetPeriod(uint32_t frames)
    {
        ASSERT_TRUE(keys_->setBufferSize(frames));
        ASSERT_TRUE(PumpUntil([&] { return host_->getBlockSize() == frames; })) << host_->getBlockSize();
    }

    // Plays a note-on at each offset (and its note-off half a period into
    // the next cycle) and returns the frames from each note-on to its onset,
    // -1 for a note that made none. A note during whose measurement the
    // server reported an xrun is measured again, up to five times in all.
    std::vector<int64_t> MeasureLatencies(const std::vector<uint32_t>& offsets, uint32_t period)
    {
        std::vector<int64_t> latencies;
        ears_->startRecording();
        if (!ears_->waitRecorded(period * 2)) {
            ADD_FAILURE() << "nothing recorded";
            return latencies;
        }
        for (uint32_t offset : offsets) {
            int64_t latency = -1;
            for (int attempt = 0; attempt < 5; ++attempt) {
                const uint32_t xruns = keys_->xruns() + ears_->xruns();
                keys_->sendAt(0, offset, {0x90, 60, 100});
                keys_->sendAt(0, period / 2, {0x80, 60, 0});
                EXPECT_TRUE(keys_->waitSent());
                const std::vector<JackTestClient::SentEvent> sent = keys_->sent();
                const uint32_t noteOn = sent[sent.size() - 2].frame;
                EXPECT_TRUE(ears_->waitRecorded(sent.back().frame - ears_->recordingStart() + period * 3));
                latency = OnsetLatencies(ears_->recording(0), ears_->recordingStart(), {noteOn}, period * 3)[0].value_or(-1);
                if (keys_->xruns() + ears_->xruns() == xruns)
                    break;
            }
            latencies.push_back(latency);
        }
        return latencies;
    }

    std::unique_ptr<JackTestClient> keys_;
    std::unique_ptr<JackTestClient> ears_;
};

TEST_F(JackHostPlaying, EveryNoteLandsOnItsOffsetPlusOneFixedLatencyAt256And64Frames)
{
    PeriodScope restore(*keys_);
    for (const uint32_t period : {256u, 64u}) {
        SCOPED_TRACE(period);
        ASSERT_NO_FATAL_FAILURE(SetPeriod(period));
        std::vector<uint32_t> offsets;
        for (uint32_t offset : {0u, 1u, 17u, 100u, 255u})
            offsets.push_back(std::min(offset, period - 1));
        offsets.push_back(period / 3);
        const std::vector<int64_t> latencies = MeasureLatencies(offsets, period);
        ASSERT_EQ(latencies.size(), offsets.size());
        for (size_t i = 0; i < latencies.size(); ++i)
            EXPECT_EQ(latencies[i], latencies[0]) << "offset " << offsets[i];
        EXPECT_GE(latencies[0], 0);
        // One cycle carries the note through sender, program and recorder.
        EXPECT_EQ(latencies[0], 0);
    }
}

TEST_F(JackHostPlaying, AHeldNoteSoundsOnThroughPeriodChangesAndNotesKeepTheirFrame)
{
    PeriodScope restore(*keys_);
    ears_->startRecording();
    ASSERT_TRUE(ears_->waitRecorded(1024));
    keys_->sendAt(0, 10, {0x90, 60, 100});
    ASSERT_TRUE(keys_->waitSent());
    const uint32_t noteOn = keys_->sent().back().frame;
    for (const uint32_t period : {128u, 64u, 512u, 256u})
        ASSERT_NO_FATAL_FAILURE(SetPeriod(period));
    const uint32_t recorded = uint32_t(ears_->recording(0).size());
    ASSERT_TRUE(ears_->waitRecorded(recorded + 4096));
    keys_->sendAt(0, 10, {0x80, 60, 0});
    ASSERT_TRUE(keys_->waitSent());
    const uint32_t noteOff = keys_->sent().back().frame;
    ASSERT_TRUE(ears_->waitRecorded(noteOff - ears_->recordingStart() + 1024));

    // The server stops its cycles while it changes the period: the frames on
    // either side of a change follow each other with the note still held.
    const std::vector<float> sound = ears_->recording(0);
    const uint32_t from = noteOn - ears_->recordingStart();
    const uint32_t to = noteOff - ears_->recordingStart();
    const auto silent = std::count_if(sound.begin() + from, sound.begin() + to,
                                      [](float x) { return x != NoteStepInstrument::kLevel; });
    EXPECT_EQ(silent, 0) << "frames without the note between its on and off";
    EXPECT_EQ(sound[to - 1], NoteStepInstrument::kLevel);
    EXPECT_EQ(sound[to], 0.0f);
    EXPECT_EQ(host_->getBlockSize(), 256u);
}

} // namespace

namespace {

using OV::HAF::JackMasterClockAudioDevice;
using OV::HAF::JackSlaveClockAudioDevice;
using testing_support::JackServerScope;
using testing_support::JackTestServer;

TEST_F(JackHostTest, TheProgramIsOneClientWithPortsOnlyForWhatItUses)
{
    JackTestClient watcher("client-watcher");
    ASSERT_TRUE(watcher.activate());
    ASSERT_NO_FATAL_FAILURE(OpenHost());
    ASSERT_NO_FATAL_FAILURE(PlayOn(JackAudioDevice::kPlainName));
    ASSERT_NO_FATAL_FAILURE(StartMidi(WinMidiDriver::kJackVirtualInputName));
    ASSERT_TRUE(PumpUntil([&] { return !watcher.clientChanges().empty(); }));
    // Whatever the MIDI driver and the devices did meanwhile.
    const uint64_t buffers = instrument_->buffers.load();
    ASSERT_TRUE(PumpUntil([&] { return instrument_->buffers.load() > buffers + 20; }));
    EXPECT_EQ(watcher.clientChanges(), std::vector<std::string>{"+Orvelle"});
    const std::vector<std::string> ports = watcher.ports("^Orvelle:", nullptr, 0);
    EXPECT_EQ(ports, (std::vector<std::string>{"Orvelle:Out 1 - Out 1 L", "Orvelle:Out 2 - Out 1 R", "Orvelle:Tessaro"}));
}

// Says what it plays on each output: the names the test gives, nothing on
// the others; and, as the rack does for its output section, has a stereo bus
// for each pair of them only.
class DescribedOutputsInstrument : public NoteStepInstrument {
public:
    using NoteStepInstrument::NoteStepInstrument;
    bool getOutputBusInfo(int32_t bus, OV::AB::BusInfo& info) override
    {
        return 2 * size_t(bus) < names.size() && NoteStepInstrument::getOutputBusInfo(bus, info);
    }
    bool describeOutputChannel(int32_t channel, std::string& name) override
    {
        const auto found = names.find(channel);
        name = found != names.end() ? found->second : std::string();
        return found != names.end();
    }
    // The UI thread's, which is the test's.
    std::map<int32_t, std::string> names;
};

// Of the host's sixteen outputs, ports exist for those the instrument plays
// on, named after what plays there: they come and go with it (the buses
// behind them too), and a port keeps its connections when what plays there
// takes another name.
TEST_F(JackHostTest, PortsComeGoAndAreNamedWithWhatTheInstrumentPlays)
{
    JackTestClient watcher("port-watcher");
    ASSERT_FALSE(watcher.addAudioIn("in").empty());
    ASSERT_TRUE(watcher.activate());
    ASSERT_NO_FATAL_FAILURE(OpenHost<DescribedOutputsInstrument>(16));
    auto& instrument = *static_cast<DescribedOutputsInstrument*>(instrument_);
    instrument.names = {{0, "st. 1 L"}, {1, "st. 1 R"}};
    ASSERT_NO_FATAL_FAILURE(PlayOn(JackAudioDevice::kPlainName));
    using Names = std::vector<std::string>;
    const auto shows = [&](const Names& expected) {
        return PumpUntil([&] {
            Names ports = watcher.ports("^Orvelle:Out ", nullptr, 0);
            std::sort(ports.begin(), ports.end());
            return ports == expected;
        });
    };
    ASSERT_TRUE(shows({"Orvelle:Out 1 - st. 1 L", "Orvelle:Out 2 - st. 1 R"}));
    ASSERT_TRUE(watcher.connect("Orvelle:Out 1 - st. 1 L", "port-watcher:in"));

    instrument.names = {{0, "first L"}, {1, "first R"}, {2, "second L"}, {3, "second R"}};
    host_->followInstrumentOutputs();
    EXPECT_TRUE(shows({"Orvelle:Out 1 - first L", "Orvelle:Out 2 - first R", "Orvelle:Out 3 - second L",
                       "Orvelle:Out 4 - second R"}));
    EXPECT_TRUE(watcher.connected("Orvelle:Out 1 - first L", "port-watcher:in"));

    instrument.names = {{0, "first L"}, {1, "first R"}};
    host_->followInstrumentOutputs();
    EXPECT_TRUE(shows({"Orvelle:Out 1 - first L", "Orvelle:Out 2 - first R"}));
    EXPECT_EQ(host_->getOutputMap()[2], -1);
}

TEST_F(JackHostTest, TheServerGoingAwayWithdrawsItsDevicesAndItsReturnPlaysOnAgain)
{
    JackTestServer server;
    ASSERT_TRUE(server.start()) << JackTestServer::reason();
    JackServerScope scope(server.name());
    ASSERT_NO_FATAL_FAILURE(OpenHost());
    ASSERT_NO_FATAL_FAILURE(PlayOn(JackAudioDevice::kPlainName));
    ASSERT_NO_FATAL_FAILURE(StartMidi(WinMidiDriver::kJackVirtualInputName));

    server.stop(true);
    ASSERT_TRUE(PumpUntil([&] { return Device(JackAudioDevice::kPlainName) == nullptr; }));
    EXPECT_TRUE(host_->hasNoDevice());
    EXPECT_EQ(host_->getCurrentDevice().getDeviceName(), JackAudioDevice::kPlainName);
    ASSERT_TRUE(PumpUntil([&] { return MidiSlot(WinMidiDriver::kJackVirtualInputName)->isOpen() == false; }));

    ASSERT_TRUE(server.start()) << JackTestServer::reason();
    // The current device came back under its names: open, running, routed.
    ASSERT_TRUE(PumpUntil([&] { return host_->isDeviceRunning(); }));
    const uint64_t buffers = instrument_->buffers.load();
    ASSERT_TRUE(PumpUntil([&] { return instrument_->buffers.load() > buffers + 4; }));
    ASSERT_TRUE(PumpUntil([&] { return MidiSlot(WinMidiDriver::kJackVirtualInputName)->isRunning(); }));
    JackTestClient ears("returned-ears");
    EXPECT_EQ(ears.ports("^Orvelle:", nullptr, 0),
              (std::vector<std::string>{"Orvelle:Out 1 - Out 1 L", "Orvelle:Out 2 - Out 1 R", "Orvelle:Tessaro"}));
}

// A song position as quarters, for comparing with Jack's bar, beat and tick.
double Quarters(const OV::AB::TimeInfo& info) { return info.position.quarters; }

TEST_F(JackHostTest, TheSlaveDeviceFollowsTheTransportAnotherClientStartsAndLocates)
{
    JackTestClient conductor("conductor");
    ASSERT_TRUE(conductor.activate());
    ASSERT_TRUE(conductor.becomeTimebaseMaster(120.0));
    conductor.transportStop();
    ASSERT_NO_FATAL_FAILURE(OpenHost());
    ASSERT_NO_FATAL_FAILURE(PlayOn(JackSlaveClockAudioDevice::kName));
    auto* clock = dynamic_cast<OV::AB::MasterClock*>(host_->masterClock());
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->getSyncMode(), OV::AB::SyncMode::Slave);

    // Two seconds at 120: bar 2, beat 1, four quarters in.
    conductor.transportLocate(2 * JackTestServer::kRate);
    OV::AB::TimeInfo info;
    ASSERT_TRUE(PumpUntil([&] {
        info = instrument_->timeInfo();
        return info.position.beat == 4 && info.position.tick == 0;
    })) << Quarters(info);
    EXPECT_EQ(info.flags & 2u, 0u);
    EXPECT_EQ(info.tempo, 120.0f);
    EXPECT_EQ(info.numerator, 4);

    conductor.transportStart();
    ASSERT_TRUE(PumpUntil([&] {
        info = instrument_->timeInfo();
        return (info.flags & 2u) != 0 && info.position.beat >= 5;
    })) << Quarters(info);
    conductor.transportStop();
    ASSERT_TRUE(PumpUntil([&] {
        info = instrument_->timeInfo();
        return (info.flags & 2u) == 0;
    }));
    // Stopped, the song stands where Jack's position is.
    const JackTestClient::Transport jack = conductor.transport();
    ASSERT_TRUE(jack.barBeatTick);
    const double jackQuarters = (jack.bar - 1) * 4.0 + (jack.beat - 1) + jack.tick / jack.ticksPerBeat;
    ASSERT_TRUE(PumpUntil([&] {
        info = instrument_->timeInfo();
        return std::abs(Quarters(info) - jackQuarters) < 1e-6;
    })) << Quarters(info) << " against " << jackQuarters;
}

TEST_F(JackHostTest, TheMasterDeviceLeadsJacksTransportAndGivesBackTheClockItReplaced)
{
    JackTestClient listener("listener");
    ASSERT_TRUE(listener.activate());
    listener.transportStop();
    ASSERT_NO_FATAL_FAILURE(OpenHost());
    OV::AB::SyncedClock* before = host_->masterClock();
    ASSERT_NO_FATAL_FAILURE(PlayOn(JackMasterClockAudioDevice::kName));
    auto* clock = dynamic_cast<OV::AB::MasterClock*>(host_->masterClock());
    ASSERT_NE(clock, nullptr);
    ASSERT_NE(host_->masterClock(), before);
    EXPECT_EQ(clock->getSyncMode(), OV::AB::SyncMode::Master);

    clock->start();
    JackTestClient::Transport jack;
    ASSERT_TRUE(PumpUntil([&] {
        jack = listener.transport();
        return jack.rolling && jack.barBeatTick && jack.bar >= 2;
    })) << jack.bar;
    EXPECT_EQ(jack.beatsPerBar, 4.0f);
    EXPECT_EQ(jack.ticksPerBeat, 240000.0);
    EXPECT_EQ(jack.beatsPerMinute, 120.0);
    clock->stop(true);
    ASSERT_TRUE(PumpUntil([&] { return !listener.transport().rolling; }));

    host_->chooseAudioDevice(Device(JackAudioDevice::kPlainName));
    EXPECT_EQ(host_->masterClock(), before);
}

// Jack's bar, beat and tick as quarter notes in 4/4.
double JackQuarters(const JackTestClient::Transport& jack)
{
    return (jack.bar - 1) * 4.0 + (jack.beat - 1) + jack.tick / jack.ticksPerBeat;
}

// Another client locates the transport the program leads: stopped, every
// client reads the bar of the new frame at once, and so does the song; rolling,
// bar, beat and tick go on from there, within one MIDI clock of the frame.
TEST_F(JackHostTest, TheMasterDeviceFollowsARelocationByAnotherClient)
{
    JackTestClient listener("locator");
    ASSERT_TRUE(listener.activate());
    listener.transportStop();
    ASSERT_NO_FATAL_FAILURE(OpenHost());
    ASSERT_NO_FATAL_FAILURE(PlayOn(JackMasterClockAudioDevice::kName));
    auto* clock = dynamic_cast<OV::AB::MasterClock*>(host_->masterClock());
    ASSERT_NE(clock, nullptr);
    ASSERT_EQ(clock->getSyncMode(), OV::AB::SyncMode::Master);
    // At 120 BPM in 4/4 a bar is 96000 frames.
    constexpr uint32_t kBar = 2 * JackTestServer::kRate;

    // Played into bar 2, then stopped there.
    clock->start();
    JackTestClient::Transport jack;
    ASSERT_TRUE(PumpUntil([&] {
        jack = listener.transport();
        return jack.rolling && jack.barBeatTick && jack.bar >= 2;
    })) << jack.bar;
    clock->stop(false);
    ASSERT_TRUE(PumpUntil([&] { return !listener.transport().rolling; }));

    listener.transportLocate(5 * kBar);
    ASSERT_TRUE(PumpUntil([&] {
        jack = listener.transport();
        return jack.frame == 5 * kBar;
    })) << jack.frame;
    // The instrument plays at the song's new place too.
    OV::AB::TimeInfo info;
    ASSERT_TRUE(PumpUntil([&] {
        jack = listener.transport();
        info = instrument_->timeInfo();
        return jack.bar == 6 && info.position.beat == 20;
    })) << "bar " << jack.bar << ", beat " << jack.beat << ", song at " << Quarters(info);
    EXPECT_EQ(jack.beat, 1);
    EXPECT_EQ(jack.tick, 0);
    EXPECT_EQ(info.position.tick, 0u);

    // Rolling from bar 6, located to bar 3: the bar follows the frame.
    clock->start();
    ASSERT_TRUE(PumpUntil([&] { return listener.transport().rolling; }));
    listener.transportLocate(2 * kBar);
    ASSERT_TRUE(PumpUntil([&] {
        jack = listener.transport();
        return jack.rolling && jack.frame >= 2 * kBar && jack.frame < 3 * kBar && jack.bar == 3;
    })) << "frame " << jack.frame << ", bar " << jack.bar;
    // Read in one cycle: the frame and the bar, beat and tick of one position.
    jack = listener.transport();
    const double framesQuarters = double(jack.frame) / JackTestServer::kRate * 2.0;
    EXPECT_NEAR(JackQuarters(jack), framesQuarters, 1.0 / 24.0) << "frame " << jack.frame;
    clock->stop(true);
}

TEST_F(JackHostTest, TheMasterDeviceFollowsWhenAnotherClientIsTimebaseMaster)
{
    JackTestClient conductor("other-master");
    ASSERT_TRUE(conductor.activate());
    ASSERT_TRUE(conductor.becomeTimebaseMaster(90.0));
    ASSERT_NO_FATAL_FAILURE(OpenHost());
    ASSERT_NO_FATAL_FAILURE(PlayOn(JackMasterClockAudioDevice::kName));
    auto* clock = dynamic_cast<OV::AB::MasterClock*>(host_->masterClock());
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->getSyncMode(), OV::AB::SyncMode::Slave);
    OV::AB::TimeInfo info;
    ASSERT_TRUE(PumpUntil([&] {
        info = instrument_->timeInfo();
        return info.tempo == 90.0f;
    }));
}

} // namespace

#include "abframework/JackDriver.h"
#include "RecordingAudioEngine.h"

namespace {

TEST(JackDriver, ListsNothingWithoutAServerAndOnlyThePlainDeviceForAnEngineWithoutAClock)
{
    TESSARO_REQUIRE_JACK();
    OV::HAF::testsupport::RecordingAudioEngine engine;
    {
        testing_support::JackServerScope nowhere("tessaro-no-such-server");
        OV::HAF::JackDriver driver(&engine);
        EXPECT_FALSE(driver.scanDevices());
        EXPECT_EQ(driver.getClient(), nullptr);
        EXPECT_TRUE(engine.added.empty());
    }
    OV::HAF::JackDriver driver(&engine);
    ASSERT_TRUE(driver.scanDevices());
    EXPECT_EQ(engine.added, std::vector<std::string>{JackAudioDevice::kPlainName});
    EXPECT_EQ(driver.getSlaveDevice(), nullptr);
    driver.releaseDevices();
    EXPECT_EQ(engine.removed, std::vector<std::string>{JackAudioDevice::kPlainName});
}

} // namespace

#include "ab/MasterClockMidi.h"

namespace {

TEST_F(JackHostTest, NotesAndClocksSentToAJackOutputArriveOnTheirFrames)
{
    JackTestClient synth("synth");
    ASSERT_FALSE(synth.addMidiIn("notes in").empty());
    ASSERT_TRUE(synth.activate());
    ASSERT_NO_FATAL_FAILURE(OpenHost());
    ASSERT_NO_FATAL_FAILURE(PlayOn(JackAudioDevice::kPlainName));
    ASSERT_NO_FATAL_FAILURE(StartMidi("synth:notes in"));

    // Notes the rack sends at chosen frames of one buffer each.
    const std::vector<uint32_t> offsets = {0, 1, 17, 100, 255};
    for (uint32_t offset : offsets) {
        const OV::AB::MidiEvent note = OV::AB::MidiEvent::makeShort(offset, -1, 0x90, uint8_t(60 + offset % 12), 100);
        ASSERT_TRUE(host_->sendMidiEvent(&note));
        const uint64_t buffers = instrument_->buffers.load();
        ASSERT_TRUE(PumpUntil([&] { return instrument_->buffers.load() > buffers + 1; }));
    }
    ASSERT_TRUE(PumpUntil([&] { return synth.received().size() >= offsets.size(); }));
    const std::vector<JackTestClient::ReceivedEvent> notes = synth.received();
    ASSERT_EQ(notes.size(), offsets.size());
    for (size_t i = 0; i < offsets.size(); ++i) {
        SCOPED_TRACE(offsets[i]);
        EXPECT_EQ(notes[i].bytes[0], 0x90);
        EXPECT_EQ(notes[i].offset, offsets[i]);
    }

    // MIDI clock as master: at 120 BPM and 48 kHz every 1000 frames exactly.
    auto* clock = dynamic_cast<OV::AB::MasterClockMidi*>(host_->masterClock());
    ASSERT_NE(clock, nullptr);
    clock->setSyncMode(int32_t(OV::AB::SyncMode::Master));
    auto clocks = [&] {
        std::vector<uint32_t> frames;
        for (const JackTestClient::ReceivedEvent& event : synth.received())
            if (event.bytes == std::vector<uint8_t>{0xF8})
                frames.push_back(event.frame);
        return frames;
    };
    ASSERT_TRUE(PumpUntil([&] { return clocks().size() >= 97; }));
    const std::vector<uint32_t> frames = clocks();
    for (size_t k = 1; k < frames.size(); ++k)
        EXPECT_EQ(frames[k] - frames[k - 1], 1000u) << "clock " << k;
}

} // namespace

namespace {

// How far the dummy server's sample clock may run from the host clock.
constexpr double kDummyClockDrift = 600e-6;

// Another client's MIDI clock, sent on exact frames into the program's own
// port: the transport follows its tempo, its start, stop, continue and song
// position.
TEST_F(JackHostTest, TheTransportFollowsAMidiClockFromAnotherClient)
{
    JackTestClient drummer("drum-machine");
    ASSERT_FALSE(drummer.addMidiOut("clock").empty());
    ASSERT_TRUE(drummer.activate());
    ASSERT_NO_FATAL_FAILURE(OpenHost());
    ASSERT_NO_FATAL_FAILURE(PlayOn(JackAudioDevice::kPlainName));
    ASSERT_NO_FATAL_FAILURE(StartMidi(WinMidiDriver::kJackVirtualInputName));
    ASSERT_TRUE(drummer.connect("drum-machine:clock", OurPort(drummer, "Tessaro", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput)));
    host_->setExternalTempoSync(true);
    // The program has played for a while, as it has when a drum machine starts.
    const uint64_t settled = instrument_->buffers.load() + 2 * OV::HAF::JackCycleClock::kSettlingCycles;
    ASSERT_TRUE(PumpUntil([&] { return instrument_->buffers.load() > settled; }));

    for (const double bpm : {90.0, 150.0}) {
        SCOPED_TRACE(bpm);
        // The clocks are sent by frames; the tempo is read on the host clock,
        // against which the dummy server's sample clock runs a few hundred
        // parts per million off (453 slow, measured on a build machine).
        const double allowance = 0.1 + bpm * kDummyClockDrift;
        const double spacing = 60.0 / bpm / 24.0 * JackTestServer::kRate;
        OV::AB::TimeInfo info;
        // Two beats and a little more from a start; played again, up to five
        // times in all, when the server reported an xrun meanwhile.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const uint32_t xruns = drummer.xruns();
            // On frames the drum machine's own cycles count from, so that a
            // late test thread cannot put the first clocks in the past.
            std::vector<std::pair<uint32_t, std::vector<uint8_t>>> clocks = {{0, {0xFA}}};
            for (int k = 0; k <= 52; ++k)
                clocks.push_back({10 + uint32_t(std::lround(k * spacing)), {0xF8}});
            const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> planned = clocks;
            drummer.sendFromNextCycle(0, std::move(clocks));
            ASSERT_TRUE(drummer.waitSent());
            // What the follower is asked to follow: every clock on its frame.
            const std::vector<JackTestClient::SentEvent> sent = drummer.sent();
            ASSERT_GE(sent.size(), planned.size());
            const size_t begin = sent.size() - planned.size();
            for (size_t k = 0; k < planned.size(); ++k)
                ASSERT_EQ(sent[begin + k].frame - sent[begin].frame, planned[k].first) << "event " << k;
            const bool followed = PumpUntil(
                [&] {
                    info = instrument_->timeInfo();
                    return std::abs(info.tempo - bpm) < allowance && (info.flags & 2u) != 0;
                },
                std::chrono::seconds(3));
            const bool measured = followed || drummer.xruns() == xruns;
            if (measured) {
                EXPECT_TRUE(followed) << info.tempo;
                // 52 clocks in: two beats and four clocks.
                EXPECT_EQ(info.position.beat, 2);
            }
            drummer.sendAt(0, 0, {0xFC});
            ASSERT_TRUE(drummer.waitSent());
            ASSERT_TRUE(PumpUntil([&] {
                info = instrument_->timeInfo();
                return (info.flags & 2u) == 0;
            }));
            if (measured)
                break;
        }
    }

    // Song position 10 (sixteenths), continue, one clock, stop within the
    // next period: the song stands at beat 2, tick 120000 and the few ticks
    // up to the end of the buffer that held the stop.
    drummer.sendFromNextCycle(0, {{0, {0xF2, 10, 0}}, {1, {0xFB}}, {100, {0xF8}}, {200, {0xFC}}});
    ASSERT_TRUE(drummer.waitSent());
    OV::AB::TimeInfo info;
    const uint64_t buffers = instrument_->buffers.load();
    ASSERT_TRUE(PumpUntil([&] { return instrument_->buffers.load() > buffers + 4; }));
    info = instrument_->timeInfo();
    EXPECT_EQ(info.flags & 2u, 0u);
    EXPECT_EQ(info.position.beat, 2);
    EXPECT_GE(info.position.tick, 120000u);
    EXPECT_LT(info.position.tick, 120000u + 2 * 3200u) << "at most two periods past the song position";
}

} // namespace

namespace {

using abframework_testing::JackHostTest;
using abframework_testing::NoteStepInstrument;
using OV::HAF::JackAudioDevice;

// What the slow buffer did, kept by the test: the host deletes its instrument.
struct SlowBuffer {
    std::atomic<bool> asked{false};
    std::atomic<bool> inside{false};
    std::atomic<bool> ended{false};
};

// Once asked, one buffer that lasts many of the server's periods, as a
// buffer of a machine under load may.
class SlowBufferInstrument : public NoteStepInstrument {
public:
    using NoteStepInstrument::NoteStepInstrument;
    void process() override
    {
        SlowBuffer* slow = slow_.load();
        if (slow != nullptr && slow->asked.exchange(false)) {
            slow->inside.store(true);
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
            while (std::chrono::steady_clock::now() < end) {
            }
            slow->ended.store(true);
        }
        NoteStepInstrument::process();
    }
    void ask(SlowBuffer& slow)
    {
        slow_.store(&slow);
        slow.asked.store(true);
    }

private:
    std::atomic<SlowBuffer*> slow_{nullptr};
};

// The client deactivated while a buffer is still being made, on a server
// that runs its cycles without waiting for late clients (as a user's does):
// the library cancels the process thread then, and the buffer is finished
// first, so that what waits for the cycle's end (a port's removal, the
// close) returns.
TEST_F(JackHostTest, ADeactivationDuringALongBufferLetsTheBufferEnd)
{
    testing_support::JackTestServer server;
    ASSERT_TRUE(server.start(testing_support::JackTestServer::kPeriod,
                             testing_support::JackTestServer::Mode::kAsynchronous))
        << testing_support::JackTestServer::reason();
    const testing_support::JackServerScope scope(server.name());
    ASSERT_NO_FATAL_FAILURE(OpenHost<SlowBufferInstrument>());
    ASSERT_NO_FATAL_FAILURE(PlayOn(JackAudioDevice::kPlainName));
    auto* device = static_cast<JackAudioDevice*>(Device(JackAudioDevice::kPlainName));
    OV::HAF::JackClient* client = device->getClient();
    SlowBuffer slow;
    static_cast<SlowBufferInstrument*>(instrument_)->ask(slow);
    while (!slow.inside.load())
        std::this_thread::yield();
    // The device's is the client's one activation.
    client->releaseActivation();
    ASSERT_TRUE(slow.ended.load()) << "the buffer was cut off half-way";
    client->waitForCycleEnd();
    ASSERT_TRUE(client->acquireActivation());
    const uint64_t buffers = instrument_->buffers.load();
    EXPECT_TRUE(PumpUntil([&] { return instrument_->buffers.load() > buffers + 2; })) << "it plays on";
    host_->close();
    host_.reset();
}

} // namespace
