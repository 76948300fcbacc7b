#pragma once
// The wave editor's "Sync / Slice" tab on a rack a host plays through its own
// render entry: an instrument of one sliceable zone, the tab opened as a
// user does, the page's edits typed, and keys struck and heard.

#include "engine/core/BEngineTypes.h"
#include "engine/core/BInstrument.h"
#include "engine/editing/InstrumentSettingsEdits.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/SampleSignals.h"
#include "formats/files/BAppSettings.h"
#include "tessaroui/editor/InstEdit.h"
#include "tessaroui/editor/InstEditSubFormCtrl.h"
#include "tessaroui/editor/SETempoSync.h"
#include "tessaroui/editor/SampleEditorModule.h"
#include "tessaroui/editor/SampleSliceTransport.h"
#include "tessaroui/editor/WaveFormForm.h"
#include "tessaroui/frontend/tests/rack/RackEditorTestSetUp.h"
#include "tessaroui/frontend/tests/rack/SampleEditorTabArea.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "gp/FilePath.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/ValueEditControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace sample_editor_sync_slice_test {

namespace VUX = OV::VUX;

constexpr int32_t kFileRate = 44100;
constexpr int32_t kSlice = 11025;
constexpr double kTones[] = {300.0, 500.0, 700.0, 900.0};

class SampleEditorSyncSliceTest : public rack_test::RackEditorTest {
protected:
    void SetUp() override
    {
        // The drag's files go to the cache folder, kept inside the test's home.
        environment.Set("XDG_CACHE_HOME", (environment.Root() / "cache").string());
        savedBaseKey_ = BAppSettings::Get().defMapBaseKey;
        savedFade_ = BAppSettings::Get().defMapFadeTime;
        RackEditorTest::SetUp();
    }
    void TearDown() override
    {
        RackEditorTest::TearDown();
        BAppSettings::Get().defMapBaseKey = savedBaseKey_;
        BAppSettings::Get().defMapFadeTime = savedFade_;
    }
    // One zone on keys 60 and up playing the sample (by default a second of
    // four tones, a quarter second each, named "tones"); its grid, once on,
    // cuts the one bar into notes of 1 / gridDenominator_.
    virtual sample_signals::Signal Sample() const
    {
        return sample_signals::ToneSequence(kTones, kSlice, kFileRate, 0.25);
    }
    void WriteInstrument() override
    {
        BInstrument scratch(nullptr);
        BProgram* program = scratch.GetRack()->CreateProgram(0);
        ASSERT_NE(program, nullptr);
        ASSERT_EQ(program->AddGroup(), 0);
        const std::filesystem::path wav = folder.path() / (sampleName_ + ".wav");
        sample_signals::WriteWav(wav, Sample(), kFileRate);
        BZone* zone = program->GetZone(program->AddZone(0));
        ASSERT_NE(zone, nullptr);
        zone->lowKey = lowKey_;
        zone->highKey = 127;
        zone->rootKey = 60;
        zone->fixedUnitDenom = gridDenominator_;
        ASSERT_EQ(LoadZoneSample(nullptr, nullptr, *zone, BPath::FromFileSystemPath(wav), false, true, nullptr, nullptr,
                                 true),
                  0);
        program->GetGroup(0)->name = "tones";
        program->selectedZoneIndex = 0;
        program->name = "Tones";
        ASSERT_NO_FATAL_FAILURE(SaveInstrument(scratch, *program, "Tones.qzi"));
    }

    // The edit view, the wave editor, its "Sync / Slice" tab.
    void OpenSyncTab()
    {
        InstEditSubFormCtrl* waveHost = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenEditorTab(InstEdit::kWaveEditorSwitchId, &BProgram::editorOpenSample,
                                              &InstEdit::GetWaveEditorHost, waveHost));
        panel = dynamic_cast<SampleEditorModule*>(waveHost->getSubForm());
        ASSERT_NE(panel, nullptr);
        EXPECT_NE(panel->GetLoopPage(), nullptr) << "the loop tab first";
        ASSERT_NO_FATAL_FAILURE(ClickControl(TabArea(*panel), LoopEditSubForm::kSyncSliceTabId));
        Tick();
        ASSERT_NE(panel->GetSyncPage(), nullptr);
        EXPECT_EQ(panel->GetLoopPage(), nullptr);
        EXPECT_EQ(Program().GetZone(0)->curEditorTab, SampleEditorModule::kSyncSliceTab);
    }
    SETempoSync& Page() { return *panel->GetSyncPage(); }
    int32_t SwitchState(VUX::Form& form, int32_t id)
    {
        const auto* button = dynamic_cast<const VUX::SwitchControl*>(form.findControl(id));
        return button != nullptr ? button->getState() : -1;
    }
    // The slice grid's row, shown with the sync tab.
    LoopEditSubForm& GridRow() { return TabArea(*panel); }
    void TypeOn(VUX::Form& form, int32_t id, double value)
    {
        auto* edit = dynamic_cast<VUX::ValueEditControl*>(form.findControl(id));
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->isEnabled() && edit->isVisible());
        edit->setValue(VUX::AlphaNumericalValue::fromDouble(value), true, 0, nullptr, true);
        Tick();
    }
    void TypeOnPage(int32_t id, double value) { TypeOn(Page(), id, value); }
    std::string ShownOn(VUX::Form& form, int32_t id)
    {
        auto* edit = dynamic_cast<VUX::ValueEditControl*>(form.findControl(id));
        return edit != nullptr ? edit->shownText() : "<none>";
    }
    std::string ShownOnPage(int32_t id) { return ShownOn(Page(), id); }
    // Where the drag's file of a sample named `name` is written.
    std::filesystem::path MidiPath(const std::string& name = "tones") const
    {
        return environment.Root() / "cache" / "Tessaro" / "MIDI" / (name + ".mid");
    }

    // `key` struck and released `frames` later in buffers of `length`; the
    // left channel, rung out.
    std::vector<float> Strike(int32_t key, uint32_t length, size_t frames)
    {
        std::vector<float> left;
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, uint8_t(key), 100));
        bool released = false;
        while (left.size() < frames + 2000) {
            if (!released && left.size() + length > frames) {
                host->postMidiEvent(
                    OV::AB::MidiEvent::makeShort(int32_t(frames - left.size()), 0, 0x80, uint8_t(key), 0));
                released = true;
            }
            EXPECT_TRUE(host->renderBuffer(length));
            const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
            left.insert(left.end(), channel, channel + length);
        }
        for (int32_t b = 0; b < 20; ++b)
            EXPECT_TRUE(host->renderBuffer(441));
        return left;
    }
    // Key keys[k] sounds tone k alone.
    void ExpectKeysPlayTheirSlices(const std::vector<int32_t>& keys, uint32_t length)
    {
        const double rate = engine->GetSampleRate();
        for (size_t k = 0; k < keys.size(); ++k) {
            SCOPED_TRACE("key " + std::to_string(keys[k]) + ", buffers of " + std::to_string(length));
            const std::vector<float> heard = Strike(keys[k], length, size_t(rate * 0.2));
            for (size_t t = 0; t < std::size(kTones); ++t) {
                const double db = sample_signals::ToneLevelDb(heard, kTones[t], size_t(rate * 0.05),
                                                              size_t(rate * 0.1), rate);
                if (t == k)
                    EXPECT_GT(db, -30.0) << kTones[t] << " Hz";
                else
                    EXPECT_LT(db, -60.0) << kTones[t] << " Hz";
            }
        }
    }

    // The pointer moved to a point of the form's content, through the rack.
    void MoveOver(VUX::Form& form, OV::GP::Point at)
    {
        form.formPointToWindow(at);
        OV::GP::Point origin{0, 0};
        rack->formPointToWindow(origin);
        OV::UIA::MouseMoveRecord record{at.x - origin.x, at.y - origin.y, 0};
        rack->onEvent(OV::UIA::WindowEvent::kMouseMove, &record, 0);
    }
    // The left button pressed or released at a point of the form's content
    // with the keys `modifiers` held, through the rack.
    void Press(VUX::Form& form, OV::GP::Point at, int32_t click, uint32_t modifiers)
    {
        form.formPointToWindow(at);
        OV::GP::Point origin{0, 0};
        rack->formPointToWindow(origin);
        OV::UIA::MouseButtonRecord record{at.x - origin.x, at.y - origin.y, modifiers, OV::UIA::kLeftButton, click};
        rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &record, 0);
    }
    // A press and release at a point of the form's content, through the rack.
    void ClickAt(VUX::Form& form, OV::GP::Point at)
    {
        for (int32_t click : {OV::UIA::kButtonDown, OV::UIA::kButtonUp}) Press(form, at, click, 0);
    }

    // The pointer moved to, or its left button pressed or released at, row
    // `y` of the sensitivity overlay over the wave, 300 pixels in; through
    // the rack.
    void MoveOnOverlay(int32_t y)
    {
        const OV::GP::Point at = OverlayPoint(y);
        OV::UIA::MouseMoveRecord record{at.x, at.y, 0};
        rack->onEvent(OV::UIA::WindowEvent::kMouseMove, &record, 0);
    }
    void ButtonOnOverlay(int32_t y, int32_t click)
    {
        const OV::GP::Point at = OverlayPoint(y);
        OV::UIA::MouseButtonRecord record{at.x, at.y, 0, OV::UIA::kLeftButton, click};
        rack->onEvent(OV::UIA::WindowEvent::kMouseButton, &record, 0);
    }

    SampleEditorModule* panel = nullptr;
    int16_t lowKey_ = 60;
    uint8_t gridDenominator_ = 4;
    std::string sampleName_ = "tones";
    int32_t savedBaseKey_ = 12;
    int32_t savedFade_ = 4000;

private:
    OV::GP::Point OverlayPoint(int32_t y)
    {
        const VUX::Control* overlay = panel->findControl(SETempoSync::kSliceSensOverlayId);
        const OV::GP::Rect r = overlay != nullptr ? overlay->getRect() : OV::GP::Rect{};
        OV::GP::Point at{r.left + 300, r.top + y};
        panel->formPointToWindow(at);
        OV::GP::Point origin{0, 0};
        rack->formPointToWindow(origin);
        return {at.x - origin.x, at.y - origin.y};
    }
};

} // namespace sample_editor_sync_slice_test
