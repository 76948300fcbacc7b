// An offline render of many voices streamed from disk, faster than real time
// and from files the kernel holds no page of, plays what the same instrument
// plays with its samples in memory: no voice is lost to a page read late,
// not even by voices that a pitch bend drives past their look-ahead.

#include "app/InstrumentMaker.h"
#include "app/RackRender.h"
#include "app/tests/AppTestEnvironment.h"
#include "app/tests/SineBurstWav.h"
#include "formats/files/BAppSettings.h"
#include "testing/ColdPageCache.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kStreamRate = 44100;
constexpr int32_t kStreamTones = 8;
constexpr int32_t kStreamToneFrames = int32_t(kStreamRate);
// One block of 16-bit mono: the look-ahead leads by 512 frames and every page
// is one block, so that a voice bent up an octave outruns its look-ahead.
constexpr int32_t kStreamPreloadBytes = 1024;

// The preload the instruments are loaded with, back as it was afterwards.
class StreamPreloadScope {
public:
    StreamPreloadScope()
        : settings_(BAppSettings::Get()), override_(settings_.overrideInstDFD),
          size_(settings_.overrideInstPreloadSize)
    {
        settings_.overrideInstDFD = true;
        settings_.overrideInstPreloadSize = kStreamPreloadBytes;
    }
    ~StreamPreloadScope()
    {
        settings_.overrideInstDFD = override_;
        settings_.overrideInstPreloadSize = size_;
    }
    StreamPreloadScope(const StreamPreloadScope&) = delete;
    StreamPreloadScope& operator=(const StreamPreloadScope&) = delete;

private:
    BAppSettings& settings_;
    const bool override_;
    const int32_t size_;
};

class OfflineStreamingRender : public ::testing::Test {
protected:
    // Eight tones over 16 keys each, in a folder of their own, and an
    // instrument over them that streams them or holds them in memory; a full
    // bend raises a note an octave.
    std::filesystem::path MakeInstrument(const std::string& name, bool streamed)
    {
        const std::filesystem::path samples = folder_.path() / name;
        std::filesystem::create_directories(samples);
        InstrumentSpec spec;
        spec.name = name;
        spec.streamFromDisk = streamed;
        spec.velocityOnVolume = true;
        spec.pitchBendSemitones = 12.0f;
        spec.voiceLimit = 256;
        for (int32_t t = 0; t < kStreamTones; ++t) {
            const std::string file = "tone" + std::to_string(t) + ".wav";
            folder_.write(name + "/" + file,
                          app_test::SineBurstWav(kStreamRate, kStreamToneFrames, 0, 97.0 + 61.0 * t, 0.3));
            InstrumentZoneSpec& zone = spec.zones.emplace_back();
            zone.sample = samples / file;
            zone.low = int16_t(16 * t);
            zone.high = int16_t(16 * t + 15);
            zone.root = int16_t(16 * t + 8);
        }
        const std::filesystem::path instrument = folder_.path() / (name + ".qzi");
        std::string error;
        EXPECT_TRUE(MakeSampleInstrument(instrument, spec, error)) << error;
        return instrument;
    }

    void DropSamplePages(const std::string& name)
    {
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path() / name))
            ASSERT_TRUE(testing_support::DropCachedPages(entry.path())) << entry.path();
    }

    // Every key once, 97 frames apart, four of them ending 40 frames after
    // they start (in the same buffer), then a bend up an octave while 124
    // voices play, and back.
    static std::vector<TimedMidiMessage> Song()
    {
        std::vector<TimedMidiMessage> song;
        for (int32_t key = 0; key < 128; ++key)
            song.push_back({double(97 * key + 3) / kStreamRate, 0x90, uint8_t(key), uint8_t(30 + key % 97)});
        for (const int32_t key : {5, 46, 87, 126})
            song.push_back({song[size_t(key)].seconds + 40.0 / kStreamRate, 0x80, uint8_t(key), 0});
        song.push_back({0.35, 0xE0, 0x7F, 0x7F});
        song.push_back({0.6, 0xE0, 0x00, 0x40});
        for (int32_t key = 0; key < 128; ++key)
            song.push_back({0.7, 0x80, uint8_t(key), 0});
        std::stable_sort(song.begin(), song.end(),
                         [](const TimedMidiMessage& a, const TimedMidiMessage& b) { return a.seconds < b.seconds; });
        return song;
    }

    testing_support::TempFolder folder_;
    StreamPreloadScope preload_;
};

TEST_F(OfflineStreamingRender, ManyStreamedVoicesFromAColdCacheRenderAsTheSamplesInMemory)
{
    const std::filesystem::path memory = MakeInstrument("memory", false);
    const std::filesystem::path disk = MakeInstrument("disk", true);
    {
        constexpr uint32_t bufferFrames = 441;
        RackRenderRequest request;
        request.song = Song();
        request.bufferFrames = bufferFrames;
        request.tailSeconds = 0.1;

        std::vector<float> reference;
        std::string error;
        request.instrument = memory;
        ASSERT_TRUE(RenderRack(request, reference, error)) << error;
        double peak = 0.0;
        for (float x : reference)
            peak = std::max(peak, double(std::fabs(x)));
        ASSERT_GT(peak, 0.1);

        request.instrument = disk;
        for (const int32_t threads : {1, 2}) {
            SCOPED_TRACE(threads);
            ASSERT_NO_FATAL_FAILURE(DropSamplePages("disk"));
            request.threads = threads;
            std::vector<float> streamed;
            // A lost voice fails the render.
            ASSERT_TRUE(RenderRack(request, streamed, error)) << error;
            ASSERT_EQ(streamed.size(), reference.size());
            size_t first = 0;
            while (first < reference.size() && std::memcmp(&streamed[first], &reference[first], sizeof(float)) == 0)
                ++first;
            EXPECT_EQ(first, reference.size()) << "first difference at frame " << first / 2;
        }
    }
}

} // namespace
