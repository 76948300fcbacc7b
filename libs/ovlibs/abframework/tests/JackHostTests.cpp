// The program on a Jack server as a musician plays it: notes from another
// client land on their frame, the period may change under a held note, the
// transport is followed or led, and the program shows itself as one client.

#include "abframework/JackAudioDevice.h"
#include "abframework/JackTransportDevices.h"

#include "JackHostRig.h"

#include <jack/jack.h>

#include <algorithm>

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
