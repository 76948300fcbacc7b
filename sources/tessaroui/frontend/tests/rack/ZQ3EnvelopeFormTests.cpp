// The multi-stage envelope editor on a form compiled from its resource text,
// bound to the loaded instrument's envelope as the group's envelope panel
// binds it: presses, drags and clicks delivered through the form manager,
// each edit read back from the engine's envelope and heard in a note.

#include "BesideProgram.h"
#include "GoldenPicture.h"
#include "ResourceSource.h"
#include "engine/editing/MultiStageEnvelopeEdits.h"
#include "engine/modulation/tests/MultiStageReference.h"
#include "engine/parblocks/BParEnv.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BGroup.h"
#include "gp/MemoryStream.h"
#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"
#include "tessaroui/widgets/ZQ3EnvelopeControl.h"
#include "tessaroui/widgets/ZQ3EnvelopeControlBinding.h"
#include "vux/core/src/containers/FormManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace zq3_envelope_form_test {
namespace {

namespace UIA = OV::UIA;
using OV::GP::Point;

constexpr int32_t kEditorId = 1;
constexpr double kSampleLevel = 0.5;
// The envelope the instrument comes with: up in 100 ms, down to 0.25 in
// 200 ms where the note holds, then out in 300 ms.
const multi_stage_reference::Shape kLoaded{{{1.0, 100.0, 0.5}, {0.25, 200.0, 0.3}, {0.0, 300.0, 0.7}}, 0, 1};

// Two seconds of a constant level, 16-bit mono at 44.1 kHz.
std::string ConstantWavBytes()
{
    constexpr uint32_t kFrames = 88200;
    constexpr uint32_t kData = kFrames * 2;
    const auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    const auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string bytes = "RIFF" + u32(36 + kData) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(44100) +
                        u32(88200) + u16(2) + u16(16) + "data" + u32(kData);
    const std::string frame = u16(uint16_t(int16_t(std::lround(32768.0 * kSampleLevel))));
    for (uint32_t i = 0; i < kFrames; ++i) bytes += frame;
    return bytes;
}

class ZQ3EnvelopeFormTest : public editor_panel_test::EditorPanelTest {
protected:
    void WriteInstrument() override { WriteOneZoneInstrument("level.wav", ConstantWavBytes(), "Level"); }

    void SetUp() override
    {
        editor_panel_test::EditorPanelTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(GiveTheGroupAnEnvelope(kLoaded));
        ASSERT_NO_FATAL_FAILURE(OpenForm());
        binding.Bind(*editor);
        binding.SetEnvelope(engine, 0, 0, 0);
    }
    void TearDown() override
    {
        binding.Unbind();
        if (formManager != nullptr) formManager->removeAllForms();
        formFrame.reset();
        formManager.reset();
        editor_panel_test::EditorPanelTest::TearDown();
    }

    // Modulator 0 of the group: the envelope on the volume, as a loaded
    // instrument has it.
    void GiveTheGroupAnEnvelope(const multi_stage_reference::Shape& shape)
    {
        BEngine::EditLock lock(*engine, 0);
        BGroup& group = Group();
        BParInternalMod* block = group.internalModulators.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->modulatorKind = BParInternalMod::kEnvelope;
        block->env.envelopeType = BParEnv::kZQ3;
        BParEnv_ZQ3& p = block->env.zq3;
        p.lastStage = int32_t(shape.stages.size()) - 1;
        for (size_t i = 0; i < shape.stages.size(); ++i) {
            p.levels[i] = float(shape.stages[i].level);
            p.times[i] = float(shape.stages[i].timeMs);
            p.curves[i] = float(shape.stages[i].curve);
        }
        p.value = shape.loopStart;
        p.stageIndex = shape.sustain;
        block->assignments[0].targetKind = 2;
        block->assignments[0].intensity = 1.0f;
        block->assignmentCount = 1;
        group.RebuildModulation(true, true, false, true);
    }

    // The form of the test's resource text, compiled as the program's are,
    // in a form manager of its own.
    void OpenForm()
    {
        std::ifstream source(testing_support::besideProgramText(TESSARORACK_TEST_DATA) + "/zq3envelope.txt");
        std::stringstream text;
        text << source.rdbuf();
        const OV::RESC::CompileResult compiled = OV::RESC::compileResourceSource(text.str(), "zq3envelope.txt");
        ASSERT_EQ(compiled.error, "");
        ASSERT_EQ(compiled.resources.size(), 1u);
        OV::GP::MemoryStream stream;
        ASSERT_TRUE(stream.openConstBuffer(compiled.resources[0].bytes.data(), compiled.resources[0].bytes.size()));
        auto form = std::make_unique<OV::VUX::Form>();
        form->setResourceManager(&resources);
        ASSERT_TRUE(form->load(stream));
        // As a form loaded by its id starts.
        form->initialize();
        formManager = std::make_unique<OV::VUX::FormManager>();
        formFrame = std::make_unique<container_test::RecordingFrame>(formManager.get());
        formFrame->setResourceManager(&resources);
        formManager->setOwnsForms(true);
        this->form = form.get();
        formManager->appendForm(form.release(), true);
        editor = dynamic_cast<ZQ3EnvelopeControl*>(this->form->findControl(kEditorId));
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->isVisible());
    }

    void Button(Point at, int32_t click, int32_t button = UIA::kLeftButton)
    {
        UIA::MouseButtonRecord record{at.x, at.y, 0, button, click};
        formManager->handleEvent(UIA::WindowEvent::kMouseButton, &record);
    }
    void MoveTo(Point at)
    {
        UIA::MouseMoveRecord record{at.x, at.y, 0};
        formManager->handleEvent(UIA::WindowEvent::kMouseMove, &record);
    }
    void Drag(Point from, Point to, int32_t button = UIA::kLeftButton)
    {
        Button(from, UIA::kButtonDown, button);
        MoveTo(to);
        Button(to, UIA::kButtonUp, button);
    }
    void RightClick(Point at)
    {
        Button(at, UIA::kButtonDown, UIA::kRightButton);
        Button(at, UIA::kButtonUp, UIA::kRightButton);
    }

    BMultiStageEnvelope EngineEnvelope()
    {
        BMultiStageEnvelope envelope;
        EXPECT_TRUE(GetMultiStageEnvelope(*engine, 0, 0, 0, envelope));
        return envelope;
    }

    void ExpectForm(const std::string& name)
    {
        UIA::Picture canvas;
        const UIA::Size size = form->getSize();
        ASSERT_TRUE(canvas.setSize(size.width, size.height, true));
        canvas.clear(0xFF000000);
        const OV::GP::Rect whole{0, 0, size.width, size.height};
        form->paint(canvas, OV::GP::Region(whole));
        testing_support::expectMatchesGoldenPicture(canvas.pixels(), canvas.width(), canvas.height(),
                                                    testing_support::besideProgramText(TESSARORACK_TEST_DATA), name,
                                                    "tessarorack_tests", 8, 300);
    }

    // The left output of a note held for `heldFrames`, in buffers of 37
    // frames, from its note-on on.
    std::vector<float> PlayHeld(int32_t heldFrames, int32_t frames)
    {
        std::vector<float> left;
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 127));
        bool released = false;
        while (int32_t(left.size()) < frames) {
            const int32_t done = int32_t(left.size());
            if (!released && done + 37 > heldFrames) {
                host->postMidiEvent(OV::AB::MidiEvent::makeShort(uint32_t(heldFrames - done), 0, 0x80, 60, 0));
                released = true;
            }
            EXPECT_TRUE(host->renderBuffer(37));
            const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
            left.insert(left.end(), channel, channel + 37);
        }
        return left;
    }

    ZQ3EnvelopeControlBinding binding;
    std::unique_ptr<OV::VUX::FormManager> formManager;
    std::unique_ptr<container_test::RecordingFrame> formFrame;
    OV::VUX::Form* form = nullptr;
    ZQ3EnvelopeControl* editor = nullptr;
};

TEST_F(ZQ3EnvelopeFormTest, TheEditorShowsTheLoadedEnvelopeAsTheGroupsPanelSetsItUp)
{
    const auto& stages = editor->GetStages();
    ASSERT_EQ(stages.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(stages[i].time, float(kLoaded.stages[i].timeMs));
        EXPECT_FLOAT_EQ(stages[i].level, float(kLoaded.stages[i].level));
        EXPECT_FLOAT_EQ(stages[i].curve, float(kLoaded.stages[i].curve));
    }
    EXPECT_EQ(editor->GetLoopStart(), 0);
    EXPECT_EQ(editor->GetLoopEnd(), 1);
    EXPECT_EQ(editor->GetFlags(), 23);
    // The curve area inside the frame, the ruler below it.
    EXPECT_EQ(editor->GetInnerRect(), (OV::GP::Rect{14, 14, 406, 115}));
    EXPECT_EQ(editor->GetRulerRect(), (OV::GP::Rect{16, 119, 406, 136}));
    EXPECT_EQ(editor->PointOf(0), (Point{39, 14}));
    EXPECT_FLOAT_EQ(editor->GetPointTime(2), 600.0f);
    EXPECT_FLOAT_EQ(editor->GetPointTime(-1), 0.0f);
    ASSERT_NO_FATAL_FAILURE(ExpectForm("zq3-envelope-loaded"));
}

} // namespace
} // namespace zq3_envelope_form_test
