// Voice start, release and stealing heard at the engine's output: notes queued
// as MIDI, host buffers processed, and the rendered audio compared with what
// the instrument's zones, groups, limits and the note itself ask for.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/core/BInstrument.h"
#include "engine/machines/TM3ResourceManager.h"
#include "engine/modulation/BExtMod.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BVoiceLimit.h"
#include "engine/patch/BZone.h"
#include "engine/renderdata/BVoice.h"
#include "engine/voices/BVoiceStealer.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "formats/files/BAppSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace {

using sample_signals::Constant;
using sample_signals::kTime;
using sample_signals::Signal;

constexpr int32_t kBufferFrames = 512;
constexpr double kRate = 44100.0;

// A 441 Hz sine (100 frames a period at 44.1 kHz) on both channels.
Signal Sine(int64_t frames, double level = 0.5)
{
    Signal signal(2, std::vector<float>(size_t(frames)));
    for (int64_t f = 0; f < frames; ++f)
        signal[0][size_t(f)] = signal[1][size_t(f)] =
            float(std::lrint(level * 32767.0 * std::sin(2.0 * M_PI * double(f) / 100.0))) / 32768.0f;
    return signal;
}

// Frame f holds f / 32768 on both channels: a value names its frame.
Signal FrameNamingSignal(int64_t frames)
{
    Signal signal(2, std::vector<float>(size_t(frames)));
    for (int64_t f = 0; f < frames; ++f)
        signal[0][size_t(f)] = signal[1][size_t(f)] = float(f % 32768) / 32768.0f;
    return signal;
}

// Frequency from the sign changes of `frames` values from `first` on.
double ZeroCrossingFrequency(const std::vector<float>& channel, size_t first, size_t frames)
{
    int32_t changes = 0;
    for (size_t i = first + 1; i < first + frames; ++i)
        changes += (channel[i - 1] < 0.0f) != (channel[i] < 0.0f) ? 1 : 0;
    return double(changes) / 2.0 / (double(frames) / kRate);
}

float Peak(const std::vector<float>& channel, size_t first, size_t frames)
{
    float peak = 0.0f;
    for (size_t i = first; i < first + frames; ++i)
        peak = std::max(peak, std::fabs(channel[i]));
    return peak;
}

class VoiceStart : public engine_test::EngineWithSamples {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SetThreads(1);
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        engine_test::MakeUnityPath(*engine, *program);
    }

    // A zone of one key playing a constant level.
    BZone* LevelZone(int16_t key, float level, int32_t group = 0, int64_t frames = 20000)
    {
        // Played at its root: a level test needs no interpolation.
        BZone* zone = engine_test::AddSampleZone(*program, PlainSample(Constant(frames, level)), key, key, group);
        if (zone != nullptr)
            zone->rootKey = key;
        return zone;
    }

    // A second group routed straight through like the first.
    int32_t AddGroup()
    {
        const int32_t group = program->AddGroup();
        EXPECT_GE(group, 1);
        engine_test::MakeUnityPath(*engine, *program, group);
        return group;
    }

    Signal Process(int32_t frames = kBufferFrames)
    {
        Signal out(2);
        std::vector<std::vector<float>> host(2, std::vector<float>(kBufferFrames));
        for (int32_t done = 0; done < frames; done += kBufferFrames) {
            float* outputs[128] = {host[0].data(), host[1].data()};
            engine->ProcessBlock(outputs, kBufferFrames);
            for (size_t c = 0; c < 2; ++c)
                out[c].insert(out[c].end(), host[c].begin(), host[c].end());
        }
        return out;
    }

    void NoteOn(int32_t key, int32_t frame = 0, int32_t velocity = 100)
    {
        engine->QueueMidiEvent(0x90, key, velocity, 0, frame * kTime);
    }
    void NoteOff(int32_t key, int32_t frame = 0) { engine->QueueMidiEvent(0x80, key, 0, 0, frame * kTime); }

    // As a voice start steals: against the instrument the editor shows.
    BVoice* StealVoice(BVoice* voice, const BVoiceLimit& limits, bool sameVoiceGroup, bool anyInstrument,
                       bool sameGroup)
    {
        return engine->GetVoiceStealer().StealVoice(voice, limits, sameVoiceGroup, anyInstrument, sameGroup,
                                                    engine->GetVoiceRenderer().GetCurrentInstrument());
    }

    std::vector<BVoice*> Voices()
    {
        std::vector<BVoice*> voices;
        for (BVoice* v = engine->GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive())
            voices.push_back(v);
        return voices;
    }

    // The frames of `out` from `from` on hold `level`, and the frame before
    // still holds part of what faded.
    static void ExpectFadedTo(const Signal& out, size_t from, float level, const std::string& what)
    {
        for (size_t c = 0; c < 2; ++c) {
            EXPECT_GT(out[c][from - 1], level + 1e-4f) << what << ": nothing faded before frame " << from;
            for (size_t i = from; i < out[c].size(); ++i)
                ASSERT_NEAR(out[c][i], level, 1e-6f) << what << " channel " << c << " frame " << i;
        }
    }

};

// Four voices under a limit of four, the fifth steals one: the victim fades
// over the limit's 0 ms fade, which lasts 1 ms (44 frames) for a voice that has
// sounded, and the output keeps the others. Key 48 was released but plays on
// (one-shot).
TEST_F(VoiceStart, AFifthVoiceUnderALimitOfFourStealsTheVoiceTheModeNames)
{
    struct Case {
        uint16_t mode;
        uint8_t preferReleased;
        int32_t victimKey;
    };
    // Keys in order of their notes with their levels in 32nds: 60 (1), 72 (2),
    // 48 (4, released), 62 (8), then 65 (16) steals.
    const Case cases[] = {
        {BVoiceLimit::kKillAny, 0, 60}, // every steal value alike: the first listed
        {BVoiceLimit::kKillOldest, 0, 60},     {BVoiceLimit::kKillNewest, 0, 62},
        {BVoiceLimit::kKillHighest, 0, 72},    {BVoiceLimit::kKillLowest, 0, 48},
        {BVoiceLimit::kKillOldest, 1, 48},     {BVoiceLimit::kKillNewest, 1, 48},
        {BVoiceLimit::kKillHighest, 1, 48},
    };
    const int32_t keys[] = {60, 72, 48, 62, 65};
    for (const Case& c : cases) {
        const std::string what = "mode " + std::to_string(c.mode) + " prefer " + std::to_string(c.preferReleased);
        float victimLevel = 0.0f;
        for (int32_t k = 0; k < 5; ++k) {
            const float level = float(1 << k) / 32.0f;
            BZone* zone = LevelZone(int16_t(keys[k]), level);
            ASSERT_NE(zone, nullptr);
            BLoop& oneShot = *zone->loops.GetLoop(0);
            oneShot.mode = BLoop::kModeOneShot;
            oneShot.length = oneShot.liveLength = 20000;
            if (keys[k] == c.victimKey)
                victimLevel = level;
        }
        BVoiceLimit& limit = program->GetVoiceLimit(0);
        limit.maxNumVoices = 4;
        limit.mode = c.mode;
        limit.preferReleased = c.preferReleased;
        limit.msFadeTime = 0;

        for (int32_t k = 0; k < 4; ++k) {
            NoteOn(keys[k]);
            if (k == 3)
                NoteOff(48);
            Process();
        }
        ASSERT_EQ(Voices().size(), 4u) << what;
        NoteOn(keys[4]);
        const Signal out = Process(2 * kBufferFrames);
        ExpectFadedTo(out, 43, (31.0f / 32.0f) - victimLevel, what);
        EXPECT_NEAR(out[0][0], 31.0f / 32.0f, 1e-6f) << what << ": the fade starts at the note";
        const std::vector<BVoice*> voices = Voices();
        ASSERT_EQ(voices.size(), 4u) << what;
        for (BVoice* voice : voices)
            EXPECT_NE(voice->key, c.victimKey) << what;
        TearDown();
        SetUp();
    }
}

// Voice group 1 allows one voice (kill oldest), the instrument two: the second
// note of the voice group steals the first, and the instrument, counting that
// voice as stolen already, spares the voice of group 0.
TEST_F(VoiceStart, AVoiceStolenForItsVoiceGroupIsNotStolenAgainForTheInstrument)
{
    const int32_t grouped = AddGroup();
    program->GetGroup(grouped)->voiceGroup = 1;
    BVoiceLimit& voiceGroup = program->GetVoiceLimit(1);
    voiceGroup.maxNumVoices = 1;
    voiceGroup.mode = BVoiceLimit::kKillOldest;
    voiceGroup.msFadeTime = 0;
    program->GetVoiceLimit(0).maxNumVoices = 2;
    program->GetVoiceLimit(0).msFadeTime = 0;
    ASSERT_NE(LevelZone(40, 1.0f / 32.0f), nullptr);
    ASSERT_NE(LevelZone(50, 2.0f / 32.0f, grouped), nullptr);
    ASSERT_NE(LevelZone(51, 4.0f / 32.0f, grouped), nullptr);

    NoteOn(40);
    Process();
    NoteOn(50);
    Process();
    NoteOn(51);
    const Signal out = Process(2 * kBufferFrames);
    ExpectFadedTo(out, 43, 5.0f / 32.0f, "voice group");
    EXPECT_EQ(Voices().size(), 2u);
}

// Voice groups 1 and 2 share exclusion group 7: a note of either fades the
// other's voices over the new voice's fade time (0 ms for group 2, 10 ms for
// group 1), and leaves voices of its own voice group and ungrouped ones alone.
TEST_F(VoiceStart, ExclusiveGroupsFadeEachOther)
{
    const int32_t first = AddGroup();
    const int32_t second = AddGroup();
    program->GetGroup(first)->voiceGroup = 1;
    program->GetGroup(second)->voiceGroup = 2;
    for (int32_t d : {1, 2}) {
        BVoiceLimit& limit = program->GetVoiceLimit(d);
        limit.maxNumVoices = 8;
        limit.exclusionGroup = 7;
        limit.msFadeTime = d == 1 ? 10 : 0;
    }
    ASSERT_NE(LevelZone(40, 1.0f / 32.0f), nullptr);
    ASSERT_NE(LevelZone(50, 2.0f / 32.0f, first), nullptr);
    ASSERT_NE(LevelZone(51, 4.0f / 32.0f, first), nullptr);
    ASSERT_NE(LevelZone(60, 8.0f / 32.0f, second), nullptr);

    NoteOn(40);
    NoteOn(50);
    Process();
    NoteOn(51);
    const Signal same = Process();
    for (size_t i = 0; i < same[0].size(); ++i)
        ASSERT_NEAR(same[0][i], 7.0f / 32.0f, 1e-6f) << "one voice group: no fade, frame " << i;

    NoteOn(60);
    ExpectFadedTo(Process(2 * kBufferFrames), 43, 9.0f / 32.0f, "group 2 over group 1");

    // Back: group 1 fades group 2's voice over its own 10 ms (441 frames).
    NoteOn(50);
    const Signal back = Process(2 * kBufferFrames);
    EXPECT_GT(back[0][400], 3.0f / 32.0f + 1e-3f);
    ExpectFadedTo(back, 440, 3.0f / 32.0f, "group 1 over group 2");
}

// Without a volume envelope a note-off fades the voice over 10 ms from its
// frame; a one-shot zone plays on to the sample's end.
TEST_F(VoiceStart, ReleaseFadesOverTenMillisecondsUnlessTheZoneIsAOneShot)
{
    for (const bool oneShot : {false, true}) {
        BZone* zone = LevelZone(60, 0.5f, 0, 2000);
        ASSERT_NE(zone, nullptr);
        if (oneShot)
            zone->loops.GetLoop(0)->mode = BLoop::kModeOneShot;
        NoteOn(60);
        NoteOff(60, 612);
        const Signal out = Process(5 * kBufferFrames);
        const size_t silentFrom = oneShot ? 2000 : 612 + 441;
        for (size_t c = 0; c < 2; ++c) {
            for (size_t i = 0; i < 612; ++i)
                ASSERT_EQ(out[c][i], 0.5f) << "one-shot " << oneShot << " frame " << i;
            // The one-shot's last frame at full level; the fade's last two
            // steps 1/440 and 0 of it.
            if (oneShot) {
                EXPECT_EQ(out[c][silentFrom - 1], 0.5f);
            } else {
                EXPECT_NEAR(out[c][silentFrom - 2], 0.5f / 440.0f, 1e-6f);
                EXPECT_NEAR(out[c][silentFrom - 1], 0.0f, 1e-6f);
            }
            for (size_t i = silentFrom; i < out[c].size(); ++i)
                ASSERT_EQ(out[c][i], 0.0f) << "one-shot " << oneShot << " frame " << i;
        }
        EXPECT_TRUE(Voices().empty()) << "one-shot " << oneShot;
        TearDown();
        SetUp();
    }
}

// Pitch, level and balance of a 441 Hz sine played as the instrument says:
// the sample's own rate and tune, the group's, zone's and instrument's tune,
// key tracking, zone volume and pan, key and velocity crossfades.
TEST_F(VoiceStart, ANoteSoundsAtThePitchLevelAndPanTheInstrumentGives)
{
    struct Case {
        const char* what;
        std::function<void(BSample&, BGroup&, BZone&, BProgram&)> setUp;
        int32_t key, velocity;
        double ratio;
        float left, right;
    };
    const Case cases[] = {
        {"plain", [](BSample&, BGroup&, BZone&, BProgram&) {}, 60, 100, 1.0, 0.5f, 0.5f},
        {"48 kHz sample", [](BSample& s, BGroup&, BZone&, BProgram&) { s.info.sampleRate = 48000; }, 60, 100,
         48000.0 / 44100.0, 0.5f, 0.5f},
        {"sample tune", [](BSample& s, BGroup&, BZone&, BProgram&) { s.info.tuneFactor = 1.5f; }, 60, 100, 1.5,
         0.5f, 0.5f},
        {"group tune", [](BSample&, BGroup& g, BZone&, BProgram&) { g.tune = 0.75f; }, 60, 100, 0.75, 0.5f, 0.5f},
        {"zone tune", [](BSample&, BGroup&, BZone& z, BProgram&) { z.zoneTune = 1.25f; }, 60, 100, 1.25, 0.5f,
         0.5f},
        {"instrument tune", [](BSample&, BGroup&, BZone&, BProgram& p) { p.tune = 2.0f; }, 60, 100, 2.0, 0.5f,
         0.5f},
        {"all tunes", [](BSample& s, BGroup& g, BZone& z, BProgram& p) {
             s.info.tuneFactor = 1.5f;
             g.tune = 0.75f;
             z.zoneTune = 1.25f;
             p.tune = 0.5f;
         },
         60, 100, 1.5 * 0.75 * 1.25 * 0.5, 0.5f, 0.5f},
        {"key tracking", [](BSample&, BGroup&, BZone&, BProgram&) {}, 67, 100, std::exp2(7.0 / 12.0), 0.5f, 0.5f},
        {"no key tracking", [](BSample&, BGroup& g, BZone&, BProgram&) { g.keyTracking = 0; }, 67, 100, 1.0, 0.5f,
         0.5f},
        {"zone volume", [](BSample&, BGroup&, BZone& z, BProgram&) { z.zoneVolume = 0.5f; }, 60, 100, 1.0, 0.25f,
         0.25f},
        {"zone pan", [](BSample&, BGroup&, BZone& z, BProgram&) { z.zonePan = 0.5f; }, 60, 100, 1.0, 0.25f, 0.5f},
        {"low key fade", [](BSample&, BGroup&, BZone& z, BProgram&) {
             z.lowKey = 60;
             z.fadeLowKey = 4;
         },
         62, 100, std::exp2(2.0 / 12.0), 0.5f * 3.0f / 5.0f, 0.5f * 3.0f / 5.0f},
        {"high velocity fade", [](BSample&, BGroup&, BZone& z, BProgram&) { z.fadeHighVelo = 10; }, 60, 120, 1.0,
         0.5f * 8.0f / 11.0f, 0.5f * 8.0f / 11.0f},
    };
    for (const Case& c : cases) {
        BSamplePoolItem& sample = PlainSample(Sine(40000));
        BZone* zone = engine_test::AddSampleZone(*program, sample);
        ASSERT_NE(zone, nullptr);
        c.setUp(sample, *program->GetGroup(0), *zone, *program);
        NoteOn(c.key, 0, c.velocity);
        const Signal out = Process(20 * kBufferFrames);
        EXPECT_NEAR(ZeroCrossingFrequency(out[0], 500, 8192) / 441.0, c.ratio, 0.01) << c.what;
        EXPECT_NEAR(Peak(out[0], 500, 4096), c.left, 0.003f) << c.what;
        EXPECT_NEAR(Peak(out[1], 500, 4096), c.right, 0.003f) << c.what;
        TearDown();
        SetUp();
    }
}

// The zone's start and end offsets are clamped to leave 4 frames; a sample
// of fewer frames plays from its first; a reversed group plays from its end.
TEST_F(VoiceStart, PlaybackStartsWhereTheZoneAndGroupSay)
{
    struct Case {
        const char* what;
        int64_t frames;
        int32_t sampleStart, sampleEnd;
        bool reverse;
        int32_t expectedStart, expectedEnd; // the voice's first frame and end offset
        int32_t firstFrame;                 // of the sample, in the output's frame 0
        int32_t step;
    };
    const Case cases[] = {
        {"start", 5000, 1000, 0, false, 1000, 0, 1000, 1},
        {"start past the end", 5000, 100000, 0, false, 4996, 0, 4996, 1},
        {"negative start", 5000, -20, 0, false, 0, 0, 0, 1},
        {"end", 5000, 0, -700, false, 0, -700, 0, 1},
        {"end before the start", 5000, 0, -100000, false, 0, -4996, 0, 1},
        {"end past the end", 5000, 0, 300, false, 0, 0, 0, 1},
        {"reverse", 5000, 0, 0, true, 0, 0, 4999, -1},
        {"reverse from the end offset", 5000, 1000, -700, true, 1000, -700, 4299, -1},
        {"three frames", 3, 10, -10, false, 0, 0, 0, 1},
        {"three frames reversed", 3, 10, -10, true, 0, 0, 2, -1},
    };
    for (const Case& c : cases) {
        const Signal ramp = FrameNamingSignal(c.frames);
        BZone* zone = engine_test::AddSampleZone(*program, PlainSample(ramp));
        ASSERT_NE(zone, nullptr);
        zone->sampleStart = c.sampleStart;
        zone->sampleEnd = c.sampleEnd;
        program->GetGroup(0)->reverse = c.reverse ? 1 : 0;
        NoteOn(60);
        engine->FlushControllerChanges();
        engine->ProcessIncomingMidi(kBufferFrames);
        engine->RunEventStage(kBufferFrames);
        const std::vector<BVoice*> voices = Voices();
        ASSERT_EQ(voices.size(), 1u) << c.what;
        EXPECT_EQ(voices[0]->sampleStart, c.expectedStart) << c.what;
        EXPECT_EQ(voices[0]->endOffset, c.expectedEnd) << c.what;
        EXPECT_EQ(voices[0]->direction, c.reverse ? -1 : 1) << c.what;
        // The note is queued again for the whole process step.
        engine->GetVoiceRenderer().RetireVoice(voices[0]);
        NoteOn(60);
        const Signal out = Process();
        for (int32_t i = 0; i < 4 && c.firstFrame + c.step * i >= 0 && c.firstFrame + c.step * i < c.frames; ++i)
            EXPECT_EQ(out[0][size_t(i)], ramp[0][size_t(c.firstFrame + c.step * i)]) << c.what << " frame " << i;
        TearDown();
        SetUp();
    }
}

// The note's key, velocity and randoms reach the group's note sources when a
// voice starts, and through them the voice's copies; the release velocity
// reaches the voice's copy at the note-off. Velocity on the volume scales the
// voice's level.
TEST_F(VoiceStart, TheNoteFeedsItsSourcesAndVelocityScalesTheLevel)
{
    BGroup& group = *program->GetGroup(0);
    const int32_t kinds[] = {BParExternalMod::kKeyPosition,   BParExternalMod::kVelocity,
                             BParExternalMod::kConstant,      BParExternalMod::kRandomUnipolar,
                             BParExternalMod::kRandomBipolar, BParExternalMod::kReleaseTriggerCounter,
                             BParExternalMod::kReleaseVelocity};
    constexpr int32_t kSources = 7;
    for (int32_t k = 0; k < kSources; ++k) {
        BParExternalMod* block = group.externalModulators.ResetSlot(k);
        ASSERT_NE(block, nullptr);
        block->sourceClass = BParExternalMod::kSource;
        block->sourceKind = kinds[k];
        // Velocity on the volume; the others on the pitch at no intensity.
        block->assignments[0].targetKind = kinds[k] == BParExternalMod::kVelocity ? 2 : 6;
        block->assignments[0].intensity = kinds[k] == BParExternalMod::kVelocity ? 1.0f : 0.0f;
        block->assignmentCount = 1;
    }
    group.RebuildModulation(true, false, false, true);
    ASSERT_NE(engine_test::AddSampleZone(*program, PlainSample(Sine(40000))), nullptr);
    auto source = [&](BVoice* voice, int32_t k) -> BExtMod* {
        if (voice == nullptr) {
            BModuleSlot* slot = group.GetModulatorInstance(BGroup::kInternalModulators + k);
            return slot != nullptr ? dynamic_cast<BExtMod*>(slot->object) : nullptr;
        }
        for (int32_t m = 0; m < voice->moduleCount; ++m)
            if (voice->moduleIds[m] == BGroup::kInternalModulators + k)
                return dynamic_cast<BExtMod*>(voice->modules[m]);
        return nullptr;
    };

    float levels[2] = {};
    float randoms[2][2] = {};
    for (int32_t n = 0; n < 2; ++n) {
        const int32_t velocity = n == 0 ? 127 : 32;
        for (BVoice* earlier : Voices())
            engine->GetVoiceRenderer().RetireVoice(earlier);
        NoteOn(72, 0, velocity);
        const Signal out = Process(4 * kBufferFrames);
        levels[n] = Peak(out[0], 512, 1024);
        const std::vector<BVoice*> voices = Voices();
        ASSERT_EQ(voices.size(), 1u);
        BVoice* voice = voices.back();
        for (BVoice* owner : {static_cast<BVoice*>(nullptr), voice}) {
            const char* who = owner == nullptr ? "group" : "voice";
            for (int32_t k = 0; k < kSources; ++k)
                ASSERT_NE(source(owner, k), nullptr) << who << " source " << k;
            EXPECT_FLOAT_EQ(source(owner, 0)->current, 1.0f) << who;
            EXPECT_FLOAT_EQ(source(owner, 1)->current, float(velocity) / 127.0f) << who;
            EXPECT_FLOAT_EQ(source(owner, 2)->current, 1.0f) << who;
            EXPECT_GE(source(owner, 3)->current, 0.0f) << who;
            EXPECT_LT(source(owner, 3)->current, 1.0f) << who;
            EXPECT_GE(source(owner, 4)->current, -1.0f) << who;
            EXPECT_LT(source(owner, 4)->current, 1.0f) << who;
            EXPECT_FLOAT_EQ(source(owner, 5)->current, 1.0f) << who << ": not a release-trigger group";
        }
        randoms[n][0] = source(voice, 3)->current;
        randoms[n][1] = source(voice, 4)->current;
    }
    EXPECT_NE(randoms[0][0], randoms[1][0]);
    EXPECT_NE(randoms[0][1], randoms[1][1]);
    EXPECT_NEAR(levels[1] / levels[0], 32.0f / 127.0f, 0.01f);

    engine->QueueMidiEvent(0x80, 72, 100, 0, 0);
    Process();
    BVoice* released = Voices().front();
    EXPECT_FLOAT_EQ(source(released, 6)->current, 100.0f / 127.0f);
}

// What a script sets on a note: the event's volume factor and pan offset, a
// fade-in or fade-out (ending the voice only with the event's kill flag) and
// a start offset in microseconds, ignored when it would run past the end.
TEST_F(VoiceStart, ANoteEventsGainPanFadeAndStartOffsetApplyToItsVoice)
{
    constexpr int64_t kFrames = 20000;
    struct Case {
        const char* what;
        std::function<void(BEngineEvent&)> setUp;
        bool reverse;
        int32_t firstFrame;                          // of the sample in the output's frame 0
        std::function<float(int32_t, int32_t)> gain; // (channel, output frame)
        bool voiceLeft;                              // after 3 buffers
    };
    const auto unity = [](int32_t, int32_t) { return 1.0f; };
    const auto fadingOut = [](int32_t, int32_t i) { return std::max(0.0f, 1.0f - float(i) / 440.0f); };
    const Case cases[] = {
        {"volume", [](BEngineEvent& e) { e.volumeFactor = 0.5f; }, false, 0, [](int32_t, int32_t) { return 0.5f; },
         true},
        {"pan", [](BEngineEvent& e) { e.panOffset = -0.5f; }, false, 0,
         [](int32_t c, int32_t) { return c == 0 ? 1.0f : 0.5f; }, true},
        {"fade-out ending the voice",
         [](BEngineEvent& e) {
             e.fadeValue = 10.0f;
             e.eventFlags = BEngineEvent::kEventKillAfterFade;
         },
         false, 0, fadingOut, false},
        {"fade-out", [](BEngineEvent& e) { e.fadeValue = 10.0f; }, false, 0, fadingOut, true},
        {"fade-in", [](BEngineEvent& e) { e.fadeValue = -10.0f; }, false, 0,
         [](int32_t, int32_t i) { return std::min(1.0f, float(i) / 440.0f); }, true},
        // Beyond any length a ramp can count: as slow as one can be.
        {"endless fade-out", [](BEngineEvent& e) { e.fadeValue = 1e30f; }, false, 0, unity, true},
        {"fade of no number", [](BEngineEvent& e) { e.fadeValue = std::nanf(""); }, false, 0, unity, true},
        {"start offset", [](BEngineEvent& e) { e.startOffsetUs = 10000; }, false, 441, unity, true},
        {"start offset past the end", [](BEngineEvent& e) { e.startOffsetUs = 1000000; }, false, 0, unity, true},
        {"start offset reversed", [](BEngineEvent& e) { e.startOffsetUs = 10000; }, true, int32_t(kFrames) - 442,
         unity, true},
    };
    for (const Case& c : cases) {
        const Signal ramp = FrameNamingSignal(kFrames);
        BZone* zone = engine_test::AddSampleZone(*program, PlainSample(ramp));
        ASSERT_NE(zone, nullptr);
        program->GetGroup(0)->reverse = c.reverse ? 1 : 0;
        BEngineEvent note;
        note.data1 = 60;
        note.data2 = 100;
        note.instrumentIndex = 0;
        note.id = 1;
        c.setUp(note);
        ASSERT_TRUE(engine->StartVoice(*program, *zone, note, -1, -1)) << c.what;
        const Signal out = Process(3 * kBufferFrames);
        const int32_t step = c.reverse ? -1 : 1;
        for (int32_t ch = 0; ch < 2; ++ch)
            for (int32_t i = 0; i < 1000; ++i)
                ASSERT_NEAR(out[size_t(ch)][size_t(i)], c.gain(ch, i) * ramp[0][size_t(c.firstFrame + step * i)],
                            1e-5f)
                    << c.what << " channel " << ch << " frame " << i;
        EXPECT_EQ(Voices().size(), c.voiceLeft ? 1u : 0u) << c.what;
        for (BVoice* voice : Voices())
            engine->GetVoiceRenderer().RetireVoice(voice);
        TearDown();
        SetUp();
    }
}

// A purged zone plays while samples load in the background and its group is
// not purged as a whole; a sample not in memory lets the voice start and wait,
// unless the instrument loads nothing by itself or the group stretches time.
TEST_F(VoiceStart, AZoneThatCannotSoundNowStartsNoVoice)
{
    struct Case {
        const char* what;
        bool purged, groupPurged, background, resident, autoLoad, timeStretch, hasSample;
        bool starts;
    };
    const Case cases[] = {
        {"resident", false, false, true, true, true, false, true, true},
        {"purged zone", true, false, true, true, true, false, true, true},
        {"purged zone of a purged group", true, true, true, true, true, false, true, false},
        {"purged zone, no background loading", true, false, false, true, true, false, true, false},
        {"not in memory", false, false, true, false, true, false, true, true},
        {"not in memory, no automatic loading", false, false, true, false, false, false, true, false},
        {"not in memory, time-stretch group", false, false, true, false, true, true, true, false},
        {"no sample", false, false, true, true, true, false, false, false},
    };
    const bool savedBackground = BAppSettings::Get().loadSamplesInBackground;
    for (const Case& c : cases) {
        BSamplePoolItem& sample = PlainSample(Constant(2000, 0.5f));
        BZone* zone = engine_test::AddSampleZone(*program, sample);
        ASSERT_NE(zone, nullptr);
        if (!c.hasSample)
            zone->SetSample(nullptr);
        if (!c.resident)
            sample.WithdrawDataResident();
        zone->purged = c.purged ? 1 : 0;
        BGroup& group = *program->GetGroup(0);
        group.groupPurged = c.groupPurged ? 1 : 0;
        if (c.timeStretch)
            group.sourceMode.sourceMode = BParSrcMode::kDuvuDuzavudEvu;
        program->autoLoadMode = c.autoLoad ? 1 : 0;
        BAppSettings::Get().loadSamplesInBackground = c.background;
        NoteOn(60);
        engine->FlushControllerChanges();
        engine->ProcessIncomingMidi(kBufferFrames);
        engine->RunEventStage(kBufferFrames);
        BAppSettings::Get().loadSamplesInBackground = savedBackground;
        EXPECT_EQ(Voices().size(), c.starts ? 1u : 0u) << c.what;
        if (c.purged && c.starts) {
            EXPECT_EQ(zone->purged, 0) << c.what << ": a playing zone is no longer purged";
        }
        for (BVoice* voice : Voices())
            engine->GetVoiceRenderer().RetireVoice(voice);
        {
            // The background loader serves a case's request under the pool's
            // lock, reading the flags as it goes.
            std::unique_lock<std::shared_mutex> loads(BSamplePool::Get().GetLock());
            sample.MarkDataResident();
        }
        TearDown();
        SetUp();
    }
}

// A time-stretch group keeps its two spare kit instances free: the voice that
// takes one of them fades out the oldest holder over the instrument's fade.
TEST_F(VoiceStart, ATimeStretchVoiceStealsWhenOnlyTheSpareInstancesAreLeft)
{
    BGroup& group = *program->GetGroup(0);
    group.sourceMode.sourceMode = BParSrcMode::kDuvuDuzavudEvu;
    TM3ResourceManager& pool = *TimeStretchResources(program->GetTimeStretchResources());
    pool.SetVoiceCount(0, 1);
    program->UpdateTimeMachineResources();
    ASSERT_TRUE(pool.IsReady());
    ASSERT_EQ(pool.CountFreeInstances(0, true), 3);
    group.RebuildModulation(true, true, false, true);
    ASSERT_NE(engine_test::AddSampleZone(*program, PlainSample(Constant(60000, 0.25f))), nullptr);
    program->GetVoiceLimit(0).mode = BVoiceLimit::kKillOldest;

    NoteOn(60);
    Process();
    ASSERT_EQ(Voices().size(), 1u);
    BVoice* first = Voices()[0];
    EXPECT_EQ(first->state, BVoice::kPlaying);
    NoteOn(64);
    engine->FlushControllerChanges();
    engine->ProcessIncomingMidi(kBufferFrames);
    engine->RunEventStage(kBufferFrames);
    const std::vector<BVoice*> voices = Voices();
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(first->state, BVoice::kFadingOut);
    EXPECT_TRUE(first->stopAfterFade);
    EXPECT_EQ(voices[1]->state, BVoice::kPlaying);
    for (BVoice* voice : voices)
        engine->GetVoiceRenderer().RetireVoice(voice);
    EXPECT_EQ(pool.CountFreeInstances(0, true), 3);
}

// Which voices a steal may pick: a group's voices alone, voice groups within
// one or every instrument, and without a voice only the whole engine.
TEST_F(VoiceStart, StealingScopesThatMakeNoSenseStealNothing)
{
    const int32_t other = AddGroup();
    ASSERT_NE(LevelZone(40, 0.25f), nullptr);
    ASSERT_NE(LevelZone(50, 0.25f, other), nullptr);
    NoteOn(40);
    NoteOn(50);
    Process();
    const std::vector<BVoice*> voices = Voices();
    ASSERT_EQ(voices.size(), 2u);
    BVoice* asking = voices[1]; // group `other`
    BVoiceLimit limit;
    limit.SetDefaults(1);
    struct Case {
        bool withVoice, sameVoiceGroup, anyInstrument, sameGroup;
        bool steals;
    };
    const Case cases[] = {
        {true, false, false, true, false},  // its own group holds no other voice
        {true, true, false, true, false},   {true, false, true, true, false},
        {false, false, false, false, false}, {false, true, true, false, false},
        {false, false, true, true, false},  {false, false, true, false, true},
        {true, false, false, false, true},
    };
    for (const Case& c : cases) {
        for (BVoice* voice : voices) {
            voice->state = BVoice::kPlaying;
            voice->fadeGain = 1.0f;
        }
        BVoice* victim =
            StealVoice(c.withVoice ? asking : nullptr, limit, c.sameVoiceGroup, c.anyInstrument, c.sameGroup);
        EXPECT_EQ(victim != nullptr, c.steals)
            << c.withVoice << c.sameVoiceGroup << c.anyInstrument << c.sameGroup;
        if (victim != nullptr) {
            EXPECT_EQ(victim->state, BVoice::kFadingOut);
            EXPECT_NE(victim, asking);
        }
    }
}

// Two voices of the same highest note: "kill highest" takes the one listed first.
TEST_F(VoiceStart, KillHighestTakesTheFirstOfTwoVoicesOnTheSameNote)
{
    ASSERT_NE(LevelZone(40, 0.25f), nullptr);
    ASSERT_NE(LevelZone(70, 0.25f), nullptr);
    for (const int32_t key : {70, 70, 40})
        NoteOn(key);
    Process();
    const std::vector<BVoice*> voices = Voices();
    ASSERT_EQ(voices.size(), 3u);
    BVoiceLimit limit;
    limit.SetDefaults(1);
    limit.mode = BVoiceLimit::kKillHighest;
    EXPECT_EQ(StealVoice(voices[2], limit, false, false, false), voices[0]);
    EXPECT_EQ(StealVoice(voices[2], limit, false, false, false), voices[1]);
    EXPECT_EQ(StealVoice(voices[2], limit, false, false, false), nullptr);
}

} // namespace
