// The program's own host, rack and WAV-file device together: a note sent into
// the program's MIDI port plays the instrument's WAV sample into the
// recorded file, at the frame its time stamp gives.

#include "ab/HostTime.h"
#include "ab/MidiEvent.h"
#include "abframework/InterfaceHAF.h"
#include "app/BApp.h"
#include "app/InstrumentMaker.h"
#include "app/tests/AppTestEnvironment.h"
#include "app/tests/RecordedWav.h"
#include "platform/SimulatedAudioDriver.h"
#include "platform/WavFileAudioDriver.h"
#include "testing/JackTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

// A 16-bit mono WAV: `on` frames of a sine, then `off` frames of silence.
std::string BurstWavBytes(uint32_t rate, int on, int off, double frequency, double level)
{
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const uint32_t data = uint32_t(on + off) * 2;
    std::string s = "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) + u32(rate * 2) +
                    u16(2) + u16(16) + "data" + u32(data);
    for (int i = 0; i < on + off; ++i) {
        const double x = i < on ? level * std::sin(2.0 * 3.14159265358979 * frequency * i / rate) : 0.0;
        s += u16(uint16_t(int16_t(std::lround(x * 32767.0))));
    }
    return s;
}

// Frames where sound starts after at least `quiet` frames below `threshold`.
std::vector<size_t> Onsets(const std::vector<float>& x, float threshold, size_t quiet)
{
    std::vector<size_t> onsets;
    size_t silent = quiet;
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::fabs(x[i]) < threshold) {
            ++silent;
            continue;
        }
        if (silent >= quiet)
            onsets.push_back(i);
        silent = 0;
    }
    return onsets;
}

TEST(RackEndToEnd, NoteIntoThePortPlaysTheSampleAtItsFrame)
{
    TESSARO_REQUIRE_JACK();
    if (!app_test::HaveSox())
        GTEST_SKIP() << "sox is not installed";
    testing_support::TempFolder folder;
    folder.write("burst.wav", BurstWavBytes(48000, 2400, 2400, 1000.0, 0.5));
    std::string error;
    ASSERT_TRUE(MakeSampleInstrument(folder.path() / "burst.qzi", "Burst", {{folder.path() / "burst.wav", 60, 0, 127}},
                                     error))
        << error;
    platform::audio::setWavFilePath(folder.file("render.wav"));
    testing_support::JackMidiSender sender("rack-sender");
    ASSERT_TRUE(sender.isOpen());

    BApp app;
    ASSERT_TRUE(app.Start());
    ASSERT_EQ(app.GetInterface()->getCurrentDevice().getDeviceName(), platform::audio::kWavFileDeviceName);
    ASSERT_TRUE(app.OpenFile((folder.path() / "burst.qzi").string()));
    const std::vector<std::string> ours = sender.findPorts("^Tessaro[^:]*:Tessaro$", true);
    ASSERT_EQ(ours.size(), 1u);
    ASSERT_FALSE(sender.addPort("out").empty());
    ASSERT_TRUE(sender.connect("out", ours[0]));

    // One note from the port; a second, stamped 400 ms after the first was
    // sent, as an input hands it over, to measure the first against.
    const uint64_t sent = OV::AB::currentTimeUs();
    sender.send("out", {0x90, 60, 100});
    ASSERT_TRUE(sender.waitSent());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    OV::AB::MidiEvent second = OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100);
    second.hostTime = sent + 400000;
    app.GetInterface()->midiEventReceived(nullptr, &second);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    app.Stop();

    const std::optional<app_test::Recording> recording = app_test::DecodeWithSox(folder.path() / "render.wav");
    ASSERT_TRUE(recording.has_value());
    ASSERT_EQ(recording->rate, 48000u);
    const std::vector<size_t> onsets = Onsets(recording->frames, 0.01f, 4800);
    ASSERT_EQ(onsets.size(), 2u);
    // The port's note is stamped when the MIDI thread hands it over: within
    // one period of its send moment, or later by what a loaded machine keeps
    // that thread waiting (a stamp is never early).
    const double gap = double(onsets[1] - onsets[0]);
    EXPECT_LE(gap, 0.4 * 48000 + 256.0);
    EXPECT_GE(gap, 0.4 * 48000 - 1024.0);
    // The sample itself, at its pitch, for its length.
    app_test::Recording burst{recording->rate, std::vector<float>(recording->frames.begin() + long(onsets[0]),
                                                                  recording->frames.begin() + long(onsets[0]) + 2300)};
    const app_test::SineMeasure measure = app_test::MeasureSine(burst, 0);
    EXPECT_NEAR(measure.frequency, 1000.0, 5.0);
    EXPECT_GT(measure.peak, 0.1);
    EXPECT_LT(std::fabs(recording->frames[onsets[0] + 2600]), 0.01f);
}

} // namespace
