#pragma once
// A rack as the program builds it, with an instrument the test writes to a
// file and opens as a user does: its host opened, the main frame built, the
// multi and its edit view at hand. Message boxes answer OK and are recorded.

#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/processing/tests/HostedRack.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BUndoBufferStore.h"
#include "formats/files/tests/FolderTestEnvironment.h"
#include "formats/patch/PatchSaver.h"
#include "formats/patch/SamplePoolLoader.h"
#include "formats/patch/UndoState.h"
#include "gp/MessageBox.h"
#include "tessaroui/editor/InstEdit.h"
#include "tessaroui/editor/InstEditSubFormCtrl.h"
#include "tessaroui/frontend/Multi.h"
#include "tessaroui/frontend/RackContainerForm.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "tessaroui/frontend/tests/rack/RackTestSetUp.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/ControlParameterTable.h"
#include "tessaroui/widgets/EasyPopupMenuControl.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "uia/WindowEvents.h"
#include "testing/BesideProgram.h"
#include "testing/GoldenPicture.h"
#include "testing/TempFolder.h"
#include "uia/Picture.h"
#include "vux/core/src/menus/MenuEntry.h"
#include "vux/core/src/menus/StandardMenuControl.h"
#include "vux/core/src/containers/tests/ContainerTestParts.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace rack_test {

class RackEditorTest : public EngineTest {
protected:
    static constexpr int32_t kEditorRackWidth = 664;
    static constexpr int32_t kEditorRackHeight = 900;
    static constexpr float kEditorRate = 44100.0f;

    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(PrepareFrontEnd());
        BuildControlParameterIndex();
        RegisterStandInPanels();
        InstallSamplePoolLoader();
        InstallUndoStateIO();
        savedDisableUndo_ = BAppSettings::Get().disableUndo;
        BAppSettings::Get().disableUndo = false;
        BAppSettings::Get().ts2PMiniView = false;
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t, int32_t, int32_t, const char*) {
            messages.emplace_back(text);
            return int32_t{OV::GP::kButtonOK};
        });
        ASSERT_NO_FATAL_FAILURE(WriteInstrument());
        engine = engine_test::HostRack(host, kEditorRate);
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(host->open());
        ASSERT_EQ(engine->LoadInstrument(0, 0, instrumentFile, 1), 0);
        ASSERT_TRUE(resources.load(1, 1));
        manager = std::make_unique<TessaroFormManager>();
        manager->SetEngine(engine);
        manager->SetFrameResources(&resources);
        // A window frame for the popup layer, where menus open.
        frame = std::make_unique<container_test::RecordingFrame>(manager.get());
        frame->setResourceManager(&resources);
        ASSERT_TRUE(manager->BuildMainFrame());
        rack = manager->GetRackContainer();
        ASSERT_NE(rack, nullptr);
        rack->setSize({kEditorRackWidth, kEditorRackHeight});
        multi = rack->GetMulti();
        ASSERT_NE(multi, nullptr);
        edit = multi->GetEditView();
        ASSERT_NE(edit, nullptr);
    }

    void TearDown() override
    {
        if (engine != nullptr) engine->SetFormManager(nullptr);
        if (manager != nullptr) manager->removeAllForms();
        frame.reset();
        manager.reset();
        host.reset();
        BUndoBufferStore::Instance().Clear();
        BAppSettings::Get().disableUndo = savedDisableUndo_;
        OV::GP::setMessageBoxHandler({});
        EngineTest::TearDown();
    }

    // Panels a test puts in place of the program's, after the front end registered its own.
    virtual void RegisterStandInPanels() {}
    // Writes the instrument the rack opens (SaveInstrument sets instrumentFile).
    virtual void WriteInstrument() = 0;

    // The scratch engine's program 0 finished and saved as `fileName` in the test's folder.
    void SaveInstrument(BInstrument& scratch, BProgram& program, const std::string& fileName)
    {
        engine_test::MakeUnityPath(scratch, program);
        scratch.FinishLoad(-1, false, -1, false);
        instrumentFile = BPath::FromFileSystemPath(folder.path() / fileName);
        PatchSaverSettings settings;
        settings.engine = &scratch;
        settings.containerIndex = 0;
        settings.programIndex = 0;
        settings.target = instrumentFile;
        std::string error;
        ASSERT_EQ(SavePatch(settings, &error), PatchSaver::kSaved) << error;
    }

    // One zone over the keyboard, root key 60, playing `signal` from `wavName`,
    // its loop 0 from `loopStart` for `loopLength` frames until the end; the
    // instrument is named `name` and saved as `name`.qzi.
    void SaveLoopedZoneInstrument(const sample_signals::Signal& signal, int32_t rate, const std::string& wavName,
                                  const std::string& name, int32_t loopStart, int32_t loopLength)
    {
        BInstrument scratch(nullptr);
        BProgram* program = scratch.GetRack()->CreateProgram(0);
        ASSERT_NE(program, nullptr);
        ASSERT_EQ(program->AddGroup(), 0);
        const std::filesystem::path wav = folder.path() / wavName;
        sample_signals::WriteWav(wav, signal, rate);
        BZone* zone = program->GetZone(program->AddZone(0));
        ASSERT_NE(zone, nullptr);
        zone->lowKey = 0;
        zone->highKey = 127;
        zone->rootKey = 60;
        ASSERT_EQ(LoadZoneSample(nullptr, nullptr, *zone, BPath::FromFileSystemPath(wav), false, true, nullptr, nullptr,
                                 true),
                  0);
        BLoop& loop = *zone->loops.GetLoop(0);
        loop.start = loop.liveStart = loopStart;
        loop.length = loop.liveLength = loopLength;
        loop.mode = BLoop::kModeUntilEnd;
        program->selectedZoneIndex = 0;
        program->name = name;
        ASSERT_NO_FATAL_FAILURE(SaveInstrument(scratch, *program, name + ".qzi"));
    }

    BProgram& Program() { return *engine->GetProgram(0); }

    // The middle of the form's control in the rack's coordinates; the rack's
    // origin for a missing control.
    OV::GP::Point RackPointOf(OV::VUX::Form& form, int32_t controlId)
    {
        const OV::VUX::Control* control = form.findControl(controlId);
        EXPECT_NE(control, nullptr);
        const OV::GP::Rect r = control != nullptr ? control->getRect() : OV::GP::Rect{};
        OV::GP::Point at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        form.formPointToWindow(at);
        return InRack(at);
    }
    // A press and release at the middle of the form's control, through the
    // rack's event path.
    void ClickControl(OV::VUX::Form& form, int32_t controlId)
    {
        ASSERT_NE(form.findControl(controlId), nullptr);
        const OV::GP::Point at = RackPointOf(form, controlId);
        for (int32_t click : {OV::UIA::kButtonDown, OV::UIA::kButtonUp}) {
            OV::UIA::MouseButtonRecord record{at.x, at.y, 0, OV::UIA::kLeftButton, click};
            rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &record, 0);
        }
    }

    // What a notice for the edited instrument does on the next tick.
    void Tick() { manager->OnTimer(nullptr); }

    // A press on the form's button menu (ButtonMenu2) through the rack's
    // event path: its open menu, null when none opened; `at` is where the
    // press went, in window coordinates.
    EasyPopupMenuControl* PressButtonMenu(OV::VUX::Form& form, int32_t id, OV::GP::Point& at)
    {
        auto* button = dynamic_cast<ButtonMenuControl2*>(form.findControl(id));
        if (button == nullptr) return nullptr;
        const OV::GP::Rect r = button->getRect();
        at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        form.formPointToWindow(at);
        Mouse(at, OV::UIA::kButtonDown);
        return button->getMenu().isAttached() ? &button->getMenu() : nullptr;
    }
    // The entry `label` of the open menu (under `parent`, a row of the level
    // above, when given) taken and the button released there.
    void TakeMenuEntry(EasyPopupMenuControl& menu, OV::GP::Point at, OV::VUX::DETAIL::MenuPath parent,
                       const std::string& label, int32_t command)
    {
        for (int32_t i = 0; i < 40; ++i) {
            OV::VUX::DETAIL::MenuPath path = parent;
            path.push_back(i);
            const auto* entry = dynamic_cast<const OV::VUX::DETAIL::CommonMenuEntry*>(menu.entryAt(path));
            if (entry != nullptr && entry->label == label) {
                EXPECT_EQ(entry->getCommandId(), command);
                menu.activateEntry(path);
                Mouse(at, OV::UIA::kButtonUp);
                Tick();
                return;
            }
        }
        ADD_FAILURE() << "no \"" << label << "\" in the menu";
    }
    // The row of the open menu's top level labelled `label`; -1 for none.
    static int32_t MenuRow(EasyPopupMenuControl& menu, const std::string& label)
    {
        for (int32_t i = 0; i < 40; ++i) {
            const auto* entry = dynamic_cast<const OV::VUX::DETAIL::CommonMenuEntry*>(menu.entryAt({i}));
            if (entry != nullptr && entry->label == label) return i;
        }
        return -1;
    }
    // An open menu page against its golden picture.
    void ExpectMenuPageGolden(OV::VUX::DETAIL::StandardMenuControl& page, const char* golden)
    {
        ExpectControlGolden(page, golden);
    }
    // A control as it paints at its place, against its golden picture.
    void ExpectControlGolden(OV::VUX::Control& page, const char* golden)
    {
        const OV::GP::Rect p = page.getRect();
        OV::UIA::Picture canvas;
        ASSERT_TRUE(canvas.setSize(p.right, p.bottom, true));
        canvas.clear(0xFF000000);
        page.paint(canvas, OV::GP::Region(p));
        OV::UIA::Picture shown;
        ASSERT_TRUE(shown.setSize(p.width(), p.height(), true));
        OV::UIA::Picture::copyPictureRect(shown, 0, 0, p.width(), p.height(), canvas, p.left, p.top);
        testing_support::expectMatchesGoldenPicture(shown.pixels(), shown.width(), shown.height(),
                                                    testing_support::besideProgramText(TESSARORACK_TEST_DATA),
                                                    golden, "tessarorack_tests", 8, 100);
    }
    // The rack's top as it paints, against its golden picture.
    void ExpectRackGolden(const std::string& name)
    {
        Tick();
        OV::UIA::Picture canvas;
        ASSERT_TRUE(canvas.setSize(kEditorRackWidth, 460, true));
        canvas.clear(0xFF000000);
        rack->paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, kEditorRackWidth, 460}));
        testing_support::expectMatchesGoldenPicture(canvas.pixels(), canvas.width(), canvas.height(),
                                                    testing_support::besideProgramText(TESSARORACK_TEST_DATA), name,
                                                    "tessarorack_tests", 8, 300);
    }

    // The edit view, then one of its tab-bar editors by its switch: the
    // instrument's open flag goes from 0 to 1 and the editor's host shows.
    void OpenEditorTab(int32_t switchId, uint8_t BProgram::*openFlag, InstEditSubFormCtrl* (InstEdit::*hostOf)() const,
                       InstEditSubFormCtrl*& host)
    {
        engine->SetEditedProgram(0);
        const ModuleNotification all{-1, 0};
        multi->NotifyFormManager(&all, true);
        Tick();
        ASSERT_TRUE(multi->IsEditMode());
        rack->UpdateLayout();
        ASSERT_EQ(Program().*openFlag, 0);
        ASSERT_NO_FATAL_FAILURE(ClickControl(*edit, switchId));
        Tick();
        rack->UpdateLayout();
        ASSERT_EQ(Program().*openFlag, 1);
        host = (edit->*hostOf)();
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(host->isVisible());
    }
    // A note at the root key held while `frames` render in buffers of
    // `length`, then released: how many frames sounded, from the first to
    // the last above silence.
    size_t SoundingFrames(size_t frames, uint32_t length)
    {
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 127));
        std::vector<float> left;
        while (left.size() < frames) {
            EXPECT_TRUE(host->renderBuffer(length));
            const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
            left.insert(left.end(), channel, channel + length);
        }
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        EXPECT_TRUE(host->renderBuffer(441));
        constexpr float kSilence = 1e-6f;
        size_t first = 0;
        while (first < left.size() && std::fabs(left[first]) <= kSilence) ++first;
        size_t last = left.size();
        while (last > first && std::fabs(left[last - 1]) <= kSilence) --last;
        return last - first;
    }
    void NotifyInstrument()
    {
        const ModuleNotification entry{0, 0};
        multi->NotifyFormManager(&entry, true);
        Tick();
    }
    // Window points, handed to the rack as its window delivers them.
    OV::UIA::Point InRack(OV::UIA::Point at)
    {
        OV::GP::Point origin{0, 0};
        rack->formPointToWindow(origin);
        return {at.x - origin.x, at.y - origin.y};
    }
    void Mouse(OV::UIA::Point at, int32_t click, int32_t button = OV::UIA::kLeftButton)
    {
        const OV::UIA::Point p = InRack(at);
        OV::UIA::MouseButtonRecord record{p.x, p.y, 0, button, click};
        rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &record, 0);
    }
    void MoveTo(OV::UIA::Point at)
    {
        const OV::UIA::Point p = InRack(at);
        OV::UIA::MouseMoveRecord record{p.x, p.y, 0};
        rack->onEvent(OV::UIA::WindowEvent::kMouseMove, &record, 0);
    }

    FolderTestEnvironment environment;
    testing_support::TempFolder folder;
    std::vector<std::string> messages;
    BPath instrumentFile;
    std::unique_ptr<OV::AB::InterfaceBase> host;
    BInstrument* engine = nullptr;
    OV::VUX::ResourceManager resources;
    std::unique_ptr<TessaroFormManager> manager;
    std::unique_ptr<container_test::RecordingFrame> frame;
    RackContainerForm* rack = nullptr;
    Multi* multi = nullptr;
    InstEdit* edit = nullptr;
    bool savedDisableUndo_ = true;
};

} // namespace rack_test
