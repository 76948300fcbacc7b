// The script's wavetable on its panel in the edit view: the instrument's
// wavetable zone attached by the script, its frames drawn as a stack at the
// size the grid gives it, and the frame at the group's position once the
// script, on a note, shows it alone and moves the position to the last frame.

#include "BesideProgram.h"
#include "GoldenPicture.h"
#include "dsp/WavetableData.h"
#include "engine/face/BPanelQueries.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "tessaroui/editor/ScriptUIGrid.h"
#include "tessaroui/editor/ScriptUIModule.h"
#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"
#include "tessaroui/widgets/ScriptPlainWidgets.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <gtest/gtest.h>

#include <cmath>

namespace script_wave_table_panel_test {
namespace {

namespace UIA = OV::UIA;

constexpr int kCycle = 2048;
constexpr int kCycles = 8;
constexpr double kLevel = 0.8;
// The table set holds each frame at half its level, so full scale fills
// the display's height.
constexpr double kTableGain = 0.5;

// Cycle 0 a sine, the last a falling saw, those between a blend.
double CycleValue(int frame, int cycles = kCycles)
{
    const double mix = cycles > 1 ? double(frame / kCycle) / (cycles - 1) : 0.0;
    const double p = double(frame % kCycle) / kCycle;
    return kLevel * ((1.0 - mix) * std::sin(2.0 * M_PI * p) + mix * (1.0 - 2.0 * p));
}

std::string CyclesWavBytes(int frames = kCycle * kCycles)
{
    const int cycles = frames / kCycle;
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const uint32_t data = uint32_t(frames) * 2;
    std::string s = "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(44100) + u32(88200) +
                    u16(2) + u16(16) + "data" + u32(data);
    for (int i = 0; i < frames; ++i) s += u16(uint16_t(int16_t(std::lround(32767.0 * CycleValue(i, cycles)))));
    return s;
}

// The stack spread by the parallax, drawn in green to red over a dark
// blue; the shown frame white. A note shows the last frame alone.
constexpr const char* kTableScript =
    "on init\n"
    "declare ui_wavetable $table\n"
    "declare ui_label $said (1, 1)\n"
    "set_control_par(get_ui_id($table), $CONTROL_PAR_GRID_X, 2)\n"
    "set_control_par(get_ui_id($table), $CONTROL_PAR_GRID_WIDTH, 5)\n"
    "set_control_par(get_ui_id($table), $CONTROL_PAR_GRID_HEIGHT, 6)\n"
    "set_control_par(get_ui_id($table), $CONTROL_PAR_WT_ZONE, find_zone(\"cycles\"))\n"
    "set_control_par(get_ui_id($table), $CONTROL_PAR_WT_VIS_MODE, $OV_WT_VIS_3D)\n"
    "set_control_par(get_ui_id($table), $CONTROL_PAR_PARALLAX_X, 400000)\n"
    "set_control_par(get_ui_id($table), $CONTROL_PAR_PARALLAX_Y, 300000)\n"
    "set_control_par(get_ui_id($table), $CONTROL_PAR_WAVETABLE_COLOR, 65280)\n"
    "set_control_par(get_ui_id($table), $CONTROL_PAR_WAVETABLE_ALPHA, 160)\n"
    "set_control_par(get_ui_id($table), $CONTROL_PAR_WAVETABLE_END_COLOR, 16711680)\n"
    "set_control_par(get_ui_id($table), $CONTROL_PAR_BG_COLOR, 1056816)\n"
    "set_text($said, \"stack\")\n"
    "end on\n"
    "on note\n"
    "set_control_par(get_ui_id($table), $CONTROL_PAR_WT_VIS_MODE, $OV_WT_VIS_2D)\n"
    "set_engine_par($ENGINE_PAR_WT_POSITION, 1000000, 0, -1, -1)\n"
    "set_text($said, \"last\")\n"
    "end on\n";

class ScriptWaveTablePanelTest : public editor_panel_test::EditorPanelTest {
protected:
    // The sample's frames, and the frames of the table the instrument
    // makes of it: one per whole cycle when it plays as a wavetable.
    virtual int SampleFrames() const { return kCycle * kCycles; }
    virtual int SourceMode() const { return BParSrcMode::kWavetable; }
    virtual int TableFrames() const { return SampleFrames() / kCycle; }
    void WriteInstrument() override
    {
        WriteOneZoneInstrument("cycles.wav", CyclesWavBytes(SampleFrames()), "Cycles", SourceMode());
    }
    void SetUp() override
    {
        editor_panel_test::EditorPanelTest::SetUp();
        if (HasFatalFailure()) return;
        Program().AssignZoneId(*Program().GetZone(0));
        const BSample* sample = Program().GetZone(0)->GetSample();
        ASSERT_NE(sample, nullptr);
        ASSERT_EQ(sample->wavetableData.FrameCount(), TableFrames());
        auto* slot = Program().GetScriptSlot(0);
        slot->text = kTableScript;
        slot->applyPending = true;
        engine->RecompileScripts(0, false);
        ASSERT_EQ(slot->compileError, "");
        ASSERT_NO_FATAL_FAILURE(OpenScriptEditor());
        panel = edit->GetScriptPanel();
        ASSERT_NE(panel, nullptr);
        display = dynamic_cast<ScriptWaveTableDisplay*>(panel->GetWidget(ScriptUIModule::kWaveTable, 0));
        ASSERT_NE(display, nullptr);
    }

    // The edit view as drawn after a tick.
    void PaintRack(UIA::Picture& canvas)
    {
        manager->OnTimer(nullptr);
        EXPECT_TRUE(canvas.setSize(editor_panel_test::kRackWidth, editor_panel_test::kRackHeight, true));
        canvas.clear(0xFF000000);
        rack->paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, editor_panel_test::kRackWidth,
                                                        editor_panel_test::kRackHeight}));
    }
    // The row in the display's column x where the brightest pixel of
    // `channel` (a shift into the pixel word) lies.
    int32_t LineRowAt(int32_t x, int32_t channel)
    {
        UIA::Picture canvas;
        PaintRack(canvas);
        OV::GP::Point origin{0, 0};
        panel->formPointToWindow(origin);
        const UIA::Point inRack = InRack({origin.x, origin.y});
        const OV::GP::Rect& rect = display->getRect();
        int32_t best = -1;
        uint32_t brightest = 0;
        for (int32_t y = rect.top; y < rect.bottom; ++y) {
            const uint32_t pixel = canvas.pixels()[size_t(inRack.y + y) * size_t(canvas.width()) +
                                                   size_t(inRack.x + rect.left + x)];
            const uint32_t level = (pixel >> channel) & 0xFFu;
            if (level > brightest) {
                brightest = level;
                best = y - rect.top;
            }
        }
        return best;
    }

    // The display alone, drawn on black with a margin of 8 pixels around it
    // (in the panel's coordinates, so the margin is part of the canvas).
    void PaintDisplay(UIA::Picture& canvas)
    {
        const OV::GP::Rect& r = display->getRect();
        ASSERT_TRUE(canvas.setSize(r.right + 8, r.bottom + 8, true));
        canvas.clear(0xFF000000);
        display->paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, canvas.width(), canvas.height()}));
    }
    // Every pixel outside the display is the canvas's black.
    static void ExpectNothingOutside(const UIA::Picture& canvas, const OV::GP::Rect& r)
    {
        for (int32_t y = 0; y < canvas.height(); ++y)
            for (int32_t x = 0; x < canvas.width(); ++x)
                if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) {
                    ASSERT_EQ(canvas.pixels()[size_t(y) * size_t(canvas.width()) + size_t(x)], 0xFF000000u)
                        << x << ", " << y;
                }
    }
    void ExpectDisplay(const std::string& name)
    {
        UIA::Picture canvas;
        ASSERT_NO_FATAL_FAILURE(PaintDisplay(canvas));
        const OV::GP::Rect& r = display->getRect();
        UIA::Picture shown;
        ASSERT_TRUE(shown.setSize(r.width(), r.height(), true));
        UIA::Picture::copyPictureRect(shown, 0, 0, r.width(), r.height(), canvas, r.left, r.top);
        testing_support::expectMatchesGoldenPicture(shown.pixels(), shown.width(), shown.height(),
                                                    testing_support::besideProgramText(TESSARORACK_TEST_DATA), name,
                                                    "tessarorack_tests", 8, 300);
    }

    ScriptUIModule* panel = nullptr;
    ScriptWaveTableDisplay* display = nullptr;
};

TEST_F(ScriptWaveTablePanelTest, TheAttachedZonesFramesShowAsAStackInTheScriptsColours)
{
    const OV::GP::Rect& rect = display->getRect();
    // Five columns and six rows of the grid from the second column.
    EXPECT_EQ(rect.width(), 5 * ScriptUIGrid::kColumnWidth - 5);
    EXPECT_EQ(rect.height(), 6 * ScriptUIGrid::kRowHeight - 3);
    EXPECT_EQ(rect.left, ScriptUIModule::kGridOriginX + ScriptUIGrid::kColumnWidth);
    EXPECT_TRUE(display->isVisible());
    EXPECT_EQ(display->GetZoneId(), Program().GetZone(0)->uniqueID);
    EXPECT_EQ(display->GetDisplayMode(), WaveTableDisplay::kStack);
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("script-panel-wavetable-stack", 420));

    // Every frame copied, one value per column: 455 columns read the 512
    // samples of a frame's level, each column its sample's value around 0.5.
    ASSERT_EQ(display->GetTableFrames(), kCycles);
    ASSERT_EQ(display->GetTableWidth(), rect.width());
    for (const auto& [width, samples] : {std::pair{455, 512}, {512, 512}, {200, 256}, {100, 128}, {5000, 4096}, {1, 8}})
        EXPECT_EQ(wavetable::LevelSize(WaveTableDisplay::LevelForWidth(width)), samples) << width;
    for (const int frame : {0, kCycles - 1})
        for (int column = 0; column < rect.width(); column += 13) {
            const double at = std::floor(512.0 * column / rect.width()) / 512.0;
            const double expected = 0.5 - kTableGain * CycleValue(frame * kCycle + int(at * kCycle));
            // The band limit rounds the saw's corner.
            if (frame != 0 && (at < 0.05 || at > 0.95)) continue;
            EXPECT_NEAR(display->GetTableValue(frame, column), expected, 0.03) << frame << " " << column;
        }

    // The script's properties as the panel reads them.
    const auto read = [&](int32_t code) {
        return uint32_t(engine->GetScriptControlProperty(0, 0, ScriptUIModule::kWaveTable, 0, code, -1).integer);
    };
    EXPECT_EQ(read(35), uint32_t(Program().GetZone(0)->uniqueID));
    EXPECT_EQ(read(36), 2u);
    EXPECT_EQ(read(45), 400000u);
    EXPECT_EQ(read(46), 300000u);
    EXPECT_EQ(read(37), 0xFF00FF00u);
    EXPECT_EQ(read(38), 160u);
    EXPECT_EQ(read(39), 0xFFFF0000u);
    EXPECT_EQ(read(40), 160u);
    EXPECT_EQ(read(62), 0xFF102030u);
    EXPECT_EQ(read(63), 0xFFu);
}

// A note runs the script, which shows one frame and moves the group's
// position to the last: the white line is the saw, no longer the sine.
TEST_F(ScriptWaveTablePanelTest, ANoteTheScriptHearsShowsTheLastFrameAlone)
{
    const OV::GP::Rect rect = display->getRect();
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(5, 0, 0x80, 60, 0));
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(host->renderBuffer(33));
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(display->GetDisplayMode(), WaveTableDisplay::kSingleFrame);
    EXPECT_FLOAT_EQ(display->GetPosition(), 1.0f);
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("script-panel-wavetable-last-frame", 420));
    auto* label = dynamic_cast<ScriptLabelControl*>(panel->GetWidget(ScriptUIModule::kLabel, 0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(), "last");

    // The line where the falling saw puts it, rising from 0.1 of the height
    // to 0.9: the red of the white line, column by column.
    for (const double at : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        const auto x = int32_t(at * (rect.width() - 1));
        const double value = 0.5 - kTableGain * kLevel * (1.0 - 2.0 * at);
        EXPECT_NEAR(LineRowAt(x, 16), value * (rect.height() - 1), 2.0) << at;
    }
}

// The group's position follows on the timer; once the group plays as a
// sampler the display keeps the position it last read and still shows the
// zone's frames, which the sample keeps.
TEST_F(ScriptWaveTablePanelTest, OutsideTheWavetableModeTheDisplayKeepsWhatItLastRead)
{
    const auto write = [&](int32_t id, int32_t kind, BParameterCell value) {
        const int32_t result = engine->SetEngineParameter(0, id, kind, &value, -1, 0, -1, false, false, false, false);
        EXPECT_TRUE(host->renderBuffer(100));
        for (int i = 0; i < 3; ++i) Tick();
        return result;
    };
    ASSERT_EQ(write(5, kValueNormalized, BParameterCell::Float(0.5f)), kParameterWriteDone);
    EXPECT_FLOAT_EQ(display->GetPosition(), 0.5f);
    ASSERT_EQ(write(528, kValuePlain, BParameterCell::Int(BParSrcMode::kSampler)), kParameterWriteDone);
    ASSERT_EQ(Group().sourceMode.sourceMode, BParSrcMode::kSampler);
    // The script panel stays as it was while the source panel changes form.
    ASSERT_EQ(edit->GetScriptPanel()->GetWidget(ScriptUIModule::kWaveTable, 0), display);
    EXPECT_FLOAT_EQ(display->GetPosition(), 0.5f);
    UIA::Picture canvas;
    PaintRack(canvas);
    EXPECT_EQ(display->GetTableFrames(), kCycles);
}

// 512, 200 and 100 pixels wide, the display reads the 512-, 256- and
// 128-sample level of every frame, one sample a column.
TEST_F(ScriptWaveTablePanelTest, EachWidthReadsItsOwnLevelOneSampleAColumn)
{
    const OV::GP::Rect placed = display->getRect();
    for (const auto& [width, samples] : {std::pair{512, 512}, {200, 256}, {100, 128}}) {
        display->setRect({placed.left, placed.top, placed.left + width, placed.bottom});
        UIA::Picture canvas;
        ASSERT_NO_FATAL_FAILURE(PaintDisplay(canvas));
        ASSERT_EQ(display->GetTableWidth(), width);
        ASSERT_EQ(display->GetTableFrames(), kCycles);
        const int32_t level = WaveTableDisplay::LevelForWidth(width);
        ASSERT_EQ(wavetable::LevelSize(level), samples);
        BPanelQueries::ZoneWavetableInfo info;
        ASSERT_TRUE(engine->PanelQueries().GetZoneWavetable(0, display->GetZoneId(), level, info));
        ASSERT_EQ(info.level.size(), size_t(kCycles * samples));
        for (const int frame : {0, 3, kCycles - 1}) {
            float at = 0.0f;
            for (int column = 0; column < width; ++column, at += 1.0f / float(width)) {
                const auto s = size_t(std::floor(float(samples) * at));
                ASSERT_FLOAT_EQ(display->GetTableValue(frame, column), 0.5f - info.level[size_t(frame * samples) + s])
                    << width << " frame " << frame << " column " << column;
            }
        }
    }
}

// Without skew every frame of the stack lies on the same place; a skew of
// 1 (a million millionths) each way draws each at half size, the first
// towards the bottom right, the last at the top left.
TEST_F(ScriptWaveTablePanelTest, WithoutSkewTheFramesOverlapAndAFullSkewSpreadsThem)
{
    const int32_t w = display->getRect().width();
    const int32_t h = display->getRect().height();
    for (const float a : {0.0f, 0.4f, 1.0f}) {
        const WaveTableDisplay::FramePlacement flat = WaveTableDisplay::PlaceFrame(a, 0.0f, 0.0f, w, h);
        EXPECT_EQ(flat.offsetX, 0.0f);
        EXPECT_EQ(flat.offsetY, 0.0f);
        EXPECT_EQ(flat.scaleY, 1.0f);
        EXPECT_EQ(flat.step, 1.0f);
    }
    const WaveTableDisplay::FramePlacement first = WaveTableDisplay::PlaceFrame(0.0f, 1.0f, 1.0f, 400, 200);
    EXPECT_FLOAT_EQ(first.offsetX, 200.0f);
    EXPECT_FLOAT_EQ(first.offsetY, 100.0f);
    EXPECT_FLOAT_EQ(first.scaleY, 0.5f);
    EXPECT_FLOAT_EQ(first.step, 2.0f);
    const WaveTableDisplay::FramePlacement last = WaveTableDisplay::PlaceFrame(1.0f, 1.0f, 1.0f, 400, 200);
    EXPECT_FLOAT_EQ(last.offsetX, 0.0f);
    EXPECT_FLOAT_EQ(last.offsetY, 0.0f);
    // Negative skews turn the stack the other way.
    EXPECT_FLOAT_EQ(WaveTableDisplay::PlaceFrame(0.0f, -1.0f, -1.0f, 400, 200).offsetX, 0.0f);
    EXPECT_FLOAT_EQ(WaveTableDisplay::PlaceFrame(1.0f, -1.0f, -1.0f, 400, 200).offsetY, 100.0f);

    display->SetSkewX(0);
    display->SetSkewY(0);
    ASSERT_NO_FATAL_FAILURE(ExpectDisplay("wavetable-stack-unskewed"));
    display->SetSkewX(1000000);
    display->SetSkewY(1000000);
    ASSERT_NO_FATAL_FAILURE(ExpectDisplay("wavetable-stack-full-skew"));
}

// A mode that is neither one frame nor the stack shows the background
// alone; a display of no width, or of one pixel, draws nothing outside
// itself; a zone id the instrument does not have draws nothing, and the
// tick goes no further.
TEST_F(ScriptWaveTablePanelTest, OtherModesNoWidthAndMissingZonesDrawNoFrames)
{
    const OV::GP::Rect placed = display->getRect();
    display->SetDisplayMode(3);
    UIA::Picture canvas;
    ASSERT_NO_FATAL_FAILURE(PaintDisplay(canvas));
    for (int32_t y = placed.top; y < placed.bottom; ++y)
        for (int32_t x = placed.left; x < placed.right; ++x)
            ASSERT_EQ(canvas.pixels()[size_t(y) * size_t(canvas.width()) + size_t(x)], 0xFF102030u) << x << ", " << y;
    ASSERT_NO_FATAL_FAILURE(ExpectNothingOutside(canvas, placed));

    display->SetDisplayMode(WaveTableDisplay::kStack);
    for (const int32_t width : {0, 1}) {
        const OV::GP::Rect narrow{placed.left, placed.top, placed.left + width, placed.bottom};
        display->setRect(narrow);
        ASSERT_NO_FATAL_FAILURE(PaintDisplay(canvas));
        ASSERT_NO_FATAL_FAILURE(ExpectNothingOutside(canvas, narrow));
    }
    display->setRect(placed);

    display->SetZone(engine, 0, 0, Program().GetZone(0)->uniqueID + 1000);
    EXPECT_FALSE(display->Refresh());
    EXPECT_FALSE(display->handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr, 0));
    ASSERT_NO_FATAL_FAILURE(PaintDisplay(canvas));
    ASSERT_NO_FATAL_FAILURE(ExpectNothingOutside(canvas, {0, 0, 0, 0}));
}

// A group that plays its zone as a sample keeps no table of it: the
// display shows its background alone.
class SamplerGroupWaveTablePanelTest : public ScriptWaveTablePanelTest {
protected:
    int SourceMode() const override { return BParSrcMode::kSampler; }
    int TableFrames() const override { return 0; }
};

TEST_F(SamplerGroupWaveTablePanelTest, AZoneWithoutAWavetableShowsTheBackgroundAlone)
{
    UIA::Picture canvas;
    ASSERT_NO_FATAL_FAILURE(PaintDisplay(canvas));
    EXPECT_EQ(display->GetTableFrames(), 0);
    const OV::GP::Rect& r = display->getRect();
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            ASSERT_EQ(canvas.pixels()[size_t(y) * size_t(canvas.width()) + size_t(x)], 0xFF102030u) << x << ", " << y;
    ASSERT_NO_FATAL_FAILURE(ExpectNothingOutside(canvas, r));
}

// A table of one frame: the stack draws it once, unskewed, as the single
// frame mode does.
class OneFrameWaveTablePanelTest : public ScriptWaveTablePanelTest {
protected:
    int SampleFrames() const override { return kCycle; }
};

TEST_F(OneFrameWaveTablePanelTest, AStackOfOneFrameDrawsItOnceUnskewed)
{
    UIA::Picture stack;
    ASSERT_NO_FATAL_FAILURE(PaintDisplay(stack));
    ASSERT_EQ(display->GetTableFrames(), 1);
    display->SetDisplayMode(WaveTableDisplay::kSingleFrame);
    UIA::Picture single;
    ASSERT_NO_FATAL_FAILURE(PaintDisplay(single));
    // The stack's last point reads just short of the cycle's end.
    const OV::GP::Rect& r = display->getRect();
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right - 3; ++x) {
            const size_t at = size_t(y) * size_t(stack.width()) + size_t(x);
            ASSERT_EQ(stack.pixels()[at], single.pixels()[at]) << x << ", " << y;
        }
}

} // namespace
} // namespace script_wave_table_panel_test
