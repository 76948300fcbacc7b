// The master panel, the on-screen keyboard and the header strip's meters on
// the program's own forms over a real engine, driven through the toolkit's
// event path: typed volume and tune with what they do to the rendered sound,
// the reference tone's pitch, the tapped tempo on a clock of the test's own,
// key velocities by the click's height, the wheels, the keys that light up,
// and the voice and memory read-outs.

#include "tessaroui/frontend/DeferredSubFormControl.h"
#include "tessaroui/frontend/HeaderControls.h"
#include "tessaroui/frontend/KeyboardModule.h"
#include "tessaroui/frontend/MainFrameTypes.h"
#include "tessaroui/frontend/MasterModule.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/frontend/StatusBar.h"
#include "platform/MemoryStatus.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/widgets/WidgetTypes.h"

#include "engine/core/BInstrument.h"
#include "engine/editing/InstrumentSettingsEdits.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "formats/files/BAppSettings.h"

#include "uia/WindowEvents.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace master_keyboard_panel_test {
namespace {

namespace UIA = OV::UIA;
namespace VUX = OV::VUX;

// With 44100 frames a second and a sample at 441 Hz, one cycle is exactly 100 frames. The level
// checks rely on this: 8800 frames are 88 whole cycles, so where a measurement starts in the cycle
// does not change its RMS.
constexpr float kRate = 44100.0f;
// No multiple of 32.
constexpr int32_t kBlock = 441;
constexpr double kSampleHz = 441.0;

// The clock the tap button reads. It lives outside the fixture because the master panel takes a
// plain function pointer, which cannot carry a fixture object. Time stands still unless a test
// adds to it; neither ticks nor rendering move it.
uint32_t testClock = 0;
uint32_t TestMilliseconds()
{
    return testClock;
}

// Each test gets a one-group engine holding a single sine zone and an empty holder form, and makes
// the panel it needs on that form. Input enters through the form manager or a control, panels
// catch up with the engine on a tick, and sound moves on only in Render. A test that wants to see
// a rendered change on a panel therefore renders first and ticks afterwards.
class MasterKeyboardPanel : public engine_test::EngineWithSamples {
protected:
    static void SetUpTestSuite()
    {
        // The toolkit is initialised once per process, so a suite that ran earlier may have done
        // it already. The type registrations below must come before any panel is made, since Panel
        // creates its controls by type name.
        if (!VUX::isToolkitInitialised()) {
            ASSERT_TRUE(VUX::initToolkit());
        }
        RegisterWidgetTypes();
        RegisterMainFrameTypes();
    }

    void SetUp() override
    {
        EngineWithSamples::SetUp();
        BAppSettings& settings = BAppSettings::Get();
        // Taken before the first change below. The values are listed in the order of Saved's
        // fields, and seven of the eight have the same type, so a swapped pair would compile and
        // put back the wrong settings.
        saved_ = {settings.masterVolume, settings.masterTune, settings.refTone, settings.refToneVolume,
                  settings.metronomeVolume, settings.kbOffsetOct, settings.masterTempo, settings.syncToExtTempo};
        // Volumes are stored in 600 steps an octave of gain with unity at 3600. The 2400 given to
        // the metronome is thus 2400 / 600 - 6 = -2 octaves, a quarter of unity, which its control
        // reads as -12.
        settings.masterVolume = 3600;
        settings.masterTune = 2000;
        settings.refTone = 69;
        settings.refToneVolume = 2400;
        settings.metronomeVolume = 2400;
        // The lowest key shown is note 12 x offset, so offset 2 puts note 60 on key 36. The
        // keyboard tests' key numbers all rest on this value.
        settings.kbOffsetOct = 2;
        settings.syncToExtTempo = false;
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program, kRate));
        engine_test::MakeUnityPath(*engine, *program);
        BGroup& group = *program->GetGroup(0);
        // Velocity on the volume, and two semitones of pitch bend.
        ASSERT_NO_FATAL_FAILURE(engine_test::SetExternalSource(group, 0, BParExternalMod::kVelocity, 2, 1.0f));
        // The pitch depth is given in octaves: 2 / 12 is two semitones, the 200 cents the wheel
        // test measures at full bend.
        ASSERT_NO_FATAL_FAILURE(engine_test::SetExternalSource(group, 1, BParExternalMod::kPitchBend, 6, 2.0f / 12.0f));
        group.RebuildModulation(true, true, false, true);
        // Eight seconds are 352800 frames. The typed-volume test holds one note for 330750 of
        // them, counting whole blocks, and each of its cases takes 52920, so one more case there
        // would need a longer sample.
        engine_test::AddSampleZone(*program, PlainSample(sample_signals::Sine(int64_t(kRate) * 8, kRate, kSampleHz, 0.25)));
        group.midiChannel = -1;
        program->UpdateMidiChannelMask();
        // The host gets its engine, and the holder its resources, before any panel exists. The
        // holder is then appended to the manager, which is how events sent to the manager reach
        // panels added later.
        host_.SetEngine(engine.get());
        ASSERT_TRUE(resources_.load(1, 1));
        holder_.setResourceManager(&resources_);
        holder_.setSize({905, 200});
        holder_.initialize();
        manager_.appendForm(&holder_, true);
        // The clock is set and installed before a test can make a master panel, because the
        // panel's first tap is measured from a time it has already read.
        testClock = 100000;
        MasterModule::SetMillisecondClock(&TestMilliseconds);
    }

    void TearDown() override
    {
        // The panels are taken apart from the outside in: the form leaves the manager, its
        // controls are deleted, and only then does the base class tear down. The settings are put
        // back last, so nothing a panel wrote to them on the way out is left for the next test.
        MasterModule::SetMillisecondClock(nullptr);
        manager_.removeAllForms();
        holder_.deleteAllControls();
        EngineWithSamples::TearDown();
        BAppSettings& settings = BAppSettings::Get();
        settings.masterVolume = saved_.masterVolume;
        settings.masterTune = saved_.masterTune;
        settings.refTone = saved_.refTone;
        settings.refToneVolume = saved_.refToneVolume;
        settings.metronomeVolume = saved_.metronomeVolume;
        settings.kbOffsetOct = saved_.kbOffsetOct;
        settings.masterTempo = saved_.masterTempo;
        settings.syncToExtTempo = saved_.syncToExtTempo;
    }

    // Makes a host control of the given type, lets it build its module on the holder form and
    // returns that module as T. The result is null when the host type is unknown or the module is
    // not a T, so callers assert on it before use.
    template <typename T> T* Panel(const char* hostType, const char* typeName, int32_t formId, UIA::Rect rect)
    {
        auto* host = dynamic_cast<VUX::SubFormControl*>(VUX::createControl(hostType));
        EXPECT_NE(host, nullptr) << hostType;
        if (host == nullptr) return nullptr;
        host->setFormTypeName(typeName);
        host->setFormId(formId);
        host->setRect(rect);
        // The module is built while its host is being added, or by Build for a deferred host, so
        // both steps have to lie between the begin and end calls.
        host_.BeginModuleCreation();
        holder_.addControl(host);
        // The rack's side panels are made when the rack first shows them.
        if (auto* deferred = dynamic_cast<DeferredSubFormControl*>(host)) {
            EXPECT_EQ(deferred->getSubForm(), nullptr) << hostType << " made before it is shown";
            EXPECT_TRUE(deferred->Build());
        }
        host_.EndModuleCreation();
        return dynamic_cast<T*>(host->getSubForm());
    }
    MasterModule* Master() { return Panel<MasterModule>(MasterModule::kHostTypeName, "MasterModule", 37, {0, 0, 664, 55}); }
    KeyboardModule* Keyboard()
    {
        return Panel<KeyboardModule>(KeyboardModule::kHostTypeName, "KeyboardModule", 26, {0, 0, 905, 74});
    }

    void Press(int32_t x, int32_t y, uint8_t click = UIA::kButtonDown)
    {
        UIA::MouseButtonRecord record{x, y, 0, UIA::kLeftButton, click};
        manager_.handleEvent(UIA::WindowEvent::kMouseButton, &record);
    }
    void Click(int32_t x, int32_t y)
    {
        Press(x, y);
        Press(x, y, UIA::kButtonUp);
    }
    void ClickControl(const VUX::Form& form, int32_t id)
    {
        // The rectangle is used unchanged as a position in the window. That holds because Master
        // and Keyboard place their panels at 0, 0; a panel placed elsewhere may need its offset
        // added. The id must exist in the form, as the result of the search is not checked.
        const OV::GP::Rect& rect = form.findControl(id)->getRect();
        Click((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    }
    void Ticks(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) manager_.handleEvent(VUX::ToolkitEvent::kTick, nullptr);
    }
    // Typed into the text and committed with Enter, as the user does.
    static void Type(VUX::Form& form, int32_t id, const std::string& text)
    {
        auto* edit = dynamic_cast<VUX::TextEditControl*>(form.findControl(id));
        // A failed assertion leaves only this helper. The calling test goes on and then reports
        // the text it did not get as well.
        ASSERT_NE(edit, nullptr);
        edit->startEditing();
        edit->setText(text);
        edit->commit();
    }
    static std::string Text(const VUX::Form& form, int32_t id)
    {
        return dynamic_cast<VUX::TextEditControl*>(form.findControl(id))->getText();
    }

    // The left channel of `frames` frames through the engine's block entry.
    std::vector<float> Render(int32_t frames)
    {
        // Renders whole blocks and cuts the result to the length asked for, so the engine can run
        // further than the caller sees: 8800 frames take 20 blocks, or 8820 frames, and the last
        // 20 are dropped. Consecutive calls join without a gap only for multiples of 441.
        std::vector<float> out;
        std::vector<float> left(kBlock), right(kBlock);
        while (int32_t(out.size()) < frames) {
            // Only the first two of the 128 output pointers are set; the initialiser leaves the
            // others null.
            float* outputs[128] = {left.data(), right.data()};
            engine->ProcessBlock(outputs, kBlock);
            out.insert(out.end(), left.begin(), left.end());
        }
        out.resize(size_t(frames));
        return out;
    }
    static double RmsDb(const std::vector<float>& x) { return sample_signals::RmsDb(x, 0, x.size()); }

    // What the panels change of the process's settings, put back after each test.
    struct Saved {
        // The order of these fields is the order of the list SetUp fills them from; change both
        // together.
        int32_t masterVolume, masterTune, refTone, refToneVolume, metronomeVolume, kbOffsetOct, masterTempo;
        bool syncToExtTempo;
    } saved_{};
    // Members are destroyed in reverse order, so the holder form goes before the resource manager
    // it points to.
    ModuleHost host_;
    TessaroFormManager manager_;
    VUX::ResourceManager resources_;
    VUX::Form holder_;
};

TEST_F(MasterKeyboardPanel, TypedVolumeShowsItsLevelKeptWithin36DecibelsAndTheSoundFollowsIt)
{
    MasterModule* master = Master();
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(Text(*master, MasterModule::kVolumeText), "0.00");
    // The note is held through all the cases, so each level is compared with the same sounding
    // voice. The first 4410 frames are left out of the reference to let the start of the note
    // pass.
    engine->QueueUiMidiEvent(0, 60, 127, false, -1);
    Render(4410);
    const double unity = RmsDb(Render(8800)); // whole cycles of the 441 Hz sine

    // The gain is 2^(dB / 6), so 6 gives exactly 2 and the upper limit of 36 gives 2^6 = 64. Text
    // without a number counts as 0, and text after a number is dropped. Every case starts from the
    // level the one before left.
    const struct {
        const char* typed;
        const char* shown;
        double gain;
    } cases[] = {{"6", "6.00", 2.0},      {"50", "36.00", 64.0},    {"-6", "-6.00", 0.5},
                 {"-100", "-36.00", 1.0 / 64.0}, {"loud", "0.00", 1.0}, {"12.5 dB", "12.50", std::exp2(12.5 / 6.0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(*master, MasterModule::kVolumeText, c.typed);
        EXPECT_EQ(Text(*master, MasterModule::kVolumeText), c.shown);
        EXPECT_NEAR(engine->HostTransport().GetMasterVolume(), c.gain, c.gain * 1e-5);
        // The knob spans -36 to 36: a gain of 2 is 6 steps above the middle, (6 + 36) / 72 =
        // 0.583.
        EXPECT_NEAR(dynamic_cast<VUX::SelectorControl*>(master->findControl(MasterModule::kVolumeKnob))->getValue(),
                    (6.0 * std::log2(c.gain) + 36.0) / 72.0, 1e-3);
        // Past the ramp (1800 frames a step of e), the level moved by 20 log10 of the gain.
        Render(44100);
        // The wait before this covers 44100 / 1800 = 24.5 steps of e. The widest jump, from 64 to
        // 0.5, is a factor of 128, or about 4.9 steps. Subtracting the unity level leaves the gain
        // alone, whatever the sample's own level is.
        const double change = RmsDb(Render(8800)) - unity;
        EXPECT_NEAR(change, 20.0 * std::log10(c.gain), 0.01);
        if (std::string(c.typed) == "50") RecordProperty("volume50ChangeDb", std::to_string(change));
        if (std::string(c.typed) == "-6") RecordProperty("volumeMinus6ChangeDb", std::to_string(change));
    }
    // This is what the last case left behind, so a case added after it changes the expected
    // number.
    EXPECT_EQ(BAppSettings::Get().masterVolume, 3600 + 1250) << "kept between runs: 12.5 / 6 octaves of 600 steps";
}

TEST_F(MasterKeyboardPanel, TypedTuneIsKeptWithinTwoSemitonesOfA440)
{
    MasterModule* master = Master();
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(Text(*master, MasterModule::kTuneText), "440.00");
    // Two semitones are a factor of 2^(1/6), which gives 493.88 above 440 and 392.00 below. Text
    // without a number counts as 0 here too, and so ends at the lower limit instead of at 440.
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {{"1000", "493.88"}, {"400", "400.00"}, {"x", "392.00"}, {"442.5Hz", "442.50"}, {"440", "440.00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(*master, MasterModule::kTuneText, c.typed);
        EXPECT_EQ(Text(*master, MasterModule::kTuneText), c.shown);
        // The engine holds a factor of 440 Hz, not a frequency: 400 Hz is 0.909. The tolerance
        // covers the rounding of the shown text to two decimals.
        EXPECT_NEAR(440.0 * engine->HostTransport().GetMasterTune(), std::stod(c.shown), 0.006);
    }
}

TEST_F(MasterKeyboardPanel, TheReferenceToneSoundsAtTheTuneFrequencyAndItsNote)
{
    MasterModule* master = Master();
    ASSERT_NE(master, nullptr);
    ClickControl(*master, MasterModule::kReferenceSwitch);
    ASSERT_TRUE(engine->HostTransport().IsReferenceToneOn());
    const struct {
        const char* tune;
        int32_t steps; // of the next (+) and previous (-) buttons
        double hz;
    } cases[] = {{"440", 0, 440.0}, {"1000", 0, 493.8833}, {"400", 0, 400.0}, {"440", 12, 880.0}, {"440", -24, 110.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tune << " " << c.steps);
        // The note is written past the panel, so the panel is refreshed before it is used. Without
        // this reset the clicks of one case would add to those of the next.
        BAppSettings::Get().refTone = 69;
        master->RefreshFromEngine();
        Type(*master, MasterModule::kTuneText, c.tune);
        // One click is one semitone: 12 up from 440 Hz give 880, and 24 down give 110.
        for (int32_t i = 0; i < std::abs(c.steps); ++i)
            ClickControl(*master, c.steps > 0 ? MasterModule::kReferenceNext : MasterModule::kReferencePrevious);
        Render(4410);
        // One cent at 110 Hz is only about 0.06 Hz, which is why the measurement takes 65536
        // frames, some 163 cycles of that tone. No note is queued in this test, so the tone is
        // alone in the output.
        const std::vector<float> tone = Render(65536);
        const double measured = sample_signals::PeakFrequency(tone, 0, 65536, kRate);
        const double cents = 1200.0 * std::log2(measured / c.hz);
        EXPECT_NEAR(cents, 0.0, 1.0) << measured << " Hz";
        RecordProperty(std::string("referenceToneCents_") + c.tune + "_" + std::to_string(c.steps), std::to_string(cents));
    }
    ClickControl(*master, MasterModule::kReferenceSwitch);
    EXPECT_FALSE(engine->HostTransport().IsReferenceToneOn());
    Render(4410);
    EXPECT_LT(RmsDb(Render(4410)), -120.0) << "off: silence";
}

TEST_F(MasterKeyboardPanel, TheSlidersAndTheMetronomeReachTheEngine)
{
    MasterModule* master = Master();
    ASSERT_NE(master, nullptr);
    auto* volume = dynamic_cast<VUX::SelectorControl*>(master->findControl(MasterModule::kVolumeKnob));
    auto* tune = dynamic_cast<VUX::SelectorControl*>(master->findControl(MasterModule::kTuneKnob));
    ASSERT_NE(volume, nullptr);
    ASSERT_NE(tune, nullptr);
    // 12 d - 6 octaves of gain; d / 3 - 1/6 octaves of tune.
    volume->setValueAndNotify(0.75f, 0, nullptr);
    // 12 x 0.75 - 6 = 3 octaves of gain, a factor of 8, shown as 3 x 6 = 18.
    EXPECT_NEAR(engine->HostTransport().GetMasterVolume(), 8.0, 1e-4);
    EXPECT_EQ(Text(*master, MasterModule::kVolumeText), "18.00");
    // At the top, 1 / 3 - 1 / 6 is a sixth of an octave, two semitones up; at 0.5 the two terms
    // cancel and leave 440.
    tune->setValueAndNotify(1.0f, 0, nullptr);
    EXPECT_EQ(Text(*master, MasterModule::kTuneText), "493.88");
    tune->setValueAndNotify(0.5f, 0, nullptr);
    EXPECT_EQ(Text(*master, MasterModule::kTuneText), "440.00");

    ClickControl(*master, MasterModule::kMetronomeSwitch);
    EXPECT_TRUE(engine->HostTransport().IsMetronomeOn());
    auto* click = dynamic_cast<VUX::ValueEditControl*>(master->findControl(MasterModule::kMetronomeVolume));
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->value().toInt(), 33) << "the setting's -12 on the 72-step scale";
    VUX::AlphaNumericalValue half;
    half.setInt(50);
    click->setValue(half, true, 0, nullptr, true);
    EXPECT_EQ(BAppSettings::Get().metronomeVolume, 3600) << "2^(12 x 50 / 100 - 6): unity";
    // Nothing has been rendered since the change, so the new level must have been set by the
    // control itself and not by a later block.
    EXPECT_FLOAT_EQ(engine->GetRenderState().clickLevelTarget.load(), 1.0f) << "the running metronome takes it at once";
    ClickControl(*master, MasterModule::kMetronomeSwitch);
    EXPECT_FALSE(engine->HostTransport().IsMetronomeOn());
}

TEST_F(MasterKeyboardPanel, TheReferenceNoteStopsAt24And120)
{
    MasterModule* master = Master();
    ASSERT_NE(master, nullptr);
    // The setting is written without refreshing the panel, so the buttons must step from the
    // setting: 118 goes to 119 and 120, and the last two clicks change nothing.
    BAppSettings::Get().refTone = 118;
    for (int32_t i = 0; i < 4; ++i) ClickControl(*master, MasterModule::kReferenceNext);
    EXPECT_EQ(BAppSettings::Get().refTone, 120);
    BAppSettings::Get().refTone = 26;
    for (int32_t i = 0; i < 4; ++i) ClickControl(*master, MasterModule::kReferencePrevious);
    EXPECT_EQ(BAppSettings::Get().refTone, 24);
}

TEST_F(MasterKeyboardPanel, TappedTempoIsFiveTapIntervalsKeptWithinTheEnginesRange)
{
    // The tempo is 300000 divided by the sum of the last five intervals in milliseconds. Intervals
    // not yet tapped count as beats of the tempo before, 500 ms at 120. A gap of 3400 ms still
    // counts, while 3500 ms only starts the tapping afresh. Five gaps of 3400 ms would be 17.6
    // beats a minute and are raised to 20.
    const struct {
        const char* name;
        float before;
        std::vector<uint32_t> gaps; // milliseconds before each tap
        float tempo;
    } cases[] = {
        {"four taps 500 ms apart", 120.0f, {500, 500, 500, 500}, 120.0f},
        {"a pause first starts from the tempo", 100.0f, {4000, 500, 500, 500, 500, 500}, 120.0f},
        {"a pause alone changes nothing", 90.0f, {3500}, 90.0f},
        {"a tap in the same millisecond is ignored", 120.0f, {600, 0, 0, 600}, 300000.0f / (600 + 600 + 500 * 3)},
        {"faster than the engine goes", 120.0f, {1, 1, 1, 1, 1}, 400.0f},
        {"slower than the engine goes", 120.0f, {3400, 3400, 3400, 3400, 3400}, 20.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Tempo and clock are set before the panel is made, since its intervals start from both.
        // The gap before the first tap counts as well: in the 600 ms case it is one of the two
        // intervals of 600.
        engine->HostTransport().SetMasterTempo(c.before);
        testClock = 100000;
        MasterModule* master = Master();
        ASSERT_NE(master, nullptr);
        for (const uint32_t gap : c.gaps) {
            testClock += gap;
            ClickControl(*master, MasterModule::kTapButton);
        }
        EXPECT_NEAR(engine->GetTempoBpm(), c.tempo, 0.01);
        EXPECT_NEAR(dynamic_cast<VUX::ValueEditControl*>(master->findControl(MasterModule::kTempoEdit))->value().getNumber(),
                    c.tempo, 0.01);
        // Each case needs a fresh panel without the taps of the last one, and the only panel on
        // the form, so that the click lands on it.
        holder_.deleteAllControls();
    }
}

TEST_F(MasterKeyboardPanel, TheKeysHeightGivesTheVelocityAndTheLevelFollowsIt)
{
    const OV::GP::Rect key{0, 2, 16, 72};
    // The bottom row and the one past it both give 127, and the top gives 1, not 0, which MIDI
    // reads as a release in a note-on. Half way down gives 98 where a straight line would give
    // about 64.
    EXPECT_EQ(KeyboardModule::VelocityAt(key, 71), 127);
    EXPECT_EQ(KeyboardModule::VelocityAt(key, 72), 127);
    EXPECT_EQ(KeyboardModule::VelocityAt(key, 37), 98);
    EXPECT_EQ(KeyboardModule::VelocityAt(key, 2), 1);

    KeyboardModule* keyboard = Keyboard();
    ASSERT_NE(keyboard, nullptr);
    // 905 pixels hold seven octaves and the closing C; the offset reaches 3.
    EXPECT_EQ(keyboard->GetVisibleKeys(), 85);
    EXPECT_EQ(keyboard->GetMaximumOctaveOffset(), 3);
    EXPECT_EQ(keyboard->GetOctaveOffset(), 2);
    // Note 60 is key 36 at offset 2; its left edge is clear of the black key.
    const OV::GP::Rect c4 = keyboard->GetKey(36)->getRect();
    double levels[3] = {};
    const int32_t heights[3] = {c4.bottom - 1, (c4.top + c4.bottom) / 2, c4.top};
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(heights[i]);
        Press(c4.left + 2, heights[i]);
        Render(2205);
        levels[i] = RmsDb(Render(4410));
        // The key's light is brought up to date on a tick, so one is needed after the press and
        // another after the release before the key is looked at.
        Ticks(1);
        EXPECT_TRUE(keyboard->IsKeyShownPressed(36));
        Press(c4.left + 2, heights[i], UIA::kButtonUp);
        Render(44100);
        EXPECT_LT(RmsDb(Render(4410)), -100.0) << "the release ended the note";
        Ticks(1);
        EXPECT_FALSE(keyboard->IsKeyShownPressed(36));
    }
    EXPECT_GT(levels[0], levels[1]);
    EXPECT_GT(levels[1], levels[2]);
    RecordProperty("velocity127Db", std::to_string(levels[0]));
    RecordProperty("velocity98Db", std::to_string(levels[1]));
    RecordProperty("velocity1Db", std::to_string(levels[2]));
}

TEST_F(MasterKeyboardPanel, ThePitchBendWheelMovesThePitchAndSpringsBackWhenLetGo)
{
    KeyboardModule* keyboard = Keyboard();
    ASSERT_NE(keyboard, nullptr);
    auto* wheel = dynamic_cast<VUX::SelectorControl*>(keyboard->findControl(KeyboardModule::kPitchBendId));
    ASSERT_NE(wheel, nullptr);
    engine->QueueUiMidiEvent(0, 60, 127, false, -1);
    Render(4410);
    EXPECT_NEAR(sample_signals::PeakFrequency(Render(32768), 0, 32768, kRate), kSampleHz, 0.1);
    // Held at the top: two semitones up.
    UIA::MouseButtonRecord press{0, 0, 0, UIA::kLeftButton, UIA::kButtonDown};
    // The mouse record goes along with the value because the wheel tells from it whether a hand
    // holds it. The release further down passes the same value of 1, and the wheel still returns
    // to 0.
    wheel->setValueAndNotify(1.0f, UIA::WindowEvent::kMouseButton, &press);
    Render(4410);
    const double bent = sample_signals::PeakFrequency(Render(32768), 0, 32768, kRate);
    // The bend is a 14-bit value centred on 8192, so the top, 16383, is 8191 steps up and falls
    // just short of 200 cents.
    EXPECT_NEAR(1200.0 * std::log2(bent / kSampleHz), 200.0 * 8191.0 / 8192.0, 2.0);
    Ticks(2);
    EXPECT_FLOAT_EQ(wheel->getValue(), 1.0f) << "a dragged wheel keeps what the hand holds";
    // Let go: back to the centre and the pitch with it.
    UIA::MouseButtonRecord release{0, 0, 0, UIA::kLeftButton, UIA::kButtonUp};
    wheel->setValueAndNotify(1.0f, UIA::WindowEvent::kMouseButton, &release);
    EXPECT_FLOAT_EQ(wheel->getValue(), 0.0f);
    Render(4410);
    EXPECT_NEAR(sample_signals::PeakFrequency(Render(32768), 0, 32768, kRate), kSampleHz, 0.1);
    // MIDI from outside moves the wheel that nobody holds.
    engine->QueueMidiEvent(0xE0, 0, 96, 0, 0);
    Ticks(1);
    EXPECT_NEAR(wheel->getValue(), (96 * 128 - 8192) / 8192.0, 1e-4);
}

TEST_F(MasterKeyboardPanel, KeysLightWhileTheirNotesAreHeldAndNotOnASilencedSlot)
{
    KeyboardModule* keyboard = Keyboard();
    ASSERT_NE(keyboard, nullptr);
    Ticks(1);
    engine->QueueMidiEvent(0x90, 64, 100, 0, 0);
    engine->QueueMidiEvent(0x90, 67, 100, 0, 0);
    Ticks(1);
    // Offset 2: note n is key n - 24.
    EXPECT_TRUE(keyboard->IsKeyShownPressed(40));
    EXPECT_TRUE(keyboard->IsKeyShownPressed(43));
    EXPECT_FALSE(keyboard->IsKeyShownPressed(41));
    engine->SetSlotMute(0, true);
    Ticks(1);
    // The note is still held here. Its note-off comes after the slot is audible again, so key 40
    // goes dark for a different reason each time, while key 43 shows that unmuting brings a held
    // note's light back.
    EXPECT_FALSE(keyboard->IsKeyShownPressed(40)) << "a muted slot's notes never light";
    engine->SetSlotMute(0, false);
    engine->QueueMidiEvent(0x80, 64, 0, 0, 0);
    Ticks(1);
    EXPECT_FALSE(keyboard->IsKeyShownPressed(40));
    EXPECT_TRUE(keyboard->IsKeyShownPressed(43));
    // The next octave: note 67 is key 31 now.
    ClickControl(*keyboard, KeyboardModule::kNextOctaveId);
    EXPECT_EQ(keyboard->GetOctaveOffset(), 3);
    EXPECT_EQ(dynamic_cast<VUX::LabelControl*>(keyboard->findControl(KeyboardModule::kOctaveLabelId))->getText(), "+3");
    Ticks(1);
    EXPECT_TRUE(keyboard->IsKeyShownPressed(31));
    for (int32_t i = 0; i < 3; ++i) ClickControl(*keyboard, KeyboardModule::kNextOctaveId);
    EXPECT_EQ(keyboard->GetOctaveOffset(), 3) << "held at the width's limit";
}

TEST_F(MasterKeyboardPanel, TheHeaderCountsVoicesAroundAChordAndShowsTheSampleMemory)
{
    auto* strip = Panel<HeaderControls>(HeaderControls::kHostTypeName, HeaderControls::kTypeName, HeaderControls::kFormId,
                                        {0, 0, 563, 52});
    ASSERT_NE(strip, nullptr);
    Ticks(1);
    EXPECT_EQ(strip->GetVoicesLabel()->getText(), "0");
    EXPECT_EQ(strip->GetMemoryLabel()->getText(), HeaderControls::FormatByteSize(engine->HostTransport().GetRackSampleMemory()));
    EXPECT_EQ(strip->GetCpuLabel()->getText(), "0%");
    // One group with one zone gives one voice a note, so the chord counts three.
    for (const int32_t note : {60, 64, 67}) engine->QueueUiMidiEvent(0, note, 100, false, -1);
    Render(kBlock * 2);
    Ticks(1);
    EXPECT_EQ(strip->GetVoicesLabel()->getText(), "3");
    // A negative velocity queues the release of the note. The second rendered after it lets the
    // voices fade out before they are counted.
    for (const int32_t note : {60, 64, 67}) engine->QueueUiMidiEvent(0, note, -100, false, -1);
    Render(44100);
    Ticks(1);
    EXPECT_EQ(strip->GetVoicesLabel()->getText(), "0");
}

TEST_F(MasterKeyboardPanel, ByteSizesReadInTheLargestUnitPastHalfOfIt)
{
    // Units are powers of 1024. A larger one takes over just past half of it, so 524288 is still
    // 512.00 kB and one byte more is 0.50 MB. Plain bytes are the exception: they last up to a
    // whole 1024.
    const struct {
        double bytes;
        const char* text;
    } cases[] = {{0, "0"},           {1024, "1024"},           {1025, "1.00 kB"},          {524288, "512.00 kB"},
                 {524289, "0.50 MB"}, {536870912, "512.00 MB"}, {536870913, "0.50 GB"}, {3.5 * 1073741824.0, "3.50 GB"}};
    for (const auto& c : cases) EXPECT_EQ(HeaderControls::FormatByteSize(c.bytes), c.text) << c.bytes;
}

TEST_F(MasterKeyboardPanel, TheStatusBarShowsTheMemoryLineOnlyWhenAskedAndAMessageWins)
{
    auto* host = dynamic_cast<VUX::SubFormControl*>(VUX::createControl("SubForm"));
    ASSERT_NE(host, nullptr);
    host->setFormTypeName(StatusBar::kTypeName);
    host->setFormId(49);
    host->setRect({0, 0, 600, 20});
    host_.BeginModuleCreation();
    holder_.addControl(host);
    host_.EndModuleCreation();
    auto* bar = dynamic_cast<StatusBar*>(host->getSubForm());
    ASSERT_NE(bar, nullptr);
    bar->GetTextLabel()->setText("kept");
    Ticks(1);
    EXPECT_EQ(bar->GetTextLabel()->getText(), "kept") << "off by default: the line keeps its text";
    // This setting is not among those TearDown puts back, so the test clears it itself. Only
    // EXPECT checks stand in between, so a failed one does not skip that line.
    BAppSettings::Get().memoryUsageDebug = true;
    Ticks(1);
    // A match at position 0 means the line starts with this word; the figures after it depend on
    // the machine.
    EXPECT_EQ(bar->GetTextLabel()->getText().rfind("MemoryLoad:", 0), 0u) << bar->GetTextLabel()->getText();
    engine->SetStatusText("Script says hello");
    Ticks(1);
    EXPECT_EQ(bar->GetTextLabel()->getText(), "Script says hello");
    // The engine's message holds the line for one tick, and the next brings the memory figures
    // back.
    Ticks(1);
    EXPECT_EQ(bar->GetTextLabel()->getText().rfind("MemoryLoad:", 0), 0u);
    BAppSettings::Get().memoryUsageDebug = false;

    platform::MemoryStatus figures;
    figures.loadPercent = 42;
    figures.totalPhysical = uint64_t(16) << 30;
    figures.availablePhysical = uint64_t(3) << 29;
    figures.totalPageFile = uint64_t(20) << 30;
    // The line shows whole megabytes, rounded down: one byte short of 6 MB reads as 5. Likewise 3
    // x 2^29 bytes are 1536, and 2^47 bytes are 2^27 = 134217728.
    figures.availablePageFile = (uint64_t(5) << 20) + 1048575;
    figures.totalVirtual = uint64_t(1) << 47;
    figures.availableVirtual = (uint64_t(1) << 47) - (uint64_t(1) << 30);
    EXPECT_EQ(StatusBar::FormatMemoryLine(figures),
              "MemoryLoad:42, TotalPhys:16384, AvailPhys:1536, TotalPageFile:20480, AvailPageFile:5, "
              "TotalVirtual:134217728, AvailVirtual:134216704, AvailExtendedVirtual:0");
}

} // namespace
} // namespace master_keyboard_panel_test
