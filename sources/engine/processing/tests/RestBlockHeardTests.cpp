// Blocks at rest skip the render's work. What they skip must not be heard
// or seen: every scenario here plays the same input through the host's own
// render entry twice, once with the rest path and once without, in buffers
// of 1, 17, 33, 100 and 441 frames across a rate change, and compares the
// output bit for bit and the counters the blocks advance.

#include "engine/core/BDsp.h"
#include "engine/editing/OutputChannelEdits.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine_test {
namespace {

using RS = BEngineRenderState;
using sample_signals::Signal;

constexpr float kRate = 44100.0f;
constexpr float kSecondRate = 48000.0f;
constexpr uint32_t kLengths[] = {1, 17, 33, 100, 441};
// Buffers the render cuts into even parts, and lengths between.
constexpr uint32_t kLongLengths[] = {1500, 17, 2049, 441, 1025};
// The host parameter that moves the instrument's volume where a scenario
// assigns it.
constexpr int32_t kVolumeParameter = 411;
constexpr int32_t kHostParameter = 3;
// A script control's kind for a button.
constexpr int32_t kButtonKind = 1;
// Frames rendered before and after the rate change.
constexpr int32_t kFramesPerRate = 120000;

// What a scenario does to the rack before the buffer that starts at `frame`
// (frames counted since the scenario's start, across the rate change).
using Step = std::function<void(class RestBlockHeard&, int32_t frame)>;

struct Scenario {
    const char* name;
    // Set up once the group has its zone.
    std::function<void(RestBlockHeard&)> setUp;
    Step step;
    // The buffer lengths, cycled; kLengths when empty.
    std::vector<uint32_t> lengths = {};
};

// Everything a block at rest must still advance, and what it must leave.
struct Counters {
    int64_t blocksRendered, totalFrames, keyClockFrames, blockClock, subBlocks, voicesRendered;
    uint64_t blockSerial;
    // The slots the meters' walk leaves alone while they are locked.
    uint64_t slotsLocked;
    double runningSeconds;
    uint32_t stampBlock;
    uint64_t meterPeriods;
    int32_t startupBlocks, renderState, clickCountdown, voicesInLastBlock;
    float masterVolume, outputVolume, lastTempo, toneGain;
    // The host transport as the last sub-block published it to the voices.
    double songStart, songEnd;
    bool transportPlaying;
    bool operator==(const Counters&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Counters& c)
{
    return out << "blocks " << c.blocksRendered << " frames " << c.totalFrames << " key clock " << c.keyClockFrames
               << " block clock " << c.blockClock << " sub-blocks " << c.subBlocks << " voices " << c.voicesRendered
               << " serial " << c.blockSerial << " locked " << c.slotsLocked << " seconds " << c.runningSeconds
               << " stamp " << c.stampBlock
               << " startup " << c.startupBlocks << " state " << c.renderState << " click " << c.clickCountdown
               << " meters " << c.meterPeriods << " master " << c.masterVolume << " output " << c.outputVolume
               << " tempo " << c.lastTempo << " tone " << c.toneGain << " last voices " << c.voicesInLastBlock
               << " song " << c.songStart << " to " << c.songEnd << (c.transportPlaying ? " playing" : " standing");
}

class RestBlockHeard : public HostedGroupTest {
public:
    RS& State() { return rack_->GetRenderState(); }
    BInstrument& Rack() { return *rack_; }
    BProgram& Program() { return *program_; }
    OV::AB::InterfaceBase& Host() { return *host_; }
    BSamplePoolItem& ZoneSample() { return *samples_.front(); }
    void Post(uint32_t offset, uint8_t status, uint8_t key, uint8_t velocity)
    {
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(offset, 0, status, key, velocity));
    }

    struct Run {
        Signal out;
        Counters counters{};
        int64_t restBlocks = 0;
        // What steps read between buffers.
        std::vector<Counters> readings;
    };

    // Between two buffers: the counters as a reader sees them now.
    void ReadNow() { playing_->readings.push_back(ReadCounters()); }
    void ChangeRate(float rate) { ChangeDeviceRate(rate); }
    // The length of the buffer the current step comes before.
    uint32_t Length() const { return length_; }

    // Every scenario both ways, compared.
    void CompareScenarios();

    // The scenario from a new rack, its output and counters.
    void Play(const Scenario& scenario, bool rest, Run& run)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(kRate));
        // A short plucked tone: the voice ends well inside the run.
        Signal tone = sample_signals::Sine(3000, kRate, 440.0, 0.5);
        for (size_t i = 0; i < tone[0].size(); ++i)
            tone[0][i] *= float(1.0 - double(i) / double(tone[0].size()));
        tone.push_back(tone[0]);
        AddZone(tone);
        program_->RebuildKeyZoneTable();
        State().restBlocksAllowed = rest;
        if (scenario.setUp)
            scenario.setUp(*this);
        run.out.assign(2, {});
        playing_ = &run;
        const std::vector<uint32_t> lengths =
            scenario.lengths.empty() ? std::vector<uint32_t>(std::begin(kLengths), std::end(kLengths)) : scenario.lengths;
        int32_t done = 0;
        size_t next = 0;
        for (const float rate : {kRate, kSecondRate}) {
            if (rate != kRate) {
                ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(rate));
            }
            const int32_t end = done + kFramesPerRate;
            while (done < end) {
                const uint32_t length = lengths[next++ % lengths.size()];
                length_ = length;
                // In every rate: note-on and note-off in one buffer, a held
                // note, and the first again once the scenario's steps are
                // done, to hear what they left.
                const int32_t since = done % kFramesPerRate;
                for (const int32_t at : {0, 60000})
                    if (since <= at && since + int32_t(length) > at) {
                        Post(uint32_t(at - since), 0x90, 60, 100);
                        Post(uint32_t(at - since), 0x80, 60, 0);
                    }
                if (since <= 8000 && since + int32_t(length) > 8000)
                    Post(uint32_t(8000 - since), 0x90, 64, 90);
                if (since <= 9500 && since + int32_t(length) > 9500)
                    Post(uint32_t(9500 - since), 0x80, 64, 0);
                if (scenario.step)
                    scenario.step(*this, done);
                RenderBufferInto(run.out, length);
                done += int32_t(length);
            }
        }
        run.counters = ReadCounters();
        run.restBlocks = State().restBlocks;
        playing_ = nullptr;
    }

private:
    Run* playing_ = nullptr;
    uint32_t length_ = 0;

    Counters ReadCounters()
    {
        const RS& s = State();
        const BEventStage& events = rack_->GetEventStage();
        Counters c{};
        c.blocksRendered = s.blocksRendered.load();
        c.totalFrames = s.totalFrames;
        c.keyClockFrames = s.keyClockFrames;
        c.blockClock = events.GetBlockClock();
        c.subBlocks = events.GetSubBlockCount();
        c.voicesRendered = s.voicesRendered.load();
        c.blockSerial = s.blockSerial;
        c.slotsLocked = s.slotsLocked;
        c.runningSeconds = s.runningSeconds;
        c.stampBlock = s.blockStamp;
        c.startupBlocks = s.startupBlocks;
        c.renderState = s.renderState.load();
        c.clickCountdown = s.clickCountdown;
        c.voicesInLastBlock = s.voicesInLastBlock.load();
        c.meterPeriods = rack_->GetMeterPeriods();
        c.masterVolume = s.masterCurrentVolume;
        c.outputVolume = rack_->GetRack()->GetOutputConfiguration().partitions[0].currentVolume;
        c.lastTempo = s.lastTempo;
        c.toneGain = s.toneGain;
        c.songStart = s.songPositionStart.load();
        c.songEnd = s.songPositionEnd.load();
        c.transportPlaying = s.transportPlaying.load();
        return c;
    }
};

// `at` falls in the buffer that starts at `frame`: steps fire once however
// the buffers fall.
bool Reaches(int32_t frame, int32_t at)
{
    static const auto longest = *std::max_element(std::begin(kLengths), std::end(kLengths));
    return frame <= at && frame + int32_t(longest) > at;
}

// Between `from` and `to`, before every buffer.
Step During(int32_t from, int32_t to, std::function<void(RestBlockHeard&)> action)
{
    return [=](RestBlockHeard& t, int32_t frame) {
        if (frame >= from && frame < to)
            action(t);
    };
}

// Fires once per run: the first buffer at or after `at`.
Step Once(int32_t at, std::function<void(RestBlockHeard&)> action)
{
    auto fired = std::make_shared<bool>(false);
    return [=](RestBlockHeard& t, int32_t frame) {
        if (!*fired && frame >= at) {
            *fired = true;
            action(t);
        }
    };
}

Step Both(Step a, Step b)
{
    return [=](RestBlockHeard& t, int32_t frame) {
        a(t, frame);
        b(t, frame);
    };
}

double Energy(const Signal& out)
{
    double sum = 0.0;
    for (const auto& channel : out)
        for (const float x : channel)
            sum += double(x) * x;
    return sum;
}

// The first frame at which the two outputs differ, or -1.
int64_t FirstDifference(const Signal& a, const Signal& b)
{
    for (size_t c = 0; c < 2; ++c) {
        if (a[c].size() != b[c].size())
            return 0;
        for (size_t i = 0; i < a[c].size(); ++i)
            if (std::memcmp(&a[c][i], &b[c][i], sizeof(float)) != 0)
                return int64_t(i);
    }
    return -1;
}

// Each length held for a while, so that resting buffers follow one another
// at one length: a note sounds at 441 frames into the switch to 17, whose
// rest then runs into 441 again.
std::vector<uint32_t> SteadyLengths()
{
    std::vector<uint32_t> lengths;
    constexpr std::pair<uint32_t, size_t> kSteps[] = {{441, 20}, {17, 400}, {441, 40}, {33, 200}, {100, 50}, {1, 1000}};
    for (const auto& [length, count] : kSteps)
        lengths.insert(lengths.end(), count, length);
    return lengths;
}

std::vector<Scenario> Scenarios()
{
    return {
        {"notes alone", nullptr, nullptr},
        {"a reverb tail on the main bus",
         [](RestBlockHeard& t) {
             BParFX* block = t.Program().GetMainBus().effects.ResetSlot(0);
             ASSERT_NE(block, nullptr);
             block->effectType = BParFX::kReverb;
             block->outputLevel = 1.0f;
             block->dryLevel = 1.0f;
             block->reverb.values[BParFXReverb::PreDelay] = 10.0f;
             block->reverb.values[BParFXReverb::Size] = 0.05f;
             block->reverb.values[BParFXReverb::Color] = 1.0f;
             block->reverb.values[BParFXReverb::Stereo] = 1.0f;
             block->reverb.values[BParFXReverb::Damping] = 0.0f;
             t.Program().RecreateEffectInChain(false, false, true, -1, false);
         },
         nullptr},
        {"the reference tone on and off",
         nullptr,
         [](RestBlockHeard& t, int32_t frame) {
             if (Reaches(frame, 14000) || Reaches(frame, 44000))
                 t.State().referenceToneOn.store(true);
             if (Reaches(frame, 20000) || Reaches(frame, 50000))
                 t.State().referenceToneOn.store(false);
         }},
        {"the metronome with the transport playing, the tempo changing",
         [](RestBlockHeard& t) {
             OV::AB::SyncedClock& clock = *t.Host().getMasterClock();
             clock.playing = 1;
             clock.tempo = 140.0f;
             t.State().metronomeOn.store(true);
         },
         Both(Once(12000, [](RestBlockHeard& t) { t.Host().getMasterClock()->tempo = 97.0f; }),
              Once(36000, [](RestBlockHeard& t) { t.State().metronomeOn.store(false); }))},
        {"the transport playing without the metronome",
         [](RestBlockHeard& t) {
             OV::AB::SyncedClock& clock = *t.Host().getMasterClock();
             clock.playing = 1;
             clock.tempo = 120.0f;
         },
         Both(Once(25000, [](RestBlockHeard& t) { t.Host().getMasterClock()->tempo = 61.0f; }),
              During(30000, 60000, [](RestBlockHeard& t) { t.ReadNow(); }))},
        {"the rack's tempo changing while nothing plays",
         nullptr,
         Both(Once(15000, [](RestBlockHeard& t) { t.Rack().GetRack()->masterTempo = 93000; }),
              Once(45000, [](RestBlockHeard& t) { t.Rack().GetRack()->masterTempo = 150000; }))},
        {"a preview voice started and stopped",
         nullptr,
         Both(Once(13000,
                   [](RestBlockHeard& t) {
                       RS::PreviewRequest& preview = t.State().preview;
                       preview.sample = &t.ZoneSample();
                       preview.startFrame = 0;
                       preview.state = RS::PreviewRequest::kStart;
                   }),
              Once(14000, [](RestBlockHeard& t) { t.State().preview.state = RS::PreviewRequest::kStop; }))},
        {"a note played on the on-screen keyboard",
         nullptr,
         Both(Once(20000, [](RestBlockHeard& t) { t.State().keyboardQueue.Post(0, 67, 100); }),
              Once(21000, [](RestBlockHeard& t) { t.State().keyboardQueue.Post(0, 67, 0); }))},
        // After many buffers at rest: a render that trusts its last rest
        // check must still hear each of these from its frame.
        {"a slot locked while nothing plays, a note for it, unlocked again",
         nullptr,
         Both(Both(Once(24000, [](RestBlockHeard& t) { t.Rack().GetProcessingLocks().LockProgram(0); }),
                   During(24500, 31000, [](RestBlockHeard& t) { t.ReadNow(); })),
              Both(Once(26000, [](RestBlockHeard& t) { t.Post(0, 0x90, 69, 100); }),
                   Once(30000, [](RestBlockHeard& t) { t.Rack().GetProcessingLocks().UnlockProgram(0); })))},
        {"the transport started while nothing plays, the metronome on",
         [](RestBlockHeard& t) { t.State().metronomeOn.store(true); },
         Both(Once(24000, [](RestBlockHeard& t) { t.Host().getMasterClock()->playing = 1; }),
              Once(40000, [](RestBlockHeard& t) { t.Host().getMasterClock()->playing = 0; }))},
        {"a sample still loading when the note comes",
         [](RestBlockHeard& t) { t.ZoneSample().flags &= ~BSample::kFlagDataResident; },
         Once(4000, [](RestBlockHeard& t) { t.ZoneSample().flags |= BSample::kFlagDataResident; })},
        {"a script waiting, then playing a note",
         [](RestBlockHeard& t) {
             BProgram& program = t.Program();
             program.GetScriptSlot(0)->text = "on init\nend on\n"
                                              "on note\nwait(150000)\nplay_note(67, 100, 0, 30000)\n"
                                              "wait(100000)\nplay_note(72, 80, 0, 20000)\nend on\n";
             program.GetScriptSlot(0)->applyPending = true;
             t.Rack().RecompileScripts(program.GetProgramIndex(), false);
         },
         nullptr},
        // The press reaches the event stage as an event the block's end adds.
        {"a script's button pressed while nothing plays, its callback playing a note",
         [](RestBlockHeard& t) {
             BProgram& program = t.Program();
             program.GetScriptSlot(0)->text = "on init\ndeclare ui_button $go\nend on\n"
                                              "on ui_control ($go)\nplay_note(67, 100, 0, 30000)\nend on\n";
             program.GetScriptSlot(0)->applyPending = true;
             t.Rack().RecompileScripts(program.GetProgramIndex(), false);
         },
         Once(30000,
              [](RestBlockHeard& t) {
                  ASSERT_TRUE(t.Rack().QueueScriptControlCallback(t.Program().GetProgramIndex(), 0, kButtonKind, 0));
              })},
        {"the master and output volumes moved while nothing plays",
         nullptr,
         Both(Once(12000, [](RestBlockHeard& t) { t.State().masterTargetVolume.store(0.5f); }),
              Once(26000,
                   [](RestBlockHeard& t) {
                       t.Rack().GetRack()->GetOutputConfiguration().partitions[0].volume = 0.25f;
                   }))},
        // A rest buffer trusts the outputs an earlier one settled until a
        // level is written or a whole block runs.
        {"an output's level set through its edit while nothing plays",
         nullptr,
         Both(Once(26000, [](RestBlockHeard& t) { ASSERT_TRUE(SetOutputLevel(t.Rack(), 0, 0.3f)); }),
              Once(70000, [](RestBlockHeard& t) { ASSERT_TRUE(SetOutputLevel(t.Rack(), 0, 1.7f)); }))},
        {"a filter on the output running out after every note",
         [](RestBlockHeard& t) { ASSERT_TRUE(SetOutputInsert(t.Rack(), 0, 0, BParFX::kFilter, 0)); },
         nullptr},
        {"a fade for a processing lock, then running again",
         nullptr,
         Both(Once(12000, [](RestBlockHeard& t) { t.State().renderState.store(RS::kFadeOutRequested); }),
              Once(16000, [](RestBlockHeard& t) { t.State().renderState.store(RS::kRunning); }))},
        // Idle and after the rate change: the notes played after the reads
        // are checked as well.
        {"the counters read between buffers while nothing plays",
         nullptr,
         Both(During(20000, 50000, [](RestBlockHeard& t) { t.ReadNow(); }),
              During(130000, 170000, [](RestBlockHeard& t) { t.ReadNow(); }))},
        {"the device rate changed twice while nothing plays",
         nullptr,
         Both(Once(25000, [](RestBlockHeard& t) { t.ChangeRate(96000.0f); }),
              Once(40000, [](RestBlockHeard& t) { t.ChangeRate(kRate); }))},
        {"buffers longer than a render block while nothing plays",
         nullptr,
         During(20000, 50000, [](RestBlockHeard& t) { t.ReadNow(); }),
         {kLongLengths, kLongLengths + std::size(kLongLengths)}},
        // A frame-stamped change on a buffer's last frame acts from a tick
        // in the next buffer; one set between buffers from the next.
        {"a host parameter moving the volume while nothing plays",
         [](RestBlockHeard& t) {
             ASSERT_TRUE(t.Rack().AddAutomation(0, -1, 0, -1, kVolumeParameter, BAutomationObject::kKindHostAutomation,
                                                kHostParameter, false));
         },
         Both(Once(20000,
                   [](RestBlockHeard& t) {
                       t.Host().postMidiEvent(
                           OV::AB::MidiEvent::makeParameterChange(t.Length() - 1, kHostParameter, 0.5f));
                   }),
              Once(40000,
                   [](RestBlockHeard& t) {
                       static_cast<OV::AB::IInstrument&>(t.Rack()).setParameter(kHostParameter, 0.3f);
                   }))},
        {"steady buffers of each length, a note after a long rest", nullptr, nullptr, SteadyLengths()},
        // A row left out while it sounds keeps that sound until it is let in
        // again, at rest.
        {"an output channel disconnected while a note sounds, connected again at rest",
         nullptr,
         Both(Once(8200, [](RestBlockHeard& t) { t.Host().setOutputPinConnected(0, 1, false); }),
              Once(20000, [](RestBlockHeard& t) { t.Host().setOutputPinConnected(0, 1, true); })),
         SteadyLengths()},
    };
}

// One processing thread renders the voices in list order, more share lanes:
// both ways of a block have their own rest.
TEST_F(RestBlockHeard, EveryScenarioSoundsAndCountsTheSameWithAndWithoutTheRestPath)
{
    for (const int32_t threads : {1, 2}) {
        SetThreads(threads);
        SCOPED_TRACE(std::to_string(threads) + " processing threads");
        ASSERT_NO_FATAL_FAILURE(CompareScenarios());
    }
}

void RestBlockHeard::CompareScenarios()
{
    // Each run has its own scenarios: their steps fire once a run.
    const std::vector<Scenario> first = Scenarios(), second = Scenarios();
    for (size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(first[i].name);
        Run whole, rest;
        ASSERT_NO_FATAL_FAILURE(Play(first[i], false, whole));
        ASSERT_NO_FATAL_FAILURE(Play(second[i], true, rest));
        // Something was heard, the whole path never rested, the other one did.
        EXPECT_GT(Energy(whole.out), 1.0);
        EXPECT_EQ(whole.restBlocks, 0);
        EXPECT_GT(rest.restBlocks, 100);
        EXPECT_EQ(FirstDifference(whole.out, rest.out), -1);
        EXPECT_EQ(whole.counters, rest.counters);
        EXPECT_EQ(whole.readings, rest.readings);
    }
}

} // namespace
} // namespace engine_test
