// The rack slot headers on the program's own forms over a real engine: the
// form a slot gets, solo, mute, volume, the meter groups, the routing
// captions, the MIDI channel measured through the engine's render, the purge
// commands with their lamps, the read-outs, and the look of both headers.

#include "tessaroui/frontend/InstAuxLevelsModule.h"
#include "tessaroui/frontend/InstContainer.h"
#include "tessaroui/frontend/InstContainerSmall.h"
#include "tessaroui/frontend/InstHeaderBaseSFC.h"
#include "tessaroui/frontend/InstHeaderBig.h"
#include "tessaroui/frontend/InstHeaderForm.h"
#include "tessaroui/editor/PerfViewModule.h"
#include "tessaroui/frontend/PerfViewSubFormCtrl.h"
#include "engine/parblocks/BParScript.h"
#include "tessaroui/frontend/InstHeaderSmall.h"
#include "tessaroui/frontend/InstHeaderTypes.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/ComboFader.h"
#include "tessaroui/widgets/LevelMeter2.h"
#include "tessaroui/widgets/MenuEntryBuilding.h"
#include "tessaroui/widgets/WidgetTypes.h"

#include "engine/core/BInstrument.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"

#include "BesideProgram.h"
#include "GoldenPicture.h"
#include "gp/MessageBox.h"
#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/LevelMonitorControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/core/src/controls/AlphaNumericalValue.h"
#include "vux/core/src/menus/PopupMenuControl.h"
#include "vux/resource/ResourceManager.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "formats/files/LibraryFolders.h"
#include "formats/files/tests/FolderTestEnvironment.h"
#include "tessaroui/frontend/InstSnapshotForm.h"
#include "tessaroui/frontend/InstTableSubForm.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace inst_header_test {
namespace {

namespace UIA = OV::UIA;
namespace VUX = OV::VUX;

// Feeds mouse, tick and menu events to rack slot headers that sit over a real engine, then checks
// the engine's state, the controls and golden pictures. The fixture puts one instrument into slot
// 0; Build places the slot's control in holder_ under id 16 and refreshes it from the engine.
// Input goes through manager_ to holder_, while sound is produced by rendering blocks of this many
// frames and measuring them. Changes made directly in the engine reach a header through
// RefreshFromEngine, and lamps, meters and read-outs follow on ticks. A second fixture adds a user
// folder with snapshot files and a queue of scripted message box answers.
constexpr int32_t kFrames = 512;

class InstHeaderTest : public engine_test::EngineWithSamples {
protected:
    // Runs once for this suite and again for the suite of the derived fixture, which inherits it.
    // The toolkit is therefore initialised only if that has not happened yet, while the two
    // registrations are repeated.
    static void SetUpTestSuite()
    {
        if (!VUX::isToolkitInitialised()) {
            ASSERT_TRUE(VUX::initToolkit());
        }
        RegisterWidgetTypes();
        RegisterInstHeaderTypes();
    }

    void SetUp() override
    {
        EngineWithSamples::SetUp();
        // A fatal assertion inside a helper ends just that helper. The wrapper stops SetUp as
        // well, so the lines below do not go on with an engine that was not built.
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        engine_test::MakeUnityPath(*engine, *program);
        program->name = "Grand";
        // The single zone plays a constant 0.5 sample rooted at key 60, the key PlayNote sends.
        // With the unity path set above, a sounding note gives a steady, predictable level, which
        // is why the meter test can expect about 0.5.
        BZone* zone = program->GetZone(program->AddZone(0));
        zone->lowVelocity = 1;
        zone->rootKey = 60;
        zone->SetSample(&PlainSample(sample_signals::Constant(48000, 0.5f)));
        // The group follows the instrument's MIDI channel, as a loaded one does.
        program->GetGroup(0)->midiChannel = -1;
        // The group's channel was written straight into its field, so the program's channel mask
        // has to be brought up to date by hand.
        program->UpdateMidiChannelMask();
        // The host gets its engine before a header is built, and the form gets its resource
        // manager before it is initialised. Build relies on both being in place.
        host_.SetEngine(engine.get());
        ASSERT_TRUE(resources_.load(1, 1));
        holder_.setResourceManager(&resources_);
        holder_.setSize({633, 68});
        holder_.initialize();
        manager_.appendForm(&holder_, true);
    }

    // The order matters: the form leaves the manager first, so no event can reach it, then its
    // controls go while the engine they refer to still exists, and last the base class cleans up.
    void TearDown() override
    {
        manager_.removeAllForms();
        holder_.deleteAllControls();
        EngineWithSamples::TearDown();
    }

    // The slot's header as the rack builds it: hosted, given its program index, refreshed.
    InstHeaderBase* Build(int32_t slot = 0)
    {
        // The slot's contents and its minimised flag decide which form comes back. An empty slot
        // yields null, and Build hands that null on to the caller. Id 16 is the one the tests use
        // later to find the control in holder_.
        InstHeaderBaseSFC* control = InstHeaderBaseSFC::CreateForSlot(*engine, slot, 16);
        if (control == nullptr) return nullptr;
        control->setRect({0, 0, 633, 68});
        // The control joins the form between these two calls, and its module is read only after
        // the pair has closed.
        host_.BeginModuleCreation();
        holder_.addControl(control);
        host_.EndModuleCreation();
        InstHeaderBase* header = control->GetModule();
        if (header != nullptr) header->RefreshFromEngine();
        return header;
    }

    // Slot 0 must hold an instrument that is not minimised, because the cast to the full header
    // has to succeed. Tests that want the small header or a bank header call Build and cast the
    // result themselves.
    InstHeaderBig& BuildBig()
    {
        auto* header = dynamic_cast<InstHeaderBig*>(Build());
        EXPECT_NE(header, nullptr);
        return *header;
    }

    // Presses and releases the left button at one point, given relative to holder_. Both events go
    // through the manager, so hit testing and mouse handling run as they would for real input.
    void Click(int32_t x, int32_t y)
    {
        UIA::MouseButtonRecord down{x, y, 0, UIA::kLeftButton, UIA::kButtonDown};
        manager_.handleEvent(UIA::WindowEvent::kMouseButton, &down);
        UIA::MouseButtonRecord up{x, y, 0, UIA::kLeftButton, UIA::kButtonUp};
        manager_.handleEvent(UIA::WindowEvent::kMouseButton, &up);
    }
    // Clicks the middle of the control's rectangle: edges 100 and 126 give 113. This works without
    // conversion because Build puts the header at the origin of holder_; a control in a form
    // nested deeper needs its point translated first, as ClickBar does.
    void ClickControl(const InstHeaderBase& header, int32_t id)
    {
        const OV::GP::Rect& rect = header.findControl(id)->getRect();
        Click((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    }
    // Time in these tests is a count of tick events and not a clock, so flashes and delayed
    // updates can be checked to the exact tick.
    void Ticks(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) manager_.handleEvent(VUX::ToolkitEvent::kTick, nullptr);
    }

    // The menu hands the button the entry with the id, as a click in its page does.
    static void Choose(const InstHeaderBase& header, int32_t menuId, int32_t entryId)
    {
        auto* button = dynamic_cast<ButtonMenuControl2*>(header.findControl(menuId));
        ASSERT_NE(button, nullptr);
        VUX::DETAIL::MenuPath path;
        // The entry may lie inside a sub-menu, so its id is first turned into a path of positions.
        // A missing entry fails here with its id in the message, before any event is sent.
        ASSERT_TRUE(findEntryPathById(button->getMenu(), entryId, path)) << "entry " << entryId;
        VUX::MenuPathNoticeRecord record{{}, &path, nullptr};
        ASSERT_TRUE(button->OnMenuEvent(menuId, VUX::MenuControlNotice::kActivated, &record));
    }
    // Gives the raw text of the menu button. Output captions end in a space when nothing is
    // appended, which is why the tests compare with "Main " and not "Main".
    static std::string Caption(const InstHeaderBase& header, int32_t menuId)
    {
        return dynamic_cast<VUX::SwitchControl*>(header.findControl(menuId))->getText();
    }
    static int32_t State(const InstHeaderBase& header, int32_t id)
    {
        return dynamic_cast<VUX::SwitchControl*>(header.findControl(id))->getState();
    }
    // Returns the picture frame the lamp shows rather than on or off, since the tests tell the lit
    // frames 2 and 5 apart as well as the dark frame 0.
    static int32_t Lamp(const InstHeaderBase& header, int32_t id)
    {
        return dynamic_cast<VUX::LevelMonitorControl*>(header.findControl(id))->getLevelFrame();
    }
    // A control that does not exist counts as hidden, so callers need no null check. A check for
    // false therefore also passes when the id is missing from the header.
    static bool Shown(const InstHeaderBase& header, int32_t id)
    {
        const VUX::Control* control = header.findControl(id);
        return control != nullptr && control->isVisible();
    }

    // The loudest sample of a block after a note on the MIDI channel (1 to 16).
    float PlayNote(int32_t channel)
    {
        // The low four bits of a MIDI status byte hold the channel counted from 0, so channel 9
        // becomes 0x90 | 8 = 0x98, and the matching note-off further down is 0x88.
        engine->QueueMidiEvent(0x90 | (channel - 1), 60, 100, 0, 0);
        std::vector<float> left(kFrames), right(kFrames);
        float peak = 0.0f;
        // Four blocks make 2048 frames. The peak is taken over the left channel and only while the
        // key is held, so the release rendered below does not change the result.
        for (int32_t block = 0; block < 4; ++block) {
            float* outputs[128] = {left.data(), right.data()};
            engine->ProcessBlock(outputs, kFrames);
            for (const float value : left) peak = std::max(peak, std::fabs(value));
        }
        // Released, and rendered until the tail has died away (bounded).
        engine->QueueMidiEvent(0x80 | (channel - 1), 60, 0, 0, 0);
        // Rendering on to the first fully silent block lets the next note start from silence, so a
        // peak cannot come from an earlier note. The loop ends after 400 blocks at the latest, and
        // on a muted slot it can end after the first.
        for (int32_t block = 0; block < 400; ++block) {
            float* outputs[128] = {left.data(), right.data()};
            engine->ProcessBlock(outputs, kFrames);
            if (std::all_of(left.begin(), left.end(), [](float value) { return value == 0.0f; })) break;
        }
        return peak;
    }

    // The form as a person sees it, on a canvas of its own size, against its golden picture.
    static void PaintOnto(UIA::Picture& canvas, VUX::Form& form, uint32_t background)
    {
        // Sizes the canvas to the form, fills it with the background and paints the whole form as
        // one region. The background shows wherever the form draws nothing, so the caller's choice
        // matters: black for golden pictures, white when dark ink is searched for.
        const UIA::Size size = form.getSize();
        canvas.setSize(size.width, size.height, true);
        canvas.fillRect(0, 0, size.width, size.height, background);
        OV::GP::Region all;
        all.setRect({0, 0, size.width, size.height});
        form.paint(canvas, all);
    }
    // Compares the form alone, on a canvas of the form's own size. A form larger than holder_,
    // such as an open bank table, is therefore still pictured in full.
    static void ExpectLooksLike(VUX::Form& form, const char* name)
    {
        const UIA::Size size = form.getSize();
        UIA::Picture canvas;
        PaintOnto(canvas, form, 0xFF000000);
        testing_support::expectMatchesGoldenPicture(canvas.pixels(), size.width, size.height,
                                                    testing_support::besideProgramText(TESSARO_APP_TEST_DATA), name,
                                                    "tessaroapp_tests", 0);
    }

    // Members are destroyed in reverse order, so holder_ goes first, while the resource manager
    // and the module host it was set up with still exist. Keep it last when adding members.
    ModuleHost host_;
    TessaroFormManager manager_;
    VUX::ResourceManager resources_;
    VUX::Form holder_;
};

TEST_F(InstHeaderTest, TheSlotGetsItsHeaderFormByWhatItHoldsAndWhetherItIsMinimised)
{
    struct Case {
        int32_t kind;
        bool minimised;
        int32_t formId;
        const char* typeName;
    };
    // Kind 1 is an instrument and kind 2 a bank, each with a full and a minimised form. The type
    // name is checked next to the id because both are needed to describe the form. Kind 0, an
    // empty slot, gives form id 0.
    for (const Case& c : {Case{1, false, 160, "InstHeaderForm"}, Case{1, true, 148, "InstHeaderSmall"},
                          Case{2, false, 114, "InstContainer"}, Case{2, true, 153, "InstContainerSmall"}}) {
        const InstHeaderBaseSFC::FormChoice choice = InstHeaderBaseSFC::ChooseForm(c.kind, c.minimised);
        EXPECT_EQ(choice.formId, c.formId);
        EXPECT_STREQ(choice.typeName, c.typeName);
    }
    EXPECT_EQ(InstHeaderBaseSFC::ChooseForm(0, false).formId, 0);
    // Slot 1 holds nothing in this fixture, and index 64 gives null as well. Code that builds
    // headers for a range of slots has to expect null.
    EXPECT_EQ(InstHeaderBaseSFC::CreateForSlot(*engine, 1, 17), nullptr) << "an empty slot gets no header";
    EXPECT_EQ(InstHeaderBaseSFC::CreateForSlot(*engine, 64, 17), nullptr);

    // The full header sits in its frame; the rack reaches it through the slot's control.
    InstHeaderBig& big = BuildBig();
    EXPECT_EQ(big.GetProgramIndex(), 0);
    auto* control = dynamic_cast<InstHeaderBaseSFC*>(holder_.findControl(16));
    ASSERT_NE(control, nullptr);
    // Three levels are checked here: the slot's control holds the frame as its sub-form, the frame
    // contains the full header, and GetModule on the control reaches past the frame to that
    // header.
    EXPECT_NE(dynamic_cast<InstHeaderForm*>(control->getSubForm()), nullptr);
    EXPECT_EQ(control->GetModule(), &big);
    EXPECT_EQ(dynamic_cast<VUX::TextEditControl*>(big.findControl(6))->getText(), "Grand");
}

// A banner picture lies behind the whole frame, its top the offset above
// the frame's; the header then draws no background. A minimised header
// shows it in its own label.
TEST_F(InstHeaderTest, TheBannerLiesBehindTheHeaderAtItsOffset)
{
    constexpr uint32_t kPicture = 762;
    InstHeaderBig& big = BuildBig();
    auto* control = dynamic_cast<InstHeaderBaseSFC*>(holder_.findControl(16));
    ASSERT_NE(control, nullptr);
    auto* frame = dynamic_cast<InstHeaderForm*>(control->getSubForm());
    ASSERT_NE(frame, nullptr);
    auto* background = dynamic_cast<VUX::LabelControl*>(frame->findControl(InstHeaderForm::kBackgroundLabelId));
    const VUX::Control* track = frame->findControl(InstHeaderForm::kProgressTrackId);
    ASSERT_NE(background, nullptr);
    ASSERT_NE(track, nullptr);
    // The track's position is remembered because only the background label may move for a banner;
    // the progress bar has to stay where it was, with the banner and after it is gone.
    const int32_t trackTop = track->getRect().top;
    // An offset of 40 moves the label's top to -40 while its bottom stays at 68. The label becomes
    // 108 high, and the header shows the picture from its 40th row down.
    control->SetBanner(int32_t(kPicture), 40);
    EXPECT_TRUE(big.IsBannerMode());
    EXPECT_EQ(background->getPictureId(), kPicture);
    EXPECT_EQ(background->getRect(), (OV::GP::Rect{0, -40, 633, 68}));
    EXPECT_EQ(track->getRect().top, trackTop);
    // A picture id of -1 takes the banner away, and the label must return to exactly the frame's
    // rectangle. A leftover offset would shift the normal background.
    control->SetBanner(-1, 0);
    EXPECT_FALSE(big.IsBannerMode());
    EXPECT_EQ(background->getRect(), (OV::GP::Rect{0, 0, 633, 68}));
    EXPECT_EQ(track->getRect().top, trackTop);

    // Build uses id 16 again, so the old control has to be gone before the next header is made;
    // otherwise the lookup below could find the wrong one.
    holder_.deleteControl(16);
    engine->GetRack()->GetSlot(0)->smallRackUnit = 1;
    ASSERT_NE(dynamic_cast<InstHeaderSmall*>(Build()), nullptr);
    control = dynamic_cast<InstHeaderBaseSFC*>(holder_.findControl(16));
    ASSERT_NE(control, nullptr);
    auto* banner = dynamic_cast<VUX::LabelControl*>(control->getSubForm()->findControl(InstHeaderSmall::kBannerLabelId));
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isVisible());
    control->SetBanner(int32_t(kPicture), 12);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->getPictureId(), kPicture);
    // The small header is 34 high. With an offset of 12 the label runs from -12 to 34, the same
    // rule as for the full header, applied to a label inside the header itself.
    EXPECT_EQ(banner->getRect(), (OV::GP::Rect{0, -12, 633, 34}));
    control->SetBanner(-1, 0);
    EXPECT_FALSE(banner->isVisible());
}

TEST_F(InstHeaderTest, AMinimisedSlotGetsTheSmallHeaderAndTheSwitchTogglesTheFlag)
{
    engine->GetRack()->GetSlot(0)->smallRackUnit = 1;
    auto* small = dynamic_cast<InstHeaderSmall*>(Build());
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->GetProgramIndex(), 0);
    // The minimise switch shows the slot's flag, so on a small header it starts at 1 and a click
    // clears the flag.
    EXPECT_EQ(State(*small, 18), 1);
    ClickControl(*small, 18);
    EXPECT_EQ(engine->GetRack()->GetSlot(0)->smallRackUnit, 0);
    // The click changes the flag and queues a notification with id -1, which addresses no single
    // instrument. The header itself is not swapped for the other form here; that is left to the
    // rebuild.
    ASSERT_FALSE(host_.QueuedNotifications().empty()) << "the rack is rebuilt";
    EXPECT_EQ(host_.QueuedNotifications().back().entry.id, -1);
}

TEST_F(InstHeaderTest, TheCentreBlockStaysCentredAsTheHeaderWidens)
{
    InstHeaderBig& big = BuildBig();
    const int32_t menu = big.findControl(17)->getRect().left;
    const int32_t name = big.findControl(6)->getRect().left;
    // The rack widens the header's host to the instrument's performance-view width.
    auto* host = dynamic_cast<VUX::SubFormControl*>(big.getOwner());
    ASSERT_NE(host, nullptr);
    // The width is changed on the owning sub-form control, not on the header, so the header's own
    // resize handling is what moves the controls. Growing from 633 to 733 adds 100, and a centred
    // block moves by half of it, 50.
    host->setRect({0, 0, 733, 68});
    EXPECT_EQ(big.getSize().width, 733);
    EXPECT_EQ(big.findControl(17)->getRect().left, menu + 50);
    EXPECT_EQ(big.findControl(6)->getRect().left, name) << "the name keeps its place";
}

TEST_F(InstHeaderTest, TheCpuReadOutShowsOnlyWhileTheEngineMeasuresTheLoad)
{
    InstHeaderBig& big = BuildBig();
    EXPECT_FALSE(Shown(big, 9));
    // The engine measures load only when told to, and the header learns of the change at its next
    // refresh, not at once. The same holds when the measuring is switched off again below.
    BEngineTestAccess::VoiceRenderer(*engine).SetProcessTiming(true);
    big.RefreshFromEngine();
    ASSERT_TRUE(Shown(big, 9));
    Ticks(1);
    BParameterCell cell;
    // The expected text is read from the engine's parameter 424 after the tick that filled the
    // label. A null text counts as empty, so the label would then be just "%".
    engine->GetEngineParameter(&cell, 0, 424, kValueText, -1, -1, -1);
    const char* load = cell.GetText();
    EXPECT_EQ(dynamic_cast<VUX::LabelControl*>(big.findControl(9))->getText(), std::string(load != nullptr ? load : "") + "%");
    BEngineTestAccess::VoiceRenderer(*engine).SetProcessTiming(false);
    big.RefreshFromEngine();
    EXPECT_FALSE(Shown(big, 9));
}

TEST_F(InstHeaderTest, MinimisingDoesNothingInTheEditor)
{
    InstHeaderBig& big = BuildBig();
    big.SetShownInEditView(true);
    EXPECT_FALSE(Shown(big, 18));
    VUX::SwitchControl* minimise = dynamic_cast<VUX::SwitchControl*>(big.findControl(18));
    // The switch is hidden here, so its state is set and the change event handed straight to the
    // header. This checks that the header itself ignores the command, and not merely that the
    // switch is out of sight.
    minimise->setState(1);
    big.onControlEvent(18, VUX::ControlNotice::kValueChanged, nullptr);
    EXPECT_EQ(engine->GetRack()->GetSlot(0)->smallRackUnit, 0);
}

TEST_F(InstHeaderTest, SoloAndMuteSwitchesSetTheSlotAndFollowTheEngine)
{
    InstHeaderBig& big = BuildBig();
    // The first click mutes and the second click on the same switch, further down, lifts it again,
    // so solo is then tested on a slot that is not muted.
    ClickControl(big, 3);
    bool solo = false;
    bool mute = false;
    ASSERT_TRUE(engine->GetSlotSoloMute(0, solo, mute));
    EXPECT_TRUE(mute);
    // Muting must silence the audio completely, hence the exact comparison with zero. The sounding
    // case below asks for more than 0.1, well under the 0.5 of the sample, so it does not depend
    // on the exact gain.
    EXPECT_EQ(PlayNote(1), 0.0f) << "a muted slot is silent";
    ClickControl(big, 3);
    ClickControl(big, 2);
    ASSERT_TRUE(engine->GetSlotSoloMute(0, solo, mute));
    EXPECT_TRUE(solo);
    EXPECT_FALSE(mute);
    EXPECT_GT(PlayNote(1), 0.1f);
    // A change made elsewhere shows after a refresh.
    engine->SetSlotSolo(0, false);
    engine->SetSlotMute(0, true);
    // The two setters above bypass the header, so its switches show the old states until this
    // refresh.
    big.RefreshFromEngine();
    EXPECT_EQ(State(big, 2), 0);
    EXPECT_EQ(State(big, 3), 1);
}

TEST_F(InstHeaderTest, TheVolumeFaderWritesTheInstrumentsVolumeAndFollowsIt)
{
    InstHeaderBig& big = BuildBig();
    auto* fader = dynamic_cast<ComboFader*>(big.findControl(100));
    ASSERT_NE(fader, nullptr);
    // Reads a parameter of program 0 in its normalised form, the scale the faders use, so both
    // sides can be compared directly.
    const auto normalised = [&](int32_t id) {
        BParameterCell cell;
        engine->GetEngineParameter(&cell, 0, id, kValueNormalized, -1, -1, -1);
        return cell.GetFloat();
    };
    // The fader shows the value to its step.
    EXPECT_NEAR(fader->GetValue(), normalised(411), 0.001);
    const float before = normalised(411);
    // A drag along the fader's track.
    const OV::GP::Rect& rect = fader->getRect();
    // The drag is a press 20 pixels into the fader, a move to 90 and a release there. The move has
    // to lie between the two button events, or it would be mere hovering.
    const int32_t y = (rect.top + rect.bottom) / 2;
    UIA::MouseButtonRecord down{rect.left + 20, y, 0, UIA::kLeftButton, UIA::kButtonDown};
    manager_.handleEvent(UIA::WindowEvent::kMouseButton, &down);
    UIA::MouseMoveRecord move{rect.left + 90, y, 0};
    manager_.handleEvent(UIA::WindowEvent::kMouseMove, &move);
    UIA::MouseButtonRecord up{rect.left + 90, y, 0, UIA::kLeftButton, UIA::kButtonUp};
    manager_.handleEvent(UIA::WindowEvent::kMouseButton, &up);
    // Two separate checks: the drag changed the engine's value at all, and the fader shows that
    // same value. Comparing only the two with each other would also pass if neither had moved.
    EXPECT_NE(normalised(411), before);
    EXPECT_NEAR(normalised(411), fader->GetValue(), 0.001);
    // Pan is the second fader's.
    BParameterCell cell;
    // Pan is written in the engine and not by the mouse, so this covers the other direction: the
    // fader has to pick up the value at the refresh.
    cell.SetFloat(0.25f);
    engine->SetEngineParameter(0, 412, kValueNormalized, &cell, -1, -1, -1, true, false, true, false);
    big.RefreshFromEngine();
    EXPECT_NEAR(dynamic_cast<ComboFader*>(big.findControl(101))->GetValue(), normalised(412), 0.001);
}

TEST_F(InstHeaderTest, OneMeterGroupShowsForTheChannelCountOfTheSlotsOutput)
{
    // An auxIdx of -1 marks a regular output; zero and up name the aux channel it serves. The
    // outputs set up here differ in channel count, 6 and 16, next to the fixture's stereo output
    // 0.
    BOutputConfiguration& outputs = engine->GetRack()->GetOutputConfiguration();
    outputs.partitions[1].numChannels = 6;
    outputs.partitions[1].auxIdx = -1;
    outputs.partitions[1].name = "Six";
    outputs.partitions[2].numChannels = 16;
    outputs.partitions[2].auxIdx = -1;
    outputs.partitions[2].name = "Sixteen";
    InstHeaderBig& big = BuildBig();
    struct Case {
        int32_t output;
        int32_t group;
        int32_t first;
        int32_t last;
    };
    // The channel count picks the group: 6 channels show ids 202 to 209, 16 show 210 to 225 and 2
    // show 200 and 201. Stereo comes last on purpose, as the level check after the loop reads
    // meters 200 and 201.
    for (const Case& c : {Case{1, 1, 202, 209}, Case{2, 2, 210, 225}, Case{0, 0, 200, 201}}) {
        ASSERT_TRUE(engine->SetProgramOutputChannel(0, c.output));
        big.RefreshFromEngine();
        EXPECT_EQ(big.GetShownMeterGroup(), c.group);
        // The whole id range is checked for each case, so a meter left over from the group shown
        // before is caught too.
        for (int32_t id = 200; id <= 225; ++id)
            EXPECT_EQ(Shown(big, id), id >= c.first && id <= c.last) << "output " << c.output << " meter " << id;
    }
    // The shown meters take the instrument's output levels.
    engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
    std::vector<float> left(kFrames), right(kFrames);
    for (int32_t block = 0; block < 4; ++block) {
        float* channels[128] = {left.data(), right.data()};
        engine->ProcessBlock(channels, kFrames);
    }
    // The meters take their levels on the tick, after the blocks have been rendered. Reading them
    // before it would give the old targets.
    Ticks(1);
    for (const int32_t id : {200, 201}) EXPECT_NEAR(dynamic_cast<LevelMeter2*>(big.findControl(id))->target, 0.5f, 0.05f);
    // The same count again leaves the arrangement as it is.
    big.findControl(201)->setVisible(false);
    // The meter hidden by hand stays hidden, which proves that a refresh with an unchanged channel
    // count does not lay out the meters again.
    big.RefreshFromEngine();
    EXPECT_FALSE(Shown(big, 201));
}

TEST_F(InstHeaderTest, GroupsPlayingElsewhereAddPlusGroupsToTheCaptions)
{
    BOutputConfiguration& outputs = engine->GetRack()->GetOutputConfiguration();
    outputs.partitions[0].name = "Main";
    outputs.partitions[1].numChannels = 2;
    outputs.partitions[1].auxIdx = -1;
    outputs.partitions[1].name = "Other";
    // A fixed slot channel is needed here, because a group's channel can only differ from the
    // slot's if the slot has one.
    engine->SetSlotMidiChannel(0, 1);
    BGroup& group = *program->GetGroup(0);
    InstHeaderBig& big = BuildBig();
    EXPECT_EQ(Caption(big, 23), "Main ");
    EXPECT_EQ(Caption(big, 17), "[A]  1");
    struct Case {
        int32_t output;
        int16_t channel;
        const char* outputCaption;
        const char* midiCaption;
    };
    // -1 means the group follows the slot, so it adds nothing. Output 1 differs from the slot's 0
    // and adds "+ Groups"; output 128 does not, and neither does output 0, the slot's own. For
    // MIDI, channel 1 equals the slot's, while 5 differs and adds it.
    for (const Case& c : {Case{1, -1, "Main + Groups", "[A]  1"}, Case{128, 1, "Main ", "[A]  1"},
                          Case{-1, 5, "Main ", "[A]  1 + Groups"}, Case{0, -1, "Main ", "[A]  1"}}) {
        group.output = c.output;
        group.midiChannel = c.channel;
        // The group's fields are written directly, so the captions stay as they were until the
        // header is refreshed.
        big.RefreshFromEngine();
        EXPECT_EQ(Caption(big, 23), c.outputCaption) << "group output " << c.output;
        EXPECT_EQ(Caption(big, 17), c.midiCaption) << "group channel " << c.channel;
    }
}

TEST_F(InstHeaderTest, AMovedMidiChannelSilencesTheOldOne)
{
    InstHeaderBig& big = BuildBig();
    // The menu's entry ids match the channels: 0 is omni, 1 is channel 1, 2 is channel 2. The
    // caption carries the same number after its "[A]" port letter.
    Choose(big, 17, 1);
    EXPECT_EQ(engine->GetSlotMidiChannel(0), 1);
    EXPECT_GT(PlayNote(1), 0.1f);
    Ticks(1);
    // The lamp reports MIDI that came in since the last tick. The first tick after the note shows
    // frame 5, and the next one, with nothing new, goes back to 0.
    EXPECT_EQ(Lamp(big, 24), 5) << "MIDI reached the slot";
    Ticks(1);
    EXPECT_EQ(Lamp(big, 24), 0);
    Choose(big, 17, 2);
    EXPECT_EQ(engine->GetSlotMidiChannel(0), 2);
    EXPECT_EQ(Caption(big, 17), "[A]  2");
    EXPECT_EQ(PlayNote(1), 0.0f) << "the old channel no longer plays the slot";
    Ticks(1);
    // The note on the old channel must not light the lamp either, so the lamp stands for MIDI that
    // reaches this slot and not for any MIDI at all.
    EXPECT_EQ(Lamp(big, 24), 0);
    EXPECT_GT(PlayNote(2), 0.1f);
    // Any channel plays an omni slot.
    Choose(big, 17, 0);
    EXPECT_GT(PlayNote(9), 0.1f);
}

TEST_F(InstHeaderTest, TheOutputMenuRoutesTheSlot)
{
    BOutputConfiguration& outputs = engine->GetRack()->GetOutputConfiguration();
    outputs.partitions[0].name = "Main";
    outputs.partitions[1].numChannels = 2;
    outputs.partitions[1].auxIdx = -1;
    outputs.partitions[1].name = "Other";
    InstHeaderBig& big = BuildBig();
    // For a regular output the entry id is the output's index, so choosing entry 1 routes the slot
    // to partition 1.
    Choose(big, 23, 1);
    EXPECT_EQ(engine->GetSlotOutput(0), 1);
    EXPECT_EQ(Caption(big, 23), "Other ");
    ASSERT_FALSE(host_.QueuedNotifications().empty());
    // Here the notification carries 0, the program's own index: a route change concerns this
    // instrument alone, unlike minimising, which is sent with -1.
    EXPECT_EQ(host_.QueuedNotifications().back().entry.id, 0) << "the instrument's panels are told";
}

// "Create separate Master Output Channel" gives the slot a channel of its own
// after the last regular one, as wide as and at the level of the channel it
// left, named after the instrument; the aux channels stay where they are.
TEST_F(InstHeaderTest, TheNewChannelEntryGivesTheSlotAChannelOfItsOwn)
{
    BOutputConfiguration& outputs = engine->GetRack()->GetOutputConfiguration();
    outputs.partitions[0].name = "Main";
    outputs.partitions[0].volume = 0.5f;
    // An aux channel directly behind the only regular output is the case that matters, since the
    // new channel has to go in between the two.
    outputs.partitions[1].numChannels = 2;
    outputs.partitions[1].auxIdx = 0;
    outputs.partitions[1].name = "Aux 1";
    InstHeaderBig& big = BuildBig();
    auto* button = dynamic_cast<ButtonMenuControl2*>(big.findControl(23));
    VUX::DETAIL::MenuPath create;
    ASSERT_TRUE(findEntryPathById(button->getMenu(), Module::kNewOutputChannelEntry, create));
    // The entry must be enabled as well as present, because Choose sends the event whether or not
    // a user could click it.
    EXPECT_TRUE(button->getMenu().entryAt(create)->enabled);
    Choose(big, 23, Module::kNewOutputChannelEntry);
    // The new channel takes index 1, so the aux channel that was there is now at 2. Its number
    // changes, and anything that holds output indexes across this command has to allow for that.
    EXPECT_EQ(engine->GetSlotOutput(0), 1);
    EXPECT_EQ(outputs.partitions[1].numChannels, 2);
    EXPECT_LT(outputs.partitions[1].auxIdx, 0);
    EXPECT_EQ(outputs.partitions[1].name, "Grand");
    EXPECT_FLOAT_EQ(outputs.partitions[1].volume, 0.5f);
    EXPECT_EQ(outputs.partitions[2].name, "Aux 1") << "the aux channel moved behind the new one";
    EXPECT_EQ(outputs.partitions[0].name, "Main");
    EXPECT_EQ(Caption(big, 23), "Grand ");
    // Since output indexes can shift for other slots too, the notification goes out with -1 and
    // not with this instrument's index.
    EXPECT_TRUE(host_.IsQueued({-1, 1})) << "every panel is told";
}

// Refused with the message while the new channel's audio channels would run
// past 128; up to 128 it is made.
TEST_F(InstHeaderTest, TheNewChannelEntryIsRefusedWhenTheChannelsRunOut)
{
    BOutputConfiguration& outputs = engine->GetRack()->GetOutputConfiguration();
    std::vector<std::string> asked;
    // The handler takes the place of the real message box, which would wait for a person. It
    // records the text and answers at once.
    OV::GP::setMessageBoxHandler([&](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        asked.emplace_back(text);
        return int32_t{OV::GP::kButtonOK};
    });
    // 2 + 63 × 2 = 128 in use: another stereo channel does not fit.
    for (int32_t o = 1; o < 64; ++o) {
        outputs.partitions[o].numChannels = 2;
        outputs.partitions[o].auxIdx = -1;
        outputs.partitions[o].name = "full";
    }
    InstHeaderBig& big = BuildBig();
    Choose(big, 23, Module::kNewOutputChannelEntry);
    // A refusal must leave everything alone: one message, the slot still on output 0 and no
    // channel made at index 64.
    EXPECT_EQ(asked, std::vector<std::string>{"Sorry: the requested amount of channels is not available"});
    EXPECT_EQ(engine->GetSlotOutput(0), 0);
    EXPECT_EQ(outputs.partitions[64].numChannels, 0);
    // One stereo channel fewer, and the new one fits exactly: 128 in all.
    outputs.partitions[63].numChannels = 0;
    Choose(big, 23, Module::kNewOutputChannelEntry);
    // Now 2 + 62 × 2 = 126 channels are in use, and two more make 128, which is still allowed. The
    // new output takes index 63, the first one free.
    EXPECT_EQ(engine->GetSlotOutput(0), 63);
    EXPECT_EQ(outputs.partitions[63].numChannels, 2);
    EXPECT_EQ(outputs.partitions[63].name, "Grand");
    // The handler refers to a local vector of this test, so it has to be removed before the test
    // returns. The count is checked afterwards and shows that the second attempt raised no
    // message.
    OV::GP::setMessageBoxHandler(nullptr);
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(InstHeaderTest, PurgeCommandsPurgeAndReloadAndTheLampsFollowAfterTheFlash)
{
    InstHeaderBig& big = BuildBig();
    BZone& zone = *program->GetZone(0);
    // The lamps get their frames on ticks, so a few are run before the resting state is read: lamp
    // 22 at frame 2 for loaded, lamp 34 dark.
    Ticks(4);
    EXPECT_EQ(Lamp(big, 22), 2) << "every sample loaded";
    EXPECT_EQ(Lamp(big, 34), 0);

    // The command takes effect on the zone at once, but the lamps lag behind it: one tick later
    // lamp 34 flashes while lamp 22 still shows the old state, and after eight more both show the
    // new one.
    Choose(big, 25, InstHeaderBigBase::kPurgeAllSamples);
    EXPECT_EQ(zone.purged, 1);
    Ticks(1);
    EXPECT_EQ(Lamp(big, 34), 5) << "the purge flashes";
    EXPECT_EQ(Lamp(big, 22), 2) << "the new load state waits for the flash to end";
    Ticks(8);
    EXPECT_EQ(Lamp(big, 22), 0);
    EXPECT_EQ(Lamp(big, 34), 5) << "none loaded";

    // The way back has the same delay. Lamp 22 is still dark on the first tick, although the zone
    // is already loaded again, and lights after the ninth.
    Choose(big, 25, InstHeaderBigBase::kReloadAllSamples);
    EXPECT_EQ(zone.purged, 0);
    Ticks(1);
    EXPECT_EQ(Lamp(big, 22), 0);
    Ticks(8);
    EXPECT_EQ(Lamp(big, 22), 2);
    EXPECT_EQ(Lamp(big, 34), 0);

    // Markers reset, nothing sounded: the pool update purges the zone.
    zone.used = 1;
    Choose(big, 25, InstHeaderBigBase::kResetMarkers);
    EXPECT_EQ(zone.used, 0);
    // The update purges by the used marker: the reset above has cleared it and nothing was played
    // since, so the zone counts as unused. Without the reset the marker of 1 would have kept it.
    Choose(big, 25, InstHeaderBigBase::kUpdateSamplePool);
    EXPECT_EQ(zone.purged, 1);
    // One tick for the flash and eight for it to run out, the same nine as in the two steps above,
    // taken in one go.
    Ticks(9);
    EXPECT_EQ(Lamp(big, 22), 0);
    EXPECT_EQ(Lamp(big, 34), 5);
}

TEST_F(InstHeaderTest, VoiceAndMemoryReadOutsAndTheVoiceLimit)
{
    InstHeaderBig& big = BuildBig();
    Ticks(1);
    EXPECT_EQ(dynamic_cast<VUX::LabelControl*>(big.findControl(14))->getText(), "0");
    BPoolString memory;
    // The expected text is made with the same byte formatting as the label's, so the check holds
    // for any sample size. The greater-than-zero check below makes sure that it is not just
    // comparing two zeros.
    memory.FormatByteSize(double(engine->GetSampleMemoryUsage(0, false)));
    EXPECT_EQ(dynamic_cast<VUX::LabelControl*>(big.findControl(49))->getText(), memory.c_str());
    EXPECT_GT(engine->GetSampleMemoryUsage(0, false), 0);

    auto* limit = dynamic_cast<VUX::ValueEditControl*>(big.findControl(60));
    ASSERT_NE(limit, nullptr);
    // The limit is kept within 1 to 50000: 7 passes unchanged, 60000 becomes 50000 and 0 becomes
    // 1.
    for (const auto& [typed, kept] : {std::pair{7, 7}, std::pair{60000, 50000}, std::pair{0, 1}}) {
        limit->setValue(VUX::AlphaNumericalValue::fromInt(typed), false, 0, nullptr, true);
        big.onControlEvent(60, VUX::ControlNotice::kValueChanged, nullptr);
        EXPECT_EQ(engine->GetMaxVoices(0, false), kept) << typed;
        // The field must show the value that was kept and not the one typed. After typing 60000 it
        // reads 50000, so the user sees that the entry was cut.
        EXPECT_EQ(limit->value().toInt(), kept);
    }
}

// The read-out counts the engine's playing voices: a held chord's notes,
// then none once their release is over.
TEST_F(InstHeaderTest, TheVoicesReadOutCountsAHeldChordAndNoneOnceItIsReleased)
{
    InstHeaderBig& big = BuildBig();
    // The label is brought up to date on the tick, so each reading runs one first. Without it the
    // text would be that of the reading before.
    const auto shown = [&] {
        Ticks(1);
        return dynamic_cast<VUX::LabelControl*>(big.findControl(14))->getText();
    };
    // Two blocks are 1024 frames, which covers a 10 ms fade at rates up to 102,400 frames a
    // second. The voices of released keys are therefore gone before they are counted.
    const auto render = [&](int32_t blocks) {
        std::vector<float> left(kFrames), right(kFrames);
        for (int32_t block = 0; block < blocks; ++block) {
            float* outputs[128] = {left.data(), right.data()};
            engine->ProcessBlock(outputs, kFrames);
        }
    };
    // The four keys are queued together and sound one voice apiece, since the instrument has a
    // single zone. Releasing key 71 alone then has to leave three.
    for (const uint8_t key : {60, 64, 67, 71}) engine->QueueMidiEvent(0x90, key, 100, 0, 0);
    render(2);
    EXPECT_EQ(shown(), "4");
    engine->QueueMidiEvent(0x80, 71, 0, 0, 0);
    // Past the release's 10 ms fade.
    render(2);
    EXPECT_EQ(shown(), "3");
    for (const uint8_t key : {60, 64, 67}) engine->QueueMidiEvent(0x80, key, 0, 0, 0);
    render(2);
    EXPECT_EQ(shown(), "0");
}

TEST_F(InstHeaderTest, TheNameEditRenamesTheAuxSwitchShowsTheStripAndTheEditSwitchOpensTheInstrument)
{
    InstHeaderBig& big = BuildBig();
    auto* name = dynamic_cast<VUX::TextEditControl*>(big.findControl(6));
    // Building the engine may have marked the program, so the flag is cleared before the check
    // that committing an equal name does not set it.
    program->modified = 0;
    // The click opens the edit; setText and commit then stand for typing and Return. Both renames
    // go this way, so the header's own handling of the commit is what is tested.
    ClickControl(big, 6);
    name->setText(program->name);
    name->commit();
    EXPECT_EQ(program->modified, 0) << "the same name again changes nothing";
    ClickControl(big, 6);
    name->setText("Upright");
    name->commit();
    EXPECT_EQ(program->name, "Upright");
    // A rename is kept only by a save: quitting asks about it.
    EXPECT_EQ(program->modified, 1);
    // Asked with -1, the engine answers for the rack as a whole and not for one slot, so a changed
    // name alone is enough to make it count as modified.
    EXPECT_TRUE(engine->IsProgramModified(-1));

    ClickControl(big, InstHeaderBig::kAuxSendsId);
    EXPECT_EQ(engine->GetRack()->GetSlot(0)->auxSendsVisible, 1);
    ClickControl(big, InstHeaderBig::kAuxSendsId);
    EXPECT_EQ(engine->GetRack()->GetSlot(0)->auxSendsVisible, 0);

    ClickControl(big, 1);
    EXPECT_EQ(engine->GetEditedProgram(), 0);
    // The click does its work and the switch drops back to 0. It lights only once a refresh finds
    // that the edited program is this one, so the lamp follows the engine and not the click.
    EXPECT_EQ(State(big, 1), 0) << "the switch springs back";
    big.RefreshFromEngine();
    EXPECT_EQ(State(big, 1), 1) << "lit while its instrument is edited";
    // Closing goes through the switch's off state. Setting 0 by hand and sending the change event
    // ends editing, and the engine then reports -1 for no edited program.
    dynamic_cast<VUX::SwitchControl*>(big.findControl(1))->setState(0);
    big.onControlEvent(1, VUX::ControlNotice::kValueChanged, nullptr);
    EXPECT_EQ(engine->GetEditedProgram(), -1);
}

// The host asks for the instrument's name on its own thread while the header
// renames it: every name it reads is whole, one given or the one before.
TEST_F(InstHeaderTest, TheHostReadsTheNameOnItsThreadWhileTheHeaderRenamesIt)
{
    InstHeaderBig& big = BuildBig();
    auto* name = dynamic_cast<VUX::TextEditControl*>(big.findControl(InstHeaderBig::kNameEditId));
    ASSERT_NE(name, nullptr);
    // Long enough that a copy of one while it is replaced would tear.
    const std::vector<std::string> names = {"Grand", std::string(200, 'u') + " Upright", std::string(90, 'e') + " EP"};
    // The flag and both counters are shared between the two threads, so they are atomic. The list
    // of names is only read once the thread runs and needs no lock.
    std::atomic<bool> done{false};
    std::atomic<int32_t> torn{0};
    std::atomic<int32_t> reads{0};
    // The thread only counts what it sees and leaves the judging to the test's own thread after
    // the join. A read is torn when it equals none of the given names.
    std::thread host([&] {
        std::string read;
        while (!done.load()) {
            engine->getProgramName(0, read);
            if (std::find(names.begin(), names.end(), read) == names.end()) ++torn;
            ++reads;
        }
    });
    // The fixture's own name "Grand" is in the list too, so reads made before the first rename
    // also count as whole. The lengths differ widely, 5, 208 and 93 characters, so the text keeps
    // changing size.
    for (int32_t i = 0; i < 300; ++i) {
        ClickControl(big, InstHeaderBig::kNameEditId);
        name->setText(names[size_t(i) % names.size()]);
        name->commit();
    }
    // The host thread has had its turn before the renames stop counting.
    while (reads.load() < 10) std::this_thread::yield();
    // The thread uses locals of this test by reference, so it must have ended before they go.
    // Joining first also makes the torn count final when it is read.
    done = true;
    host.join();
    EXPECT_EQ(torn.load(), 0);
    std::string last;
    engine->getProgramName(0, last);
    // The last round has i = 299, and 299 % 3 = 2, so the third name has to be the one left. Both
    // the engine's reader and the program itself must give it.
    EXPECT_EQ(last, names[299 % names.size()]);
    EXPECT_EQ(program->name, last);
}

// A bank in slot 1 with instruments at entries 0 and 2.
TEST_F(InstHeaderTest, BankHeadersShowTheCurrentEntryAndStepOverEmptyOnes)
{
    BBank& rack = *engine->GetRack();
    rack.MakeBankSlot(1);
    for (const int32_t entry : {0, 2}) {
        // A bank's members are addressed as slot × 128 + entry, so in slot 1 entries 0 and 2 are
        // programs 128 and 130. Entry 1 stays empty for the stepping below to pass over.
        BProgram* member = rack.CreateProgram(128 + entry);
        ASSERT_NE(member, nullptr);
        member->name = entry == 0 ? "First" : "Third";
    }
    for (const bool minimised : {false, true}) {
        rack.GetSlot(1)->smallRackUnit = minimised ? 1 : 0;
        // The first pass ends on entry 1, so the second has to be put back to 0 before its header
        // is built. The old controls are deleted for the same reason as elsewhere: id 16 is used
        // again.
        engine->SetBankEntry(1, 0);
        holder_.deleteAllControls();
        InstHeaderBase* header = Build(1);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->GetProgramIndex(), 128);
        EXPECT_EQ(dynamic_cast<InstContainerSmall*>(header) != nullptr, minimised);
        // The full and the small bank header have their own ids for the entry label, while the
        // name edit and the two step buttons share theirs. The rest of the loop can therefore
        // serve both.
        const int32_t numberId = minimised ? InstContainerSmall::kEntryLabelId : InstContainer::kEntryLabelId;
        const auto number = [&] { return dynamic_cast<VUX::LabelControl*>(header->findControl(numberId))->getText(); };
        const auto name = [&] { return dynamic_cast<VUX::TextEditControl*>(header->findControl(6))->getText(); };
        EXPECT_EQ(number(), "001");
        EXPECT_EQ(name(), "First");
        // Button 40 steps down and 41 up, without wrapping: at entry 0 the one does nothing, and
        // at 2, the last used entry, the other does nothing.
        ClickControl(*header, 40);
        EXPECT_EQ(engine->GetBankEntry(1), 0) << "nothing below entry 0";
        ClickControl(*header, 41);
        EXPECT_EQ(engine->GetBankEntry(1), 2) << "the empty entry is skipped";
        ClickControl(*header, 41);
        EXPECT_EQ(engine->GetBankEntry(1), 2) << "nothing used above";
        // The label counts from 1 with three digits, so entry 0 reads "001" and entry 2 reads
        // "003". The refresh is needed for the header to show the entry stepped to.
        header->RefreshFromEngine();
        EXPECT_EQ(number(), "003");
        EXPECT_EQ(name(), "Third");
        // Stepping cannot land on an empty entry, but the engine can be set to one directly. The
        // header then shows "-" instead of a name.
        engine->SetBankEntry(1, 1);
        header->RefreshFromEngine();
        EXPECT_EQ(name(), "-");
        // The bank's own volume, not an instrument's.
        EXPECT_EQ(dynamic_cast<ComboFader*>(header->findControl(100))->parameterId, 422);
    }
}

// Outputs 1 to 4 serve aux channels 3, 0, 1 and 2: each fader's drag is
// heard on its aux output at the level its dB text says, the others silent.
TEST_F(InstHeaderTest, EachAuxFaderSetsTheLevelHeardOnItsAuxOutput)
{
    BOutputConfiguration& outputs = engine->GetRack()->GetOutputConfiguration();
    // The order is deliberately mixed, so that code taking output b for aux b - 1 fails. Aux 0
    // lies on output 2, for example, and aux 3 on output 1.
    const int32_t auxOfOutput[4] = {3, 0, 1, 2};
    for (int32_t b = 1; b <= 4; ++b) {
        outputs.partitions[b].numChannels = 2;
        outputs.partitions[b].auxIdx = auxOfOutput[b - 1];
        outputs.partitions[b].name = "Aux" + std::to_string(b);
    }
    // The outputs were changed after the engine was built, so rendering is prepared again before
    // any block is asked for; 0 is its success result.
    ASSERT_EQ(engine->PrepareRender(), 0);
    // The strip belongs to holder_ once it is added and goes with the other controls in TearDown.
    // The form id and the slot are set before that, as the module is made when the strip joins the
    // form.
    auto* strip = new InstAuxLevelsSubFormControl();
    strip->setId(48);
    strip->setFormId(InstAuxLevelsModule::kFormId);
    strip->SetSlot(0);
    strip->setRect({0, 0, 633, 56});
    host_.BeginModuleCreation();
    holder_.addControl(strip);
    host_.EndModuleCreation();
    InstAuxLevelsModule* module = strip->GetModule();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetProgramIndex(), 0);
    module->RefreshFromEngine();
    // Label 1 + k names the output that serves aux k and not the k-th output. Aux 0 is on output
    // 2, so label 1 reads "Aux2".
    const auto name = [&](int32_t k) {
        return dynamic_cast<VUX::LabelControl*>(module->findControl(1 + k))->getText();
    };
    EXPECT_EQ(name(0), "Aux2");
    EXPECT_EQ(name(3), "Aux1");

    // A different drag distance per aux gives different levels, so a fader wired to the wrong aux
    // cannot pass by chance.
    const struct {
        int32_t aux;
        int32_t dragTo;
    } cases[] = {{0, 60}, {1, 100}, {2, 125}, {3, 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aux);
        auto* fader = dynamic_cast<ComboFader*>(module->findControl(100 + c.aux));
        ASSERT_NE(fader, nullptr);
        EXPECT_EQ(fader->parameterId, 425 + c.aux);
        const OV::GP::Rect& rect = fader->getRect();
        const int32_t y = (rect.top + rect.bottom) / 2;
        // The press is 2 pixels into the fader, and the release sets the level. The level is then
        // read back as text, the same dB figure a user would see, and the measured sound is held
        // against it.
        UIA::MouseButtonRecord down{rect.left + 2, y, 0, UIA::kLeftButton, UIA::kButtonDown};
        manager_.handleEvent(UIA::WindowEvent::kMouseButton, &down);
        UIA::MouseMoveRecord move{rect.left + c.dragTo, y, 0};
        manager_.handleEvent(UIA::WindowEvent::kMouseMove, &move);
        UIA::MouseButtonRecord up{rect.left + c.dragTo, y, 0, UIA::kLeftButton, UIA::kButtonUp};
        manager_.handleEvent(UIA::WindowEvent::kMouseButton, &up);
        BParameterCell cell;
        engine->GetEngineParameter(&cell, 0, 425 + c.aux, kValueText, -1, -1, -1);
        const double shownDb = std::atof(cell.GetText());

        // A steady note, rendered in blocks of 441 frames; the peak of the last block.
        engine->QueueMidiEvent(0x90, 60, 100, 0, 0);
        // Ten channels are five stereo outputs: the main one on 0 and 1, and output b on 2b and 2b
        // + 1. That is why the peak of output b is taken from channel 2 × b.
        std::vector<std::vector<float>> channels(10, std::vector<float>(441));
        float* pointers[128] = {};
        for (int32_t h = 0; h < 10; ++h) pointers[h] = channels[h].data();
        // The buffers are overwritten by each block, so the peak comes from the sixth, once the
        // note and the level have settled.
        for (int32_t block = 0; block < 6; ++block) engine->ProcessBlock(pointers, 441);
        // The note-off is queued here but takes effect only with the blocks rendered at the end of
        // the loop. The levels below are read from buffers filled while the note was held.
        engine->QueueMidiEvent(0x80, 60, 0, 0, 0);
        const auto peak = [&](int32_t h) {
            float p = 0.0f;
            for (const float v : channels[h]) p = std::max(p, std::fabs(v));
            return p;
        };
        const float main = peak(0);
        ASSERT_GT(main, 0.1f);
        for (int32_t b = 1; b <= 4; ++b) {
            const float heard = peak(2 * b);
            // Outputs of the other aux channels must be exactly silent, which holds only because
            // each case sets its own send level back to zero at the end.
            if (auxOfOutput[b - 1] != c.aux) {
                EXPECT_EQ(heard, 0.0f) << "output " << b;
                continue;
            }
            ASSERT_GT(heard, 0.0f);
            // The text shows tenths of a dB, cut rather than rounded.
            EXPECT_NEAR(20.0 * std::log10(heard / main), shownDb, 0.1) << cell.GetText();
        }
        for (int32_t block = 0; block < 200; ++block) engine->ProcessBlock(pointers, 441);
        // Back to silence for the next case.
        engine->GetRack()->slotSendLevels[0][c.aux] = 0.0f;
    }
}

TEST_F(InstHeaderTest, ClosingAsksAboutUnsavedChangesAndOnlyNoEmptiesTheSlot)
{
    std::vector<std::string> asked;
    // The handler reads this variable by reference, so each step below can choose the next answer
    // by setting it, without installing another handler.
    int32_t answer = OV::GP::kButtonCancel;
    OV::GP::setMessageBoxHandler([&](std::string_view text, int32_t buttons, int32_t defaultButton, int32_t, const char*) {
        asked.emplace_back(text);
        EXPECT_EQ(buttons, OV::GP::kButtonsYesNoCancel);
        EXPECT_EQ(defaultButton, OV::GP::kButtonYes);
        return answer;
    });
    InstHeaderBig& big = BuildBig();
    program->modified = 1;
    // Cancel and Yes both leave the slot filled after the click, so neither answer may be taken as
    // leave to drop the instrument. Each click asks again, hence two questions.
    for (const int32_t keeping : {OV::GP::kButtonCancel, OV::GP::kButtonYes}) {
        answer = keeping;
        ClickControl(big, 10);
        EXPECT_TRUE(engine->IsProgramSlotUsed(0)) << "answer " << keeping;
    }
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "Save changes to instrument?");
    // Both flags are set just before the slot is emptied, so the checks below show that closing
    // clears them and not that they were clear anyway.
    engine->SetSlotSolo(0, true);
    engine->SetSlotMute(0, true);
    answer = OV::GP::kButtonNo;
    ClickControl(big, 10);
    OV::GP::setMessageBoxHandler(nullptr);
    EXPECT_FALSE(engine->IsProgramSlotUsed(0));
    // The instrument went with its zones.
    program = nullptr;
    // Both start as true, so the false expected for mute below has to come from the engine.
    bool solo = true;
    bool mute = true;
    engine->GetSlotSoloMute(0, solo, mute);
    EXPECT_FALSE(mute);
    // A solo left behind would keep every other slot silent.
    EXPECT_EQ(engine->GetRack()->slotFlags[0][BBank::kSlotSolo], 0) << "the slot's solo is cleared";
    EXPECT_EQ(engine->GetRack()->slotFlags[0][BBank::kSlotMute], 0) << "the slot's mute is cleared";
    ASSERT_FALSE(host_.QueuedNotifications().empty());
    EXPECT_EQ(host_.QueuedNotifications().front().entry.id, -1);
}

TEST_F(InstHeaderTest, ClosingAnUnchangedInstrumentAsksNothing)
{
    int32_t asked = 0;
    OV::GP::setMessageBoxHandler([&](std::string_view, int32_t, int32_t, int32_t, const char*) {
        ++asked;
        return int32_t(OV::GP::kButtonCancel);
    });
    InstHeaderBig& big = BuildBig();
    // Closes through the header's method and not through its button. Had it asked, the handler's
    // Cancel would have kept the slot filled, so the check of the slot below guards the same rule
    // a second time.
    big.DeleteModule();
    OV::GP::setMessageBoxHandler(nullptr);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(engine->IsProgramSlotUsed(0));
    // The program went with its slot, so the fixture's pointer is cleared and nothing later can
    // use it.
    program = nullptr;
}

TEST_F(InstHeaderTest, TheFrameShowsItsBackgroundAndHidesTheProgressBar)
{
    Build();
    auto* control = dynamic_cast<InstHeaderBaseSFC*>(holder_.findControl(16));
    auto* frame = dynamic_cast<InstHeaderForm*>(control->getSubForm());
    ASSERT_NE(frame, nullptr);
    // The expected rectangle is taken from the frame's own size, so the check holds whatever
    // height the frame has at rest.
    const OV::GP::Rect& background = frame->findControl(InstHeaderForm::kBackgroundLabelId)->getRect();
    EXPECT_EQ(background, (OV::GP::Rect{0, 0, frame->getSize().width, frame->getSize().height}));
    EXPECT_FALSE(frame->findControl(InstHeaderForm::kProgressTrackId)->isVisible());
    EXPECT_FALSE(frame->findControl(InstHeaderForm::kProgressFillId)->isVisible());
    EXPECT_EQ(frame->GetProgressFullWidth(), 633);
}

// The snapshot bar of the full header over real snapshot files in the user
// folder of a test home, the instrument saved beside them.
class SnapshotBarTest : public InstHeaderTest {
protected:
    void SetUp() override
    {
        InstHeaderTest::SetUp();
        // Snapshots are filed under the instrument's file name, so the program needs a path to a
        // saved file. Its contents do not matter to these tests.
        const std::filesystem::path file = instruments_.path() / "Grand.qzi";
        std::ofstream(file) << "instrument";
        program->filePath = BPath::FromFileSystemPath(file);
        // Records each question and takes the answers in order from the queue, falling back to OK
        // when it is empty. Tests load answers_ just before the step that asks, so a question too
        // many gets OK and still shows in asked_.
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            asked_.emplace_back(text);
            if (answers_.empty()) return int32_t{OV::GP::kButtonOK};
            const int32_t answer = answers_.front();
            answers_.pop_front();
            return answer;
        });
    }
    // The handler refers to this fixture, so it is removed first; a message raised while the
    // headers are taken down could otherwise still call it.
    void TearDown() override
    {
        OV::GP::setMessageBoxHandler(nullptr);
        InstHeaderTest::TearDown();
    }

    // Builds the full header and opens its snapshot view by a click. The bar lives inside the
    // header, so both the returned reference and header_ are good only until holder_'s controls
    // are deleted or rebuilt.
    InstSnapshotForm& OpenBar()
    {
        InstHeaderBig& big = BuildBig();
        ClickControl(big, InstHeaderBig::kSnapshotViewId);
        InstSnapshotForm* bar = big.GetSnapshotBar();
        EXPECT_NE(bar, nullptr);
        header_ = &big;
        return *bar;
    }
    std::vector<std::string> Titles(const InstSnapshotForm& bar) const
    {
        std::vector<std::string> titles;
        for (const BPath& path : bar.GetSnapshotList()) titles.push_back(path.GetBaseName());
        return titles;
    }
    // A click on a control of the bar, which sits inside the header.
    void ClickBar(InstSnapshotForm& bar, int32_t id)
    {
        // The rectangle is relative to the bar, which is nested in the header. The middle is
        // converted to window coordinates and the window position of holder_ taken off again,
        // because Click expects a point relative to holder_.
        const OV::GP::Rect& rect = bar.findControl(id)->getRect();
        OV::GP::Point at{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        bar.formPointToWindow(at);
        OV::GP::Point origin{0, 0};
        holder_.formPointToWindow(origin);
        Click(at.x - origin.x, at.y - origin.y);
    }
    std::filesystem::path UserFolder()
    {
        // A folder path may end in a separator, and its last component is then empty. Taking the
        // parent strips that: "a/Grand/" becomes "a/Grand", so parent_path then gives the folder
        // above and not the same one again.
        std::filesystem::path folder = program->GetSnapshot().GetUserFolder().ToFileSystemPath();
        return folder.has_filename() ? folder : folder.parent_path();
    }
    std::string NameShown(const InstSnapshotForm& bar) const
    {
        return dynamic_cast<const VUX::TextEditControl*>(bar.findControl(InstSnapshotForm::kNameId))->getText();
    }

    // As members these exist before SetUp runs, so the test home is already in place when the
    // engine is built, and the instrument's folder when the file is written.
    FolderTestEnvironment home_;
    testing_support::TempFolder instruments_;
    std::vector<std::string> asked_;
    std::deque<int32_t> answers_;
    InstHeaderBig* header_ = nullptr;
};

TEST_F(SnapshotBarTest, TheSnapshotSwitchShowsTheBarInPlaceOfTheMenusAndTheInstrumentKeepsTheChoice)
{
    InstSnapshotForm& bar = OpenBar();
    EXPECT_TRUE(Shown(*header_, InstHeaderBig::kSnapshotBarId));
    for (const int32_t id : {17, 23, 14, 49, 24, 60}) EXPECT_FALSE(Shown(*header_, id)) << id;
    // The chosen view is kept in the program and not in the header, so it survives the header
    // being rebuilt. The last step proves that by setting the value and building a fresh header.
    EXPECT_EQ(program->headerView, 1);
    EXPECT_EQ(NameShown(bar), "No snapshot loaded");
    ClickControl(*header_, InstHeaderBig::kInfoViewId);
    EXPECT_FALSE(Shown(*header_, InstHeaderBig::kSnapshotBarId));
    for (const int32_t id : {17, 23, 14, 49, 60}) EXPECT_TRUE(Shown(*header_, id)) << id;
    EXPECT_EQ(program->headerView, 0);
    // A rebuilt rack shows what the instrument holds.
    program->headerView = 1;
    // This destroys the header and its bar, so bar and header_ must not be used from here on; the
    // new header has its own reference.
    holder_.deleteAllControls();
    InstHeaderBig& rebuilt = BuildBig();
    EXPECT_TRUE(Shown(rebuilt, InstHeaderBig::kSnapshotBarId));
}

// Named as the save dialog names them (its Cancel is the dialog's own test).
TEST_F(SnapshotBarTest, UserSnapshotsAreListedFlatStepRoundTheEndsAndDeletingTheLastSelectsTheFirst)
{
    InstSnapshotForm& bar = OpenBar();
    for (const char* typed : {"Warm", "Bright", "Dark"}) {
        ASSERT_TRUE(bar.SaveSnapshotNamed(typed));
        EXPECT_EQ(program->currentSnapshotName, typed);
    }
    Ticks(1);
    EXPECT_EQ(NameShown(bar), "Dark");

    // The list is sorted by name and not by the order of saving. With no factory snapshots the
    // first user index is 0, and Dark, saved last and therefore current, is selected at index 1.
    EXPECT_EQ(Titles(bar), (std::vector<std::string>{"Bright", "Dark", "Warm"}));
    EXPECT_EQ(bar.GetFirstUserIndex(), 0);
    EXPECT_EQ(bar.GetSelectedIndex(), 1) << "the current snapshot is the selected one";
    auto* menu = dynamic_cast<ButtonMenuControl2*>(bar.findControl(InstSnapshotForm::kMenuId));
    // The entry ids in the menu are the indexes of the list. A path of length 1 means that the
    // entry lies at the top level, with no sub-menus when there are user snapshots alone.
    for (int32_t index = 0; index < 3; ++index) {
        VUX::DETAIL::MenuPath path;
        ASSERT_TRUE(findEntryPathById(menu->getMenu(), index, path));
        EXPECT_EQ(path.size(), 1u) << "listed flat";
    }

    const struct {
        int32_t control;
        const char* loaded;
    } steps[] = {{41, "Warm"}, {41, "Bright"}, {40, "Warm"}, {40, "Dark"}, {41, "Warm"}};
    // Starting on Dark at index 1, button 41 goes to Warm (2) and round to Bright (0); 40 goes
    // back round to Warm and on to Dark; 41 ends on Warm. The walk must end there, since the
    // deletion below is about the last entry.
    for (const auto& step : steps) {
        ClickBar(bar, step.control);
        EXPECT_EQ(program->currentSnapshotName, step.loaded) << step.control;
        EXPECT_EQ(NameShown(bar), step.loaded);
    }

    answers_ = {OV::GP::kButtonNo};
    ClickBar(bar, InstSnapshotForm::kDeleteId);
    EXPECT_TRUE(std::filesystem::exists(UserFolder() / "Warm.qzsn")) << "No keeps it";
    answers_ = {OV::GP::kButtonYes};
    ClickBar(bar, InstSnapshotForm::kDeleteId);
    ASSERT_EQ(asked_.size(), 2u);
    EXPECT_EQ(asked_[1], "Do you want to delete the snapshot \"Warm\" ?");
    EXPECT_FALSE(std::filesystem::exists(UserFolder() / "Warm.qzsn"));
    EXPECT_EQ(Titles(bar), (std::vector<std::string>{"Bright", "Dark"}));
    // Warm was at index 2, the end of the list, so nothing moves up into its place. The selection
    // goes to index 0 and that snapshot is loaded as well, so the bar and the program agree.
    EXPECT_EQ(bar.GetSelectedIndex(), 0);
    EXPECT_EQ(program->currentSnapshotName, "Bright") << "the first user snapshot is loaded";
}

// A library's factory folder holds a ".QZSN" file beside one that is not a
// snapshot; with user snapshots too, the menu has "Factory" and "User".
TEST_F(SnapshotBarTest, FactorySnapshotsComeFirstAndCannotBeDeleted)
{
    // The library registry is shared by the whole process, so it is refreshed before the test's
    // own library is added and cleared at the end, where other tests would otherwise find that
    // library.
    RefreshLibraryRegistry(true);
    const std::filesystem::path library = instruments_.path() / "Library";
    ASSERT_TRUE(AddUserLibrary(0x0107, "", "Keys", BPath::FromFileSystemPath(library, true)));
    // The program has to carry the same id as the library added above and be marked as having
    // factory snapshots for the bar to look in the library's folder.
    program->libraryID = 0x0107;
    program->factorySnapshots = 1;
    InstSnapshotForm& bar = OpenBar();
    // Saving one gives a user snapshot for the second part of the list and also a real file to
    // copy into the factory folder.
    ASSERT_TRUE(bar.SaveSnapshotNamed("Mine"));
    const std::filesystem::path factory = library / "Snapshots" / "Grand";
    std::filesystem::create_directories(factory / "Deeper");
    std::filesystem::copy_file(UserFolder() / "Mine.qzsn", factory / "Stage.QZSN");
    std::filesystem::copy_file(UserFolder() / "Mine.qzsn", factory / "Deeper" / "Soft.qzsn");
    std::ofstream(factory / "readme.txt") << "not a snapshot";
    // The files were copied behind the bar's back, so the list has to be rebuilt by hand. The
    // sub-folder's Soft then comes first, then Stage from the folder itself, then the user's Mine,
    // while the text file is left out.
    bar.RebuildSnapshotList();
    EXPECT_EQ(Titles(bar), (std::vector<std::string>{"Soft", "Stage", "Mine"}));
    EXPECT_EQ(bar.GetFirstUserIndex(), 2);
    auto* menu = dynamic_cast<ButtonMenuControl2*>(bar.findControl(InstSnapshotForm::kMenuId));
    // Stage after the sub-menu Deeper in Factory; Mine in User.
    VUX::DETAIL::MenuPath stage;
    ASSERT_TRUE(findEntryPathById(menu->getMenu(), 1, stage));
    // The path {0, 1} reads as the first top-level entry, Factory, and the second place in it,
    // after the sub-menu Deeper. Mine is at {1, 0}: User, first place. The ids still run on
    // through both parts.
    EXPECT_EQ(stage, (VUX::DETAIL::MenuPath{0, 1}));
    VUX::DETAIL::MenuPath mine;
    ASSERT_TRUE(findEntryPathById(menu->getMenu(), 2, mine));
    EXPECT_EQ(mine, (VUX::DETAIL::MenuPath{1, 0}));

    bar.SelectSnapshot(1);
    EXPECT_EQ(program->currentSnapshotName, "Stage");
    // Stage lies below the first user index of 2, so the deletion is refused with a message that
    // asks nothing, and the file stays.
    ClickBar(bar, InstSnapshotForm::kDeleteId);
    EXPECT_EQ(asked_.back(), "Can not delete. No User-Snapshot selected!");
    EXPECT_TRUE(std::filesystem::exists(factory / "Stage.QZSN"));
    ClearLibraryRegistry();
}

TEST_F(SnapshotBarTest, ANameStaysAPlainFileInTheUserFolderAndAnExistingOneIsReplacedOnlyOnYes)
{
    InstSnapshotForm& bar = OpenBar();
    const struct {
        const char* typed;
        const char* file; // null: nothing saved
    } cases[] = {{"", nullptr}, {"/", nullptr}, {"..", nullptr}, {"a/b", "a_b"}, {"../up", "___up"}, {"x.qzi", "x_qzi"}};
    // Slashes and dots become underscores: "a/b" gives "a_b", and "../up" gives "___up", one
    // underscore for each of the three characters. A name made up of nothing else, such as "/" or
    // "..", is refused like an empty one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        asked_.clear();
        EXPECT_EQ(bar.SaveSnapshotNamed(c.typed), c.file != nullptr);
        if (c.file == nullptr) {
            EXPECT_EQ(asked_, std::vector<std::string>{"Please enter a name for the snapshot."});
            continue;
        }
        EXPECT_TRUE(std::filesystem::exists(UserFolder() / (std::string(c.file) + ".qzsn")));
    }
    // Nothing beside the user folder.
    std::vector<std::string> around;
    // The folder above the user folder is listed, because that is where "../up" would have landed
    // had the name been used as a path.
    for (const auto& entry : std::filesystem::directory_iterator(UserFolder().parent_path()))
        around.push_back(entry.path().filename().string());
    EXPECT_EQ(around, std::vector<std::string>{"Grand"});

    const std::filesystem::path file = UserFolder() / "a_b.qzsn";
    // Cutting the file to 10 bytes marks it: after No it is still 10 bytes long, and after Yes it
    // is longer, as a full snapshot has been written over it.
    std::filesystem::resize_file(file, 10);
    asked_.clear();
    answers_ = {OV::GP::kButtonNo};
    EXPECT_FALSE(bar.SaveSnapshotNamed("a_b"));
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0], "The snapshot \"a_b\" already exists. Do you want to replace it?");
    EXPECT_EQ(std::filesystem::file_size(file), 10u) << "kept";
    answers_ = {OV::GP::kButtonYes};
    EXPECT_TRUE(bar.SaveSnapshotNamed("a_b"));
    EXPECT_GT(std::filesystem::file_size(file), 10u);
}

TEST_F(SnapshotBarTest, AnInstrumentNeverSavedAsksFirstAndNoSavesNothing)
{
    // Both paths are cleared, so that the program has no file to fall back on and counts as never
    // saved.
    program->filePath = BPath();
    program->sourceFile = BPath();
    InstSnapshotForm& bar = OpenBar();
    answers_ = {OV::GP::kButtonNo};
    EXPECT_FALSE(bar.SaveSnapshotNamed("First"));
    EXPECT_EQ(asked_, std::vector<std::string>{"Snapshots are not available yet. Would you like to save the QZI now?"});
    // Declining must leave no trace on disk, not even an empty snapshot folder.
    EXPECT_FALSE(std::filesystem::exists(UserFolder()));
}

// Two samples of three in memory: the bar shows two thirds; at 0.99 and
// from 1 on, or below 0.01, it is hidden.
TEST_F(InstHeaderTest, TheProgressBarFollowsTheSamplesInMemoryWhileTheyLoad)
{
    // Together with the fixture's own zone this makes three zones with a sample each, so every
    // sample is a third of the progress.
    BZone* second = program->GetZone(program->AddZone(0));
    second->SetSample(&PlainSample(sample_signals::Constant(4800, 0.25f)));
    BZone* third = program->GetZone(program->AddZone(0));
    third->SetSample(&PlainSample(sample_signals::Constant(4800, 0.125f)));
    Build();
    auto* frame = dynamic_cast<InstHeaderForm*>(dynamic_cast<InstHeaderBaseSFC*>(holder_.findControl(16))->getSubForm());
    ASSERT_NE(frame, nullptr);
    const VUX::Control* track = frame->findControl(InstHeaderForm::kProgressTrackId);
    const VUX::Control* fill = frame->findControl(InstHeaderForm::kProgressFillId);
    // Marks one sample as not in memory, without any real loading. The frame counts samples at its
    // next tick and finds 2 of 3.
    third->GetSample()->WithdrawDataResident();
    Ticks(1);
    EXPECT_TRUE(track->isVisible());
    EXPECT_TRUE(fill->isVisible());
    EXPECT_EQ(fill->getRect().width(), 422) << "round(2/3 of 633)";
    third->GetSample()->MarkDataResident();
    Ticks(1);
    EXPECT_FALSE(fill->isVisible()) << "all in memory";
    const struct {
        float fraction;
        bool shown;
        int32_t width;
    } cases[] = {{0.5f, true, 317}, {0.99f, false, 0}, {0.005f, false, 0}, {0.01f, true, 6}};
    // The widths are rounded: 0.5 × 633 = 316.5 gives 317, and 0.01 × 633 = 6.33 gives 6. The
    // lower limit of 0.01 still shows the bar, while the upper one of 0.99 already hides it.
    for (const auto& c : cases) {
        frame->ShowLoadingProgress(c.fraction);
        EXPECT_EQ(fill->isVisible(), c.shown) << c.fraction;
        EXPECT_EQ(track->isVisible(), c.shown) << c.fraction;
        // A hidden bar keeps whatever width it last had, so the width counts only while it is
        // shown.
        if (c.shown) {
            EXPECT_EQ(fill->getRect().width(), c.width) << c.fraction;
        }
    }
}

// Both headers as a person sees them, on a canvas of their own size.
// The small header is drawn muted: its M shows the toggles' lit frame.
TEST_F(InstHeaderTest, LookOfTheFullAndTheSmallHeader)
{
    program->name = "Example Piano";
    for (const bool minimised : {false, true}) {
        // The flag is read when the header is created, so it is set before the old control is
        // deleted and the next one built. A later change would not turn one form into the other.
        engine->GetRack()->GetSlot(0)->smallRackUnit = minimised ? 1 : 0;
        engine->SetSlotMute(0, minimised);
        holder_.deleteAllControls();
        InstHeaderBase* header = Build();
        ASSERT_NE(header, nullptr);
        // Lamps and read-outs are filled on ticks. Running the same number before each picture
        // keeps the golden comparison repeatable.
        Ticks(4);
        const UIA::Size size = header->getSize();
        UIA::Picture canvas;
        PaintOnto(canvas, *header, 0xFF000000);
        testing_support::expectMatchesGoldenPicture(
            canvas.pixels(), size.width, size.height, testing_support::besideProgramText(TESSARO_APP_TEST_DATA),
            minimised ? "inst_header_small" : "inst_header_full", "tessaroapp_tests", 0);
    }
}

// A name's descenders show whole in both headers, at rest and while it is
// edited: the lowest ink of "gy" lies two rows and more below that of "mu".
TEST_F(InstHeaderTest, NamesKeepTheirDescendersAtRestAndWhileEdited)
{
    const auto lowestInk = [&](const std::string& name, bool edited) {
        // An edit still open on the last header ends as that header goes.
        holder_.deleteAllControls();
        // The name is set before the header is built, so it shows without an edit. In the edited
        // case the same text is put in again with the edit open, which is drawn by a different
        // state of the control.
        program->name = name;
        InstHeaderBase* header = Build();
        if (header == nullptr) return -1;
        auto* edit = dynamic_cast<VUX::TextEditControl*>(header->findControl(6));
        if (edit == nullptr) return -1;
        if (edited) {
            ClickControl(*header, 6);
            edit->setText(name);
        }
        const UIA::Size size = header->getSize();
        UIA::Picture canvas;
        // A white background is needed here, because the search below looks for dark pixels and
        // would hit at once on a black one.
        PaintOnto(canvas, *header, 0xFFFFFFFF);
        // The first two letters only: the caret stands after the last.
        const OV::GP::Rect rect = edit->getRect();
        // The rows are searched from the bottom up, so the first dark pixel found is on the lowest
        // row with ink. The result is a row in the header's coordinates, or -1 if there is none.
        for (int32_t y = rect.bottom - 1; y >= rect.top; --y)
            for (int32_t x = rect.left; x < rect.left + 20; ++x) {
                const uint32_t pixel = canvas.pixels()[y * size.width + x];
                // A pixel counts as ink when its red, green and blue add up to less than 288, an
                // average below 96. Lighter edge pixels from smoothing are passed over.
                if (((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF) < 3 * 96) return y;
            }
        return -1;
    };
    for (const bool minimised : {false, true})
        for (const bool edited : {false, true}) {
            engine->GetRack()->GetSlot(0)->smallRackUnit = minimised ? 1 : 0;
            const int32_t plain = lowestInk("music", edited);
            const int32_t descending = lowestInk("gypsy", edited);
            // No ink gives -1, and the comparison below would then pass with almost any result. So
            // the plain name has to be found first.
            ASSERT_GE(plain, 0) << "minimised " << minimised << ", edited " << edited;
            EXPECT_GE(descending, plain + 2) << "minimised " << minimised << ", edited " << edited;
        }
}

// The snapshot bar in place of the routing and read-outs, naming the
// snapshot just saved.
TEST_F(SnapshotBarTest, LookOfTheHeaderWithItsSnapshotBar)
{
    program->name = "Example Piano";
    InstSnapshotForm& bar = OpenBar();
    // The current snapshot's name shows in the bar, so one is saved under a fixed name to keep the
    // picture the same on each run.
    ASSERT_TRUE(bar.SaveSnapshotNamed("Warm Hall"));
    Ticks(4);
    ExpectLooksLike(*header_, "inst_header_snapshot");
}

// A bank with its table open: entry 3 current, entries 1 and 3 used.
TEST_F(InstHeaderTest, LookOfTheBankHeaderWithItsEntryTable)
{
    BBank& rack = *engine->GetRack();
    rack.MakeBankSlot(1);
    for (const int32_t entry : {0, 2}) {
        BProgram* member = rack.CreateProgram(128 + entry);
        ASSERT_NE(member, nullptr);
        member->name = entry == 0 ? "Upright" : "Felt Piano";
    }
    // The slot's open flag and the current entry are set before the header is built. Entries count
    // from 0 here, so 2 is the third row of the table.
    rack.GetSlot(1)->tableOpen = 1;
    engine->SetBankEntry(1, 2);
    auto* bank = dynamic_cast<InstContainer*>(Build(1));
    ASSERT_NE(bank, nullptr);
    bank->SetCollapsed(false);
    bank->RefreshFromEngine();
    Ticks(4);
    // The open table makes the bank header 220 high, more than the 68 of holder_. The picture is
    // still complete, as the canvas takes its size from the header.
    EXPECT_EQ(bank->getSize().height, 220);
    ExpectLooksLike(*bank, "bank_header_table");
}

// Two script slots whose scripts load views from the instrument's resources:
// the header frame grows by the view and its tab row, a tab per slot, the
// shown slot's on; a tab shows its slot's view, rebuilt once.
TEST_F(InstHeaderTest, ViewsOfTwoScriptSlotsShowUnderTheHeaderWithATabEach)
{
    testing_support::TempFolder resources;
    std::filesystem::create_directories(resources.path() / "performance_view");
    // Builds the text of a view file with one label. The height goes into the size, so the two
    // views can be told apart by how tall they make the frame, and the name serves both as the
    // control's id and as its text.
    const auto view = [](const char* label, int height) {
        return std::string(R"({"formatVersion": 0, "type": {"name": "UI", "version": 0}, "value": {"performanceView": {)") +
               R"("size": {"width": 633, "height": )" + std::to_string(height) +
               R"(}, "controls": [{"index": 4, "value": {"common": {"id": ")" + label +
               R"(", "position": {"x": 10, "y": 10}}, "text": {"string": ")" + label + R"("}}}]}}})";
    };
    resources.write("performance_view/first.qczp", view("first", 60));
    resources.write("performance_view/second.qczp", view("second", 80));
    // The scripts name the views without a folder or extension, so the program must know the
    // folder before they are compiled. The temporary folder stays until the test ends.
    program->resourceFolders.push_back(BPath::FromFileSystemPath(resources.path(), true));
    // Puts a text into a script slot and marks it as waiting to be applied. Nothing runs until
    // RecompileScripts is called, so several slots can be filled first.
    const auto apply = [&](int32_t slot, const std::string& text) {
        BParScript& params = *program->GetScriptSlot(slot);
        params.text = text.c_str();
        params.applyPending = true;
    };
    apply(1, "on init\nload_performance_view(\"first\")\nend on\n");
    apply(3, "on init\nload_performance_view(\"second\")\nend on\n");
    program->GetScriptSlot(3)->textA = "X";
    engine->RecompileScripts(0, false);
    // The mask has one bit per script slot. Slots 1 and 3 give 2 + 8 = 10, so a view that failed
    // to load is noticed here, before any header is built.
    ASSERT_EQ(program->GetPerfViewMask(), (1u << 1) | (1u << 3));

    // Room for the view below the header.
    manager_.resizeForm(&holder_, 633, 300);
    ASSERT_NE(Build(), nullptr);
    auto* host = dynamic_cast<InstHeaderBaseSFC*>(holder_.findControl(16));
    auto* frame = dynamic_cast<InstHeaderForm*>(host->getSubForm());
    ASSERT_NE(frame, nullptr);
    // The view panel is not made with the header but on a tick, once the instrument is found to
    // have a view.
    Ticks(1);
    PerfViewSubFormCtrl* place = frame->GetPerfViewHost();
    ASSERT_NE(place, nullptr);
    PerfViewModule* panel = place->GetModule();
    ASSERT_NE(panel, nullptr) << "built once the instrument has a view";
    EXPECT_EQ(panel->GetScriptSlot(), 1);
    // The tabs use a packed list of the slots that have views: place 0 is slot 1, place 1 is slot
    // 3, and -1 marks an unused place. A tab's number is therefore not its script slot.
    EXPECT_EQ(panel->GetListedSlot(0), 1);
    EXPECT_EQ(panel->GetListedSlot(1), 3);
    EXPECT_EQ(panel->GetListedSlot(2), -1);
    for (int32_t entry = 0; entry < 5; ++entry)
        EXPECT_EQ(panel->GetTab(entry)->isVisible(), entry < 2) << entry;
    EXPECT_EQ(panel->GetTab(0)->getState(), 1);
    EXPECT_EQ(panel->GetTab(1)->getState(), 0);
    EXPECT_EQ(panel->GetTab(1)->getText(), "Tab 2") << "a one-letter title is no tab text";
    // The host grows by the view's own height, 60, plus the tab row. The second view below adds 80
    // instead, so the change of height shows that the other view is really there.
    EXPECT_EQ(host->getRect().height(), InstHeaderForm::kHeaderHeight + 60 + PerfViewModule::kTabRowHeight);
    ExpectLooksLike(*frame, "inst-header-two-views");

    // The second tab, clicked where it shows.
    const int32_t rebuilds = panel->GetFullRebuildCount();
    // Both rectangles are copied and not held by reference, because the click makes the panel
    // rebuild and move its tabs. The tab's position is relative to the panel, so the panel's place
    // is added for the click.
    const OV::GP::Rect tab = panel->GetTab(1)->getRect();
    const OV::GP::Rect under = place->getRect();
    Click(under.left + (tab.left + tab.right) / 2, under.top + (tab.top + tab.bottom) / 2);
    Ticks(2);
    EXPECT_EQ(program->GetPerfViewScriptIndex(), 3);
    EXPECT_EQ(panel->GetScriptSlot(), 3);
    // Exactly one rebuild for the change of tab, although two ticks have run. A higher count would
    // mean that the panel builds itself again without need.
    EXPECT_EQ(panel->GetFullRebuildCount(), rebuilds + 1);
    EXPECT_EQ(panel->GetTab(1)->getState(), 1);
    EXPECT_EQ(host->getRect().height(), InstHeaderForm::kHeaderHeight + 80 + PerfViewModule::kTabRowHeight);
    EXPECT_EQ(panel->GetTab(1)->getRect().top, panel->getSize().height - PerfViewModule::kTabRowHeight + 3)
        << "the tabs keep to the bottom";
    ExpectLooksLike(*frame, "inst-header-second-view");
}

// An instrument without a view gets none: its header keeps its height and no panel is made.
TEST_F(InstHeaderTest, AnInstrumentWithoutAViewHasNoViewPanel)
{
    ASSERT_NE(Build(), nullptr);
    auto* host = dynamic_cast<InstHeaderBaseSFC*>(holder_.findControl(16));
    auto* frame = dynamic_cast<InstHeaderForm*>(host->getSubForm());
    ASSERT_NE(frame, nullptr);
    Ticks(2);
    // The place for a view exists in each full header's frame, but its module stays null without a
    // view. Callers have to check the module and not just the place.
    ASSERT_NE(frame->GetPerfViewHost(), nullptr);
    EXPECT_EQ(frame->GetPerfViewHost()->GetModule(), nullptr);
    EXPECT_EQ(host->getRect().height(), InstHeaderForm::kHeaderHeight);
}

// The frame's size as the rack asks for it: the header alone; a strip of
// the grid rows the view's controls take (50, 91, 132, then 42 a row and
// 9), or of the height the script gives, and the tab row under it when two
// slots have views.
TEST_F(InstHeaderTest, TheFrameTakesTheHeaderAndTheViewStripOfItsRowsOrHeight)
{
    struct Case {
        const char* declaration;
        bool secondView;
        int32_t strip;
    };
    const char* knob = "declare ui_knob $k(0, 100, 1)\n";
    // Rows decide the strip unless the script sets a height: a knob in row 1 gives 50, row 2 gives
    // 91 and row 4 gives 132. The same row 2 with a second view gives 91 + 25 = 116, where 25 is
    // the tab row.
    const Case cases[] = {
        {"", false, 50},
        {"move_control($k, 1, 2)", false, 91},
        {"move_control($k, 1, 4)", false, 132},
        {"move_control($k, 1, 2)", true, 91 + 25},
        {"set_ui_height_px(100)", false, 100},
        // The script's own rows, which it turns into pixels itself.
        {"set_ui_height(3)", false, 133},
    };
    const auto apply = [&](int32_t slot, const std::string& text) {
        BParScript& params = *program->GetScriptSlot(slot);
        params.text = text.c_str();
        params.applyPending = true;
    };
    manager_.resizeForm(&holder_, 633, 400);
    for (const Case& c : cases) {
        holder_.deleteAllControls();
        // The knob is declared before the case's own line, because move_control refers to it. The
        // second case becomes make_perfview, the knob, move_control($k, 1, 2), end on.
        apply(0, std::string("on init\nmake_perfview\n") + knob + c.declaration + "\nend on\n");
        // An empty text clears the second slot. Without that, the view from the fourth case would
        // stay and add its tab row to the cases after it.
        apply(1, c.secondView ? "on init\nmake_perfview\nend on\n" : "");
        engine->RecompileScripts(0, false);
        ASSERT_NE(Build(), nullptr);
        auto* host = dynamic_cast<InstHeaderBaseSFC*>(holder_.findControl(16));
        ASSERT_NE(host, nullptr);
        host->ShowPerformanceView(true, 0, program->GetPerfViewScriptIndex());
        // The flag asks for the tab row to be counted in, so it is passed only when there is a
        // second view. The width stays at 633 in each case.
        const UIA::Size size = host->ComputeSize(c.secondView);
        EXPECT_EQ(size.width, 633) << c.declaration;
        EXPECT_EQ(size.height, InstHeaderForm::kHeaderHeight + c.strip) << c.declaration;
        // The tick keeps the host at that size.
        Ticks(2);
        EXPECT_EQ(host->getRect().height(), InstHeaderForm::kHeaderHeight + c.strip) << c.declaration;
        // The background label has to grow with the frame, or the strip below the header would
        // have nothing behind it.
        EXPECT_EQ(host->getSubForm()->findControl(InstHeaderForm::kBackgroundLabelId)->getRect().height(),
                  InstHeaderForm::kHeaderHeight + c.strip)
            << c.declaration;
    }

    // Without a view: the header alone, whatever the tab flag.
    holder_.deleteAllControls();
    apply(0, "");
    apply(1, "");
    engine->RecompileScripts(0, false);
    // Both texts are now empty, so no slot has a view. The flag is still passed as true below, to
    // show that a tab row is not added on its own.
    ASSERT_EQ(program->GetPerfViewMask(), 0);
    ASSERT_NE(Build(), nullptr);
    auto* host = dynamic_cast<InstHeaderBaseSFC*>(holder_.findControl(16));
    const UIA::Size bare = host->ComputeSize(true);
    EXPECT_EQ(bare.width, 633);
    EXPECT_EQ(bare.height, 68);
}

// Hiding the view leaves its controls as they are; showing it reads the
// script's controls again, so a script changed while hidden shows at once.
TEST_F(InstHeaderTest, ShowingTheViewRebuildsItAndHidingDoesNot)
{
    const auto apply = [&](const std::string& text) {
        BParScript& params = *program->GetScriptSlot(0);
        params.text = text.c_str();
        params.applyPending = true;
    };
    // One knob in row 2 gives a known first state. The script changed later adds a second knob in
    // row 4, so both the widget count and the height tell the two apart.
    apply("on init\nmake_perfview\ndeclare ui_knob $a(0, 100, 1)\nmove_control($a, 1, 2)\nend on\n");
    engine->RecompileScripts(0, false);
    manager_.resizeForm(&holder_, 633, 400);
    ASSERT_NE(Build(), nullptr);
    auto* host = dynamic_cast<InstHeaderBaseSFC*>(holder_.findControl(16));
    auto* frame = dynamic_cast<InstHeaderForm*>(host->getSubForm());
    ASSERT_NE(frame, nullptr);
    Ticks(1);
    PerfViewModule* panel = frame->GetPerfViewHost()->GetModule();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(frame->GetPerfViewHost()->isVisible());
    ASSERT_NE(panel->GetWidget(ScriptUIModule::kKnob, 0), nullptr);

    // Hidden, as the rack hides a header it does not show.
    host->setEnabled(false);
    const int32_t rebuilds = panel->GetFullRebuildCount();
    // Hiding takes the strip out of the size at once, but the panel and its widgets stay. The
    // panel pointer taken above therefore remains good through the rest of the test.
    host->ShowPerformanceView(false, 0, 0);
    EXPECT_FALSE(frame->GetPerfViewHost()->isVisible());
    EXPECT_EQ(host->ComputeSize(false).height, InstHeaderForm::kHeaderHeight);
    apply("on init\nmake_perfview\ndeclare ui_knob $a(0, 100, 1)\nmove_control($a, 1, 2)\n"
          "declare ui_knob $b(0, 100, 1)\nmove_control($b, 1, 4)\nend on\n");
    engine->RecompileScripts(0, false);
    // Ticks are what normally make the view follow its script, so they are run here to show that a
    // hidden panel ignores the change: same rebuild count and still no second knob.
    Ticks(2);
    EXPECT_EQ(panel->GetFullRebuildCount(), rebuilds) << "a hidden view is not rebuilt";
    EXPECT_EQ(host->getRect().height(), InstHeaderForm::kHeaderHeight);
    EXPECT_EQ(panel->GetWidget(ScriptUIModule::kKnob, 1), nullptr);

    // The host is enabled again before the view is shown, the reverse of the order used for
    // hiding.
    host->setEnabled(true);
    host->ShowPerformanceView(true, 0, 0);
    EXPECT_TRUE(frame->GetPerfViewHost()->isVisible());
    // No tick runs between showing the view and this check, so the rebuild must happen inside the
    // call itself. The second knob is there at once as well.
    EXPECT_EQ(panel->GetFullRebuildCount(), rebuilds + 1);
    EXPECT_NE(panel->GetWidget(ScriptUIModule::kKnob, 1), nullptr);
    // The lowest control decides the height: the new knob in row 4 raises the strip to 132, while
    // the first one in row 2 would give 91.
    EXPECT_EQ(host->ComputeSize(false).height, InstHeaderForm::kHeaderHeight + 132);
}

// A bank's header has neither view nor frame size.
TEST_F(InstHeaderTest, ABankHeaderHasNoViewAndNoFrameSize)
{
    BBank& rack = *engine->GetRack();
    rack.MakeBankSlot(1);
    ASSERT_NE(rack.CreateProgram(128), nullptr);
    ASSERT_NE(Build(1), nullptr);
    auto* host = dynamic_cast<InstHeaderBaseSFC*>(holder_.findControl(16));
    ASSERT_NE(host, nullptr);
    // Makes sure that a bank's form was really built, since the calls below would prove nothing on
    // an instrument's header.
    ASSERT_EQ(host->getFormId(), InstContainer::kFormId);
    // The rack may make this call on any slot's control, and on a bank it has to do nothing. The
    // size of 0 by 0 tells the caller that there is no frame to size.
    host->ShowPerformanceView(true, 0, 0);
    const UIA::Size size = host->ComputeSize(true);
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);
}

} // namespace
} // namespace inst_header_test
