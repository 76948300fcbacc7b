// The panels of the send-capable effects (delays, reverbs, modulation
// effects) as a user reaches them in the edit view: each binds its knobs
// through its form, shows the engine's text, and in a send slot shows its
// return knob with the return-target menu instead of the dry and wet
// faders; the delay's feedback dragged is heard in the echoes' decay.

#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"

#include "engine/parblocks/BParFXSendKinds.h"
#include "tessaroui/editor/SendEffectModule.h"
#include "tessaroui/widgets/ComboFader.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/TextEditControl.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include <set>

namespace editor_panel_test {
namespace {

constexpr int32_t kDelayType = 44;
constexpr int32_t kEchoraType = 43;
constexpr int32_t kChorusType = 39;
constexpr int32_t kZephlanType = 30;

class SendEffectPanelTest : public EditorPanelTest {
protected:
    // An effect in the instrument insert chain's first slot, edited.
    SendEffectModule* PutInsertEffect(int32_t type)
    {
        InsertInstrumentEffect(*engine, 0, 0, type, 0);
        Program().ifxVisible = 1;
        Program().ifxBeingEdited = 1;
        Program().idxIFXBeingEdited = 0;
        NotifyInstrument();
        rack->UpdateLayout();
        return dynamic_cast<SendEffectModule*>(edit->GetInsertEffectPanel());
    }
    SendEffectModule* PutSendEffect(int32_t type, int32_t slot)
    {
        InsertSendEffect(*engine, 0, slot, type);
        Program().sfxVisible = 1;
        Program().sfxBeingEdited = 1;
        Program().idxSFXBeingEdited = slot;
        NotifyInstrument();
        rack->UpdateLayout();
        return dynamic_cast<SendEffectModule*>(edit->GetSendEffectPanel());
    }
    void ClearInsertChain()
    {
        RemoveInstrumentEffect(*engine, 0, 0);
        NotifyInstrument();
    }
    static bool Shown(VUX::Form& panel, int32_t id)
    {
        VUX::Control* control = panel.findControl(id);
        EXPECT_NE(control, nullptr) << id;
        return control != nullptr && control->isVisible() && control->isEnabled();
    }
    // Presses the knob's menu button open, picks the entry and lets go.
    void ChooseFromKnobMenu(ComboKnob& knob, int32_t entry)
    {
        ButtonMenuControl2* button = knob.subForm()->unitButton();
        ASSERT_NE(button, nullptr);
        const UIA::Point at = CentreOf(*knob.subForm(), *button);
        Mouse(at, UIA::kButtonDown);
        ASSERT_TRUE(button->getMenu().isAttached());
        button->getMenu().activateEntry({entry});
        Mouse(at, UIA::kButtonUp);
        Tick();
    }
    // The left channel's level in dB over frames [from, to) after a short
    // note, in buffers of `length`.
    std::vector<float> PlayShortNote(uint32_t length, size_t frames)
    {
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        std::vector<float> left;
        bool released = false;
        while (left.size() < frames) {
            if (!released && left.size() >= 2205) {
                host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
                released = true;
            }
            EXPECT_TRUE(host->renderBuffer(length));
            const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
            left.insert(left.end(), channel, channel + length);
        }
        return left;
    }
    static double WindowDb(const std::vector<float>& signal, size_t from, size_t to)
    {
        return RmsDb(std::vector<float>(signal.begin() + long(from), signal.begin() + long(to)));
    }
};

// One row per panel: the effect, its form and title, each knob's parameter
// and unit character; in the insert chain the dry and wet faders show and
// the return knob does not. The first knob dragged writes its parameter and
// shows the engine's text for the new value.
TEST_F(SendEffectPanelTest, EachPanelBindsItsKnobsAndShowsTheEnginesText)
{
    struct Row {
        int32_t type, form;
        const char* title;
        std::vector<std::pair<int32_t, int32_t>> knobs;
        const char* firstUnit;
        bool returnStage;
        const char* golden;
    };
    const Row rows[] = {
        {kDelayType, 256, "Delay", {{36, 396}, {14, 397}, {26, 398}, {3, 399}, {34, 327}}, "s", true, "delay-panel"},
        {40, 109, "Reverb", {{36, 355}, {2, 356}, {3, 357}, {14, 359}, {26, 358}}, "s", true, "reverb-panel"},
        {42, 234, "Plate  Rvb", {{36, 389}, {2, 390}, {3, 391}, {14, 392}, {26, 393}}, "s", true, "platereverb-panel"},
        {41, 246, "Reverb II",
         {{1, 367}, {2, 363}, {3, 362}, {7, 364}, {32, 365}, {5, 366}, {12, 368}, {40, 369}, {36, 370}}, "s", true,
         "quorinreverb-panel"},
        {kEchoraType, 241, "Echora",
         {{3, 373}, {2, 374}, {5, 375}, {12, 376}, {32, 377}, {33, 381}, {1, 382}, {35, 380}, {36, 378}, {4, 379},
          {37, 383}, {38, 384}, {7, 385}, {39, 386}},
         "s", true, "echoradelay-panel"},
        {kChorusType, 105, "Chorus", {{36, 333}, {14, 334}, {26, 335}}, "q", true, "chorus-panel"},
        {38, 257, "Flanger", {{36, 338}, {2, 339}, {3, 340}, {14, 342}, {26, 341}}, "q", true, "flanger-panel"},
        {37, 107, "Phaser", {{36, 345}, {2, 346}, {3, 347}, {26, 348}}, "q", true, "phaser-panel"},
        {31, 248, "Cantilo",
         {{32, 257}, {1, 258}, {37, 260}, {40, 259}, {36, 261}, {7, 262}, {12, 263}, {13, 21}}, "q", false,
         "cantilo-panel"},
        {kZephlanType, 247, "Zephlan",
         {{32, 245}, {1, 246}, {7, 247}, {12, 248}, {5, 249}, {40, 250}, {3, 251}, {2, 252}, {36, 253}, {13, 21}}, "q",
         false, "zephlan-panel"},
        {29, 127, "Spirale",
         {{7, 234}, {1, 235}, {2, 236}, {3, 237}, {5, 238}, {40, 239}, {32, 240}, {12, 241}, {36, 242}, {13, 21}}, "p",
         false, "spirale-panel"},
        {22, 245, "Howlo", {{3, 149}, {12, 21}}, "q", false, "howlo-panel"},
        {10, 25, "Stereo Enh.", {{2, 164}, {4, 165}, {12, 21}}, "q", false, "stereomodeller-panel"},
    };
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        SendEffectModule* panel = PutInsertEffect(row.type);
        ASSERT_NE(panel, nullptr);
        ASSERT_NO_FATAL_FAILURE(ExpectPanelHeading(*panel, row.form, row.title));
        ASSERT_NO_FATAL_FAILURE(ExpectKnobs(*panel, row.knobs));
        if (row.returnStage) {
            EXPECT_FALSE(Shown(*panel, 34)) << "no return knob in a chain";
            EXPECT_TRUE(Shown(*panel, SendEffectModule::kDryFaderId));
            EXPECT_TRUE(Shown(*panel, SendEffectModule::kWetFaderId));
            EXPECT_EQ(dynamic_cast<ComboFader*>(panel->findControl(SendEffectModule::kDryFaderId))->parameterId, 329);
            EXPECT_EQ(dynamic_cast<ComboFader*>(panel->findControl(SendEffectModule::kWetFaderId))->parameterId, 327);
        }
        ComboKnob& first = Knob(*panel, row.knobs[0].first);
        EXPECT_EQ(first.unitText, row.firstUnit);
        const int32_t parameter = row.knobs[0].second;
        const float before = panel->ReadParameter(parameter, kValueNormalized).GetFloat();
        DragKnob(first, before > 0.5f ? -60 : 60);
        Tick();
        const float after = panel->ReadParameter(parameter, kValueNormalized).GetFloat();
        EXPECT_GT(std::fabs(after - before), 0.05f) << "the drag wrote " << parameter;
        EXPECT_EQ(first.GetValueText(), panel->ReadParameterText(parameter));
        ASSERT_NO_FATAL_FAILURE(ExpectPanelPicture(*panel, row.golden));
        ClearInsertChain();
    }
}

// The shown texts of the delay's knobs by the stored value: the table of
// each knob's conversion.
TEST_F(SendEffectPanelTest, TheDelayKnobsShowTheirValuesInTheirUnits)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    SendEffectModule* panel = PutInsertEffect(kDelayType);
    ASSERT_NE(panel, nullptr);
    BParFXDelay& delay = Program().GetMainBus().effects[0]->delay;
    const struct {
        int32_t knob;
        BParFXDelay::Value value;
        float stored;
        const char* shown;
    } cases[] = {
        {3, BParFXDelay::Feedback, 0.5f, "50.0"},
        {3, BParFXDelay::Feedback, 1.0f, "100.0"},
        {14, BParFXDelay::Damping, 0.25f, "25.0"},
        {36, BParFXDelay::Time, 250.0f, "250.0"},
    };
    for (const auto& c : cases) {
        delay.values[c.value] = c.stored;
        panel->RefreshFromEngine();
        EXPECT_EQ(Knob(*panel, c.knob).GetValueText(), c.shown) << c.knob;
    }
}

// A chorus in send slot 2: only the return knob shows; its depth dragged
// writes 333 of that send slot; the return menu offers "<instrument>" and
// the four aux channels, writes 637 and follows it.
TEST_F(SendEffectPanelTest, AChorusInASendSlotShowsItsReturnControlsAndWritesItsOwnSlot)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    SendEffectModule* panel = PutSendEffect(kChorusType, 2);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetLocationKind(), InstEditModule::kSendChain);
    EXPECT_EQ(panel->GetGroupIndex(), -1);
    EXPECT_EQ(panel->GetSlotIndex(), 2);
    EXPECT_TRUE(Shown(*panel, 34));
    EXPECT_FALSE(Shown(*panel, SendEffectModule::kDryFaderId));
    EXPECT_FALSE(Shown(*panel, SendEffectModule::kWetFaderId));

    BParFX& slot = *Program().sendEffects[2];
    const float depth = slot.chorus.values[BParFXChorus::Depth];
    DragKnob(Knob(*panel, 36), depth > 0.5f ? -60 : 60);
    Tick();
    EXPECT_NE(slot.chorus.values[BParFXChorus::Depth], depth) << "333 of send slot 2";
    EXPECT_EQ(Knob(*panel, 36).GetValueText(), panel->ReadParameterText(333));

    ComboKnob& returnKnob = Knob(*panel, 34);
    ButtonMenuControl2* button = returnKnob.subForm()->unitButton();
    ASSERT_NE(button, nullptr);
    std::vector<std::string> labels;
    for (int32_t i = 0; i < button->getMenu().entryCount({}); ++i) {
        const auto* entry = dynamic_cast<const VUX::DETAIL::CommonMenuEntry*>(button->getMenu().entryAt({i}));
        labels.push_back(entry != nullptr ? entry->label : "");
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"<instrument>", "", "aux 1", "aux 2", "aux 3", "aux 4"}));
    // Chosen with the pointer: "aux 3", then "<instrument>".
    for (const auto& [entry, value] : {std::pair{4, 2}, std::pair{0, -1}}) {
        ASSERT_NO_FATAL_FAILURE(ChooseFromKnobMenu(returnKnob, entry));
        EXPECT_EQ(slot.selector, value) << entry;
    }
    // Set elsewhere, shown after the refresh.
    slot.selector = 1;
    panel->RefreshFromEngine();
    const auto* chosen = dynamic_cast<const VUX::DETAIL::CommonMenuEntry*>(button->getMenu().getCurrentEntry());
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->label, "aux 2");
    ASSERT_NO_FATAL_FAILURE(ExpectPanelPicture(*panel, "chorus-send-panel"));
}

// The delay's feedback turned down, then up with the pointer makes the
// echoes last: the tail two seconds after the note is louder; one undo
// brings the short tail back, and the bypass switch silences it.
TEST_F(SendEffectPanelTest, TheDelaysFeedbackIsHeardInTheEchoesDecay)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    SendEffectModule* panel = PutInsertEffect(kDelayType);
    ASSERT_NE(panel, nullptr);
    const auto feedback = [&] { return Program().GetMainBus().effects[0]->delay.values[BParFXDelay::Feedback]; };
    constexpr size_t kFrames = 3 * 44100;
    // 2 s to 3 s: long past the note, its release and the first echoes.
    const auto tail = [&](uint32_t length) { return WindowDb(PlayShortNote(length, kFrames), 88200, kFrames); };
    DragKnob(Knob(*panel, 3), -300);
    Tick();
    ASSERT_EQ(feedback(), 0.0f);
    const double dry = tail(100);
    DragKnob(Knob(*panel, 3), 240);
    Tick();
    const float turnedUp = feedback();
    EXPECT_GT(turnedUp, 0.7f);
    const double echoing = tail(441);
    EXPECT_GT(echoing - dry, 20.0) << dry << " dB without feedback, " << echoing << " dB with " << turnedUp;

    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    EXPECT_EQ(feedback(), 0.0f) << "one drag undone";
    EXPECT_NEAR(tail(33), dry, 3.0);
    ASSERT_TRUE(engine->UndoRedo(0, 1));
    EXPECT_EQ(feedback(), turnedUp) << "redone";
    Program().ifxVisible = 1;
    Program().ifxBeingEdited = 1;
    NotifyInstrument();
    rack->UpdateLayout();
    panel = dynamic_cast<SendEffectModule*>(edit->GetInsertEffectPanel());
    ASSERT_NE(panel, nullptr);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, EffectBaseModule::kBypassSwitchId));
    Tick();
    EXPECT_TRUE(Program().GetMainBus().effects[0]->bypassed);
    EXPECT_LT(tail(100), echoing - 20.0) << "bypassed";
}

// The stereo modeller's pan knob turned with the pointer moves the tone
// to one side: the balance of the two channels follows the knob.
TEST_F(SendEffectPanelTest, TheStereoModellersPanIsHeardAsTheBalance)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    SendEffectModule* panel = PutInsertEffect(10);
    ASSERT_NE(panel, nullptr);
    const double centre = Balance(100);
    EXPECT_NEAR(centre, 0.0, 1.0);
    DragKnob(Knob(*panel, 4), 300);
    Tick();
    const double turned = Balance(441);
    EXPECT_GT(std::fabs(turned), 6.0) << "pan " << panel->ReadParameterText(165);
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_NEAR(Balance(17), centre, 0.5) << "undone";
}

// The Echora's type menu shows the controls of the chosen type at once; a
// stored type outside the menu shows none of them.
TEST_F(SendEffectPanelTest, TheEchorasTypeShowsItsOwnControls)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    SendEffectModule* panel = PutInsertEffect(kEchoraType);
    ASSERT_NE(panel, nullptr);
    // Stereo, Noise, Dense switches; Saturate, Depth, Rate, BBD, Tape Age,
    // Flutter, Quality, Amount, Size, Mod knobs.
    const std::vector<int32_t> dependent = {23, 25, 28, 32, 33, 1, 37, 36, 4, 35, 38, 7, 39};
    const struct {
        int32_t type;
        std::set<int32_t> shown;
    } cases[] = {
        {2, {25, 32, 36, 4}}, {4, {28, 38, 7, 39}}, {0, {23, 32, 33, 1}}, {1, {23, 37, 33, 1}}, {3, {23, 35, 33, 1}},
    };
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(ChooseMenuEntry(*panel, 20, c.type));
        EXPECT_EQ(Program().GetMainBus().effects[0]->echoraDelay.mode, c.type);
        for (int32_t id : dependent) EXPECT_EQ(Shown(*panel, id), c.shown.count(id) == 1) << c.type << " " << id;
        for (int32_t id : {3, 2, 5, 12, 24}) EXPECT_TRUE(Shown(*panel, id)) << id;
    }
    Program().GetMainBus().effects[0]->echoraDelay.mode = 7;
    Tick();
    for (int32_t id : dependent) EXPECT_FALSE(Shown(*panel, id)) << id;
}

// The Zephlan's mode shows the offset fader ("Thru Zero") or the scan menu
// ("Scan") at once, and a mode set elsewhere on the next tick; its chord
// menu lists 24 distinct chords and its rate's tempo menu has no 256th.
TEST_F(SendEffectPanelTest, TheZephlansModeShowsItsOffsetOrScanControls)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    SendEffectModule* panel = PutInsertEffect(kZephlanType);
    ASSERT_NE(panel, nullptr);
    const struct {
        int32_t mode;
        bool offset, scan;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {0, false, false}};
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(ChooseMenuEntry(*panel, 20, c.mode));
        EXPECT_EQ(panel->ReadParameter(621, kValueNormalized).GetInt(), c.mode);
        EXPECT_EQ(Shown(*panel, 102), c.offset) << c.mode;
        EXPECT_EQ(Shown(*panel, 21), c.scan) << c.mode;
        EXPECT_TRUE(Shown(*panel, 25)) << "the chord menu in every mode";
    }
    BParameterCell thruZero;
    thruZero.SetInt(1);
    engine->SetEngineParameter(0, 621, kValueNormalized, &thruZero, 0, -1, InstEditModule::kInsertChain, false, false,
                               true, false);
    Tick();
    EXPECT_TRUE(Shown(*panel, 102)) << "a mode set elsewhere";

    auto* chords = dynamic_cast<ButtonMenuControlWrapper*>(panel->findControl(25));
    ASSERT_NE(chords, nullptr);
    std::set<std::string> labels;
    for (int32_t i = 0; i < chords->GetPopupMenu().itemCount(); ++i) {
        EXPECT_EQ(chords->GetPopupMenu().getItem(i)->id, i);
        EXPECT_EQ(chords->GetPopupMenu().getItem(i)->label.size(), 13u) << i;
        labels.insert(chords->GetPopupMenu().getItem(i)->label);
    }
    EXPECT_EQ(labels.size(), 24u);
    // The rate's tempo units: no 256th; "quarter" chosen with the pointer
    // writes 619.
    ComboKnob& rate = Knob(*panel, 7);
    EXPECT_EQ(rate.syncKind, 619);
    ButtonMenuControl2* units = rate.subForm()->unitButton();
    ASSERT_NE(units, nullptr);
    int32_t quarter = -1;
    for (int32_t i = 0; i < units->getMenu().entryCount({}); ++i) {
        const auto* entry = dynamic_cast<const VUX::DETAIL::CommonMenuEntry*>(units->getMenu().entryAt({i}));
        if (entry == nullptr) continue;
        EXPECT_NE(entry->label, "256'th");
        if (entry->label == "quarter") quarter = i;
    }
    ASSERT_GE(quarter, 0);
    ASSERT_NO_FATAL_FAILURE(ChooseFromKnobMenu(rate, quarter));
    EXPECT_EQ(panel->ReadParameter(619, kValueNormalized).GetInt(), 9);
}

// The Quorin reverb's type menu offers Room and Hall and writes 642; the
// Spirale's center and free rate knobs show the hertz the phaser runs at
// (at their middles notes 75 and -50: 622 Hz and 0.46 Hz), and the Ultra
// switch, clicked, re-reads both knobs at once: Ultra widens their ranges,
// the center's middle is now note 80 (831 Hz).
TEST_F(SendEffectPanelTest, TheQuorinTypeAndTheSpiralesUltraSwitch)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    SendEffectModule* panel = PutInsertEffect(41);
    ASSERT_NE(panel, nullptr);
    auto* type = dynamic_cast<ButtonMenuControlWrapper*>(panel->findControl(20));
    ASSERT_NE(type, nullptr);
    ASSERT_EQ(type->GetPopupMenu().itemCount(), 2);
    EXPECT_EQ(type->GetPopupMenu().getItem(0)->label, "Room");
    EXPECT_EQ(type->GetPopupMenu().getItem(1)->label, "Hall");
    ASSERT_NO_FATAL_FAILURE(ChooseMenuEntry(*panel, 20, 1));
    EXPECT_EQ(panel->ReadParameter(642, kValueNormalized).GetInt(), 1);
    RemoveInstrumentEffect(*engine, 0, 0);
    NotifyInstrument();

    panel = PutInsertEffect(29);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Knob(*panel, 1).GetValueText(), "622.3");
    EXPECT_EQ(Knob(*panel, 7).GetValueText(), " 0.46") << "the free rate at its middle, note -50";
    // Texts the panel did not write: the switch's re-read replaces them.
    Knob(*panel, 7).SetValueText("stale");
    Knob(*panel, 1).SetValueText("stale");
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, 21));
    Tick();
    ASSERT_TRUE(Program().GetMainBus().effects[0]->spirale.option616);
    EXPECT_EQ(Knob(*panel, 7).GetValueText(), panel->ReadParameterText(234));
    EXPECT_EQ(Knob(*panel, 1).GetValueText(), panel->ReadParameterText(235));
    EXPECT_EQ(Knob(*panel, 1).GetValueText(), "830.6");
}

// A hertz typed into the Spirale's center or free rate knob (a click into
// its text, the number, Enter) is stored where the knob then shows it, in the
// Classic and the Ultra range; one outside the range stops at its end.
TEST_F(SendEffectPanelTest, AHertzTypedIntoTheSpiralesKnobsIsTheHertzTheyShow)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    SendEffectModule* panel = PutInsertEffect(29);
    ASSERT_NE(panel, nullptr);
    const auto type = [&](int32_t knob, const std::string& text) {
        OV::VUX::TextEditControl* edit = Knob(*panel, knob).subForm()->valueText();
        ASSERT_NE(edit, nullptr);
        edit->startEditing();
        edit->selectAll();
        edit->handleEvent(UIA::WindowEvent::kTextInput, const_cast<char*>(text.c_str()), 0);
        UIA::KeyRecord enter{UIA::kKeyEnter, -1, 1};
        edit->handleEvent(UIA::WindowEvent::kKeyDown, &enter, 0);
        Tick();
    };
    // The notes each range spans: Center (knob 1) and Rate (knob 7).
    struct Range {
        int32_t knob;
        int32_t row;
        double low, high;
    };
    for (const bool ultra : {false, true}) {
        SCOPED_TRACE(ultra ? "Ultra" : "Classic");
        if (ultra) {
            ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, 21));
            Tick();
            ASSERT_TRUE(Program().GetMainBus().effects[0]->spirale.option616);
        }
        const Range ranges[] = {
            {1, BParFXSpirale::Center, ultra ? -30.0 : 30.0, ultra ? 190.0 : 120.0},
            {7, BParFXSpirale::Rate, -120.0, ultra ? 111.0 : 20.0},
        };
        for (const Range& r : ranges) {
            for (const double hertz : {1000.0, 2.5, 1e-4, 1e7}) {
                SCOPED_TRACE(testing::Message() << "knob " << r.knob << ", " << hertz << " Hz");
                ASSERT_NO_FATAL_FAILURE(type(r.knob, fmt::format("{}", hertz)));
                const double note = std::clamp(69.0 + 12.0 * std::log2(hertz / 440.0), r.low, r.high);
                const float stored = Program().GetMainBus().effects[0]->spirale.values[r.row];
                EXPECT_NEAR(stored, (note - r.low) / (r.high - r.low), 1e-5);
                EXPECT_EQ(Knob(*panel, r.knob).GetValueText(), panel->ReadParameterText(r.knob == 1 ? 235 : 234));
            }
        }
    }
}

// A panel whose slot was emptied under it keeps its controls and reads
// nothing: refreshes and ticks change no control.
TEST_F(SendEffectPanelTest, APanelWhoseSlotBecameEmptyKeepsItsControls)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    // The convolution's panel too (45): its impulse labels and menus stay.
    for (int32_t type : {kDelayType, kEchoraType, kZephlanType, 45}) {
        SCOPED_TRACE(type);
        SendEffectModule* panel = PutInsertEffect(type);
        ASSERT_NE(panel, nullptr);
        const std::string shown = Knob(*panel, 3).GetValueText();
        {
            BEngine::EditLock lock(*engine, 0);
            Program().GetMainBus().effects[0]->effectType = BParFX::kNone;
        }
        panel->RefreshFromEngine();
        panel->onEvent(VUX::ToolkitEvent::kTick, nullptr, 0);
        EXPECT_EQ(Knob(*panel, 3).GetValueText(), shown);
        NotifyInstrument();
        EXPECT_EQ(edit->GetInsertEffectPanel(), nullptr) << "the view lets the panel go";
    }
}

} // namespace
} // namespace editor_panel_test
