// Offline, a note whose sample is still waiting for the background loader
// loads it at once and sounds from its first frame: the render is the one of
// the same instrument loaded with its samples. In real time the note waits
// for the loader, as before.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "app/BApp.h"
#include "app/InstrumentMaker.h"
#include "app/tests/AppTestEnvironment.h"
#include "app/tests/SineBurstWav.h"
#include "engine/core/BInstrument.h"
#include "engine/processing/BWorkerThread.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/patch/LoadPatch.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Renders one short song through an instrument built on the spot, once with its samples loaded up
// front and then with background loading on while the loader is kept from serving. The fixture
// writes two tones and a two-zone instrument to a temporary folder. Each Render call sets the
// global loading setting, builds a new host and rack, loads the instrument, feeds the song buffer
// by buffer and returns the output as interleaved floats. The test then compares the offline
// renders bit for bit, and a last real-time render must be silent.
constexpr uint32_t kLoadRate = 44100;
constexpr uint32_t kLoadFrames = 6000;

// The background loader serves nothing while a load or save is under way.
class LoaderHeld {
public:
    LoaderHeld() { BLoadSaveActivity::Raise(); }
    ~LoaderHeld() { BLoadSaveActivity::Lower(); }
    // A copy would call Lower a second time for a single Raise.
    LoaderHeld(const LoaderHeld&) = delete;
    LoaderHeld& operator=(const LoaderHeld&) = delete;
};

class OfflineSampleLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstrumentSpec spec;
        spec.name = "loading";
        // The zones split the keyboard without overlap: keys 0 to 63 with root 60, then 64 to 127
        // with root 72. In the song, key 60 plays the first sample, and keys 76 and 67 share the
        // second.
        for (int32_t t = 0; t < 2; ++t) {
            const std::string file = "tone" + std::to_string(t) + ".wav";
            folder_.write(file, app_test::SineBurstWav(kLoadRate, int(kLoadRate), 0, 220.0 + 110.0 * t, 0.3));
            InstrumentZoneSpec& zone = spec.zones.emplace_back();
            zone.sample = folder_.path() / file;
            zone.low = int16_t(64 * t);
            zone.high = int16_t(64 * t + 63);
            zone.root = int16_t(60 + 12 * t);
        }
        instrument_ = folder_.path() / "loading.qzi";
        std::string error;
        ASSERT_TRUE(MakeSampleInstrument(instrument_, spec, error)) << error;
    }

    void TearDown() override { BAppSettings::Get().loadSamplesInBackground = savedBackground_; }

    // Two notes in the first buffer (one ending in it at every length here),
    // a third later; `processMode` 1 is offline.
    std::vector<float> Render(bool background, int32_t processMode, uint32_t bufferFrames)
    {
        BAppSettings::Get().loadSamplesInBackground = background;
        // Declared before the host, so it is destroyed after it: the loader stays held through the
        // load, the whole render and the host's teardown.
        const LoaderHeld held;
        auto host = std::make_unique<OV::AB::InterfaceBase>(0, BApp::kOutputChannels);
        auto* rack = new BInstrument(host.get());
        host->setInstrument(rack);
        rack->SetVoiceCapacity(BApp::kVoiceCapacity);
        rack->GetRack()->GetOutputConfiguration().partitions[0].numChannels = BApp::kOutputChannels;
        // The checks here are EXPECT, since gtest's ASSERT macros need a function that returns
        // void.
        EXPECT_EQ(rack->Prepare(), 0);
        EXPECT_EQ(rack->PrepareRender(), 0);
        EXPECT_TRUE(host->open());
        host->setProcessMode(processMode, 0, 0);
        host->setDeviceSampleRate(kLoadRate);
        EXPECT_EQ(LoadPatch(rack, -1, -1, BPath::FromFileSystemPath(instrument_), true, false, false, false, false,
                            nullptr),
                  kLoadOk);
        struct Message {
            uint32_t frame;
            uint8_t status, key;
        };
        const Message song[] = {{3, 0x90, 60}, {7, 0x90, 76}, {15, 0x80, 76}, {2500, 0x90, 67}};
        std::vector<float> frames;
        size_t next = 0;
        for (uint32_t start = 0; start < kLoadFrames; start += bufferFrames) {
            // The last buffer may be shorter: 441 goes into 6000 thirteen times and leaves 267
            // frames.
            const uint32_t length = std::min(bufferFrames, kLoadFrames - start);
            // The index carries over between buffers, so each message is posted once, which needs
            // the song sorted by frame. Offsets count from the buffer's start: with 441 frames,
            // the note at 2500 falls in the buffer starting at 2205, at offset 295.
            for (; next < std::size(song) && song[next].frame < start + length; ++next)
                host->postMidiEvent(OV::AB::MidiEvent::makeShort(song[next].frame - start, 0, song[next].status,
                                                                 song[next].key, 100));
            EXPECT_TRUE(host->renderBuffer(length));
            const OV::AB::AudioBlock& out = *rack->getOutputBuses().at(0);
            for (uint32_t i = 0; i < length; ++i)
                for (uint32_t c = 0; c < uint32_t(BApp::kOutputChannels); ++c)
                    frames.push_back(out.getChannel(c)[i]);
        }
        return frames;
    }

    testing_support::TempFolder folder_;
    std::filesystem::path instrument_;
    // Read when the fixture is constructed, before a Render call changes the setting.
    const bool savedBackground_ = BAppSettings::Get().loadSamplesInBackground;
};

double Peak(const std::vector<float>& frames)
{
    double peak = 0.0;
    for (float x : frames)
        peak = std::max(peak, double(std::fabs(x)));
    return peak;
}

TEST_F(OfflineSampleLoad, ANoteOnASampleStillLoadingSoundsFromItsFirstFrameOffline)
{
    const std::vector<float> reference = Render(false, 1, 441);
    // Without this, two silent renders would match and the comparison would prove nothing.
    ASSERT_GT(Peak(reference), 0.1);
    for (const uint32_t bufferFrames : {1u, 17u, 441u}) {
        SCOPED_TRACE(bufferFrames);
        const std::vector<float> loading = Render(true, 1, bufferFrames);
        // The loop below indexes both vectors up to the reference's size, so a length mismatch
        // must stop the test here.
        ASSERT_EQ(loading.size(), reference.size());
        size_t first = 0;
        // Compares bit patterns with no tolerance, so even 0.0 against -0.0 counts as a
        // difference.
        while (first < reference.size() && std::memcmp(&loading[first], &reference[first], sizeof(float)) == 0)
            ++first;
        EXPECT_EQ(first, reference.size()) << "first difference at frame " << first / 2;
    }
    // In real time nothing waits on the disk: the notes wait for the loader.
    EXPECT_EQ(Peak(Render(true, 0, 441)), 0.0);
}

} // namespace
