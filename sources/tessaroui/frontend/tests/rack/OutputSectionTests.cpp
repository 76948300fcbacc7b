// The output section on its own forms over a rack that a host with eight
// device outputs owns: channels made, deleted and edited through the strips
// and the section's buttons and menu, heard through the host's render entry;
// the batch functions; presets in files; the channel dialog's edits.

#include "ab/InterfaceBase.h"
#include "testing/BesideProgram.h"
#include "testing/GoldenPicture.h"
#include "uia/Picture.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/editing/OutputChannelEdits.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "formats/files/UserFolders.h"
#include "formats/patch/HostStateIO.h"
#include "formats/patch/SlotFileIO.h"
#include "gp/FileType.h"
#include "gp/MessageBox.h"
#include "tessaroui/frontend/tests/rack/RackTestSetUp.h"
#include "tessaroui/dialogs/CreateOutputsDialog.h"
#include "tessaroui/dialogs/OutputDialog.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/frontend/OutputSection.h"
#include "tessaroui/frontend/OutputStrip.h"
#include "tessaroui/frontend/InstHeaderTypes.h"
#include "tessaroui/frontend/MainFrameTypes.h"
#include "tessaroui/frontend/RackContainerForm.h"
#include "tessaroui/frontend/RackTypes.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ComboFader.h"
#include "tessaroui/widgets/LevelMeter3.h"
#include "tessaroui/widgets/WidgetTypes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/lists/ListControl2.h"
#include "vux/core/src/menus/PopupMenu.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace output_section_test {
namespace {

namespace fs = std::filesystem;
// The samples are made at this rate and the engine starts at it. Level() takes it as its default,
// so a measurement after a change of the device's rate has to pass the new rate itself.
constexpr float kRate = 44100.0f;
// Device outputs are numbered 0 to 7 here, which makes four stereo pairs. The value 128 in the
// channel map stands for no device output, so it can't be mistaken for one of these.
constexpr int32_t kDevices = 8;

// A copy of the output configuration that tests compare before and after an action, mostly to show
// that a refused one changed nothing. The first four vectors run in parallel with one entry per
// used output; the map has one entry per audio channel. Insert effects are not part of it.
struct Snapshot {
    std::vector<int32_t> counts;
    std::vector<int32_t> aux;
    std::vector<std::string> names;
    std::vector<float> levels;
    std::vector<int32_t> map;
    // Compares member by member, and the levels exactly. A preset therefore has to bring a level
    // back bit for bit, not just nearly.
    bool operator==(const Snapshot&) const = default;
};

// GoogleTest finds this by the argument's namespace and prints it when a comparison fails, so it
// must stay in the same namespace as Snapshot.
void PrintTo(const Snapshot& s, std::ostream* out)
{
    for (size_t o = 0; o < s.counts.size(); ++o)
        *out << "[" << s.counts[o] << " aux " << s.aux[o] << " '" << s.names[o] << "' " << s.levels[o] << "] ";
    *out << "map";
    // Equality covers the whole map but only its first 16 entries are printed, so two unequal
    // snapshots can look the same in a failure message.
    for (size_t c = 0; c < 16; ++c) *out << " " << s.map[c];
}

// The fixture runs a real engine under a host and puts the section's form in a plain holder form,
// without the main frame. Tests act through Click(), Choose() and AddThroughButton(), then read
// the result from the engine with Outputs(), Take() and Mapping(), or from sound with Render() and
// Level().
class OutputSectionTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(rack_test::PrepareFrontEnd());
        InstallHostStateIO();
        // Stands in for the message box: it records the text and replies with whatever the test
        // has put in answer. It holds this, so TearDown has to take it out again before the
        // fixture goes.
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            messages.emplace_back(text);
            // No box while the engine is held.
            heldWhileAsked = heldWhileAsked || rack->GetProcessingLocks().IsSlotLocked(0);
            return answer;
        });
        host = std::make_unique<OV::AB::InterfaceBase>(0, kDevices);
        rack = new BInstrument(host.get());
        host->setInstrument(rack);
        rack->SetSampleRate(kRate);
        rack->SetVoiceCapacity(32);
        ASSERT_EQ(rack->Prepare(), 0);
        // The tests count on these defaults: one stereo channel at index 0 and four stereo aux
        // channels behind it, five used outputs in all. That is where the added 4 in many expected
        // counts comes from.
        Outputs().ResetToDefaults();
        ASSERT_EQ(rack->PrepareRender(), 0);
        ASSERT_TRUE(host->open());
        // Tests that change or reroute channels and then listen call this again before they
        // render.
        host->setChannelCounts(0, kDevices);
        ASSERT_EQ(rack->GetHostOutputChannelCount(), kDevices);

        // The module host needs the engine before the section is made, because the section is
        // expected to have its outputs as soon as its creation has ended.
        moduleHost.SetEngine(rack);
        ASSERT_TRUE(resources.load(1, 1));
        holder.setResourceManager(&resources);
        holder.setSize({664, 285});
        holder.initialize();
        // Allocated without an owner here and handed to the holder, whose deleteAllControls() in
        // TearDown disposes of it.
        auto* control = new OV::VUX::SubFormControl();
        // The same id under which the main frame's rack container holds its output section.
        control->setId(2);
        control->setFormTypeName(OutputModule::kTypeName);
        control->setFormId(OutputModule::kFormId);
        control->setRect({0, 0, 664, 285});
        // The type name, form id and rectangle are set before the control is added, since they
        // decide which form it makes. Adding it between these two calls lets the new section be
        // created as a module of this host.
        moduleHost.BeginModuleCreation();
        holder.addControl(control);
        moduleHost.EndModuleCreation();
        // The cast gives null when no form was made as well as when it is of another type, so the
        // check below covers both.
        section = dynamic_cast<OutputModule*>(control->getSubForm());
        ASSERT_NE(section, nullptr);
        ASSERT_NE(section->GetOutputs(), nullptr);
        section->RefreshFromEngine();
    }

    // The order matters: first the hooks, then the forms that refer to the engine, then the zones'
    // hold on their samples, then the host with its engine, and the samples last.
    void TearDown() override
    {
        // The hooks are static and would carry over into the next test. Some of them capture local
        // variables of the test by reference, which are gone by now.
        OutputModule::createOutputsChooser = {};
        OutputModule::channelDialogRunner = {};
        OutputModule::savePathChooser = {};
        holder.deleteAllControls();
        // The programs belong to the engine, so their pointers are good only until the host is
        // reset below. The zones must let go of samples that the fixture owns.
        for (BProgram* program : programs) engine_test::ReleaseZoneSamples(program);
        // The engine goes with its host, and rack must not be used from here on.
        host.reset();
        samples.clear();
        OV::GP::setMessageBoxHandler({});
        EngineTest::TearDown();
    }

    BOutputConfiguration& Outputs() { return rack->GetRack()->GetOutputConfiguration(); }

    // Reads the fields straight from the partitions rather than from the strips, so it shows what
    // the engine holds and not what the section displays.
    Snapshot Take()
    {
        Snapshot s;
        for (int32_t o = 0; o < Outputs().GetUsedOutputCount(); ++o) {
            const auto& p = Outputs().partitions[o];
            s.counts.push_back(p.numChannels);
            s.aux.push_back(p.auxIdx);
            s.names.push_back(p.name);
            s.levels.push_back(p.volume);
        }
        // The whole map is copied, including entries beyond the channels in use, so a stray write
        // there also makes two snapshots differ.
        s.map.assign(std::begin(Outputs().channelMap), std::end(Outputs().channelMap));
        return s;
    }

    // The device outputs of a channel, "0-1".
    std::string Mapping(int32_t output)
    {
        std::string text;
        // A channel's entries lie side by side in the map. If the run starts at entry 2 and
        // entries 2 and 3 hold 7 and 5, the text is "7-5".
        const int32_t first = Outputs().FirstChannelOf(output);
        for (int32_t c = 0; c < Outputs().partitions[output].numChannels; ++c)
            text += (c > 0 ? "-" : "") + std::to_string(Outputs().channelMap[first + c]);
        return text;
    }

    // A stereo instrument in `slot` playing a sine of `frequency` on every key.
    void AddInstrument(int32_t slot, double frequency, bool withZone = true)
    {
        // Programs are numbered through all the slots, so a slot's first program is the slot
        // number times the programs per slot.
        BProgram* program = rack->GetRack()->CreateProgram(slot * BBank::kProgramsPerSlot);
        ASSERT_NE(program, nullptr);
        ASSERT_EQ(program->AddGroup(), 0);
        program->outputChannelCount = 2;
        program->name = "inst" + std::to_string(slot);
        // Full level and centre pan on both program and group, so that a measured difference comes
        // from the output channel and not from the instrument.
        program->volume = 1.0f;
        program->pan = 0.0f;
        program->GetGroup(0)->volume = 1.0f;
        program->GetGroup(0)->pan = 0.0f;
        for (int32_t i = 0; i < 2; ++i) rack->GetVoiceRenderer().SetRoutingCode(slot * BBank::kProgramsPerSlot, 0, i, i, 4);
        // Added before the early return, so that TearDown also releases programs without a zone.
        // The list is in order of the calls, not of the slots: after adding slots 3 and 5,
        // programs[1] is the one in slot 5.
        programs.push_back(program);
        // Tests that check only routing and names leave out the zone, which spares them a sample
        // per instrument.
        if (!withZone) return;
        // Held by pointer because the zone keeps using the item: the vector may move its elements
        // as it grows, but the items stay where they are.
        samples.push_back(std::make_unique<BSamplePoolItem>(BPath(), BSample::kFileWav));
        // 88200 frames at 44100 Hz last two seconds, well beyond the 0.6 seconds that Render()
        // holds its note, so the tone doesn't end inside the measured part.
        sample_signals::FillPlain(*samples.back(), sample_signals::Sine(88200, kRate, frequency, 0.2));
        ASSERT_NE(engine_test::AddSampleZone(*program, *samples.back()), nullptr);
        // Has to follow the adding of the zone, so that the table takes it in.
        program->RebuildKeyZoneTable();
        program->GetGroup(0)->midiChannel = -1;
        // Each slot gets the same MIDI channel, so the single note sent by Render() sounds all the
        // instruments together.
        rack->SetSlotMidiChannel(slot, 1);
    }

    // The left audio channel of every host bus over a held note, rendered in
    // buffers of `length` frames; each bus's tone level in dB at `frequency`.
    std::vector<std::vector<float>> Render(uint32_t length, int32_t frames = 26460)
    {
        // Two rows for each bus, with audio channel c of bus b in rows[b * 2 + c]. The left sides
        // of the first three buses are therefore rows 0, 2 and 4.
        const size_t buses = rack->getOutputBuses().size();
        std::vector<std::vector<float>> rows(buses * 2);
        // A note-on for key 60 with velocity 100 on the first MIDI channel.
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(3, 0, 0x90, 60, 100));
        // Only whole buffers are rendered, so the rows can come out a little longer than asked:
        // 441 frames a buffer give 26460, but 33 give 802 buffers and 26466 frames. Rows can be
        // compared sample by sample only between runs with the same buffer length.
        for (int32_t done = 0; done < frames; done += int32_t(length)) {
            EXPECT_TRUE(host->renderBuffer(length));
            for (size_t b = 0; b < buses; ++b) {
                const auto* bus = rack->getOutputBuses().at(b);
                for (int32_t c = 0; c < 2; ++c) {
                    // A missing bus, or the second channel of a mono bus, yields null and is
                    // filled with silence below. That keeps the rows equally long.
                    const float* data = bus != nullptr && c < int32_t(bus->getChannelCount()) ? bus->getChannel(c) : nullptr;
                    if (data != nullptr)
                        rows[b * 2 + size_t(c)].insert(rows[b * 2 + size_t(c)].end(), data, data + length);
                    else
                        rows[b * 2 + size_t(c)].insert(rows[b * 2 + size_t(c)].end(), length, 0.0f);
                }
            }
        }
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        // Another 26460 frames after the note-off are rendered and thrown away, so the release of
        // this note doesn't run into the next Render().
        for (int32_t b = 0; b < 60; ++b) EXPECT_TRUE(host->renderBuffer(441));
        return rows;
    }

    // Measured once the level's glide (1800 frames a step) has settled.
    static double Level(const std::vector<float>& row, double frequency, double rate = kRate)
    {
        // Measures the last 8820 frames: in a row of 26460 it starts at frame 17640. At 44100 Hz
        // this is 0.2 seconds, or 100 full periods of a 500 Hz tone. The row must have at least
        // 8820 frames, since the subtraction is unsigned.
        return sample_signals::ToneLevelDb(row, frequency, row.size() - 8820, 8820, rate);
    }

    // Asks the section anew on each call. Rebuilding the section replaces the strips' forms, so a
    // reference from here is good only until the next rebuild.
    OutputChannel& Strip(int32_t output)
    {
        OutputChannel* strip = section->GetStrip(output);
        EXPECT_NE(strip, nullptr) << output;
        return *strip;
    }

    void Click(OV::VUX::Control& control)
    {
        // Sends the notice that a click would cause to the control's own listeners. No mouse is
        // involved, and the control's state is left as it was.
        control.notifyListeners(OV::VUX::ControlNotice::kValueChanged, nullptr, false);
    }

    // The presets menu's entry with the id, chosen as the menu reports a choice.
    void Choose(int32_t id)
    {
        auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(section->findControl(OutputModule::kPresetsMenuId));
        ASSERT_NE(menu, nullptr);
        // Fails when the menu has no entry with this id. Without the check the section would get a
        // notice with nothing selected and the test would go on as if it had chosen.
        ASSERT_TRUE(Select(menu->GetPopupMenu(), id)) << id;
        section->onControlEvent(OutputModule::kPresetsMenuId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    }
    // As a click leaves it: the selection only in the menu that holds the entry.
    static bool Select(OV::VUX::PopupMenu& menu, int32_t id)
    {
        menu.clearSelection();
        return SelectIn(menu, id);
    }
    // Searches depth first and stops at the first match. The index is set on the menu that holds
    // the entry, while the menus above it get no selection from here.
    static bool SelectIn(OV::VUX::PopupMenu& menu, int32_t id)
    {
        for (int32_t i = 0; i < menu.itemCount(); ++i) {
            const OV::VUX::PopupMenu::Item* item = menu.getItem(i);
            if (item == nullptr) continue;
            if (item->subMenu != nullptr && SelectIn(*item->subMenu, id)) return true;
            // An entry that opens a sub-menu doesn't count as a match even if it has the same id,
            // because it can't be chosen itself.
            if (item->subMenu == nullptr && item->id == id) {
                menu.setSelectedIndex(i);
                return true;
            }
        }
        return false;
    }
    // Gathers the ids of the entries that can be chosen, through all sub-menus. Entries that only
    // open a sub-menu are followed but not listed.
    static void CollectIds(const OV::VUX::PopupMenu& menu, std::vector<int32_t>& ids)
    {
        for (int32_t i = 0; i < menu.itemCount(); ++i) {
            const OV::VUX::PopupMenu::Item* item = menu.getItem(i);
            if (item == nullptr) continue;
            if (item->subMenu != nullptr)
                CollectIds(*item->subMenu, ids);
            else if (!item->label.empty())
                ids.push_back(int32_t(item->id));
        }
    }

    // Presses the Add button with the dialog replaced by a function that fills in the wanted
    // settings and returns true, as for a confirmed dialog.
    void AddThroughButton(const CreateOutputsSettings& wanted)
    {
        // The settings are captured by value because the hook is static and stays in place after
        // this method has returned.
        OutputModule::createOutputsChooser = [wanted](BEngine&, CreateOutputsSettings& settings) {
            settings = wanted;
            return true;
        };
        Click(*section->findControl(OutputModule::kAddId));
    }

    // Owns the engine that rack points to.
    std::unique_ptr<OV::AB::InterfaceBase> host;
    BInstrument* rack = nullptr;
    TessaroFormManager manager;
    // Keeps the address of manager, so manager has to be declared before it: members are made in
    // order of declaration and destroyed in reverse.
    ModuleHost moduleHost{nullptr, &manager};
    // The holder refers to these resources, so they are declared first and outlive it.
    OV::VUX::ResourceManager resources;
    OV::VUX::Form holder;
    OutputModule* section = nullptr;
    // The texts of the boxes in the order they were shown. Tests clear it before a step whose
    // messages they compare as a whole.
    std::vector<std::string> messages;
    // The reply to each box until a test sets another one. Questions need Yes or No here.
    int32_t answer = OV::GP::kButtonOK;
    // Stays true once a box has come up while slot 0 was locked, so one check at the end of a test
    // covers the boxes before it.
    bool heldWhileAsked = false;
    std::vector<BProgram*> programs;
    std::vector<std::unique_ptr<BSamplePoolItem>> samples;
};

// Checks the strips against the default configuration, then the conversion between level, text and
// fader position, and finally that the switch for the insert slots reaches the strips.
TEST_F(OutputSectionTest, EachChannelGetsAStripWithItsNameMetersAndRouting)
{
    // The default: one stereo channel and the four aux channels.
    for (int32_t o = 0; o < 5; ++o) {
        OutputChannel& strip = Strip(o);
        EXPECT_EQ(strip.VisibleMeterCount(), 2);
        EXPECT_EQ(strip.IsAux(), o > 0);
        EXPECT_EQ(dynamic_cast<OV::VUX::TextEditControl*>(strip.findControl(OutputChannel::kNameId))->getText(),
                  Outputs().partitions[o].name);
    }
    // Five outputs are in use, so index 5 is the first without a strip.
    EXPECT_EQ(section->GetStrip(5), nullptr);
    // The routing text counts device outputs from one, so outputs 0 and 1 read "1|2".
    EXPECT_EQ(dynamic_cast<OV::VUX::SwitchControl*>(Strip(0).findControl(OutputChannel::kRoutingId))->getText(), "1|2");
    EXPECT_EQ(dynamic_cast<OV::VUX::LabelControl*>(Strip(0).findControl(OutputChannel::kLevelTextId))->getText(), "+0.0");

    // Level texts: narrow strips without a unit, silence as -oo, the top at +12.
    struct Case {
        float level;
        int32_t channels;
        const char* text;
    };
    // The text is 20 times the base-10 logarithm of the level: 0.5 gives -6.02 and 4.0 gives
    // 12.04, each shown with one decimal. Zero has no logarithm and gets its own text. Six
    // channels make a strip wide enough for the unit.
    for (const Case& c : {Case{1.0f, 2, "+0.0"}, Case{1.0f, 6, "+0.0 dB"}, Case{0.0f, 2, "-oo"}, Case{4.0f, 2, "+12.0"},
                          Case{0.5f, 1, "-6.0"}})
        EXPECT_EQ(OutputChannel::FormatLevel(c.level, c.channels), c.text) << c.level;
    EXPECT_FLOAT_EQ(OutputChannel::LevelOfPosition(1.0f), 4.0f);
    EXPECT_NEAR(OutputChannel::PositionOfLevel(1.0f), OutputChannel::kUnityPosition, 1e-6);

    // Hiding the insert slots replaces every strip's form.
    EXPECT_TRUE(Strip(0).HasInsertSlots());
    // Set by hand so that the click below is sure to switch from shown to hidden.
    manager.insertsVisible = 1;
    Click(*section->findControl(OutputModule::kInsertsId));
    EXPECT_EQ(manager.insertsVisible, 0);
    // The strips are fetched again here because the old forms are gone after the switch.
    EXPECT_FALSE(Strip(0).HasInsertSlots());
    EXPECT_FALSE(Strip(1).HasInsertSlots());
    EXPECT_EQ(Strip(1).VisibleMeterCount(), 2);
}

// Runs several requests through the Add button and compares the device outputs and names of the
// channels made. The second part calls the edit function directly, without deleting and without
// device outputs.
TEST_F(OutputSectionTest, CreatedChannelsTakeConsecutiveDeviceOutputsAndTheirPositionsAsNames)
{
    struct Case {
        int32_t quantity;
        int32_t channels;
        int32_t first;
        std::vector<std::string> maps;
        std::vector<std::string> names;
    };
    // Each new channel starts where the one before ended, until the device outputs run out. Three
    // mono channels from output 6 get 6, 7 and then 7 again; the second stereo pair from 6 would
    // need 8 and 9 and stays on 6-7. A start at 128 leaves all six channels of the surround output
    // unconnected.
    const std::vector<Case> cases = {
        {4, 2, 0, {"0-1", "2-3", "4-5", "6-7"}, {"st.1", "st.2", "st.3", "st.4"}},
        {3, 1, 6, {"6", "7", "7"}, {"mo.1", "mo.2", "mo.3"}},
        // A stereo pair never starts on the last device output.
        {2, 2, 6, {"6-7", "6-7"}, {"st.1", "st.2"}},
        {1, 6, 128, {"128-128-128-128-128-128"}, {"surr.1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.front());
        // Each case starts from the defaults, so the channels of the case before have no influence
        // on counts or names.
        Outputs().ResetToDefaults();
        CreateOutputsSettings settings;
        settings.quantity = c.quantity;
        settings.channels = c.channels;
        settings.firstTarget = c.first;
        settings.deleteExisting = true;
        AddThroughButton(settings);
        // The new channels replace the regular one; the aux channels stay behind them.
        ASSERT_EQ(Outputs().GetUsedOutputCount(), c.quantity + 4);
        for (int32_t o = 0; o < c.quantity; ++o) {
            EXPECT_EQ(Mapping(o), c.maps[size_t(o)]) << o;
            EXPECT_EQ(Outputs().partitions[o].name, c.names[size_t(o)]);
            EXPECT_FALSE(Outputs().partitions[o].IsAux());
            EXPECT_EQ(Strip(o).VisibleMeterCount(), c.channels);
        }
        // The aux channels have moved back by the number of new channels but keep their own
        // numbers: after four new ones they are at indices 4 to 7 with aux numbers 0 to 3.
        for (int32_t a = 0; a < 4; ++a) EXPECT_EQ(Outputs().partitions[c.quantity + a].auxIdx, a);
    }
    EXPECT_TRUE(messages.empty());

    // Kept channels stay in front; with no device outputs nothing is mapped.
    Outputs().ResetToDefaults();
    OutputChannelRequest request;
    request.count = 2;
    request.channels = 2;
    request.firstDevice = 0;
    // The last argument is the number of device outputs. With none, the requested first device has
    // no effect and both channels come out unconnected.
    ASSERT_EQ(CreateOutputChannels(*rack, request, 0), 2);
    // The default channel's name has a space and the names of created channels don't, which shows
    // that this is the kept one.
    EXPECT_EQ(Outputs().partitions[0].name, "st. 1");
    EXPECT_EQ(Mapping(1), "128-128");
    EXPECT_EQ(Mapping(2), "128-128");
    // Index 0 is the kept channel and 1 and 2 are new, so the first aux channel is now at 3.
    EXPECT_EQ(Outputs().partitions[3].auxIdx, 0);
}

// Two instruments with different tones play on two channels, so a change of one channel's level
// can be told from a change of the other's.
TEST_F(OutputSectionTest, AStripsFaderLowersOnlyItsChannel)
{
    CreateOutputsSettings settings;
    settings.quantity = 2;
    settings.firstTarget = 0;
    settings.deleteExisting = true;
    AddThroughButton(settings);
    ASSERT_NO_FATAL_FAILURE(AddInstrument(0, 500.0));
    ASSERT_NO_FATAL_FAILURE(AddInstrument(1, 700.0));
    ASSERT_TRUE(rack->SetProgramOutputChannel(1, 1));
    host->setChannelCounts(0, kDevices);
    const auto before = Render(441);

    auto* fader = dynamic_cast<ComboFader*>(Strip(1).findControl(OutputChannel::kFaderId));
    ASSERT_NE(fader, nullptr);
    EXPECT_NEAR(fader->GetValue(), OutputChannel::kUnityPosition, 0.001);
    // The display's -6.0 is half the level.
    fader->SetValue(0.5f);
    // SetValue() alone doesn't reach the strip here, so the notice that a dragged fader would send
    // is delivered by hand.
    Strip(1).onControlEvent(OutputChannel::kFaderId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    EXPECT_EQ(dynamic_cast<OV::VUX::LabelControl*>(Strip(1).findControl(OutputChannel::kLevelTextId))->getText(), "-6.0");
    EXPECT_FLOAT_EQ(Outputs().partitions[1].volume, 0.5f);
    // Rendered with another buffer length than before, so the test also shows that the level
    // doesn't depend on it.
    const auto after = Render(33);

    // Row 2 is the left side of the second channel. Half the level is 20 * log10(0.5), or -6.02
    // dB.
    const double drop = Level(after[2], 700.0) - Level(before[2], 700.0);
    std::printf("strip fader at -6.0: channel 2 changed by %.4f dB\n", drop);
    EXPECT_NEAR(drop, -6.02, 0.01);
    EXPECT_NEAR(Level(after[0], 500.0), Level(before[0], 500.0), 0.001) << "the other channel keeps its level";
    // Two silent rows would also show no difference, so this makes sure the first channel was
    // really heard.
    EXPECT_GT(Level(before[0], 500.0), -30.0);

    // The level holds across a change of the device's rate.
    host->setDeviceSampleRate(48000);
    ASSERT_EQ(rack->GetSampleRate(), 48000.0f);
    // The level is measured with the new rate passed in. Only the distance between the two
    // channels is compared with the earlier run, because it shows the fader's effect whatever the
    // rate does to both.
    const auto faster = Render(100);
    EXPECT_GT(Level(faster[0], 500.0, 48000.0), -30.0);
    EXPECT_NEAR(Level(faster[2], 700.0, 48000.0) - Level(faster[0], 500.0, 48000.0),
                Level(after[2], 700.0) - Level(after[0], 500.0), 0.05);
}

// Both channels carry the same tone. An effect chosen on the second strip must change the second
// channel's samples and leave the first one's as they were.
TEST_F(OutputSectionTest, AStripsInsertEffectProcessesOnlyItsChannel)
{
    CreateOutputsSettings settings;
    settings.quantity = 2;
    settings.firstTarget = 0;
    settings.deleteExisting = true;
    AddThroughButton(settings);
    ASSERT_NO_FATAL_FAILURE(AddInstrument(0, 500.0));
    ASSERT_NO_FATAL_FAILURE(AddInstrument(1, 500.0));
    ASSERT_TRUE(rack->SetProgramOutputChannel(1, 1));
    host->setChannelCounts(0, kDevices);
    // Both runs use 100 frames a buffer, which gives rows of equal length that can be compared
    // sample by sample.
    const auto before = Render(100);

    // A distortion from the second strip's first slot menu.
    auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(Strip(1).findControl(OutputChannel::kSlotMenuIds[0]));
    ASSERT_NE(menu, nullptr);
    // The effect's type sits above the low eight bits of the entry's id; the shift is done before
    // the or.
    ASSERT_TRUE(Select(menu->GetPopupMenu(), 0x40000 | BParFX::kDistortion << 8));
    Strip(1).onControlEvent(OutputChannel::kSlotMenuIds[0], OV::VUX::ControlNotice::kValueChanged, nullptr);
    ASSERT_EQ(Outputs().partitions[1].GetEffect(0)->effectType, BParFX::kDistortion);
    EXPECT_EQ(Outputs().partitions[0].GetEffect(0)->effectType, BParFX::kNone);
    const auto after = Render(100);
    ASSERT_EQ(after[0].size(), before[0].size());
    // Compared exactly, so even a tiny leak from the other channel or a small change of gain would
    // fail.
    EXPECT_EQ(after[0], before[0]) << "the first channel is untouched";
    float difference = 0.0f;
    // Finds the largest difference in a single sample. A level measurement at one frequency could
    // miss an effect that adds overtones.
    for (size_t i = 0; i < after[2].size(); ++i) difference = std::max(difference, std::fabs(after[2][i] - before[2][i]));
    EXPECT_GT(difference, 0.01f) << "the second channel is processed";

    // "Empty" clears the slot again.
    ASSERT_TRUE(Select(menu->GetPopupMenu(), OutputChannel::kClearSlotEntry));
    Strip(1).onControlEvent(OutputChannel::kSlotMenuIds[0], OV::VUX::ControlNotice::kValueChanged, nullptr);
    EXPECT_EQ(Outputs().partitions[1].GetEffect(0)->effectType, BParFX::kNone);
}

// The marked third channel goes: its instrument plays on the one before it.
TEST_F(OutputSectionTest, DeletingTheMarkedChannelReroutesItsInstrumentsToTheOneBefore)
{
    CreateOutputsSettings settings;
    settings.quantity = 3;
    settings.firstTarget = 0;
    settings.deleteExisting = true;
    AddThroughButton(settings);
    ASSERT_NO_FATAL_FAILURE(AddInstrument(0, 500.0));
    ASSERT_TRUE(rack->SetProgramOutputChannel(0, 2));
    host->setChannelCounts(0, kDevices);
    auto* remove = dynamic_cast<OV::VUX::SwitchControl*>(section->findControl(OutputModule::kDeleteId));
    // The section sets the state of its buttons when it is refreshed, so each change of the mark
    // is followed by a refresh before the button is checked.
    section->RefreshFromEngine();
    EXPECT_FALSE(remove->isEnabled()) << "nothing marked";
    EXPECT_FALSE(Strip(3).HasSelectionFrame()) << "aux strips cannot be marked";
    section->GetOutputs()->MarkStrip(2);
    section->RefreshFromEngine();
    EXPECT_TRUE(remove->isEnabled());
    Click(*remove);
    // Three regular and four aux channels less the deleted one.
    EXPECT_EQ(Outputs().GetUsedOutputCount(), 6);
    EXPECT_EQ(rack->GetSlotOutput(0), 1);
    host->setChannelCounts(0, kDevices);
    // The tone must have moved to the second bus, while the first and third are silent.
    const auto heard = Render(17);
    EXPECT_LT(Level(heard[0], 500.0), -80.0);
    EXPECT_GT(Level(heard[2], 500.0), -30.0);
    EXPECT_LT(Level(heard[4], 500.0), -80.0);
}

// The occupied slots have gaps between them, but the channels are numbered without gaps: slots 0,
// 2 and 5 get channels 0, 1 and 2.
TEST_F(OutputSectionTest, ChannelPerInstrumentRoutesEachSlotToAChannelNamedAfterIt)
{
    ASSERT_NO_FATAL_FAILURE(AddInstrument(0, 400.0));
    ASSERT_NO_FATAL_FAILURE(AddInstrument(2, 600.0));
    ASSERT_NO_FATAL_FAILURE(AddInstrument(5, 900.0));
    Choose(OutputModule::kChannelPerInstrument);
    EXPECT_TRUE(messages.empty());
    // Three channels for the instruments, in place of the old regular one, and the four aux
    // channels.
    ASSERT_EQ(Outputs().GetUsedOutputCount(), 7);
    EXPECT_EQ(rack->GetSlotOutput(0), 0);
    EXPECT_EQ(rack->GetSlotOutput(2), 1);
    EXPECT_EQ(rack->GetSlotOutput(5), 2);
    EXPECT_EQ(Outputs().partitions[1].name, "inst2");
    EXPECT_EQ(Mapping(0), "0-1");
    EXPECT_EQ(Mapping(2), "4-5");
    host->setChannelCounts(0, kDevices);
    const auto heard = Render(441);
    const double frequencies[] = {400.0, 600.0, 900.0};
    // Checks each of the three tones on each of the three channels. A tone must be heard on its
    // own channel and stay below the limit on the other two.
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t f = 0; f < 3; ++f)
            EXPECT_EQ(Level(heard[size_t(c) * 2], frequencies[f]) > -30.0, c == f) << c << " " << f;
}

// Takes the function that makes a channel per instrument to the limit of 128 audio channels from
// both sides. A refusal must come with one message and leave the configuration as it was.
TEST_F(OutputSectionTest, BatchFunctionsCheckTheLimitAndAskBeforeChangingAnything)
{
    // 64 stereo instruments need all 128 audio channels.
    for (int32_t s = 0; s < 64; ++s) ASSERT_NO_FATAL_FAILURE(AddInstrument(s, 500.0, false));
    const Snapshot before = Take();
    Choose(OutputModule::kChannelPerInstrument);
    EXPECT_EQ(messages, std::vector<std::string>{OutputModule::kTooManyChannels});
    EXPECT_EQ(Take(), before);
    EXPECT_FALSE(heldWhileAsked);

    // 63 fit when no aux channel takes its share.
    engine_test::ReleaseZoneSamples(programs.back());
    // The zones are released before the slot is cleared and the pointer is dropped after it,
    // because TearDown goes through this list and must not meet a program that is gone.
    rack->ClearSlot(63);
    programs.pop_back();
    messages.clear();
    Choose(OutputModule::kChannelPerInstrument);
    // 63 stereo instruments need 126 audio channels, and with the 8 of the aux channels that makes
    // 134.
    EXPECT_EQ(messages, std::vector<std::string>{OutputModule::kTooManyChannels}) << "the aux channels count";
    Outputs().ResetBusSlots();
    // After the reset one stereo channel is set up by hand. Without aux channels the 63 pairs come
    // to 126 and fit.
    Outputs().partitions[0].numChannels = 2;
    Outputs().partitions[0].name = "main";
    messages.clear();
    Choose(OutputModule::kChannelPerInstrument);
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(Outputs().GetUsedOutputCount(), 63);
    for (int32_t s = 0; s < 63; ++s) ASSERT_EQ(rack->GetSlotOutput(s), s) << s;
    EXPECT_EQ(Outputs().partitions[62].name, "inst62");
    EXPECT_EQ(Mapping(62), "6-7") << "past the device outputs a pair stays on the last two";
}

// The created channels lie at indices 1 and 2, in front of the aux channels. Both instruments are
// sent to index 2, which leaves 0 and 1 without one.
TEST_F(OutputSectionTest, RenamingLeavesChannelsWithoutInstrumentsAndAuxChannelsAlone)
{
    OutputChannelRequest request;
    request.count = 2;
    request.firstDevice = 2;
    ASSERT_EQ(CreateOutputChannels(*rack, request, kDevices), 2);
    ASSERT_NO_FATAL_FAILURE(AddInstrument(4, 500.0, false));
    ASSERT_NO_FATAL_FAILURE(AddInstrument(9, 500.0, false));
    ASSERT_TRUE(rack->SetProgramOutputChannel(4, 2));
    ASSERT_TRUE(rack->SetProgramOutputChannel(9, 2));
    Choose(OutputModule::kRenameChannels);
    EXPECT_EQ(Outputs().partitions[0].name, "st. 1");
    EXPECT_EQ(Outputs().partitions[1].name, "st.2");
    // Slots 4 and 9 both play here, and the lower slot gives the name.
    EXPECT_EQ(Outputs().partitions[2].name, "inst4") << "the first instrument routed to it";
    EXPECT_EQ(Outputs().partitions[3].name, "aux 1");
    EXPECT_EQ(Strip(2).findControl(OutputChannel::kNameId) != nullptr, true);
    EXPECT_EQ(dynamic_cast<OV::VUX::TextEditControl*>(Strip(2).findControl(OutputChannel::kNameId))->getText(), "inst4");
}

// Two instruments share the first channel, and one of them has a group with an output of its own.
// The split can't keep that output when it deletes the channel, so the user is asked first, and No
// must leave everything in place.
TEST_F(OutputSectionTest, SplittingAsksAboutGroupOutputsBeforeDeletingTheEmptyChannels)
{
    ASSERT_NO_FATAL_FAILURE(AddInstrument(3, 500.0, false));
    ASSERT_NO_FATAL_FAILURE(AddInstrument(5, 500.0, false));
    OutputChannelRequest request;
    request.count = 1;
    request.firstDevice = 2;
    ASSERT_EQ(CreateOutputChannels(*rack, request, kDevices), 1);
    // This is the program in slot 5. Its group goes straight to the created channel, to which no
    // instrument as a whole is routed.
    programs[1]->GetGroup(0)->output = 1;
    const Snapshot before = Take();

    answer = OV::GP::kButtonNo;
    Choose(OutputModule::kSplitFirstChannel);
    EXPECT_EQ(messages, std::vector<std::string>{OutputModule::kMergeQuestion});
    EXPECT_EQ(Take(), before) << "No: the empty channel stays";
    EXPECT_EQ(programs[1]->GetGroup(0)->output, 1);

    messages.clear();
    answer = OV::GP::kButtonYes;
    Choose(OutputModule::kSplitFirstChannel);
    // With -1 the group has no output of its own any more, so the created channel is free to go.
    EXPECT_EQ(programs[1]->GetGroup(0)->output, -1);
    EXPECT_EQ(rack->GetSlotOutput(3), 0);
    EXPECT_EQ(rack->GetSlotOutput(5), 1);
    // There were six outputs before the split as well, so the count alone proves little. The names
    // below show that both regular channels are the new ones.
    ASSERT_EQ(Outputs().GetUsedOutputCount(), 6);
    EXPECT_EQ(Outputs().partitions[0].name, "inst3");
    EXPECT_EQ(Outputs().partitions[1].name, "inst5");
    EXPECT_EQ(Mapping(1), "2-3");
    EXPECT_FALSE(heldWhileAsked);
}

// Follows a preset through saving, loading, a damaged file, a missing file and deletion. A damaged
// file resets the section, while a missing one leaves it alone.
TEST_F(OutputSectionTest, APresetRestoresTheSectionFieldByFieldAndABadOneRewindsToTheDefault)
{
    CreateOutputsSettings settings;
    settings.quantity = 3;
    settings.channels = 1;
    settings.firstTarget = 5;
    settings.deleteExisting = true;
    AddThroughButton(settings);
    SetOutputLevel(*rack, 1, 0.25f);
    SetOutputName(*rack, 2, "Room mics left and right");
    const Snapshot saved = Take();
    // Names are cut to 16 characters, counting spaces.
    EXPECT_EQ(saved.names[2], "Room mics left a");

    const BPath folder = OutputModule::GetPresetsFolder();
    ASSERT_TRUE(fs::is_directory(folder.ToFileSystemPath()));
    // Stands in for the file dialog. The chosen name has no extension, and the file is expected
    // with .cfg added.
    OutputModule::savePathChooser = [](const BPath& at, const std::string& proposed, BPath& chosen) {
        EXPECT_EQ(proposed, "new output section preset");
        chosen = BPath::FromFileSystemPath(at.ToFileSystemPath() / "Stage" / "Live");
        return true;
    };
    // The preset goes into a sub-folder, which is made before saving.
    fs::create_directories(folder.ToFileSystemPath() / "Stage");
    Choose(OutputModule::kSavePresetAs);
    ASSERT_TRUE(fs::exists(folder.ToFileSystemPath() / "Stage" / "Live.cfg"));

    // Listed once in the main menu and once under the delete entry, with ids of their own.
    ASSERT_EQ(section->PresetPaths().size(), 1u);
    section->HandlePresetsCommand(OutputModule::kResetSection);
    // Makes sure the reset has changed something, since loading the preset would otherwise prove
    // nothing.
    EXPECT_NE(Take(), saved);
    Choose(OutputModule::kFirstPresetId);
    EXPECT_EQ(Take(), saved);
    EXPECT_TRUE(messages.empty());

    // A damaged file: the message, and the section is the default one.
    const fs::path bad = folder.ToFileSystemPath() / "Broken.cfg";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before it is loaded.
    std::ofstream(bad) << "not an output configuration";
    // The refresh reads the folder again, which brings the new file into the list and the menu.
    section->RefreshFromEngine();
    ASSERT_EQ(section->PresetPaths().size(), 2u);
    EXPECT_FALSE(section->LoadPreset(BPath::FromFileSystemPath(bad)));
    EXPECT_EQ(messages, std::vector<std::string>{BEngine::kOutputFileFailedMessage});
    EXPECT_FALSE(heldWhileAsked);
    EXPECT_EQ(Outputs().GetUsedOutputCount(), 5);
    EXPECT_EQ(Outputs().partitions[0].numChannels, 2);
    EXPECT_EQ(Strip(0).VisibleMeterCount(), 2);

    // A vanished one: the message, and nothing changes.
    Choose(OutputModule::kFirstPresetId + 0);
    // Taken after the first preset has been loaded. Its three mono channels differ from the
    // defaults, so an unwanted reset would show in the comparison.
    const Snapshot current = Take();
    messages.clear();
    EXPECT_FALSE(section->LoadPreset(BPath::FromFileSystemPath(folder.ToFileSystemPath() / "Gone.cfg")));
    EXPECT_EQ(messages, std::vector<std::string>{BEngine::kOutputFileNotFoundMessage});
    EXPECT_EQ(Take(), current);

    // Deleting asks first.
    messages.clear();
    answer = OV::GP::kButtonYes;
    section->RefreshFromEngine();
    // Sub-folders come first: Stage/Live, then Broken.
    Choose(OutputModule::kFirstDeleteId + 1);
    EXPECT_EQ(messages, std::vector<std::string>{OutputModule::kDeleteQuestion});
    // The id picks the second file of the list, which is the damaged one.
    EXPECT_FALSE(fs::exists(bad));

    // Saving outside the folder is refused with its path.
    messages.clear();
    int32_t asked = 0;
    OutputModule::savePathChooser = [&](const BPath&, const std::string&, BPath& chosen) {
        chosen = BPath::FromFileSystemPath(GetLocalAppDataDefaultFolder().ToFileSystemPath() / "Desktop.cfg");
        // Confirms the same path outside the folder twice and cancels the third time. The section
        // therefore has to refuse and ask again twice, which gives two messages for three calls.
        return ++asked < 3;
    };
    answer = OV::GP::kButtonOK;
    Choose(OutputModule::kSavePresetAs);
    EXPECT_EQ(asked, 3);
    ASSERT_EQ(messages.size(), 2u);
    // A search for the text at position 0 only, so it tests what the message starts with.
    EXPECT_EQ(messages[0].rfind("Please select a folder under\n", 0), 0u);
    EXPECT_NE(messages[0].find("/default/Output Section Presets"), std::string::npos) << messages[0];
    EXPECT_FALSE(fs::exists(GetLocalAppDataDefaultFolder().ToFileSystemPath() / "Desktop.cfg"));
}

// Fills the folder with 520 presets to see whether their ids, counted up from a first value for
// loading and another for deleting, run into each other or into the fixed commands.
TEST_F(OutputSectionTest, ManyPresetsGetIdsThatNeverMeetTheMenusCommands)
{
    const fs::path folder = OutputModule::GetPresetsFolder().ToFileSystemPath();
    ASSERT_TRUE(rack->SaveOutputConfiguration(BPath::FromFileSystemPath(folder / "p000.cfg")));
    for (int32_t i = 1; i < 520; ++i) {
        char name[16];
        // The zero-padded numbers make the order by name the same as the order by number, so the
        // file at index 519 is p519.cfg. A name has 8 characters and fits the buffer with its end
        // mark.
        std::snprintf(name, sizeof name, "p%03d.cfg", i);
        fs::copy_file(folder / "p000.cfg", folder / name);
    }
    section->RefreshFromEngine();
    ASSERT_EQ(section->PresetPaths().size(), 520u);
    auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(section->findControl(OutputModule::kPresetsMenuId));
    std::vector<int32_t> ids;
    CollectIds(menu->GetPopupMenu(), ids);
    const std::set<int32_t> unique(ids.begin(), ids.end());
    // A set drops repeated values, so equal sizes mean that no two entries of the menu share an
    // id.
    EXPECT_EQ(unique.size(), ids.size());
    // The last preset loads; it does not reset the section.
    SetOutputName(*rack, 0, "changed");
    Choose(OutputModule::kFirstPresetId + 519);
    EXPECT_EQ(Outputs().partitions[0].name, "st. 1");
    EXPECT_TRUE(messages.empty());
}

// Saves the defaults from one engine and loads them into a second one made afterwards, as happens
// from one run of the program to the next.
TEST_F(OutputSectionTest, AllFormatsWritesFourDefaultsAndTheStandaloneOneIsLoadedAtTheNextStart)
{
    SetOutputName(*rack, 0, "main pair");
    Choose(OutputModule::kDefaultAllFormats);
    const fs::path folder = GetLocalAppDataDefaultFolder().ToFileSystemPath();
    for (const char* name : {"outputs_vst.cfg", "outputs_vst3.cfg", "outputs_rtas.cfg", "outputs_sta.cfg"})
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_FALSE(fs::exists(folder / "outputs_au.cfg"));
    EXPECT_TRUE(messages.empty()) << "no message";

    // The next start reads the program's own default.
    auto nextHost = std::make_unique<OV::AB::InterfaceBase>(0, 2);
    // A separate engine under a host with two outputs. It shares nothing with the first one but
    // the files in the folder, so the name can only have come from there.
    auto* next = new BInstrument(nextHost.get());
    nextHost->setInstrument(next);
    next->SetSampleRate(kRate);
    ASSERT_EQ(next->Prepare(), 0);
    next->LoadDefaultOutputConfiguration(BInstrument::kOutputConfigurationFile);
    EXPECT_EQ(next->GetRack()->GetOutputConfiguration().partitions[0].name, "main pair");
}

// The first part uses the dialog's form without a window, the second the window with its controls,
// and the last the way into it from a strip. Changes are collected in the form and reach the
// engine as a whole or not at all.
TEST_F(OutputSectionTest, TheChannelDialogRefusesAWholeEditThatDoesNotFit)
{
    // 60 stereo channels and the aux channels leave no room for two more.
    OutputChannelRequest request;
    request.count = 59;
    request.firstDevice = 0;
    ASSERT_EQ(CreateOutputChannels(*rack, request, kDevices), 59);
    // 59 created and one default channel take 120 audio channels, and the four aux channels the
    // remaining 8.
    ASSERT_EQ(Outputs().GetFreeChannelCount(), 0);
    const Snapshot before = Take();

    OutputDialogForm dialog(*rack);
    dialog.LoadOutput(3);
    EXPECT_EQ(dialog.channelCount, 2);
    dialog.SetChannelCount(4);
    // The line's index counts from zero and its text from one. Channels added in the form start
    // without a device output.
    EXPECT_EQ(dialog.ChannelLine(3, kDevices), "04 -- not connected --");
    dialog.SetTarget(0, 7);
    dialog.name = "renamed";
    EXPECT_FALSE(dialog.ApplyOutput());
    EXPECT_EQ(messages, std::vector<std::string>{kNotEnoughChannels});
    EXPECT_EQ(Take(), before) << "neither the count, the targets nor the name";
    // Going to the next channel applies the pending edit first, so it fails for the same reason
    // and the form stays where it is.
    EXPECT_FALSE(dialog.Step(true)) << "a refused edit stays on its channel";
    EXPECT_EQ(dialog.output, 3);

    // An edit that fits is applied, and the next channel is shown.
    dialog.SetChannelCount(2);
    EXPECT_TRUE(dialog.Step(true));
    EXPECT_EQ(dialog.output, 4);
    EXPECT_EQ(Outputs().partitions[3].name, "renamed");
    // The channel had device outputs 4 and 5, and only the first was changed to 7.
    EXPECT_EQ(Mapping(3), "7-5");
    // The form now shows the next channel, which is mapped to 6 and 7. With only four device
    // outputs given, output 6 doesn't exist.
    EXPECT_EQ(dialog.ChannelLine(0, 4), "01 <unavailable hardware output>");

    // The dialog's own form: the list, the assignment of the selected row, OK.
    OutputDialog window(&resources, *rack, 5, kDevices);
    ASSERT_TRUE(window.IsReady());
    OutputDialogForm& form = window.form();
    EXPECT_EQ(form.output, 5);
    auto* list = dynamic_cast<OV::VUX::ListControl2*>(form.findControl(OutputDialogForm::kListId));
    ASSERT_NE(list, nullptr);
    // The list has one row per audio channel of the edited output.
    EXPECT_EQ(list->getRowCount(), 2);
    auto* count = dynamic_cast<OV::VUX::TextEditControl*>(form.findControl(OutputDialogForm::kCountId));
    count->setText("1");
    // The form learns of the new text only through this notice, and the number of rows then
    // follows the count.
    form.onControlEvent(OutputDialogForm::kCountId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    EXPECT_EQ(list->getRowCount(), 1);
    // An assignment goes to the selected row, so the row is selected before the menu entry.
    list->selectRow(0, true, false);
    auto* assign = dynamic_cast<ButtonMenuControlWrapper*>(form.findControl(OutputDialogForm::kAssignMenuId));
    ASSERT_TRUE(Select(assign->GetPopupMenu(), 2));
    form.onControlEvent(OutputDialogForm::kAssignMenuId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    EXPECT_EQ(form.targets[0], 2);
    window.onControlEvent(OutputDialog::kOkId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    EXPECT_EQ(window.GetResult(), 1);
    EXPECT_EQ(Outputs().partitions[5].numChannels, 1);
    EXPECT_EQ(Mapping(5), "2");

    // Reached from the strip's routing button.
    int32_t opened = -1;
    // Takes the place of the dialog and resizes the channel while the button's own notice is still
    // being handled. The captured variable is local, which is why TearDown clears the hook.
    OutputModule::channelDialogRunner = [&](BEngine& engine, int32_t output) {
        opened = output;
        EXPECT_TRUE(ResizeOutputChannel(engine, output, 1));
    };
    // Throws away notices left from the steps above, so the ones served below come from this
    // click.
    moduleHost.TakeNotifications();
    Click(*Strip(2).findControl(OutputChannel::kRoutingId));
    EXPECT_EQ(opened, 2);
    // The strips are rebuilt when the notice is served, not under the button.
    EXPECT_EQ(Strip(2).VisibleMeterCount(), 2);
    // Serves the queued notices by hand, as there is no running program here to do it. After that
    // the strip is rebuilt with a single meter.
    for (const auto& queued : moduleHost.TakeNotifications()) moduleHost.DispatchNotification(queued.entry);
    EXPECT_EQ(Strip(2).VisibleMeterCount(), 1);
}

// Follows the limit from the dialog's request to the Add button, which is turned off when no audio
// channel is left.
TEST_F(OutputSectionTest, TheAddDialogKeepsItsRequestInsideTheChannelLimit)
{
    OutputChannelRequest request;
    request.count = 55;
    request.firstDevice = 0;
    ASSERT_EQ(CreateOutputChannels(*rack, request, kDevices), 55);
    // 56 stereo channels and four aux: 120 in use.
    CreateOutputsSettings settings;
    settings.quantity = 8;
    FitToChannelLimit(*rack, settings);
    // Eight channels are free, enough for four stereo outputs.
    EXPECT_EQ(settings.quantity, 4);
    settings.quantity = 8;
    settings.deleteExisting = true;
    FitToChannelLimit(*rack, settings);
    // Deleting the 56 regular channels would free another 112, so the request for eight can stay
    // as it is.
    EXPECT_EQ(settings.quantity, 8);
    auto* add = dynamic_cast<OV::VUX::SwitchControl*>(section->findControl(OutputModule::kAddId));
    section->RefreshFromEngine();
    EXPECT_TRUE(add->isEnabled());
    request.count = 4;
    ASSERT_EQ(CreateOutputChannels(*rack, request, kDevices), 4);
    section->RefreshFromEngine();
    EXPECT_FALSE(add->isEnabled()) << "all 128 channels in use";
    // 64 strips are far wider than the section: its strip area scrolls to them.
    ::Outputs* area = section->GetOutputs();
    int32_t width = 0;
    int32_t height = 0;
    area->getContentSize(width, height);
    EXPECT_EQ(width, area->ContentWidth());
    // The leading colons pick the class, because the fixture's method Outputs() hides its name
    // here. The 64 strips are 60 regular and four aux channels.
    EXPECT_GT(width, 64 * ::Outputs::kMinimumStripWidth - 1);
    // The area itself stays about as wide as the section, so the wide content has to be scrolled.
    EXPECT_LT(area->getSize().width, 700);
}

// Builds the real main frame on the fixture's engine and checks that the section is made on first
// being shown, not with the frame.
TEST_F(OutputSectionTest, TheMainFramesRackHoldsTheSection)
{
    // The frame makes its forms by their type names, so the types are registered before it is
    // built.
    RegisterMainFrameTypes();
    auto frame = std::make_unique<TessaroFormManager>();
    frame->SetEngine(rack);
    frame->SetFrameResources(&resources);
    frame->outputsVisible = 0;
    ASSERT_TRUE(frame->BuildMainFrame());
    RackContainerForm* container = frame->GetRackContainer();
    ASSERT_NE(container, nullptr);
    EXPECT_TRUE(container->HasSidePanel(RackContainerForm::SidePanel::kOutputs));
    auto* host = dynamic_cast<OV::VUX::SubFormControl*>(container->findControl(2));
    ASSERT_NE(host, nullptr);
    // The control that holds the section exists from the start, but its form doesn't while the
    // outputs are hidden.
    EXPECT_EQ(host->getSubForm(), nullptr) << "made while hidden";
    // As the header's menu and F2 show it.
    frame->outputsVisible = 1;
    frame->UpdateAfterRackChange(true, false);
    EXPECT_TRUE(host->isVisible());
    auto* shown = dynamic_cast<OutputModule*>(host->getSubForm());
    ASSERT_NE(shown, nullptr);
    shown->RefreshFromEngine();
    ASSERT_NE(shown->GetStrip(0), nullptr);
    EXPECT_EQ(shown->GetStrip(0)->VisibleMeterCount(), 2);
    // Takes the forms down while the frame and the engine they refer to still exist.
    frame->removeAllForms();
}

// Sets up a stereo, a mono and a six-channel output with different levels, so that the picture has
// strips of several widths.
TEST_F(OutputSectionTest, TheSectionShowsAStripPerChannel)
{
    OutputChannelRequest request;
    request.count = 1;
    request.channels = 1;
    request.firstDevice = 2;
    ASSERT_EQ(CreateOutputChannels(*rack, request, kDevices), 1);
    request.channels = 6;
    request.firstDevice = 3;
    ASSERT_EQ(CreateOutputChannels(*rack, request, kDevices), 1);
    SetOutputLevel(*rack, 1, 0.5f);
    section->RefreshFromEngine();
    // The six channels start at device output 3, and the last one has none left after 7, so it
    // shares that one. Counted from one this reads as 4 to 8 with the 8 twice.
    EXPECT_EQ(dynamic_cast<OV::VUX::SwitchControl*>(Strip(2).findControl(OutputChannel::kRoutingId))->getText(),
              "4|5|6|7|8|8");
    OV::UIA::Picture canvas;
    ASSERT_TRUE(canvas.setSize(664, 285, true));
    // Opaque black underneath, so pixels that the form leaves alone have a known value in the
    // comparison.
    canvas.clear(0xFF000000);
    holder.paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, 664, 285}));
    // The names and level texts come from the font rasteriser.
    testing_support::expectMatchesGoldenPicture(canvas.pixels(), canvas.width(), canvas.height(),
                                                testing_support::besideProgramText(TESSARORACK_TEST_DATA),
                                                "output-section", "tessarorack_tests", 8, 200);
}

// Works the add dialog through its controls and reads the settings back after OK. The quantity is
// corrected after each change, so a request that doesn't fit can't be confirmed.
TEST_F(OutputSectionTest, TheAddDialogReturnsWhatWasSetAndFitsTheQuantity)
{
    OutputChannelRequest request;
    request.count = 55;
    request.firstDevice = 0;
    ASSERT_EQ(CreateOutputChannels(*rack, request, kDevices), 55);
    CreateOutputsDialog dialog(&resources, *rack, kDevices);
    ASSERT_TRUE(dialog.IsReady());
    CreateOutputsDialogForm& form = dialog.form();
    // The result is read before a button has been pressed.
    EXPECT_EQ(dialog.GetResult(), CreateOutputsDialog::kDoNothing) << "closing the window creates nothing";
    // Sets the text and sends the notice that typing would cause. A failed check in here leaves
    // only this function, not the test.
    const auto type = [&](int32_t id, const std::string& text) {
        auto* edit = dynamic_cast<OV::VUX::TextEditControl*>(form.findControl(id));
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
        form.onControlEvent(id, OV::VUX::ControlNotice::kValueChanged, nullptr);
    };
    const auto text = [&](int32_t id) { return dynamic_cast<OV::VUX::TextEditControl*>(form.findControl(id))->getText(); };
    // 120 channels in use: eight stereo channels become four.
    type(CreateOutputsDialogForm::kQuantityId, "8");
    EXPECT_EQ(form.settings.quantity, 4);
    // The corrected number also has to go back into the field, or the user would see one quantity
    // and get another.
    EXPECT_EQ(text(CreateOutputsDialogForm::kQuantityId), "4");
    // Deleting the existing ones frees their channels; turning it off does not raise the quantity back.
    auto* remove = dynamic_cast<OV::VUX::SwitchControl*>(form.findControl(CreateOutputsDialogForm::kDeleteExistingId));
    // The state is set first, because the form reads it when the notice arrives.
    remove->setState(1);
    form.onControlEvent(CreateOutputsDialogForm::kDeleteExistingId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    type(CreateOutputsDialogForm::kQuantityId, "8");
    EXPECT_EQ(form.settings.quantity, 8);
    remove->setState(0);
    form.onControlEvent(CreateOutputsDialogForm::kDeleteExistingId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    // With the old channels kept again, only eight audio channels are free, so the eight stereo
    // outputs are cut to four once more.
    EXPECT_EQ(form.settings.quantity, 4);
    type(CreateOutputsDialogForm::kChannelsId, "1");
    EXPECT_EQ(form.settings.channels, 1);
    // Eight mono outputs would fit now, but the correction only lowers the quantity and leaves
    // four.
    EXPECT_EQ(form.settings.quantity, 4);
    auto* menu = dynamic_cast<ButtonMenuControlWrapper*>(form.findControl(CreateOutputsDialogForm::kTargetMenuId));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(Select(menu->GetPopupMenu(), 3));
    form.onControlEvent(CreateOutputsDialogForm::kTargetMenuId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    EXPECT_EQ(form.settings.firstTarget, 3);
    // OK fixes the result, and the settings read afterwards are the corrected ones.
    dialog.onControlEvent(CreateOutputsDialog::kOkId, OV::VUX::ControlNotice::kValueChanged, nullptr);
    EXPECT_EQ(dialog.GetResult(), CreateOutputsDialog::kCreate);
    EXPECT_EQ(dialog.GetSettings().quantity, 4);
    EXPECT_EQ(dialog.GetSettings().channels, 1);
    EXPECT_EQ(dialog.GetSettings().firstTarget, 3);
    EXPECT_FALSE(dialog.GetSettings().deleteExisting);
}


// Each of the add dialog's check boxes shows its whole caption beside it.
TEST_F(OutputSectionTest, TheAddDialogShowsEachCheckBoxWithItsWholeCaption)
{
    CreateOutputsDialog dialog(&resources, *rack, kDevices);
    ASSERT_TRUE(dialog.IsReady());
    CreateOutputsDialogForm& form = dialog.form();
    OV::UIA::Picture canvas;
    // The picture takes the form's own size, so a change of the dialog's size shows up as a
    // difference too.
    const OV::UIA::Size size = form.getSize();
    ASSERT_TRUE(canvas.setSize(size.width, size.height, true));
    canvas.clear(0xFF000000);
    form.paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, size.width, size.height}));
    // The captions are part of the picture, so one that is cut off or covered makes the comparison
    // fail.
    testing_support::expectMatchesGoldenPicture(canvas.pixels(), canvas.width(), canvas.height(),
                                                testing_support::besideProgramText(TESSARORACK_TEST_DATA),
                                                "create-outputs-dialog", "tessarorack_tests", 8, 200);
}

} // namespace
} // namespace output_section_test
