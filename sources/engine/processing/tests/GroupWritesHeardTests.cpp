// Writes to a group during a held note, heard through the host's render
// entry: the group's volume, pan and routing reach the voice on the frame
// the write precedes at every host buffer length, a voice follows its own
// group's routing and no other's, and a short note played inside one buffer
// renders the same bits at every length.

#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/sync/LiveValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace group_writes_heard {

using sample_signals::Signal;

constexpr float kRate = 44100.0f;
constexpr double kToneHz = 441.0;
// Long enough for the group pan's ramp (1/1800 a frame) to settle after the
// write.
constexpr int32_t kFrames = 26000;
constexpr int32_t kWriteAt = 3001;
// Routing codes: silent, -24 dB, 0 dB, +6 dB.
constexpr int32_t kOff = 0;
constexpr int32_t kMinus24 = 2;
constexpr int32_t kUnity = 4;
constexpr int32_t kPlus6 = 5;

Signal MonoTone()
{
    Signal signal(1, std::vector<float>(size_t(kFrames) * 2));
    for (size_t f = 0; f < signal[0].size(); ++f)
        signal[0][f] = float(0.25 * std::sin(2.0 * M_PI * kToneHz * double(f) / double(kRate)));
    return signal;
}

// The first buffer boundary at or after `frame`.
int32_t BoundaryAfter(int32_t frame, uint32_t length)
{
    return (frame + int32_t(length) - 1) / int32_t(length) * int32_t(length);
}

class GroupWritesHeard : public engine_test::HostedGroupTest {
public:
    // A mono tone in group `group` of `groups`, every group on straight
    // routing.
    void Prepare(int32_t groups = 1, int32_t group = 0)
    {
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(kRate, Open::kAtHostRate);
        AddUnityGroups(groups);
        ASSERT_NE(engine_test::AddSampleZone(*program_, NewSample(MonoTone()), 0, 127, group), nullptr);
        for (int32_t g = 0; g < groups; ++g)
            SetRouting(g, kUnity, kUnity);
    }

    void SetRouting(int32_t group, int32_t left, int32_t right)
    {
        const int32_t codes[2][2] = {{left, kOff}, {kOff, right}};
        for (int32_t i = 0; i < 2; ++i)
            for (int32_t j = 0; j < 2; ++j)
                rack_->GetVoiceRenderer().SetRoutingCode(program_->GetProgramIndex(), group, i, j, codes[i][j]);
    }

    // The held note in buffers of `length`, `write` run once before the
    // buffer that starts at `at`.
    Signal Held(uint32_t length, int32_t at, const std::function<void()>& write, int32_t frames = kFrames)
    {
        return Play({{0, 0x90, 60, 100}}, frames, int32_t(length), [&](int32_t done) {
            if (write && done == at)
                write();
        });
    }
};

struct WriteCase {
    const char* what;
    std::function<void(BGroup&, GroupWritesHeard&)> write;
    // Level of each side once settled, in dB against the unwritten note.
    double leftDb, rightDb;
    // Frames after the write compared to the bit: the volume's ramp snaps
    // to its target at the first block boundary within 0.1 % of it (about
    // 1 240 frames on), which depends on the buffer length.
    int32_t exactFrames = 3000;
};

TEST_F(GroupWritesHeard, AWriteDuringTheNoteLandsOnTheSameFrameAtEveryBufferLength)
{
    const std::vector<WriteCase> cases = {
        {"group volume to half", [](BGroup& g, GroupWritesHeard&) { g.volume = 0.5f; }, -6.0206, -6.0206, 1200},
        // The balance law: the side away from the pan keeps 1 + pan.
        {"group pan to -0.6", [](BGroup& g, GroupWritesHeard&) { g.pan = -0.6f; }, 0.0, 20.0 * std::log10(0.4)},
        {"own routing to -24 dB and +6 dB",
         [](BGroup&, GroupWritesHeard& t) { t.SetRouting(0, kMinus24, kPlus6); },
         20.0 * std::log10(0.0625), 20.0 * std::log10(2.0)},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        Prepare();
        const Signal plain = Held(512, -1, {});
        for (const uint32_t length : {17u, 33u, 100u, 441u, 512u}) {
            SCOPED_TRACE(length);
            const int32_t at = BoundaryAfter(kWriteAt, length);
            const int32_t exact = at + c.exactFrames;
            // Every frame is a buffer boundary at length 1: the reference
            // with the write before the same frame.
            Prepare();
            const Signal reference = Held(1, at, [&] { c.write(Group(), *this); }, exact);
            Prepare();
            const Signal heard = Held(length, at, [&] { c.write(Group(), *this); });
            for (size_t ch = 0; ch < 2; ++ch) {
                for (size_t f = 0; f < size_t(exact); ++f) {
                    ASSERT_EQ(heard[ch][f], reference[ch][f]) << "channel " << ch << " frame " << f;
                    if (int32_t(f) < at) {
                        ASSERT_EQ(heard[ch][f], plain[ch][f]) << "before the write, channel " << ch << " frame " << f;
                    }
                }
            }
            // The pan's ramp, the slowest, is within 1e-4 dB 20 000 frames on.
            const size_t from = size_t(at) + 20000;
            for (size_t ch = 0; ch < 2; ++ch)
                EXPECT_NEAR(sample_signals::RmsDb(heard[ch], from, size_t(kFrames)) -
                                sample_signals::RmsDb(plain[ch], from, size_t(kFrames)),
                            ch == 0 ? c.leftDb : c.rightDb, 0.01)
                    << "channel " << ch;
        }
    }
}

// A tune written during the note: the voice plays at the new pitch from the
// write's frame on, at every buffer length as with the write before that
// frame at length 1.
TEST_F(GroupWritesHeard, ATuneWriteDuringTheNoteIsHeardFromItsFrameAtEveryBufferLength)
{
    struct TuneCase {
        const char* what;
        std::function<void()> write;
    };
    const std::vector<TuneCase> cases = {
        {"group tune", [this] { Group().tune = 1.5f; }},
        {"instrument tune", [this] { program_->tune = 1.5f; }},
        {"zone tune", [this] { WriteLive(program_->GetZone(0)->zoneTune, 1.5f); }},
    };
    Prepare();
    const Signal plain = Held(512, -1, {});
    constexpr size_t kMeasured = 8192;
    EXPECT_NEAR(sample_signals::PeakFrequency(plain[0], 10000, kMeasured, double(kRate)), kToneHz, 1.0);
    for (const TuneCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const uint32_t length : {17u, 33u, 100u, 441u, 512u}) {
            SCOPED_TRACE(length);
            const int32_t at = BoundaryAfter(kWriteAt, length);
            Prepare();
            const Signal reference = Held(1, at, c.write);
            Prepare();
            const Signal heard = Held(length, at, c.write);
            for (size_t ch = 0; ch < 2; ++ch) {
                for (size_t f = 0; f < size_t(kFrames); ++f) {
                    ASSERT_EQ(heard[ch][f], reference[ch][f]) << "channel " << ch << " frame " << f;
                    if (int32_t(f) < at) {
                        ASSERT_EQ(heard[ch][f], plain[ch][f]) << "before the write, channel " << ch << " frame " << f;
                    }
                }
            }
            // The new pitch from the write's first frames on.
            const auto from = heard[0].begin() + at;
            EXPECT_FALSE(std::equal(from, from + 32, plain[0].begin() + at));
            EXPECT_NEAR(sample_signals::PeakFrequency(heard[0], size_t(at) + 1000, kMeasured, double(kRate)),
                        kToneHz * 1.5, 1.0);
        }
    }
}

// The volume a write sets is heard at the figure its text shows, up to the
// knob's end at +12 dB; the texts count 6 dB a doubling, 20 log10 2 heard.
// The routing at -24 dB keeps the loudest under full scale, where the host's
// output clips.
TEST_F(GroupWritesHeard, TheVolumeIsHeardAtTheFigureItsTextShows)
{
    Prepare();
    SetRouting(0, kMinus24, kMinus24);
    const Signal plain = Held(441, -1, {});
    for (const float position : {0.25f, 0.5f, 0.63f, 0.8f, 1.0f}) {
        SCOPED_TRACE(position);
        Prepare();
        SetRouting(0, kMinus24, kMinus24);
        const BParameterCell written = BParameterCell::Float(position);
        ASSERT_EQ(rack_->SetEngineParameter(0, 411, kValueNormalized, &written, -1, 0, -1, true, false, true, false),
                  kParameterWriteDone);
        BParameterCell text;
        rack_->GetEngineParameter(&text, 0, 411, kValueText, -1, 0, -1);
        const double textDb = std::atof(text.GetText()) * 20.0 * std::log10(2.0) / 6.0;
        const Signal heard = Held(441, -1, {});
        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_NEAR(sample_signals::RmsDb(heard[ch], 4410, size_t(kFrames)) -
                            sample_signals::RmsDb(plain[ch], 4410, size_t(kFrames)),
                        textDb, 0.06)
                << text.GetText() << " channel " << ch;
    }
}

TEST_F(GroupWritesHeard, AVoiceFollowsItsOwnGroupsRoutingAndNoOther)
{
    // The note's zone is in the second group; the first group's matrix is
    // silent and is written again during the note.
    Prepare(2, 1);
    const Signal plain = Held(100, -1, {});
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        const int32_t at = BoundaryAfter(kWriteAt, length);
        Prepare(2, 1);
        SetRouting(0, kOff, kOff);
        const Signal heard = Held(length, at, [&] {
            SetRouting(0, kPlus6, kPlus6);
            SetRouting(1, kMinus24, kPlus6);
        });
        for (size_t f = 0; f < size_t(kFrames); ++f) {
            const bool after = int32_t(f) >= at;
            ASSERT_EQ(heard[0][f], after ? plain[0][f] * 0.0625f : plain[0][f]) << "frame " << f;
            ASSERT_EQ(heard[1][f], after ? plain[1][f] * 2.0f : plain[1][f]) << "frame " << f;
        }
    }
    EXPECT_NEAR(sample_signals::PeakDb(plain[0], 1000, 3000), 20.0 * std::log10(0.25), 0.01);
}

TEST_F(GroupWritesHeard, AShortNoteInsideOneBufferRendersTheSameBitsAtEveryBufferLength)
{
    // On at frame 5 and off at frame 300: one buffer holds both at 441 and
    // 512 frames. Group volume, pan and routing all apart from 1.
    const auto play = [&](uint32_t length) {
        Prepare();
        Group().volume = 0.5f;
        Group().pan = 0.3f;
        SetRouting(0, kMinus24, kPlus6);
        return Play({{5, 0x90, 60, 100}, {300, 0x80, 60, 0}}, 2000, int32_t(length));
    };
    const Signal reference = play(512);
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        const Signal heard = play(length);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t f = 0; f < 2000; ++f)
                ASSERT_EQ(heard[ch][f], reference[ch][f]) << "channel " << ch << " frame " << f;
    }
    for (size_t f = 0; f < 5; ++f)
        ASSERT_EQ(reference[0][f], 0.0f) << "frame " << f;
    // Left: half x (1 - pan) x -24 dB; right: half x +6 dB (the pan leaves
    // it whole). The tone's peak is 0.25.
    EXPECT_NEAR(sample_signals::PeakDb(reference[0], 5, 300), 20.0 * std::log10(0.25 * 0.5 * 0.7 * 0.0625), 0.01);
    EXPECT_NEAR(sample_signals::PeakDb(reference[1], 5, 300), 20.0 * std::log10(0.25 * 0.5 * 2.0), 0.01);
}

} // namespace group_writes_heard
