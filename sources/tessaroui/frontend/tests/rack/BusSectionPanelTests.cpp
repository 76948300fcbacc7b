// The edit view's bus section: its switch shows the bus menu and the chosen
// bus's chain; an effect put into that chain from its slot menu is heard on
// that bus only. Its labels, name field, solo and edit-all switches and the
// bus amplifier under the chain, heard through the host's render entry.

#include "engine/face/BBusSection.h"
#include "tessaroui/editor/InstBusAmpModule.h"
#include "tessaroui/editor/InstBusSectionModule.h"
#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"
#include "tessaroui/widgets/LevelMeter2.h"
#include "vux/core/src/controls/TextEditControl.h"

#include <set>

namespace editor_panel_test {
namespace {

constexpr int32_t kBusOutputBase = 1024;
constexpr int32_t kGnarlixType = 21;

class BusSectionTest : public EditorPanelTest {
protected:
    InstBusSectionModule* Section()
    {
        InstEditSubFormCtrl* host = edit->GetBusSectionHost();
        return host != nullptr ? dynamic_cast<InstBusSectionModule*>(host->getSubForm()) : nullptr;
    }
    IFXChainModule* BusChain()
    {
        InstEditSubFormCtrl* host = edit->GetBusChainHost();
        return host != nullptr ? dynamic_cast<IFXChainModule*>(host->getSubForm()) : nullptr;
    }
    // The bus menu opened by a press and `bus` chosen in it, as a user does.
    void ChooseBus(InstBusSectionModule& section, int32_t bus)
    {
        auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(section.findControl(InstBusSectionModule::kBusMenuId));
        ASSERT_NE(menu, nullptr);
        const UIA::Point at = CentreOf(section, *menu);
        Mouse(at, UIA::kButtonDown);
        EasyPopupMenuControl& popup = menu->getMenu();
        ASSERT_TRUE(popup.isAttached());
        ASSERT_EQ(popup.entryCount({}), 16);
        ASSERT_EQ(popup.entryAt({bus})->getCommandId(), bus);
        popup.activateEntry({bus});
        Mouse(at, UIA::kButtonUp);
        Tick();
    }
    InstBusAmpModule* Amp()
    {
        InstEditSubFormCtrl* host = edit->GetBusAmpHost();
        return host != nullptr ? dynamic_cast<InstBusAmpModule*>(host->getSubForm()) : nullptr;
    }
    // The editor open with its bus section shown, the group playing into `bus`.
    void OpenSection(int32_t bus)
    {
        ASSERT_NO_FATAL_FAILURE(OpenEditor());
        RouteGroupTo(bus);
        ASSERT_NO_FATAL_FAILURE(ClickControl(*edit, InstEdit::kBusSeparatorId));
        Tick();
        rack->UpdateLayout();
        ASSERT_NE(Section(), nullptr);
        ASSERT_NE(Amp(), nullptr);
    }
    void RouteGroupTo(int32_t bus)
    {
        Group().output = kBusOutputBase + bus;
        Program().UpdateBusUseMask();
    }
    OV::VUX::TextEditControl& NameField()
    {
        auto* name = dynamic_cast<OV::VUX::TextEditControl*>(Section()->findControl(InstBusSectionModule::kBusNameId));
        EXPECT_NE(name, nullptr);
        return *name;
    }
    // A press on the field, the text typed over what it held; Enter only when asked.
    void TypeName(const std::string& text, bool enter)
    {
        OV::VUX::TextEditControl& name = NameField();
        ASSERT_NO_FATAL_FAILURE(ClickControl(*Section(), InstBusSectionModule::kBusNameId));
        ASSERT_EQ(name.state(), 1) << "the press starts the edit";
        name.selectAll();
        name.onEvent(UIA::WindowEvent::kTextInput, const_cast<char*>(text.c_str()), 0);
        if (!enter) return;
        UIA::KeyRecord key{};
        key.key = UIA::kKeyEnter;
        name.onEvent(UIA::WindowEvent::kKeyDown, &key, 0);
    }
    ComboKnob& AmpKnob(int32_t id)
    {
        auto* knob = dynamic_cast<ComboKnob*>(Amp()->findControl(id));
        EXPECT_NE(knob, nullptr);
        return *knob;
    }
};

TEST_F(BusSectionTest, TheSwitchShowsTheBusMenuAndTheChosenBussChainWhoseEffectIsHeardOnThatBusOnly)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    Group().output = kBusOutputBase + 2;
    const double dry = RmsDb(PlayNote(33));
    EXPECT_GT(dry, -30.0) << "the group plays through bus 3";

    ASSERT_NE(edit->GetBusSectionHost(), nullptr);
    ASSERT_NE(edit->GetBusChainHost(), nullptr);
    EXPECT_FALSE(edit->GetBusSectionHost()->isVisible()) << "the section starts closed";
    EXPECT_FALSE(edit->GetBusChainHost()->isVisible());
    ASSERT_NO_FATAL_FAILURE(ClickControl(*edit, InstEdit::kBusSeparatorId));
    Tick();
    rack->UpdateLayout();
    EXPECT_EQ(Program().busSectionFlag, 1);
    EXPECT_TRUE(edit->GetBusSectionHost()->isVisible());
    EXPECT_TRUE(edit->GetBusChainHost()->isVisible());
    EXPECT_EQ(edit->GetBusChainHost()->getRect().top, edit->GetBusSectionHost()->getRect().bottom)
        << "the chain right under the menu";

    InstBusSectionModule* section = Section();
    ASSERT_NE(section, nullptr);
    Program().buses[2].name = "Drums";
    section->RefreshFromEngine();
    ASSERT_NO_FATAL_FAILURE(ChooseBus(*section, 2));
    EXPECT_EQ(Program().selectedBus, 2);
    auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(section->findControl(InstBusSectionModule::kBusMenuId));
    EXPECT_EQ(menu->getText(), "3 - Drums") << "the caption follows the choice";
    IFXChainModule* chain = BusChain();
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->GetLocationKind(), InstEditModule::kFirstBusChain + 2) << "no new panel needed";

    UIA::Point at;
    EasyPopupMenuControl& slots = OpenSlotMenu(*chain, 0, at);
    ASSERT_EQ(slots.entryAt({4, 3})->getCommandId(), IFXChainModule::EffectCode(kGnarlixType, 0)) << "Stomps, Gnarlix";
    slots.activateEntry({4, 3});
    Mouse(at, UIA::kButtonUp);
    Tick();
    ASSERT_NE(Program().buses[2].effects[0], nullptr);
    EXPECT_EQ(Program().buses[2].effects[0]->effectType, kGnarlixType);
    for (int32_t other : {0, 1, 3})
        EXPECT_EQ(Program().buses[other].effects[0], nullptr) << "bus " << other + 1;
    EXPECT_EQ(Program().GetMainBus().effects[0], nullptr) << "not the insert chain";
    rack->UpdateLayout();
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("bus-section-one-effect", 526));

    for (uint32_t length : {1u, 17u, 441u})
        EXPECT_LT(RmsDb(PlayNote(length)), dry - 6.0) << "buffers of " << length << ", " << dry << " dB dry";
    // The group moved to another bus plays dry again: the effect is bus 3's.
    Group().output = kBusOutputBase + 5;
    EXPECT_NEAR(RmsDb(PlayNote(100)), dry, 0.5);

    // Closed again, the section hides its panels and the view shrinks.
    ASSERT_NO_FATAL_FAILURE(ClickControl(*edit, InstEdit::kBusSeparatorId));
    Tick();
    EXPECT_EQ(Program().busSectionFlag, 0);
    EXPECT_FALSE(edit->GetBusSectionHost()->isVisible());
    EXPECT_FALSE(edit->GetBusChainHost()->isEnabled());
}

// A bus outside the sixteen changes nothing.
TEST_F(BusSectionTest, SelectingABusOutsideTheSixteenKeepsTheCurrentOne)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    engine->BusSection().SelectBus(0, 7);
    for (int32_t bus : {-1, 16, 1000}) {
        engine->BusSection().SelectBus(0, bus);
        EXPECT_EQ(Program().selectedBus, 7) << bus;
    }
}

// Solo leaves only the selected bus heard: the group's bus falls silent
// while another bus is selected and comes back when its label is pressed.
TEST_F(BusSectionTest, BusSoloLeavesOnlyTheSelectedBusHeard)
{
    ASSERT_NO_FATAL_FAILURE(OpenSection(2));
    const double dry = RmsDb(PlayNote(33));
    ASSERT_GT(dry, -30.0);
    ASSERT_NO_FATAL_FAILURE(ChooseBus(*Section(), 5));
    ASSERT_NO_FATAL_FAILURE(ClickControl(*Section(), InstBusSectionModule::kBusSoloId));
    EXPECT_EQ(Program().busSolo, 1);
    for (uint32_t length : {1u, 17u, 441u})
        EXPECT_LT(RmsDb(PlayNote(length)), dry - 60.0) << "bus 6 soloed, buffers of " << length;
    EXPECT_EQ(Program().buses[2].volume, 1.0f) << "solo leaves the bus's own volume";

    // A press on bus 3's label selects it: the group's bus is the one heard.
    ASSERT_NO_FATAL_FAILURE(ClickControl(*Section(), InstBusSectionModule::kFirstBusLabelId + 2));
    Tick();
    EXPECT_EQ(Program().selectedBus, 2);
    auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(Section()->findControl(InstBusSectionModule::kBusMenuId));
    EXPECT_EQ(menu->getText(), "3 - Bus 3");
    EXPECT_NEAR(RmsDb(PlayNote(100)), dry, 0.1);
    // Solo holds across a change of the device's rate.
    ASSERT_NO_FATAL_FAILURE(ChooseBus(*Section(), 0));
    host->setDeviceSampleRate(48000);
    EXPECT_LT(RmsDb(PlayNote(17)), dry - 60.0) << "bus 1 soloed at 48 kHz";

    // Off, every bus plays whichever is selected.
    ASSERT_NO_FATAL_FAILURE(ClickControl(*Section(), InstBusSectionModule::kBusSoloId));
    EXPECT_EQ(Program().busSolo, 0);
    EXPECT_NEAR(RmsDb(PlayNote(441)), dry, 0.5);
}

// A short note whose on and off share one buffer is heard only on the soloed bus.
TEST_F(BusSectionTest, ANoteStartedAndEndedInOneBufferIsHeardOnlyThroughTheSoloedBus)
{
    ASSERT_NO_FATAL_FAILURE(OpenSection(2));
    ASSERT_NO_FATAL_FAILURE(ChooseBus(*Section(), 2));
    ASSERT_NO_FATAL_FAILURE(ClickControl(*Section(), InstBusSectionModule::kBusSoloId));
    const auto shortNote = [&] {
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(100, 0, 0x80, 60, 0));
        std::vector<float> left;
        for (int i = 0; i < 10; ++i) {
            EXPECT_TRUE(host->renderBuffer(441));
            const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
            left.insert(left.end(), channel, channel + 441);
        }
        return RmsDb(left);
    };
    const double heard = shortNote();
    EXPECT_GT(heard, -60.0) << "bus 3 is the soloed one";
    ASSERT_NO_FATAL_FAILURE(ChooseBus(*Section(), 7));
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(host->renderBuffer(441));
    EXPECT_LT(shortNote(), heard - 60.0);
}

// The name typed into the field names the selected bus, in the menu too,
// and is saved with the instrument; "Edit All Buses" is saved with it.
TEST_F(BusSectionTest, TheNameTypedIntoTheFieldNamesTheSelectedBusAndIsSavedWithTheInstrument)
{
    ASSERT_NO_FATAL_FAILURE(OpenSection(2));
    ASSERT_NO_FATAL_FAILURE(ChooseBus(*Section(), 2));
    EXPECT_EQ(NameField().getText(), "Bus 3");
    ASSERT_NO_FATAL_FAILURE(TypeName("Drums", true));
    Tick();
    EXPECT_EQ(Program().buses[2].name, "Drums");
    EXPECT_EQ(Program().buses[1].name, "Bus 2");
    auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(Section()->findControl(InstBusSectionModule::kBusMenuId));
    EXPECT_EQ(menu->getText(), "3 - Drums");
    EXPECT_EQ(menu->GetPopupMenu().getItem(2)->label, "3 - Drums");
    ASSERT_NO_FATAL_FAILURE(ClickControl(*Section(), InstBusSectionModule::kEditAllBusesId));
    EXPECT_EQ(Program().busLinkFlag, 1);
    // Escape gives the name back.
    ASSERT_NO_FATAL_FAILURE(TypeName("Snare", false));
    UIA::KeyRecord escape{};
    escape.key = UIA::kKeyEsc;
    NameField().onEvent(UIA::WindowEvent::kKeyDown, &escape, 0);
    Tick();
    EXPECT_EQ(Program().buses[2].name, "Drums");
    EXPECT_EQ(NameField().getText(), "Drums");
    rack->UpdateLayout();
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("bus-section-named-edit-all", 666));

    const BPath saved = BPath::FromFileSystemPath(folder.path() / "Renamed.qzi");
    std::string error;
    ASSERT_EQ(rack_test::SaveInstrument(engine, 0, saved, error), PatchSaver::kSaved) << error;
    ASSERT_EQ(engine->LoadInstrument(BBank::kProgramsPerSlot, 0, saved, 1), 0);
    const BProgram* reloaded = engine->GetProgram(BBank::kProgramsPerSlot);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->buses[2].name, "Drums");
    EXPECT_EQ(reloaded->busLinkFlag, 1);
}

// A press on another bus's label while a name is typed keeps the name on
// the bus it was typed for.
TEST_F(BusSectionTest, ABusLabelPressedWhileANameIsTypedStoresItOnTheBusThatWasCurrent)
{
    ASSERT_NO_FATAL_FAILURE(OpenSection(2));
    ASSERT_NO_FATAL_FAILURE(ChooseBus(*Section(), 2));
    ASSERT_NO_FATAL_FAILURE(TypeName("Keys", false));
    ASSERT_NO_FATAL_FAILURE(ClickControl(*Section(), InstBusSectionModule::kFirstBusLabelId + 4));
    Tick();
    EXPECT_EQ(Program().buses[2].name, "Keys");
    EXPECT_EQ(Program().buses[4].name, "Bus 5");
    EXPECT_EQ(Program().selectedBus, 4);
    EXPECT_EQ(NameField().getText(), "Bus 5");
    // The pointer over a label lights it; the selected one is lit its own way.
    MoveTo(CentreOf(*Section(), *Section()->findControl(InstBusSectionModule::kFirstBusLabelId + 9)));
    EXPECT_EQ(Section()->GetHoveredBus(), 9);
    Section()->UpdateMeters();
    const auto colourOf = [&](int32_t bus) {
        auto* label = Section()->findControl(InstBusSectionModule::kFirstBusLabelId + bus);
        return dynamic_cast<OV::VUX::LabelControl*>(label)->item().colour();
    };
    EXPECT_EQ(colourOf(9), InstBusSectionModule::kLabelColours[2]);
    EXPECT_EQ(colourOf(4), InstBusSectionModule::kLabelColours[1]);
    EXPECT_EQ(colourOf(0), InstBusSectionModule::kLabelColours[0]);
}

// The meter ids of each bus in each mode, as the form numbers them.
TEST(BusSectionMeterIds, EachModeNumbersItsMetersInBusAndChannelOrder)
{
    const struct {
        int32_t mode, bus, channel, id;
    } cases[] = {{0, 0, 0, 46},   {0, 4, 0, 51},    {0, 5, 0, 55},    {0, 15, 0, 65},   {1, 0, 1, 11},
                 {1, 3, 1, 18},   {1, 10, 1, 35},   {1, 15, 0, 44},   {2, 0, 1, 67},    {2, 0, 2, 69},
                 {2, 0, 15, 82},  {2, 1, 0, 99},    {2, 1, 1, 107},   {2, 1, 8, 114},   {2, 1, 9, 100},
                 {2, 2, 0, 83},   {2, 3, 0, 115},   {2, 15, 15, 314}, {2, 15, 8, 322},  {0, 0, 1, -1},
                 {1, 16, 0, -1},  {2, -1, 0, -1},   {3, 0, 0, -1},    {2, 0, 16, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(InstBusSectionModule::MeterId(c.mode, c.bus, c.channel), c.id)
            << "mode " << c.mode << " bus " << c.bus << " channel " << c.channel;
}

// A stereo instrument shows two meters a bus; only buses a group plays into
// show theirs, with the level the bus rendered.
TEST_F(BusSectionTest, TheMetersOfTheBusTheGroupPlaysIntoRiseAndTheOthersStayHidden)
{
    ASSERT_NO_FATAL_FAILURE(OpenSection(2));
    Tick();
    EXPECT_EQ(Section()->GetMeterMode(), 1) << "two output channels";
    const auto meter = [&](int32_t mode, int32_t bus, int32_t c) {
        return dynamic_cast<LevelMeter2*>(Section()->findControl(InstBusSectionModule::MeterId(mode, bus, c)));
    };
    ASSERT_NE(meter(1, 2, 0), nullptr);
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(host->renderBuffer(441));
    Tick();
    EXPECT_TRUE(meter(1, 2, 0)->isVisible());
    EXPECT_TRUE(meter(1, 2, 1)->isVisible());
    float levels[16] = {};
    ASSERT_EQ(engine->BusSection().GetBusLevels(0, 2, levels), 16);
    EXPECT_GT(levels[0], 0.1f);
    EXPECT_FLOAT_EQ(meter(1, 2, 0)->target, std::min(levels[0], 1.0f));
    for (int32_t bus : {0, 1, 3, 15}) EXPECT_FALSE(meter(1, bus, 0)->isVisible()) << "bus " << bus + 1;
    for (int32_t mode : {0, 2}) EXPECT_FALSE(meter(mode, 2, 0)->isVisible()) << "mode " << mode;
    EXPECT_EQ(engine->BusSection().GetBusLevels(0, 16, levels), -1);
    EXPECT_EQ(engine->BusSection().GetBusLevels(8191, 2, levels), -1) << "an empty slot";
    rack->UpdateLayout();
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("bus-section-meters", 666));
    // Released, the bus falls silent and so do its meters.
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(host->renderBuffer(1024));
    Tick();
    ASSERT_EQ(engine->BusSection().GetBusLevels(0, 2, levels), 16);
    EXPECT_EQ(levels[0], 0.0f);
    EXPECT_EQ(meter(1, 2, 0)->target, 0.0f);
    for (int i = 0; i < 40; ++i) Tick();
    EXPECT_EQ(meter(1, 2, 0)->shown, 0.0f) << "the bar falls with the window's ticks";
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("bus-section-meters-fallen", 666));
}

// The bus amplifier under the chain edits the selected bus: its volume knob
// dragged down lowers what the group plays by the bus's new gain, the pan
// knob moves it to the right; other buses keep theirs until "Edit All
// Buses" is on.
TEST_F(BusSectionTest, TheBusAmpsKnobsDraggedChangeTheSelectedBussLevelAndPan)
{
    ASSERT_NO_FATAL_FAILURE(OpenSection(2));
    ASSERT_NO_FATAL_FAILURE(ChooseBus(*Section(), 2));
    EXPECT_TRUE(edit->GetBusAmpHost()->isVisible());
    EXPECT_EQ(edit->GetBusAmpHost()->getRect().top, edit->GetBusChainHost()->getRect().bottom);
    EXPECT_EQ(Amp()->GetLocationKind(), InstEditModule::kFirstBusChain + 2);
    const double before = RmsDb(PlayNote(17));
    ASSERT_GT(before, -30.0);
    ComboKnob& volume = AmpKnob(InstBusAmpModule::kVolumeKnobId);
    DragKnob(volume, -30);
    Tick();
    const float gain = Program().buses[2].volume;
    ASSERT_LT(gain, 0.9f);
    EXPECT_EQ(Program().buses[5].volume, 1.0f) << "only the selected bus";
    const double after = RmsDb(PlayNote(441));
    EXPECT_NEAR(after - before, 20.0 * std::log10(double(gain)), 0.2) << "gain " << gain;
    EXPECT_LT(after, before - 1.0);
    rack->UpdateLayout();
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("bus-amp-volume-dragged", 746));

    // The mono instrument's bus carries one channel: its pan is stored, not heard.
    DragKnob(AmpKnob(InstBusAmpModule::kPanKnobId), 30);
    Tick();
    EXPECT_GT(Program().buses[2].pan, 0.2f);
    EXPECT_EQ(Program().buses[5].pan, 0.0f);

    // Edit all: the next drag reaches every bus; the group on bus 6 then
    // plays as loud as on bus 3.
    ASSERT_NO_FATAL_FAILURE(ClickControl(*Section(), InstBusSectionModule::kEditAllBusesId));
    EXPECT_EQ(Program().busLinkFlag, 1);
    DragKnob(volume, -10);
    Tick();
    for (int32_t bus : {0, 5, 15}) EXPECT_EQ(Program().buses[bus].volume, Program().buses[2].volume) << bus;
    EXPECT_LT(Program().buses[2].volume, gain);
    const double third = RmsDb(PlayNote(33));
    RouteGroupTo(5);
    Program().buses[5].pan = Program().buses[2].pan;
    EXPECT_NEAR(RmsDb(PlayNote(33)), third, 0.1);
}

// MIDI learn on the bus amp's volume while the buses are linked: the learnt
// controller drives every bus, so the group sounds the same on any of them.
TEST_F(BusSectionTest, AControllerLearntOnALinkedBussVolumeDrivesEveryBus)
{
    constexpr uint8_t kController = 20;
    ASSERT_NO_FATAL_FAILURE(OpenSection(2));
    ASSERT_NO_FATAL_FAILURE(ChooseBus(*Section(), 2));
    ASSERT_NO_FATAL_FAILURE(ClickControl(*Section(), InstBusSectionModule::kEditAllBusesId));
    ASSERT_EQ(Program().busLinkFlag, 1);
    const double before = RmsDb(PlayNote(441));
    ComboKnob& volume = AmpKnob(InstBusAmpModule::kVolumeKnobId);
    Mouse(CentreOf(*Amp(), volume), UIA::kButtonDown, UIA::kRightButton);
    Mouse(CentreOf(*Amp(), volume), UIA::kButtonUp, UIA::kRightButton);
    ASSERT_TRUE(volume.automationMenu.selectItemById(SmartControl::kLearnAutomationCommand));
    VUX::PopupMenuChoiceRecord choice;
    choice.menu = volume.automationMenu.findMenuWithSelection();
    volume.onControlEvent(SmartControl::kMenuId, VUX::PopupMenuNotice::kChosen, &choice);
    ASSERT_TRUE(volume.isLearnArmed());

    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xB0, kController, 127));
    ASSERT_TRUE(host->renderBuffer(441));
    Tick();
    EXPECT_FALSE(volume.isLearnArmed());
    std::set<int32_t> chains;
    for (int32_t i = 0; i < Program().GetAutomation().GetCount(); ++i)
        if (Program().GetAutomation()[i].number == kController) chains.insert(Program().GetAutomation()[i].genericIndex);
    std::set<int32_t> everyBus;
    for (int32_t chain = InstEditModule::kFirstBusChain; chain < InstEditModule::kFirstBusChain + 16; ++chain)
        everyBus.insert(chain);
    EXPECT_EQ(chains, everyBus);

    // Half way down: every bus follows, heard on bus 2 and on bus 5 alike.
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xB0, kController, 40));
    ASSERT_TRUE(host->renderBuffer(441));
    Tick();
    const float gain = Program().buses[2].volume;
    ASSERT_LT(gain, 0.9f);
    for (int32_t bus : {0, 5, 15}) EXPECT_EQ(Program().buses[bus].volume, gain) << bus;
    const double onTwo = RmsDb(PlayNote(441));
    EXPECT_LT(onTwo, before - 1.0);
    RouteGroupTo(5);
    EXPECT_NEAR(RmsDb(PlayNote(441)), onTwo, 0.1);
}

// The amp's output menu writes where the bus plays out.
TEST_F(BusSectionTest, TheBusAmpsOutputMenuRoutesTheSelectedBus)
{
    ASSERT_NO_FATAL_FAILURE(OpenSection(2));
    ASSERT_NO_FATAL_FAILURE(ChooseBus(*Section(), 2));
    auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(Amp()->findControl(InstBusAmpModule::kOutputMenuId));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getText(), "Output: inserts");
    const auto choose = [&](int32_t entry, int32_t id) {
        const UIA::Point at = CentreOf(*Amp(), *menu);
        Mouse(at, UIA::kButtonDown);
        EasyPopupMenuControl& popup = menu->getMenu();
        ASSERT_TRUE(popup.isAttached());
        ASSERT_EQ(popup.entryAt({entry})->getCommandId(), id);
        popup.activateEntry({entry});
        Mouse(at, UIA::kButtonUp);
        Tick();
    };
    // The first output channel: the bus plays there, past the instrument's chains.
    ASSERT_NO_FATAL_FAILURE(choose(3, 0));
    EXPECT_EQ(Program().buses[2].output, 0);
    EXPECT_EQ(Program().buses[3].output, -1);
    EXPECT_EQ(menu->getText(), "Output: st. 1 ");
    // The engine has no path that bypasses the inserts only: the choice is
    // refused and the caption keeps telling where the bus plays.
    ASSERT_NO_FATAL_FAILURE(choose(1, -2));
    EXPECT_EQ(Program().buses[2].output, 0);
    EXPECT_EQ(menu->getText(), "Output: st. 1 ");
    ASSERT_NO_FATAL_FAILURE(choose(0, -1));
    EXPECT_EQ(Program().buses[2].output, -1);
    EXPECT_EQ(menu->getText(), "Output: inserts");
}

} // namespace
} // namespace editor_panel_test
