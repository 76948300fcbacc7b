// The group's channel routing under its amplifier: opened by the
// amplifier's "Channel Routing" switch, its cells pressed with the mouse
// through the rack's window events, read back from the group and heard
// through the host's render entry, level per output channel in dB; its
// meters show the levels of the group's channels and of the outputs.

#include "engine/editing/GroupRoutingEdits.h"
#include "tessaroui/editor/GroupAmpModule.h"
#include "tessaroui/editor/UpDownMixModule.h"
#include "tessaroui/editor/UpDownMixSubForm.h"
#include "engine/render/BVoiceRenderer.h"
#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"
#include "tessaroui/widgets/LevelMeter2.h"

#include <algorithm>
#include <cmath>

namespace editor_panel_test {
namespace {

constexpr int32_t kOpen = 0, kMinus36 = 1, kMinus12 = 3, kUnity = 4, kPlus12 = 6;

class UpDownMixPanelTest : public EditorPanelTest {
protected:
    GroupAmpModule* Amp()
    {
        InstEditSubFormCtrl* host = edit->GetGroupAmpHost();
        return host != nullptr ? dynamic_cast<GroupAmpModule*>(host->getSubForm()) : nullptr;
    }
    UpDownMixModule* Mix() { return dynamic_cast<UpDownMixModule*>(edit->GetUpDownMixPanel()); }
    UpDownMixSubForm& Matrix() { return *Mix()->GetMatrix(); }

    // The edit view, then the amplifier's switch pressed: the panel shows.
    void OpenChannelRouting()
    {
        ASSERT_NO_FATAL_FAILURE(OpenEditor());
        ASSERT_NE(Amp(), nullptr);
        ASSERT_EQ(Mix(), nullptr) << "closed until the switch is on";
        ASSERT_NO_FATAL_FAILURE(ClickControl(*Amp(), GroupAmpModule::kChannelRoutingSwitchId));
        Tick();
        rack->UpdateLayout();
        ASSERT_EQ(Program().upDownMixOpenGroup, 1);
        ASSERT_NE(Mix(), nullptr);
        ASSERT_NE(Mix()->GetMatrix(), nullptr);
    }
    int32_t Cell(int32_t row, int32_t column)
    {
        return GetGroupRoutingCell(*engine->GetOwnerEngine(), 0, 0, row, column);
    }
    // A press (and, unless a double click's second, its release) of the
    // button on the cell, as the window hands them to the rack.
    void PressCell(int32_t row, int32_t column, int32_t button, int32_t click = UIA::kButtonDown)
    {
        VUX::LabelControl* cell = Matrix().GetCell(row, column);
        ASSERT_NE(cell, nullptr);
        const UIA::Point at = CentreOf(Matrix(), *cell);
        Mouse(at, click, button);
        Mouse(at, UIA::kButtonUp, button);
    }
    // RMS in dB of each output channel over 0.2 s of a held note of key 60,
    // its attack dropped, rendered in buffers of `length`.
    std::vector<double> OutputLevels(uint32_t length)
    {
        const auto& buses = engine->getOutputBuses();
        const size_t channels = buses.at(0)->getChannelCount();
        std::vector<std::vector<float>> heard(channels);
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        while (heard[0].size() < 2000 + 8820) {
            EXPECT_TRUE(host->renderBuffer(length));
            for (size_t c = 0; c < channels; ++c)
                heard[c].insert(heard[c].end(), buses.at(0)->getChannel(c), buses.at(0)->getChannel(c) + length);
        }
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        for (uint32_t f = 0; f < 20 * 441; f += length) EXPECT_TRUE(host->renderBuffer(length));
        std::vector<double> levels;
        for (auto& channel : heard) levels.push_back(RmsDb({channel.begin() + 2000, channel.begin() + 2000 + 8820}));
        return levels;
    }
    // A note of key 60 past its attack, then 0.1 s of it in buffers of
    // `length` between two ticks: the peak in dB of each output channel over
    // just what the second tick's meters measured.
    std::vector<double> HeldPeaksBetweenTicks(uint32_t length)
    {
        const auto& buses = engine->getOutputBuses();
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        for (uint32_t f = 0; f < 2000; f += length) EXPECT_TRUE(host->renderBuffer(length));
        Tick();
        std::vector<float> peaks(buses.at(0)->getChannelCount(), 0.0f);
        for (uint32_t f = 0; f < 4410; f += length) {
            EXPECT_TRUE(host->renderBuffer(length));
            for (size_t c = 0; c < peaks.size(); ++c)
                for (uint32_t i = 0; i < length; ++i)
                    peaks[c] = std::max(peaks[c], std::fabs(buses.at(0)->getChannel(c)[i]));
        }
        Tick();
        std::vector<double> db;
        for (float peak : peaks) db.push_back(20.0 * std::log10(double(peak)));
        return db;
    }
    // A meter's target back in dB: the display spans 9 octaves, 0 to 1.
    static double MeterDb(const LevelMeter2& meter) { return (meter.target - 1.0) * 9.0 * 20.0 * std::log10(2.0); }
    bool MetersShown() { return engine->GetOwnerEngine()->GetVoiceRenderer().AreGroupMetersShown(); }
};

TEST_F(UpDownMixPanelTest, TheSwitchOpensTheMatrixUnderTheAmplifierAndClosesIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenChannelRouting());
    EXPECT_EQ(Mix()->getResourceId(), UpDownMixModule::kFormId);
    EXPECT_EQ(Mix()->GetHostControl()->getRect().top, edit->GetGroupAmpHost()->getRect().bottom)
        << "right under the amplifier";
    // The sine plays as stereo: rows "L" and "R", each straight to its side
    // of the stereo instrument.
    for (int32_t row = 0; row < 3; ++row) {
        auto* name = dynamic_cast<VUX::LabelControl*>(Matrix().findControl(UpDownMixSubForm::RowNameId(row)));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->isVisible(), row < 2) << row;
        EXPECT_EQ(Matrix().findControl(UpDownMixSubForm::ColumnNumberId(row))->isVisible(), row < 2) << row;
    }
    EXPECT_EQ(dynamic_cast<VUX::LabelControl*>(Matrix().findControl(UpDownMixSubForm::RowNameId(1)))->getText(), "R");
    for (int32_t side : {0, 1}) {
        EXPECT_EQ(Cell(side, side), kUnity) << side;
        EXPECT_EQ(Matrix().GetCell(side, side)->getText(), "0") << side;
        EXPECT_EQ(Cell(side, 1 - side), kOpen) << side;
        EXPECT_FALSE(Matrix().GetCell(side, 1 - side)->isVisible()) << side;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectPanelPicture(*Mix(), "updown-mix-stereo"));

    ASSERT_NO_FATAL_FAILURE(ClickControl(*Amp(), GroupAmpModule::kChannelRoutingSwitchId));
    Tick();
    EXPECT_EQ(Program().upDownMixOpenGroup, 0);
    EXPECT_EQ(Mix(), nullptr);
    EXPECT_EQ(edit->findControl(InstEdit::kUpDownMixId), nullptr);
}

TEST_F(UpDownMixPanelTest, ClicksSetClearAndStepTheGainAndTheRoutingIsHeard)
{
    ASSERT_NO_FATAL_FAILURE(OpenChannelRouting());
    // 18 dB down, so that +12 dB stays clear of the output's limit.
    Group().volume = 0.125f;
    const std::vector<double> straight = OutputLevels(100);
    ASSERT_GE(straight.size(), 2u);
    ASSERT_GT(straight[0], -40.0);
    EXPECT_NEAR(straight[1], straight[0], 0.1);

    // The right channel leaves the right output: it falls silent, the left stays.
    ASSERT_NO_FATAL_FAILURE(PressCell(1, 1, UIA::kLeftButton));
    EXPECT_EQ(Cell(1, 1), kOpen);
    EXPECT_FALSE(Matrix().GetCell(1, 1)->isVisible());
    ASSERT_NO_FATAL_FAILURE(ExpectPanelPicture(*Mix(), "updown-mix-right-cleared"));
    for (uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        const std::vector<double> heard = OutputLevels(length);
        EXPECT_NEAR(heard[0], straight[0], 0.1);
        EXPECT_LT(heard[1], -120.0);
    }
    // Again sets 0 dB and the right comes back; a release alone changes nothing.
    ASSERT_NO_FATAL_FAILURE(PressCell(1, 1, UIA::kLeftButton));
    EXPECT_EQ(Cell(1, 1), kUnity);
    EXPECT_NEAR(OutputLevels(33)[1], straight[1], 0.1);
    Mouse(CentreOf(Matrix(), *Matrix().GetCell(1, 1)), UIA::kButtonUp);
    EXPECT_EQ(Cell(1, 1), kUnity);
    // A double click on an open cell sets it and clears it again.
    ASSERT_EQ(Cell(0, 1), kOpen);
    ASSERT_NO_FATAL_FAILURE(PressCell(0, 1, UIA::kLeftButton));
    EXPECT_EQ(Cell(0, 1), kUnity);
    ASSERT_NO_FATAL_FAILURE(PressCell(0, 1, UIA::kLeftButton, UIA::kDoubleClick));
    EXPECT_EQ(Cell(0, 1), kOpen);
    // The right button leaves an open cell open.
    ASSERT_NO_FATAL_FAILURE(PressCell(0, 1, UIA::kRightButton));
    EXPECT_EQ(Cell(0, 1), kOpen);

    // Right on 0 dB gives -12 dB, heard 12 dB down on the left.
    ASSERT_NO_FATAL_FAILURE(PressCell(0, 0, UIA::kRightButton));
    EXPECT_EQ(Cell(0, 0), kMinus12);
    EXPECT_EQ(Matrix().GetCell(0, 0)->getText(), "-12");
    const double minus12 = OutputLevels(441)[0] - straight[0];
    EXPECT_NEAR(minus12, -12.04, 0.1);
    // Down to -36 dB, then round to +12 dB.
    ASSERT_NO_FATAL_FAILURE(PressCell(0, 0, UIA::kRightButton));
    ASSERT_NO_FATAL_FAILURE(PressCell(0, 0, UIA::kRightButton));
    EXPECT_EQ(Cell(0, 0), kMinus36);
    const double minus36 = OutputLevels(33)[0] - straight[0];
    EXPECT_NEAR(minus36, -36.12, 0.2);
    ASSERT_NO_FATAL_FAILURE(PressCell(0, 0, UIA::kRightButton));
    EXPECT_EQ(Cell(0, 0), kPlus12);
    EXPECT_EQ(Matrix().GetCell(0, 0)->getText(), "+12");
    const double plus12 = OutputLevels(17)[0] - straight[0];
    EXPECT_NEAR(plus12, 12.04, 0.1);
    std::printf("left output against a 0 dB cell: -12 dB %+.2f, -36 dB %+.2f, +12 dB %+.2f\n", minus12, minus36,
                plus12);
}

TEST_F(UpDownMixPanelTest, AStereoGroupOnSixOutputsShowsTwoRowsAndSixColumns)
{
    ASSERT_NO_FATAL_FAILURE(OpenChannelRouting());
    Program().outputChannelCount = 6;
    Group().sampleChannelCount = 2;
    NotifyInstrument();
    for (int32_t row = 0; row < UpDownMixSubForm::kMaxChannels; ++row) {
        SCOPED_TRACE(row);
        auto* name = dynamic_cast<VUX::LabelControl*>(Matrix().findControl(UpDownMixSubForm::RowNameId(row)));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->isVisible(), row < 2);
        if (row < 2) {
            EXPECT_EQ(name->getText(), row == 0 ? "L" : "R");
        }
        EXPECT_EQ(Matrix().findControl(UpDownMixSubForm::ColumnNumberId(row))->isVisible(), row < 6);
        for (int32_t column = 0; column < UpDownMixSubForm::kMaxChannels; ++column)
            if (row >= 2 || column >= 6) {
                EXPECT_FALSE(Matrix().GetCell(row, column)->isVisible()) << column;
            }
    }
    // A cell of the sixth column takes a click.
    const int32_t before = Cell(1, 5);
    ASSERT_NO_FATAL_FAILURE(PressCell(1, 5, UIA::kLeftButton));
    EXPECT_EQ(Cell(1, 5), ToggledRoutingStep(before));
    ASSERT_NO_FATAL_FAILURE(ExpectPanelPicture(*Mix(), "updown-mix-stereo-on-six"));

    // No outputs, or more than a matrix holds: no column and no cell, and a
    // press where a cell was changes nothing.
    const UIA::Point firstCell = CentreOf(Matrix(), *Matrix().GetCell(0, 0));
    for (int32_t width : {0, 17}) {
        SCOPED_TRACE(width);
        Program().outputChannelCount = width;
        NotifyInstrument();
        for (int32_t i = 0; i < UpDownMixSubForm::kMaxChannels; ++i) {
            EXPECT_FALSE(Matrix().findControl(UpDownMixSubForm::ColumnNumberId(i))->isVisible()) << i;
            EXPECT_FALSE(Matrix().GetCell(0, i)->isVisible()) << i;
        }
        Mouse(firstCell, UIA::kButtonDown);
        Mouse(firstCell, UIA::kButtonUp);
        EXPECT_EQ(Cell(0, 0), kOpen);
    }
    Program().outputChannelCount = 6;
    NotifyInstrument();
    EXPECT_EQ(Cell(0, 0), kUnity) << "the matrix of six outputs kept";
}

TEST_F(UpDownMixPanelTest, ASurroundPannerNamesTheRowsAfterItsSpeakersAndTheMatrixScrolls)
{
    ASSERT_NO_FATAL_FAILURE(OpenChannelRouting());
    // A 7.1 layout on eight outputs.
    Program().outputChannelCount = 8;
    ASSERT_EQ(InsertGroupEffect(*engine->GetOwnerEngine(), 0, 0, BParFX::kSurroundPanner, 0, 0), 1);
    Group().insertEffects.Get(0)->surroundPanner.layoutNumber = 30;
    NotifyInstrument();
    const std::vector<std::string> speakers = {"L", "R", "LS", "RS", "L2", "R2", "C", "LF"};
    for (int32_t row = 0; row < 9; ++row) {
        auto* name = dynamic_cast<VUX::LabelControl*>(Matrix().findControl(UpDownMixSubForm::RowNameId(row)));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->isVisible(), row < 8) << row;
        if (row < 8) {
            EXPECT_EQ(name->getText(), speakers[size_t(row)]) << row;
        }
    }
    // Eight rows reach below the panel's view: the last row comes up with
    // the scroll and its cells take a click where they show.
    int32_t width = 0, height = 0;
    Matrix().getContentSize(width, height);
    ASSERT_GT(height, Matrix().getViewRect().height());
    Matrix().setScrollPosition({0, -(height - Matrix().getViewRect().height())}, true);
    const int32_t before = Cell(7, 7);
    ASSERT_NO_FATAL_FAILURE(PressCell(7, 7, UIA::kLeftButton));
    EXPECT_EQ(Cell(7, 7), ToggledRoutingStep(before));
    ASSERT_NO_FATAL_FAILURE(ExpectPanelPicture(*Mix(), "updown-mix-surround-scrolled"));
}

TEST_F(UpDownMixPanelTest, EachClickIsOneUndoStepAndUndoBringsTheRoutingBack)
{
    ASSERT_NO_FATAL_FAILURE(OpenChannelRouting());
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    ASSERT_NO_FATAL_FAILURE(PressCell(1, 1, UIA::kLeftButton));
    ASSERT_EQ(Cell(1, 1), kOpen);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1);
    EXPECT_LT(OutputLevels(100)[1], -120.0);
    // A right press on an open cell changes nothing and records nothing.
    ASSERT_NO_FATAL_FAILURE(PressCell(1, 1, UIA::kRightButton));
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1);

    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    EXPECT_EQ(Cell(1, 1), kUnity);
    EXPECT_TRUE(Matrix().GetCell(1, 1)->isVisible()) << "the matrix shows the routing undone";
    const std::vector<double> heard = OutputLevels(100);
    EXPECT_NEAR(heard[1], heard[0], 0.1) << "the right output back";
}

TEST_F(UpDownMixPanelTest, TheMetersShowTheGroupsChannelsAndOutputsAndFallWithAClearedCell)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    EXPECT_FALSE(MetersShown()) << "nothing measured before the panel opens";
    ASSERT_NO_FATAL_FAILURE(ClickControl(*Amp(), GroupAmpModule::kChannelRoutingSwitchId));
    Tick();
    rack->UpdateLayout();
    ASSERT_NE(Mix(), nullptr);
    EXPECT_TRUE(MetersShown());
    // Vertical meters for the two rows and two columns shown, none beyond.
    for (int32_t i = 0; i < UpDownMixSubForm::kMaxChannels; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(Matrix().GetInputMeter(i), nullptr);
        ASSERT_NE(Matrix().GetOutputMeter(i), nullptr);
        EXPECT_EQ(Matrix().GetInputMeter(i)->vertical, 1);
        EXPECT_EQ(Matrix().GetInputMeter(i)->isVisible(), i < 2);
        EXPECT_EQ(Matrix().GetOutputMeter(i)->isVisible(), i < 2);
    }
    Group().volume = 0.25f;
    for (uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        SCOPED_TRACE(length);
        const std::vector<double> heard = HeldPeaksBetweenTicks(length);
        for (int32_t side : {0, 1}) {
            ASSERT_GT(heard[size_t(side)], -40.0);
            EXPECT_NEAR(MeterDb(*Matrix().GetOutputMeter(side)), heard[size_t(side)], 0.5) << side;
            // Unity routing: a row's level is its output's.
            EXPECT_NEAR(MeterDb(*Matrix().GetInputMeter(side)), heard[size_t(side)], 0.5) << side;
        }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectPanelPicture(*Mix(), "updown-mix-levels"));

    // The right cell cleared: the right output's meter falls to its floor
    // while the note plays on, the right row's stays up.
    ASSERT_NO_FATAL_FAILURE(PressCell(1, 1, UIA::kLeftButton));
    ASSERT_EQ(Cell(1, 1), kOpen);
    const std::vector<double> heard = HeldPeaksBetweenTicks(100);
    LevelMeter2& right = *Matrix().GetOutputMeter(1);
    EXPECT_EQ(right.target, 0.0f);
    EXPECT_NEAR(MeterDb(*Matrix().GetInputMeter(1)), MeterDb(*Matrix().GetInputMeter(0)), 0.5);
    EXPECT_NEAR(MeterDb(*Matrix().GetOutputMeter(0)), heard[0], 0.5);
    int32_t ticks = 0;
    while (right.shown > 0.0f && ticks < 100) {
        right.tick();
        ++ticks;
    }
    EXPECT_EQ(right.shown, 0.0f) << "at its floor after " << ticks << " ticks";
    ASSERT_NO_FATAL_FAILURE(ExpectPanelPicture(*Mix(), "updown-mix-levels-right-cleared"));

    // Closed, the panel lets the render stop measuring.
    ASSERT_NO_FATAL_FAILURE(ClickControl(*Amp(), GroupAmpModule::kChannelRoutingSwitchId));
    Tick();
    ASSERT_EQ(Mix(), nullptr);
    EXPECT_FALSE(MetersShown());
}

} // namespace
} // namespace editor_panel_test
