// The rack as a host drives it: its state and presets kept in the host's
// streams, the outputs it reports, and its start, stop and names. Real
// instruments saved by the patch saver with real WAV samples.

#include "ab/InterfaceBase.h"
#include "engine/core/BEngineRegistry.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/processing/BWorkerThread.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "formats/files/BFile.h"
#include "formats/files/BinPatchData.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/files/tests/FolderTestEnvironment.h"
#include "formats/patch/HostStateIO.h"
#include "formats/patch/LoadPatch.h"
#include "formats/serialization/BOVSRepository.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "gp/MemoryStream.h"
#include "uia/InvokeInGuiThread.h"
#include "SteppedTimers.h"
#include "usagedata/UsageTimeTracker.h"

#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>
#include <map>
#include <string>
#include <vector>

namespace {

// Frames per ProcessBlock call in RenderNote. Eight blocks of 512 make 4096 frames for each
// channel, about 93 ms at 44100 Hz.
constexpr int32_t kHostStateFrames = 512;
// Load and GetProgram take program indices, so a multiple of this is the first program of a slot:
// 2 * kHostStatePerSlot is the first program of the third slot.
constexpr int32_t kHostStatePerSlot = BBank::kProgramsPerSlot;

using HostBytes = std::vector<uint8_t>;

// A growing memory stream as a host hands one.
struct HostStream {
    HostStream()
    {
        // Update mode lets a test write into the stream, seek back and have a rack load from the
        // same stream.
        stream.open(OV::GP::kModeUpdate, 1024, 1.5f);
        stream.setByteOrder(OV::GP::Stream::kNativeOrder);
    }
    // Exactly these bytes to read: a memory stream that grows reads on into
    // its spare capacity.
    explicit HostStream(const HostBytes& bytes) : held(bytes)
    {
        stream.openConstBuffer(held.data(), held.size());
        stream.setByteOrder(OV::GP::Stream::kNativeOrder);
    }
    // Copies from the start of the memory up to the current position, not the capacity. The
    // position marks the end only straight after writing, so take the bytes before seeking or
    // loading from the stream.
    HostBytes Written()
    {
        const uint8_t* data = stream.memory().data();
        return HostBytes(data, data + stream.memory().tell());
    }
    // The stream reads from this copy, so a temporary such as SaveState(*first) can be passed in.
    // It is declared before the stream so that it is built first and destroyed last.
    HostBytes held;
    OV::GP::MemoryStream stream;
};

// Gives each test two instruments that can be told apart both by program name ("solo", "other")
// and by sound. Most checks rest on that difference: after a load, the name shows which multi the
// rack holds, and the rendered samples show whether it plays the same.
class InstrumentHostStateTest : public PatchFileTest {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        InstallHostStateIO();
        // Samples are in memory before the first block, whatever the machine's load.
        BAppSettings::Get().loadSamplesInBackground = false;
        // Half a second of mono sound. The two sines add up to at most 12000, well inside the
        // 16-bit range, so nothing clips.
        folder_.write("tone.wav", Pcm16WavBytes(22050, 1, 44100, [](int i, int) {
                          return 9000.0 * std::sin(i * 0.031) + 3000.0 * std::sin(i * 0.2);
                      }));
        // Each channel has its own frequency, so exchanged or merged channels would change the
        // rendered samples and not pass unnoticed.
        folder_.write("low.wav", Pcm16WavBytes(22050, 2, 44100, [](int i, int c) {
                          return 7000.0 * std::sin(i * (c == 0 ? 0.011 : 0.017));
                      }));
        WriteOneZoneInstrument("solo.qzi", "tone.wav", "solo");
        WriteOneZoneInstrument("other.qzi", "low.wav", "other");
        StereoOutput(*engine_);
    }
    void TearDown() override
    {
        // The settings object is shared by the whole process, so the old value has to go back or
        // later tests would run with background loading off.
        BAppSettings::Get().loadSamplesInBackground = savedBackground_;
        PatchFileTest::TearDown();
    }

    // The instruments are routed to the outputs there are when they load.
    static void StereoOutput(BInstrument& rack) { rack.GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2; }

    // The slot argument is a program index, the same one GetProgram and getProgramName take
    // afterwards. The result is the load code, which callers compare with kLoadOk.
    static int32_t Load(BInstrument& rack, int32_t slot, const BPath& path)
    {
        return LoadPatch(&rack, slot, -1, path, true, false, false, false, false, nullptr);
    }

    // A note on every slot's channel, rendered for a few host buffers.
    static std::vector<float> RenderNote(BInstrument& rack)
    {
        // Sample rate and voice capacity are set before Prepare and PrepareRender, and the note is
        // queued only once both have returned 0. Both racks of a comparison go through exactly
        // these steps, which is what makes their output comparable sample for sample.
        rack.SetSampleRate(44100.0f);
        rack.SetVoiceCapacity(64);
        EXPECT_EQ(rack.Prepare(), 0);
        EXPECT_EQ(rack.PrepareRender(), 0);
        // With every slot on channel 0, the single note below reaches the instruments in all
        // occupied slots, so one render covers the whole multi.
        for (uint16_t& channel : rack.GetRack()->slotNumbers)
            channel = 0;
        std::vector<float> left(kHostStateFrames), right(kHostStateFrames), all;
        // A note-on for key 64 at velocity 100 on channel 0. No note-off follows, so the key stays
        // held for all eight blocks.
        rack.QueueMidiEvent(0x90, 64, 100, 0, 0);
        for (int32_t b = 0; b < 8; ++b) {
            // The entries after the first two are null, because an array with fewer initialisers
            // than elements is filled up with null pointers.
            float* outputs[128] = {left.data(), right.data()};
            rack.ProcessBlock(outputs, kHostStateFrames);
            // Each block adds its left samples and then its right ones, 8 * 2 * 512 = 8192 values
            // in all. Comparing two such vectors therefore checks both channels.
            all.insert(all.end(), left.begin(), left.end());
            all.insert(all.end(), right.begin(), right.end());
        }
        return all;
    }

    // Keeps the equality checks meaningful: two silent renders would also be equal. The threshold
    // of 0.001 is about 60 dB below full scale.
    static bool Audible(const std::vector<float>& samples)
    {
        for (float s : samples)
            if (std::fabs(s) > 1e-3f)
                return true;
        return false;
    }

    // Saves into a fresh stream and returns what was written. A failed save is reported but does
    // not stop the caller, which still gets the bytes written so far.
    static HostBytes SaveState(BInstrument& rack)
    {
        HostStream host;
        EXPECT_TRUE(rack.saveState(host.stream));
        return host.Written();
    }

    // Initialised when the fixture is constructed, which is before SetUp switches background
    // loading off, so it holds the value from before the test.
    const bool savedBackground_ = BAppSettings::Get().loadSamplesInBackground;
};

// Uses the first and third slots with a gap between them, so the state has to keep the positions
// of the instruments as well as their contents.
TEST_F(InstrumentHostStateTest, StateSavedAndLoadedIntoANewRackSavesAndPlaysTheSame)
{
    ASSERT_EQ(Load(*engine_, 0, PathOf("solo.qzi")), kLoadOk);
    ASSERT_EQ(Load(*engine_, 2 * kHostStatePerSlot, PathOf("other.qzi")), kLoadOk);

    BInstrument second(nullptr);

    StereoOutput(second);
    HostBytes first, again;
    // The header carries the time in seconds: two saves that straddle a
    // second differ there, so the pair is taken again once.
    for (int32_t attempt = 0; attempt < 2 && (first.empty() || first != again); ++attempt) {
        // The first pass runs because first is still empty. The second runs only if the two saves
        // differ, and then both are taken anew, so the comparison below never mixes bytes from
        // different attempts.
        first = SaveState(*engine_);
        ASSERT_FALSE(first.empty());
        HostStream host(first);
        ASSERT_TRUE(second.loadState(host.stream));
        again = SaveState(second);
    }
    EXPECT_EQ(first, again);
    ASSERT_NE(second.GetProgram(0), nullptr);
    ASSERT_NE(second.GetProgram(2 * kHostStatePerSlot), nullptr);
    EXPECT_EQ(second.GetProgram(2 * kHostStatePerSlot)->name, "other");
    EXPECT_EQ(second.GetRack()->GetOccupiedSlotCount(), 2);

    const std::vector<float> original = RenderNote(*engine_);
    EXPECT_TRUE(Audible(original));
    // Floats are compared exactly, without a tolerance: the restored rack must give the same
    // samples, not merely similar ones.
    EXPECT_EQ(RenderNote(second), original);
}

TEST_F(InstrumentHostStateTest, StateTakenFromOneHostPlaysTheSameInAnother)
{
    // Hosts open their racks first; the state comes afterwards.
    auto openRack = [](OV::AB::InterfaceBase& host) {
        // Allocated with new and handed to the host through setInstrument; the test does not
        // delete it. The racks that other tests keep on the stack are given a host pointer but are
        // not handed over in this way.
        auto* rack = new BInstrument(&host);
        StereoOutput(*rack);
        host.setInstrument(rack);
        EXPECT_TRUE(host.open());
        return rack;
    };
    // The counterpart of RenderNote for a rack inside a host: the note goes in through the host's
    // event queue, and the sound is read from the rack's first output bus instead of from buffers
    // the test passes in.
    auto play = [](OV::AB::InterfaceBase& host, BInstrument& rack) {
        rack.SetVoiceCapacity(64);
        EXPECT_EQ(rack.Prepare(), 0);
        EXPECT_EQ(rack.PrepareRender(), 0);
        for (uint16_t& channel : rack.GetRack()->slotNumbers)
            channel = 0;
        host.postMidiEvent(OV::AB::MidiEvent::makeShort(10, 0, 0x90, 64, 100));
        std::vector<float> all;
        for (int32_t b = 0; b < 8; ++b) {
            // The bus is looked up again after each rendered buffer and copied at once, giving 8 *
            // 500 = 4000 frames for each of the two channels.
            EXPECT_TRUE(host.renderBuffer(500));
            const OV::AB::AudioBlock& bus = *rack.getOutputBuses().at(0);
            for (uint32_t c = 0; c < 2; ++c)
                all.insert(all.end(), bus.getChannel(c), bus.getChannel(c) + 500);
        }
        return all;
    };
    OV::AB::InterfaceBase firstHost(0, 2), secondHost(0, 2);
    BInstrument* first = openRack(firstHost);
    BInstrument* second = openRack(secondHost);
    ASSERT_EQ(Load(*first, 0, PathOf("solo.qzi")), kLoadOk);
    HostStream host(SaveState(*first));
    ASSERT_TRUE(second->loadState(host.stream));

    const std::vector<float> original = play(firstHost, *first);
    EXPECT_TRUE(Audible(original));
    EXPECT_EQ(play(secondHost, *second), original);
    firstHost.close();
    secondHost.close();
}

TEST_F(InstrumentHostStateTest, StateIsWrittenAndReadAtTheHostStreamsPosition)
{
    ASSERT_EQ(Load(*engine_, 0, PathOf("solo.qzi")), kLoadOk);
    // Set before both saves so that their sizes can be compared, and so that the last check can
    // tell whether saving changed the flag.
    engine_->GetRack()->multiSaveSettings.absoluteSamplePaths = false;
    const HostBytes alone = SaveState(*engine_);

    HostStream host;
    host.stream.writeBytes("abc", 3);
    ASSERT_TRUE(engine_->saveState(host.stream));
    // Taken before the seek below, since Written measures up to the current position.
    const HostBytes written = host.Written();
    // Only the sizes are compared, because the time in the header may differ between the two
    // saves.
    ASSERT_EQ(written.size(), alone.size() + 3);
    EXPECT_EQ(std::string(written.begin(), written.begin() + 3), "abc");

    BInstrument second(nullptr);

    StereoOutput(second);
    // Skips the three foreign bytes. Loading must start here and not at the beginning of the
    // stream.
    host.stream.storage()->seek(3, OV::GP::kSeekBegin);
    ASSERT_TRUE(second.loadState(host.stream));
    EXPECT_NE(second.GetProgram(0), nullptr);
    // The save does not count as a save of the multi: nothing was renamed.
    EXPECT_EQ(engine_->GetProgram(0)->filePath.ToString(), PathOf("solo.qzi").ToString());
    EXPECT_FALSE(engine_->GetRack()->multiSaveSettings.absoluteSamplePaths);
}

TEST_F(InstrumentHostStateTest, ADamagedStateLeavesTheEarlierMulti)
{
    ASSERT_EQ(Load(*engine_, 0, PathOf("solo.qzi")), kLoadOk);
    const HostBytes state = SaveState(*engine_);
    // Replaces "solo" after its state was taken. The damaged copies all stem from "solo" while the
    // rack holds "other", so the name shows at once if any part of a failed load got through.
    ASSERT_EQ(Load(*engine_, 0, PathOf("other.qzi")), kLoadOk);

    struct Damage {
        const char* what;
        HostBytes bytes;
    };
    std::vector<Damage> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"cut in half", HostBytes(state.begin(), state.begin() + state.size() / 2)});
    cases.push_back({"cut short by one", HostBytes(state.begin(), state.end() - 1)});
    // (Not any byte: a flipped identifier or name still loads.)
    HostBytes flipped = state;
    // Inverting all eight bits guarantees that the byte differs from what was saved, whatever its
    // value.
    flipped[12] ^= 0xFF;
    cases.push_back({"the item tag flipped", flipped});
    for (const Damage& damage : cases) {
        HostStream host(damage.bytes);
        EXPECT_FALSE(engine_->loadState(host.stream)) << damage.what;
        ASSERT_NE(engine_->GetProgram(0), nullptr) << damage.what;
        EXPECT_EQ(engine_->GetProgram(0)->name, "other") << damage.what;
    }
    // A rack that never saw a damaged state gives the expected sound. By the time it is compared,
    // the engine has refused all four cases, so traces that failed loads leave in the audio would
    // show as well.
    BInstrument untouched(nullptr);
    StereoOutput(untouched);
    ASSERT_EQ(Load(untouched, 0, PathOf("other.qzi")), kLoadOk);
    const std::vector<float> expected = RenderNote(untouched);
    EXPECT_TRUE(Audible(expected));
    EXPECT_EQ(RenderNote(*engine_), expected);
}

// A UI thread of its own: it makes itself the UI thread, then runs the jobs
// queued for it once allowed to.
class UiThread {
public:
    UiThread()
    {
        // Started in the constructor body, when all members already exist, because the thread uses
        // the promise and both flags straight away.
        thread_ = std::thread([this] {
            OV::UIA::InvokeInGuiThread::create();
            created_.set_value();
            // Polls about once a millisecond. Until Serve is called, jobs stay queued, which lets
            // a test hold a load back for as long as it needs.
            while (!stop_.load()) {
                if (serve_.load())
                    OV::UIA::InvokeInGuiThread::ProcessPending();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // One last pass after the stop, whether or not Serve was called, so a job still queued
            // is run before the thread takes the UI queue down. Create and destroy happen on the
            // same thread.
            OV::UIA::InvokeInGuiThread::ProcessPending();
            OV::UIA::InvokeInGuiThread::destroy();
        });
        // Waits until the queue exists. Without this, a test could call loadState before there is
        // a UI thread to hand the job to.
        created_.get_future().wait();
    }
    ~UiThread()
    {
        // The stop flag comes first, since the loop ends only when it sees it, and the join must
        // finish before the members the thread uses are destroyed.
        stop_.store(true);
        thread_.join();
    }
    void Serve() { serve_.store(true); }

private:
    std::promise<void> created_;
    std::atomic<bool> serve_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(InstrumentHostStateTest, StateLoadsOnTheUiThreadWhileTheCallerWaits)
{
    ASSERT_EQ(Load(*engine_, 0, PathOf("solo.qzi")), kLoadOk);
    const HostBytes state = SaveState(*engine_);
    BInstrument second(nullptr);
    StereoOutput(second);
    ASSERT_EQ(Load(second, 0, PathOf("other.qzi")), kLoadOk);

    UiThread ui;
    HostStream host(state);
    // The caller needs a thread of its own, because loadState blocks until the job is done and the
    // test must go on to call Serve. The stream and the rack are declared earlier and so outlive
    // the future.
    std::future<bool> loading = std::async(std::launch::async, [&] { return second.loadState(host.stream); });
    // Nothing happens until the UI thread runs the job.
    EXPECT_EQ(loading.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    ui.Serve();
    ASSERT_TRUE(loading.get());
    ASSERT_NE(second.GetProgram(0), nullptr);
    EXPECT_EQ(second.GetProgram(0)->name, "solo");
    EXPECT_TRUE(second.IsStateLoaded());
}

TEST_F(InstrumentHostStateTest, AStateTheUiThreadDoesNotTakeUpInTimeFailsAndLeavesTheMulti)
{
    ASSERT_EQ(Load(*engine_, 0, PathOf("solo.qzi")), kLoadOk);
    const HostBytes state = SaveState(*engine_);
    BInstrument second(nullptr);
    StereoOutput(second);
    ASSERT_EQ(Load(second, 0, PathOf("other.qzi")), kLoadOk);
    // Short, because the UI thread below does not serve at first and the load has to run into this
    // limit.
    second.SetStateLoadTimeout(std::chrono::milliseconds(50));
    {
        UiThread ui;
        {
            HostStream host(state);
            // Calling get on the temporary future blocks until loadState has given up. Only then
            // does the scope end and destroy the stream, while the job may still be queued.
            EXPECT_FALSE(std::async(std::launch::async, [&] { return second.loadState(host.stream); }).get());
        }
        // The stream is gone: the job, run late, must leave it and the rack alone.
        ui.Serve();
        // Leaves the polling loop time to run the late job. The destructor of the UI thread also
        // empties the queue before it joins, so the job has had its turn before the rack is
        // checked.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(second.GetProgram(0), nullptr);
    EXPECT_EQ(second.GetProgram(0)->name, "other");
}

TEST_F(InstrumentHostStateTest, OnTheUiThreadItselfTheStateLoadsAtOnce)
{
    ASSERT_EQ(Load(*engine_, 0, PathOf("solo.qzi")), kLoadOk);
    const HostBytes state = SaveState(*engine_);
    BInstrument second(nullptr);
    StereoOutput(second);
    // A separate thread becomes the UI thread, so the test's own thread does not. Nothing here
    // calls ProcessPending, so a load that was queued instead of run directly would have nobody to
    // run it.
    std::thread([&] {
        OV::UIA::InvokeInGuiThread::create();
        HostStream host(state);
        // A non-fatal check, so that destroy below still runs if the load fails.
        EXPECT_TRUE(second.loadState(host.stream));
        OV::UIA::InvokeInGuiThread::destroy();
    }).join();
    ASSERT_NE(second.GetProgram(0), nullptr);
    EXPECT_EQ(second.GetProgram(0)->name, "solo");
}

TEST_F(InstrumentHostStateTest, StateCacheAnswersWithoutTheSaver)
{
    ASSERT_EQ(Load(*engine_, 0, PathOf("solo.qzi")), kLoadOk);
    // The cache is in use but holds nothing yet, so the save has to fail and leave the stream
    // empty instead of falling back to a fresh save.
    engine_->SetUseStateCache(true);
    HostStream empty;
    EXPECT_FALSE(engine_->saveState(empty.stream));
    EXPECT_TRUE(empty.Written().empty());

    engine_->SetUseStateCache(false);
    engine_->SetKeepStateCache(true);
    const HostBytes state = SaveState(*engine_);
    EXPECT_EQ(engine_->GetStateCache(), state);
    engine_->SetUseStateCache(true);
    // Equal to the byte, including the time in the header, because the stored state is handed out
    // and no new one is made.
    EXPECT_EQ(SaveState(*engine_), state);

    // A loaded state becomes the cache, and the stream ends behind it.
    BInstrument second(nullptr);
    StereoOutput(second);
    second.SetKeepStateCache(true);
    HostStream host;
    // Two foreign bytes ahead of the state show that the cache takes in only what was read from
    // the stream's position onwards, without the prefix.
    host.stream.writeBytes("xy", 2);
    host.stream.writeBytes(state.data(), state.size());
    host.stream.storage()->seek(2, OV::GP::kSeekBegin);
    ASSERT_TRUE(second.loadState(host.stream));
    EXPECT_EQ(second.GetStateCache(), state);
    EXPECT_EQ(host.stream.storage()->tell(), int64_t(state.size() + 2));
}

TEST_F(InstrumentHostStateTest, PresetSavedAndLoadedPlaysTheSame)
{
    ASSERT_EQ(Load(*engine_, 0, PathOf("solo.qzi")), kLoadOk);
    HostStream preset;
    ASSERT_EQ(engine_->savePreset(preset.stream), OV::AB::IInstrument::kPresetDone);
    const HostBytes bytes = preset.Written();
    // A copy for the host is no "save as": the instrument keeps its file.
    HostStream twice;
    EXPECT_EQ(engine_->savePreset(twice.stream), OV::AB::IInstrument::kPresetDone);
    // The host's header: its tag, then format version 1, little-endian.
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(HostBytes(bytes.begin(), bytes.begin() + 8), (HostBytes{0x52, 0x50, 0x53, 0x54, 0x01, 0x00, 0x00, 0x00}));

    BInstrument second(nullptr);

    StereoOutput(second);
    // Placed in the sixth slot, away from the first one where the preset lands. The count of one
    // below then proves that the whole multi was cleared, not just the slot that was overwritten.
    ASSERT_EQ(Load(second, 5 * kHostStatePerSlot, PathOf("other.qzi")), kLoadOk);
    HostStream host(bytes);
    ASSERT_EQ(second.loadPreset(host.stream), OV::AB::IInstrument::kPresetDone);
    // The preset's instrument replaces the multi's.
    EXPECT_EQ(second.GetRack()->GetOccupiedSlotCount(), 1);
    ASSERT_NE(second.GetProgram(0), nullptr);
    EXPECT_EQ(second.GetProgram(0)->name, "solo");
    EXPECT_TRUE(second.IsRefreshPending());

    const std::vector<float> original = RenderNote(*engine_);
    EXPECT_TRUE(Audible(original));
    EXPECT_EQ(RenderNote(second), original);

    // It keeps its file, so it is a preset again.
    HostStream again;
    EXPECT_EQ(second.savePreset(again.stream), OV::AB::IInstrument::kPresetDone);
}

TEST_F(InstrumentHostStateTest, PresetSaveNeedsOneInstrumentWithItsFile)
{
    HostStream nothing;
    EXPECT_EQ(engine_->savePreset(nothing.stream), OV::AB::IInstrument::kPresetFailed);

    ASSERT_EQ(Load(*engine_, 0, PathOf("solo.qzi")), kLoadOk);
    ASSERT_EQ(Load(*engine_, kHostStatePerSlot, PathOf("other.qzi")), kLoadOk);
    HostStream two;
    // A byte already in the stream shows that a refused save adds nothing: with two instruments
    // loaded, the stream must still hold exactly this one.
    two.stream.writeBytes("q", 1);
    EXPECT_EQ(engine_->savePreset(two.stream), OV::AB::IInstrument::kPresetFailed);
    EXPECT_EQ(two.Written(), HostBytes{'q'});

    // A container that did not reach the host's stream is a failure.
    BInstrument sole(nullptr);
    ASSERT_EQ(Load(sole, 0, PathOf("other.qzi")), kLoadOk);
    // A fixed buffer of 64 bytes is too small for the container, so the write falls short. The
    // failure must come back as a result even though the instrument itself could be saved.
    uint8_t small[64];
    OV::GP::MemoryStream full;
    ASSERT_TRUE(full.openBuffer(OV::GP::kModeWrite, small, sizeof small));
    EXPECT_EQ(sole.saveContainerState(full), OV::AB::IInstrument::kPresetFailed);

    // One instrument whose file is gone.
    BInstrument single(nullptr);
    StereoOutput(single);
    ASSERT_EQ(Load(single, 0, PathOf("other.qzi")), kLoadOk);
    // Comes last, because the racks above load the same file. The instrument is still in memory
    // here, yet the preset save must fail and write nothing.
    std::filesystem::remove(folder_.path() / "other.qzi");
    HostStream gone;
    EXPECT_EQ(single.savePreset(gone.stream), OV::AB::IInstrument::kPresetFailed);
    EXPECT_TRUE(gone.Written().empty());
}

TEST_F(InstrumentHostStateTest, PresetLoadRefusesOtherKindsAndDamage)
{
    ASSERT_EQ(Load(*engine_, 0, PathOf("solo.qzi")), kLoadOk);
    HostStream preset;
    ASSERT_EQ(engine_->savePreset(preset.stream), OV::AB::IInstrument::kPresetDone);
    const HostBytes bytes = preset.Written();
    // The preset without its 8-byte header, so that withHeader can put a different header in front
    // of the same valid container.
    const HostBytes container(bytes.begin() + 8, bytes.end());
    const HostBytes multi = SaveState(*engine_);

    auto withHeader = [](uint32_t version, const HostBytes& body) {
        HostBytes out{0x52, 0x50, 0x53, 0x54, uint8_t(version), 0, 0, 0};
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    HostBytes flipped = bytes;
    // The same byte of the container that the damaged state test flips, moved on by the 8 bytes of
    // the header.
    flipped[8 + 12] ^= 0x5A;
    const struct {
        const char* what;
        HostBytes stream;
        int32_t result;
    } cases[] = {
        {"header kind 2", withHeader(2, container), OV::AB::IInstrument::kPresetWrongKind},
        {"header kind 0", withHeader(0, container), OV::AB::IInstrument::kPresetWrongKind},
        {"header only half there", HostBytes(bytes.begin(), bytes.begin() + 6), OV::AB::IInstrument::kPresetWrongKind},
        {"a multi, not an instrument", withHeader(1, multi), OV::AB::IInstrument::kPresetWrongKind},
        {"container cut short", HostBytes(bytes.begin(), bytes.end() - 20), OV::AB::IInstrument::kPresetFailed},
        {"the item tag flipped", flipped, OV::AB::IInstrument::kPresetFailed},
    };
    // One rack goes through all the cases, so each starts from what the refusals before it left
    // behind. A bad header or a multi behind a good header gives the wrong-kind result; a good
    // header with a broken container gives the failed one.
    BInstrument second(nullptr);
    StereoOutput(second);
    ASSERT_EQ(Load(second, 0, PathOf("other.qzi")), kLoadOk);
    for (const auto& c : cases) {
        HostStream host(c.stream);
        EXPECT_EQ(second.loadPreset(host.stream), c.result) << c.what;
        ASSERT_NE(second.GetProgram(0), nullptr) << c.what;
        EXPECT_EQ(second.GetProgram(0)->name, "other") << c.what;
    }
}

TEST_F(InstrumentHostStateTest, PresetWhoseSamplesAreGoneLoadsWithTheSecondOutcome)
{
    ASSERT_EQ(Load(*engine_, 0, PathOf("solo.qzi")), kLoadOk);
    HostStream preset;
    ASSERT_EQ(engine_->savePreset(preset.stream), OV::AB::IInstrument::kPresetDone);
    // Removed only after the preset is saved. The instrument file stays; just its sample is
    // missing when the second rack loads the preset.
    std::filesystem::remove(folder_.path() / "tone.wav");

    BInstrument second(nullptr);

    StereoOutput(second);
    HostStream host(preset.Written());
    EXPECT_EQ(second.loadPreset(host.stream), OV::AB::IInstrument::kPresetLoadedSecondOutcome);
    EXPECT_NE(second.GetProgram(0), nullptr);
}

TEST_F(InstrumentHostStateTest, NamesPortsAndProcessingFlags)
{
    ASSERT_EQ(Load(*engine_, 0, PathOf("solo.qzi")), kLoadOk);
    ASSERT_EQ(Load(*engine_, 5, PathOf("other.qzi")), kLoadOk);
    // Index -1 gives the same name as program 0. Empty programs and indices outside the range,
    // such as 4, 128 and -2, give the fallback name.
    const struct {
        int32_t index;
        const char* name;
    } programs[] = {{-1, "solo"}, {0, "solo"}, {5, "other"}, {4, "Tessaro"}, {127, "Tessaro"}, {128, "Tessaro"},
                    {-2, "Tessaro"}};
    for (const auto& p : programs) {
        // A marker that must be gone afterwards: every index tried here has to write a name,
        // including those out of range.
        std::string name = "unchanged";
        engine_->getProgramName(p.index, name);
        EXPECT_EQ(name, p.name) << p.index;
    }

    std::map<int32_t, std::string> ports;
    EXPECT_FALSE(engine_->getMidiPortNames(ports, true));
    EXPECT_TRUE(ports.empty());
    EXPECT_TRUE(engine_->getMidiPortNames(ports, false));
    EXPECT_EQ(ports, (std::map<int32_t, std::string>{{0, "Port A"}, {1, "Port B"}, {2, "Port C"}, {3, "Port D"}}));

    // An unsupported mode is refused and must leave the request as it was; only the accepted call
    // after it changes the request.
    EXPECT_FALSE(engine_->setProcessMode(2, 0, 0));
    EXPECT_FALSE(engine_->GetProcessingModeRequest());
    EXPECT_TRUE(engine_->setProcessMode(1, 0, 0));
    EXPECT_TRUE(engine_->GetProcessingModeRequest());
    EXPECT_FALSE(engine_->onCpuOverload());

    engine_->stopProcessing();
    // The getter returns a reference, so the flag can be raised here. It has to survive until
    // stopProcessing clears it.
    engine_->GetThreadSetupPending() = true;
    // The return value is false although the audio does start, as the next check shows.
    // stopProcessing, in contrast, returns true when it ends a run and false when called again.
    EXPECT_FALSE(engine_->startProcessing());
    EXPECT_TRUE(engine_->GetAudioTaskQueue().IsAudioRunning());
    EXPECT_TRUE(engine_->stopProcessing());
    EXPECT_FALSE(engine_->GetThreadSetupPending());
    EXPECT_FALSE(engine_->stopProcessing());
}

TEST_F(InstrumentHostStateTest, OpenAndCloseFeedTheUsageData)
{
    // Forty outputs put the host above the limit of 32 from which the usage data counts two
    // outputs.
    OV::AB::InterfaceBase host(2, 40);
    BInstrument rack(&host);
    StereoOutput(rack);
    ASSERT_EQ(Load(rack, 0, PathOf("solo.qzi")), kLoadOk);
    ASSERT_EQ(Load(rack, 3 * kHostStatePerSlot, PathOf("other.qzi")), kLoadOk);
    BAppSettings& settings = BAppSettings::Get();
    const bool savedSync = settings.syncToExtTempo;
    settings.syncToExtTempo = true;

    testing_support::SteppedTimers timers;
    // Timers are counted relative to this value: activate must add exactly one and deactivate must
    // take it away again.
    const size_t timerCount = timers.manager().timerCount();
    UsageTimeTracker& usage = UsageTimeTracker::instance();
    // The tracker is shared by the whole process and may already hold a total, so the test checks
    // the increase and not the absolute value.
    const int64_t outputsBefore = usage.getOutputTotal();
    ASSERT_TRUE(rack.activate());
    EXPECT_TRUE(host.getExternalTempoSync());
    EXPECT_EQ(timers.manager().timerCount(), timerCount + 1);
    timers.passPeriodOf(11000);
    // At least two, for the two loaded instruments. It is a maximum kept by a shared tracker, so a
    // higher value from earlier use is fine.
    EXPECT_GE(usage.getMaxProductCount(), 2u);

    rack.setSampleRate(48000);
    EXPECT_EQ(rack.GetSampleRate(), 48000.0f);
    EXPECT_EQ(usage.getSampleRate(), 48000u);
    rack.channelConfigurationChanged();
    EXPECT_EQ(rack.GetHostOutputChannelCount(), 40);

    rack.deactivate();
    EXPECT_EQ(timers.manager().timerCount(), timerCount);
    // 32 host outputs or more count as two.
    EXPECT_EQ(usage.getOutputTotal(), outputsBefore + 2);
    settings.syncToExtTempo = savedSync;
}

TEST_F(InstrumentHostStateTest, ResetClearsTheOutputBuffersUnderTheHostsHold)
{
    OV::AB::InterfaceBase host(2, 2);
    host.setActive(true);
    BInstrument rack(&host);
    StereoOutput(rack);
    ASSERT_EQ(Load(rack, 0, PathOf("solo.qzi")), kLoadOk);
    EXPECT_TRUE(Audible(RenderNote(rack)));
    bool ringing = false;
    for (auto& lane : rack.GetRenderState().laneBuffers)
        for (BChannelBuffer& buffer : lane)
            if (buffer.data != nullptr)
                for (int32_t i = 0; i < buffer.stride * buffer.channels; ++i)
                    ringing = ringing || buffer.data[i] != 0.0f;
    // Makes sure the note left something in the buffers. Otherwise the zero check after the reset
    // would pass even if reset did nothing.
    ASSERT_TRUE(ringing);

    rack.reset();
    for (auto& lane : rack.GetRenderState().laneBuffers) {
        for (BChannelBuffer& buffer : lane) {
            // A buffer without memory counts as zero samples and is skipped; for the others,
            // stride times channels covers every channel and not only the first.
            const int32_t samples = buffer.data != nullptr ? buffer.stride * buffer.channels : 0;
            for (int32_t i = 0; i < samples; ++i) {
                ASSERT_EQ(buffer.data[i], 0.0f);
            }
        }
    }
    // Back at zero, so each hold that reset took on the host has been released again.
    EXPECT_EQ(host.getSuspendCount(), 0);
}

// The output configuration file as the output panel writes it: a binary
// patch of kind 6 holding the configuration's chunk.
void WriteOutputConfigurationFile(BEngine& engine, const BPath& path, BOutputConfiguration& outputs)
{
    // The chunk is built in memory first, because the patch writer takes finished bytes with their
    // length. That length is the stream position after writing.
    OV::GP::MemoryStream chunk;
    ASSERT_TRUE(chunk.open(OV::GP::kModeUpdate, 64 * 1024, 1.5f));
    chunk.setByteOrder(OV::GP::Stream::kNativeOrder);
    auto context = PatchStreamContext::ForWriting(&engine, BPath(), 0, 0, 0);
    SER::WriteChunk(chunk, outputs, context.get());
    BinPatchHeader header;
    header.InitOutputConfiguration();
    std::filesystem::create_directories(path.ToFileSystemPath().parent_path());
    BFile file;
    // A failed assertion here leaves only this helper. The calling test goes on and then fails on
    // its own checks.
    ASSERT_EQ(file.Open(path, true, true, BFileBase::kAnyType, nullptr, nullptr), 0);
    ASSERT_TRUE(SER::WritePlainPatch(file, header, chunk.memory().data(), size_t(chunk.memory().tell())));
    // Closed before returning, so that the rack reading the file next finds all of it.
    file.Close();
}

TEST_F(InstrumentHostStateTest, OutputBusesComeFromTheDefaultFileReadOnce)
{
    FolderTestEnvironment env;
    {
        auto outputs = std::make_unique<BOutputConfiguration>();
        const struct {
            int32_t channels;
            const char* name;
        } layout[] = {{2, "Main"}, {6, "Surround of forty characters, exactly.."}, {1, "Click"}, {8, "Octo"},
                      {3, "Three"}};
        // Buses 1 to 4 are the four aux outputs a configuration holds.
        for (size_t b = 0; b < std::size(layout); ++b) {
            outputs->partitions[b].numChannels = int16_t(layout[b].channels);
            outputs->partitions[b].name = layout[b].name;
            // Bus 0 gets -1 and so has no aux output; buses 1 to 4 get aux 0 to 3.
            outputs->partitions[b].auxIdx = int16_t(b) - 1;
        }
        WriteOutputConfigurationFile(*engine_, env.Path("data/Orvelle/Tessaro/default/outputs_sta.cfg", false),
                                     *outputs);
    }
    // Nothing may have asked for the outputs yet, since the first query does the one read of the
    // file that the cases below depend on.
    ASSERT_FALSE(BEngineTestAccess::AreOutputsInitialised(*engine_));

    // The layouts for 2, 6, 1, 8 and 3 channels are 2, 7, 1, 9 and 4. A name limit of 64 gives the
    // long name in full, while 16 and 0 both cut it at 32 characters, so smaller limits are raised
    // to 32. Five outputs take entries 0 to 4, so entry 200 is unassigned number 200 - 5 + 1 =
    // 196.
    const struct {
        int32_t bus;
        int32_t maxName;
        bool exists;
        int32_t layout;
        std::string name;
    } cases[] = {
        {0, 0, true, 2, "Main"},
        {1, 64, true, 7, "Surround of forty characters, exactly.."},
        {1, 16, true, 7, "Surround of forty characters, ex"},
        {1, 0, true, 7, "Surround of forty characters, ex"},
        {2, 0, true, 1, "Click"},
        {3, 0, true, 9, "Octo"},
        {4, 0, true, 4, "Three"},
        // Past the last output every entry is an unassigned one, numbered from 1.
        {5, 0, false, 1, " unassigned [1]"},
        {200, 0, false, 1, " unassigned [196]"},
    };
    for (const auto& c : cases) {
        OV::AB::BusInfo info;
        info.maxNameLength = c.maxName;
        EXPECT_EQ(engine_->getOutputBusInfo(c.bus, info), c.exists) << c.bus;
        EXPECT_EQ(info.layout, c.layout) << c.bus;
        EXPECT_EQ(info.name, c.name) << c.bus << " " << c.maxName;
    }
    EXPECT_TRUE(BEngineTestAccess::AreOutputsInitialised(*engine_));
    EXPECT_STREQ(BEngineTestAccess::OutputConfigurationFileName(*engine_).c_str(), "outputs_sta.cfg");

    // Read once: a later change of the outputs is not undone by the file.
    engine_->GetRack()->GetOutputConfiguration().partitions[0].name = "Renamed";
    OV::AB::BusInfo info;
    EXPECT_TRUE(engine_->getOutputBusInfo(0, info));
    EXPECT_EQ(info.name, "Renamed");
}

TEST_F(InstrumentHostStateTest, TheHostBuildsItsOutputBusesFromTheDefaultFile)
{
    FolderTestEnvironment env;
    const BPath file = env.Path("data/Orvelle/Tessaro/default/outputs_sta.cfg", false);
    auto write = [&](std::initializer_list<int16_t> channels) {
        auto outputs = std::make_unique<BOutputConfiguration>();
        int32_t b = 0;
        for (int16_t count : channels)
            outputs->partitions[b++].numChannels = count;
        WriteOutputConfigurationFile(*engine_, file, *outputs);
    };
    // Written before the host opens, because opening builds the buses and with them uses up the
    // single read of the file.
    write({6, 2});
    OV::AB::InterfaceBase host(2, 8);
    auto* rack = new BInstrument(&host);
    host.setInstrument(rack);
    ASSERT_TRUE(host.open());
    // Fetches the bus list anew on each call, so it shows the buses as they are after reconfigure
    // too. Each pair is the layout and the channel count.
    auto layouts = [&] {
        std::vector<std::pair<uint32_t, uint32_t>> found;
        OV::AB::AudioBlockList& buses = rack->getOutputBuses();
        for (size_t b = 0; b < buses.size(); ++b)
            found.emplace_back(buses.at(b)->getLayout(), buses.at(b)->getChannelCount());
        return found;
    };
    const std::vector<std::pair<uint32_t, uint32_t>> expected{{7, 6}, {2, 2}};
    EXPECT_EQ(layouts(), expected);
    EXPECT_EQ(rack->GetHostOutputChannelCount(), 8);

    // Read once: buses built again do not read the changed file.
    write({1});
    host.reconfigure();
    EXPECT_EQ(layouts(), expected);
    host.close();
}

// Outputs of up to 8 channels are one host entry each, larger ones one entry
// per channel; the 128 host channels cut the output that crosses them, and
// the next one is an error entry.
TEST_F(InstrumentHostStateTest, OutputEntriesSplitLargeOutputsAndKeepTheChannelBudget)
{
    FolderTestEnvironment env;
    OV::AB::BusInfo info;
    // Uses up the one-time read. Otherwise the first query in the loop would load the default
    // outputs over the channels the test has just set.
    engine_->getOutputBusInfo(0, info); // the default outputs are read once, first
    struct Entry {
        int32_t entry;
        bool assigned;
        int32_t layout;
        std::string name;
    };
    // In the first rack the 16 channels of output 2 take entries 2 to 17, so 18 is unassigned
    // number 1 and 20 is number 3. With 127, 4 and 2 channels, one channel is left for output 1 at
    // entry 127, and 128 is an error. With 64, 64 and 2 the budget is used up exactly: entry 127
    // is channel 127 - 64 + 1 = 64 of output 1.
    const struct {
        std::vector<int16_t> channels;
        std::vector<Entry> entries;
    } racks[] = {
        {{2, 1, 16},
         {{0, true, 2, "out 0"}, {1, true, 1, "out 1"}, {2, true, 1, "out 2 [1]"}, {17, true, 1, "out 2 [16]"},
          {18, false, 1, " unassigned [1]"}, {20, false, 1, " unassigned [3]"}, {-1, false, 1, "<error>"}}},
        // 120 + 16 crosses the budget: 8 channels stay, one entry (layout 9: eight channels).
        {{120, 16}, {{119, true, 1, "out 0 [120]"}, {120, true, 9, "out 1"}, {121, false, 1, " unassigned [1]"}}},
        // A cut that leaves one channel of a larger output names that channel.
        {{127, 4, 2}, {{127, true, 1, "out 1 [1]"}, {128, false, 1, "<error>"}}},
        {{64, 64, 2}, {{127, true, 1, "out 1 [64]"}, {128, false, 1, "<error>"}}},
    };
    BOutputConfiguration& outputs = engine_->GetRack()->GetOutputConfiguration();
    for (const auto& rack : racks) {
        // Sets every output, with zero channels for the unused ones, because the same
        // configuration serves all racks and would otherwise keep outputs from the one before.
        for (int32_t k = 0; k < BOutputConfiguration::kOutputCount; ++k) {
            const bool used = k < int32_t(rack.channels.size());
            outputs.partitions[k].numChannels = used ? rack.channels[size_t(k)] : 0;
            outputs.partitions[k].name = "out " + std::to_string(k);
        }
        for (const Entry& e : rack.entries) {
            SCOPED_TRACE(e.entry);
            OV::AB::BusInfo entry;
            entry.maxNameLength = 64;
            EXPECT_EQ(engine_->getOutputBusInfo(e.entry, entry), e.assigned);
            EXPECT_EQ(entry.layout, e.layout);
            EXPECT_EQ(entry.name, e.name);
        }
    }
}

TEST_F(InstrumentHostStateTest, AMissingOrDamagedOutputFileGivesTheBuiltInOutputsAndIsNotRetried)
{
    FolderTestEnvironment env;
    const BPath file = env.Path("data/Orvelle/Tessaro/default/outputs_sta.cfg", false);
    // Values that differ from the built-in output, so the checks can tell that a missing file
    // replaces the configuration and does not leave it as it was.
    engine_->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 6;
    engine_->GetRack()->GetOutputConfiguration().partitions[0].name = "Mine";
    OV::AB::BusInfo info;
    EXPECT_TRUE(engine_->getOutputBusInfo(0, info));
    EXPECT_EQ(info.name, "st. 1");
    EXPECT_EQ(info.layout, 2);
    EXPECT_TRUE(BEngineTestAccess::AreOutputsInitialised(*engine_));
    // The file did not exist before the query, so the rack must have written the built-in outputs
    // to it.
    EXPECT_TRUE(file.Exists());

    // The file that appears afterwards is not read.
    {
        auto outputs = std::make_unique<BOutputConfiguration>();
        outputs->partitions[0].numChannels = 6;
        WriteOutputConfigurationFile(*engine_, file, *outputs);
    }
    EXPECT_TRUE(engine_->getOutputBusInfo(0, info));
    EXPECT_EQ(info.layout, 2);

    // A damaged file read by a new rack gives it the built-in outputs, written again.
    std::string bytes;
    {
        // The inner scope closes the file before it is written again below.
        std::ifstream in(file.ToFileSystemPath(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 230u);
    bytes.resize(bytes.size() - 4);
    // The temporary stream is flushed and closed at the end of this statement, so the new rack
    // reads the complete shortened file.
    std::ofstream(file.ToFileSystemPath(), std::ios::binary | std::ios::trunc) << bytes;
    // A new rack is needed, since the first one has done its only read. One channel is set
    // beforehand so that the built-in two can be recognised.
    BInstrument fresh(nullptr);
    fresh.GetRack()->GetOutputConfiguration().partitions[0].numChannels = 1;
    EXPECT_TRUE(fresh.getOutputBusInfo(0, info));
    EXPECT_EQ(info.layout, 2);
    EXPECT_EQ(info.name, "st. 1");
    BInstrument next(nullptr);
    // Loading succeeds only if the damaged file was replaced by a whole one, as the rack above
    // should have done.
    EXPECT_TRUE(next.LoadOutputConfiguration(file, false));
}

TEST_F(InstrumentHostStateTest, LastToLowerTheLoadSaveActivityWakesTheBackgroundLoader)
{
    BBackgroundLoader& loader = BEngineRegistry::GetBackgroundLoader();
    // The counter is shared by the process, so the exact counts below hold only if nothing else
    // has raised it.
    ASSERT_EQ(BLoadSaveActivity::Count(), 0);
    BLoadSaveActivity::Raise();
    BLoadSaveActivity::Raise();
    EXPECT_EQ(BLoadSaveActivity::Count(), 2);
    // Read before the counter goes down, so that a pass which starts at once is still noticed.
    const int64_t passes = loader.GetPassCount();
    BLoadSaveActivity::Lower();
    EXPECT_EQ(BLoadSaveActivity::Count(), 1);
    BLoadSaveActivity::Lower();
    EXPECT_EQ(BLoadSaveActivity::Count(), 0);
    // The loader works on its own thread, so the test polls for a new pass, in up to 2000 steps of
    // a millisecond, and stops as soon as one is seen.
    for (int32_t i = 0; i < 2000 && loader.GetPassCount() == passes; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(loader.GetPassCount(), passes);
    // An unmatched lower leaves it at zero.
    BLoadSaveActivity::Lower();
    EXPECT_EQ(BLoadSaveActivity::Count(), 0);

    // Loads and state saves count while they run and not after.
    ASSERT_EQ(Load(*engine_, 0, PathOf("solo.qzi")), kLoadOk);
    // The bytes do not matter here, only that the save lowers the counter again after raising it.
    SaveState(*engine_);
    EXPECT_EQ(BLoadSaveActivity::Count(), 0);
}

} // namespace
