// The convolution effect's panel as a user reaches it in the edit view: an
// impulse dropped on it shows its name, length, bits and channels; the
// previous and next buttons step through the folder's sample files in
// sorted order with wrap-around; the early and late pages rebind the size
// and filter knobs; the resampling and latency menus read in the engine's
// rate and write their parameters; the wet fader dragged is heard, and
// pulled under a held note it glides without a click; the
// waveform pane shows the impulse under its envelope, a handle dragged is
// heard and undone, and the status lamp follows the impulse.

#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"

#include "engine/parblocks/BParFXSendKinds.h"
#include "tessaroui/editor/IRCModule.h"
#include "tessaroui/editor/IRWaveFormForm.h"
#include "tessaroui/editor/LabelHoverHint.h"
#include "tessaroui/frontend/InfoBar.h"
#include "tessaroui/widgets/BrowserListDropData.h"
#include "tessaroui/widgets/ComboFader.h"
#include "tessaroui/widgets/ComboFaderSubForm.h"
#include "tessaroui/widgets/IREnvelope.h"
#include "tessaroui/widgets/SimpleWaveFormDisplay.h"
#include "uia/DragDropSupport.h"
#include "vux/core/src/controls/LabelControl.h"

namespace editor_panel_test {
namespace {

constexpr int32_t kConvolutionType = 45;

// A WAV file's bytes: `frames` of a spike at frame 0 followed by silence.
std::string SpikeWavBytes(uint32_t rate, uint16_t bits, uint16_t channels, uint32_t frames)
{
    const uint32_t frameBytes = uint32_t(bits / 8) * channels;
    const uint32_t data = frames * frameBytes;
    const auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    const auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string bytes = "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(channels) + u32(rate) +
                        u32(rate * frameBytes) + u16(uint16_t(frameBytes)) + u16(bits) + "data" + u32(data);
    // 8-bit samples are unsigned: 128 is silence.
    bytes.append(data, bits == 8 ? char(0x80) : char(0));
    for (uint32_t c = 0; c < channels; ++c) bytes[44 + c * (bits / 8) + (bits / 8) - 1] = char(0x40);
    return bytes;
}

// A mono 16-bit WAV file's bytes: a 440 Hz tone of half scale dying away
// over `frames`.
std::string DecayWavBytes(uint32_t rate, uint32_t frames)
{
    std::string bytes = SpikeWavBytes(rate, 16, 1, frames);
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const auto v = int16_t(16384.0 * std::sin(2.0 * M_PI * 440.0 * t) * std::exp(-8.0 * double(i) / frames));
        bytes[44 + 2 * i] = char(v & 0xFF);
        bytes[45 + 2 * i] = char((v >> 8) & 0xFF);
    }
    return bytes;
}

class ConvolutionPanelTest : public EditorPanelTest {
protected:
    void TearDown() override
    {
        EditorPanelTest::TearDown();
        UIA::installDragDropDelegate(nullptr);
    }
    IRCModule* PutConvolution()
    {
        InsertInstrumentEffect(*engine, 0, 0, kConvolutionType, 0);
        Program().ifxVisible = 1;
        Program().ifxBeingEdited = 1;
        Program().idxIFXBeingEdited = 0;
        NotifyInstrument();
        rack->UpdateLayout();
        return dynamic_cast<IRCModule*>(edit->GetInsertEffectPanel());
    }
    BParFXIRC& Irc() { return Program().GetMainBus().effects[0]->irc; }
    std::filesystem::path WriteFile(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path file = folder.path() / "impulses" / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    // Files dragged over the panel's title and dropped, as the rack's window
    // routes the drag; whether the panel took them.
    bool DropFiles(VUX::Form& panel, const std::vector<std::filesystem::path>& files)
    {
        const bool taken = rack_test::DragAndDrop(*rack, FileDragOver(panel, files));
        Tick();
        return taken;
    }
    static std::string Text(VUX::Form& panel, int32_t id)
    {
        auto* label = dynamic_cast<VUX::LabelControl*>(panel.findControl(id));
        return label != nullptr ? label->getText() : "<none>";
    }
    static std::vector<std::string> Labels(ButtonMenuControlWrapper& menu)
    {
        std::vector<std::string> labels;
        const VUX::PopupMenu& popup = menu.GetPopupMenu();
        for (int32_t i = 0; i < popup.itemCount(); ++i)
            labels.push_back(popup.getItem(i)->isSeparator ? "-" : popup.getItem(i)->label);
        return labels;
    }
    static std::vector<int32_t> Checked(ButtonMenuControlWrapper& menu)
    {
        std::vector<int32_t> checked;
        for (int32_t i = 0; i < menu.GetPopupMenu().itemCount(); ++i)
            if (menu.GetPopupMenu().getItemChecked(i) == 1) checked.push_back(i);
        return checked;
    }
    ButtonMenuControlWrapper& Menu(VUX::Form& panel, int32_t id)
    {
        return *dynamic_cast<ButtonMenuControlWrapper*>(panel.findControl(id));
    }
    // The lamp's state as drawn: hidden, or its colour.
    static uint32_t Lamp(VUX::Form& panel)
    {
        auto* lamp = dynamic_cast<VUX::LabelControl*>(panel.findControl(IRCModule::kStatusLabelId));
        return lamp != nullptr && lamp->isVisible() ? lamp->item().colour() : 0;
    }
    // The pointer moved onto the pane and a key pressed, as the window delivers them.
    void KeyOverPane(IRCModule& panel, uint32_t key)
    {
        MoveTo(CentreOf(panel, *panel.findControl(IRCModule::kWaveformPaneId)));
        UIA::KeyRecord record{key, -1, 1};
        rack->onEvent(UIA::WindowEvent::kKeyDown, &record, 0);
    }
    // Envelope handle `handle` pressed and moved to the level `level` (0..1).
    void DragHandle(IRWaveFormForm& pane, int32_t handle, float level)
    {
        IREnvelope& envelope = *pane.GetEnvelope();
        const OV::GP::Rect box = envelope.HandleBox(handle);
        const OV::GP::Rect r = envelope.getRect();
        OV::GP::Point from{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
        OV::GP::Point to{from.x, r.top + int32_t(std::lround((1.0f - level) * float(r.height())))};
        pane.formPointToWindow(from);
        pane.formPointToWindow(to);
        Mouse({from.x, from.y}, UIA::kButtonDown);
        const int32_t step = to.y > from.y ? 3 : -3;
        for (int32_t y = from.y + step; step > 0 ? y < to.y : y > to.y; y += step) MoveTo({from.x, y});
        MoveTo({to.x, to.y});
        Mouse({to.x, to.y}, UIA::kButtonUp);
        Tick();
    }
    // A fader's handle dragged to its left end by the pointer.
    void DragToLeftEnd(ComboFader& fader)
    {
        VUX::SelectorControl* handle = fader.subForm->fader;
        ASSERT_NE(handle, nullptr);
        const UIA::Point start = CentreOf(*fader.subForm, *handle);
        Mouse(start, UIA::kButtonDown);
        for (int32_t dx = 4; dx <= 200; dx += 4) MoveTo({start.x - dx, start.y});
        Mouse({start.x - 200, start.y}, UIA::kButtonUp);
        Tick();
    }
    ComboFader* Fader(IRCModule& panel, int32_t id) { return dynamic_cast<ComboFader*>(panel.findControl(id)); }
    // The editor open, a convolution put in and a spike dropped as its impulse.
    void OpenWithSpikeImpulse(IRCModule*& panel)
    {
        ASSERT_NO_FATAL_FAILURE(OpenEditor());
        panel = PutConvolution();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(DropFiles(*panel, {WriteFile("spike.wav", SpikeWavBytes(44100, 16, 1, 4410))}));
    }
};

// Without an impulse the info reads " - " and the drop hint shows; dropped
// impulses of 3 s, 0.25 s and 75 s read their length, bits and channels; a
// file list whose first file is no sample file gives the next one; an
// unreadable file keeps its name and reads "???".
TEST_F(ConvolutionPanelTest, ADroppedImpulseShowsItsNameLengthBitsAndChannels)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    IRCModule* panel = PutConvolution();
    ASSERT_NE(panel, nullptr);
    ASSERT_NO_FATAL_FAILURE(ExpectPanelHeading(*panel, 75, "Convolution"));
    for (int32_t id : {IRCModule::kNameLabelId, IRCModule::kLengthLabelId, IRCModule::kBitsLabelId,
                       IRCModule::kChannelLabelId})
        EXPECT_EQ(Text(*panel, id), " - ") << id;
    EXPECT_TRUE(panel->findControl(IRCModule::kDropHintId)->isVisible());

    const struct {
        const char* name;
        uint32_t rate;
        uint16_t bits, channels;
        uint32_t frames;
        const char *length, *bitsText, *channelsText;
    } cases[] = {
        {"hall.wav", 44100, 16, 2, 3 * 44100, "3.00s", "16", "2"},
        {"room.wav", 48000, 24, 1, 12000, "250.0ms", "24", "1"},
        {"cathedral.wav", 8000, 8, 1, 75 * 8000, "1m15.0s", "8", "1"},
    };
    for (const auto& c : cases) {
        const auto file = WriteFile(c.name, SpikeWavBytes(c.rate, c.bits, c.channels, c.frames));
        const auto notes = WriteFile("notes.txt", "not a sample");
        ASSERT_TRUE(DropFiles(*panel, {notes, file})) << c.name;
        EXPECT_EQ(Irc().impulseResponse.ToFileSystemPath(), file);
        EXPECT_EQ(Text(*panel, IRCModule::kNameLabelId), c.name);
        EXPECT_EQ(Text(*panel, IRCModule::kLengthLabelId), c.length) << c.name;
        EXPECT_EQ(Text(*panel, IRCModule::kBitsLabelId), c.bitsText) << c.name;
        EXPECT_EQ(Text(*panel, IRCModule::kChannelLabelId), c.channelsText) << c.name;
        EXPECT_FALSE(panel->findControl(IRCModule::kDropHintId)->isVisible());
    }
    EXPECT_FALSE(DropFiles(*panel, {WriteFile("readme.txt", "text")})) << "no sample file: refused";

    const auto broken = WriteFile("broken.wav", "RIFF not really a wave file");
    ASSERT_TRUE(DropFiles(*panel, {broken}));
    EXPECT_EQ(Text(*panel, IRCModule::kNameLabelId), "broken.wav");
    for (int32_t id : {IRCModule::kLengthLabelId, IRCModule::kBitsLabelId, IRCModule::kChannelLabelId})
        EXPECT_EQ(Text(*panel, id), "???") << id;
}

// Rows dragged from the browser's lists: the first sample row becomes the
// impulse; rows without one are refused.
TEST_F(ConvolutionPanelTest, TheFirstSampleRowDraggedFromTheBrowserBecomesTheImpulse)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    IRCModule* panel = PutConvolution();
    ASSERT_NE(panel, nullptr);
    const BPath hall = BPath::FromFileSystemPath(WriteFile("hall.wav", SpikeWavBytes(44100, 16, 2, 44100)));
    const BPath room = BPath::FromFileSystemPath(WriteFile("room.wav", SpikeWavBytes(48000, 24, 1, 4800)));
    const auto rows = [&](std::vector<BrowserListDropItem> items) {
        UIA::Event drag = FileDragOver(*panel, {});
        UIA::InternalClipBoardFormat internal;
        internal.dragObject = UIA::addLiveDragObject(std::make_shared<BrowserListDropData>(std::move(items)));
        drag.data = UIA::DETAIL::DirectDataObject::create(internal);
        const bool taken = rack_test::DragAndDrop(*rack, std::move(drag));
        Tick();
        return taken;
    };
    ASSERT_TRUE(rows({{instrumentFile, 20}, {room, 2}, {hall, 3}}));
    EXPECT_EQ(Irc().impulseResponse.ToString(), room.ToString());
    EXPECT_EQ(Text(*panel, IRCModule::kNameLabelId), "room.wav");
    EXPECT_EQ(Text(*panel, IRCModule::kChannelLabelId), "1");
    // Kind 9 lies past the sample kinds the panel takes.
    EXPECT_FALSE(rows({{instrumentFile, 20}, {hall, 9}}));
    EXPECT_EQ(Irc().impulseResponse.ToString(), room.ToString());
}

// The pointer resting on the impulse's name shows its full path on the
// fifteenth count; leaving the name hides it, and so does a key.
TEST_F(ConvolutionPanelTest, ThePointerRestingOnTheImpulseNameShowsItsFullPath)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    IRCModule* panel = PutConvolution();
    ASSERT_NE(panel, nullptr);
    const auto file = WriteFile("hall.wav", SpikeWavBytes(44100, 16, 2, 4410));
    ASSERT_TRUE(DropFiles(*panel, {file}));
    InfoBar* bar = manager->GetInfoBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->GetHelpText(), nullptr);
    const auto moveTo = [&](int32_t controlId) {
        const OV::GP::Point at = RackPointOf(*panel, controlId);
        UIA::MouseMoveRecord record{at.x, at.y, 0};
        rack->onEvent(UIA::WindowEvent::kMouseMove, &record, 0);
    };
    const std::string path = Irc().impulseResponse.ToString();
    for (const bool byKey : {false, true}) {
        moveTo(IRCModule::kNameLabelId);
        for (int32_t tick = 1; tick < LabelHoverHint::kShownAt - 1; ++tick) Tick();
        EXPECT_NE(bar->GetHelpText()->getText(), path) << "not before the fifteenth count";
        Tick();
        EXPECT_EQ(bar->GetHelpText()->getText(), path);
        if (byKey) {
            UIA::KeyRecord key{'a', -1, 1};
            rack->onEvent(UIA::WindowEvent::kKeyDown, &key, 0);
        } else {
            moveTo(IRCModule::kBitsLabelId);
        }
        EXPECT_NE(bar->GetHelpText()->getText(), path);
    }
}

// Next on the folder's last sample file gives the first, previous on the
// first the last, in sorted order whatever order the files were written in.
TEST_F(ConvolutionPanelTest, NextAndPreviousImpulseWrapInSortedOrder)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    IRCModule* panel = PutConvolution();
    ASSERT_NE(panel, nullptr);
    const std::string bytes = SpikeWavBytes(44100, 16, 1, 4410);
    WriteFile("b.wav", bytes);
    const auto c = WriteFile("c.wav", bytes);
    WriteFile("a.wav", bytes);
    WriteFile("a.txt", "not a sample");
    ASSERT_TRUE(DropFiles(*panel, {c}));
    const struct {
        int32_t button;
        const char* shown;
    } steps[] = {{IRCModule::kNextImpulseId, "a.wav"}, {IRCModule::kNextImpulseId, "b.wav"},
                 {IRCModule::kPreviousImpulseId, "a.wav"}, {IRCModule::kPreviousImpulseId, "c.wav"},
                 {IRCModule::kPreviousImpulseId, "b.wav"}};
    for (const auto& step : steps) {
        ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, step.button));
        Tick();
        EXPECT_EQ(Text(*panel, IRCModule::kNameLabelId), step.shown);
        EXPECT_EQ(Irc().impulseResponse.GetFileName().ToString(), step.shown);
    }
}

// The early page binds the size and filter knobs to 403..405, the late
// page back to 406..408; each shows its parameter's value.
TEST_F(ConvolutionPanelTest, TheEarlyAndLatePagesRebindTheSizeAndFilterKnobs)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    IRCModule* panel = PutConvolution();
    ASSERT_NE(panel, nullptr);
    const auto on = [&](int32_t id) { return dynamic_cast<VUX::SwitchControl*>(panel->findControl(id))->getState(); };
    ASSERT_NO_FATAL_FAILURE(ExpectKnobs(*panel, {{14, 402}, {30, 406}, {12, 407}, {3, 408}, {48, 327}}));
    EXPECT_EQ(on(IRCModule::kLateSwitchId), 1);
    Irc().values[BParFXIRC::EarlySize] = 0.25f;
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, IRCModule::kEarlySwitchId));
    Tick();
    EXPECT_TRUE(panel->IsEarlyPage());
    ASSERT_NO_FATAL_FAILURE(ExpectKnobs(*panel, {{30, 403}, {12, 404}, {3, 405}}));
    EXPECT_EQ(on(IRCModule::kEarlySwitchId), 1);
    EXPECT_EQ(on(IRCModule::kLateSwitchId), 0);
    EXPECT_EQ(Knob(*panel, 30).GetValueText(), panel->ReadParameterText(403));
    ASSERT_NO_FATAL_FAILURE(ClickControl(*panel, IRCModule::kLateSwitchId));
    Tick();
    ASSERT_NO_FATAL_FAILURE(ExpectKnobs(*panel, {{30, 406}, {12, 407}, {3, 408}}));
    EXPECT_EQ(Knob(*panel, 30).GetValueText(), panel->ReadParameterText(406));
}

// At 48 kHz the S.Rate menu reads the factors with their rates and the
// Latency menu the sample counts in ms; their choices write 654 and 656,
// 655 and 651, and one check mark follows each.
TEST_F(ConvolutionPanelTest, TheRateAndLatencyMenusReadInTheEnginesRateAndWriteTheirParameters)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    engine->SetSampleRate(48000.0f);
    IRCModule* panel = PutConvolution();
    ASSERT_NE(panel, nullptr);
    ButtonMenuControlWrapper& rate = Menu(*panel, IRCModule::kRateMenuId);
    EXPECT_EQ(Labels(rate), (std::vector<std::string>{"1 / 1 (48000 Hz)", "1 / 1.5 (32000 Hz)", "1 / 2 (24000 Hz)",
                                                      "1 / 2.5 (19200 Hz)", "1 / 3 (16000 Hz)", "1 / 4 (12000 Hz)",
                                                      "1 / 6 (8000 Hz)", "1 / 8 (6000 Hz)", "auto", "-",
                                                      "preserve length"}));
    ButtonMenuControlWrapper& latency = Menu(*panel, IRCModule::kLatencyMenuId);
    EXPECT_EQ(Labels(latency), (std::vector<std::string>{"0 ms (latency free)", "1.3ms", "2.7ms", "5.3ms", "10.7ms",
                                                         "21.3ms", "-", "disable compensation"}));

    // A new convolution preserves the length and disables the compensation.
    ASSERT_TRUE(Irc().option656);
    ASSERT_TRUE(Irc().option651);
    ASSERT_NO_FATAL_FAILURE(ChooseMenuEntry(*panel, IRCModule::kRateMenuId, 1));
    EXPECT_EQ(Irc().option654, 1.5f);
    EXPECT_EQ(Checked(rate), (std::vector<int32_t>{1, 10}));
    ASSERT_NO_FATAL_FAILURE(ChooseMenuEntry(*panel, IRCModule::kRateMenuId, 10));
    EXPECT_FALSE(Irc().option656);
    EXPECT_EQ(Checked(rate), std::vector<int32_t>{1});
    ASSERT_NO_FATAL_FAILURE(ChooseMenuEntry(*panel, IRCModule::kRateMenuId, 10));
    EXPECT_TRUE(Irc().option656) << "chosen again: on";
    ASSERT_NO_FATAL_FAILURE(ChooseMenuEntry(*panel, IRCModule::kRateMenuId, 8));
    EXPECT_EQ(Irc().option654, -1.0f) << "auto";

    ASSERT_NO_FATAL_FAILURE(ChooseMenuEntry(*panel, IRCModule::kLatencyMenuId, 1));
    EXPECT_EQ(Irc().option655, 64);
    EXPECT_EQ(Checked(latency), (std::vector<int32_t>{1, 7}));
    ASSERT_NO_FATAL_FAILURE(ChooseMenuEntry(*panel, IRCModule::kLatencyMenuId, 7));
    EXPECT_FALSE(Irc().option651);
    EXPECT_EQ(Checked(latency), std::vector<int32_t>{1});
}

// The wet fader dragged to its left end takes the impulse's copy of the tone
// out of what is heard; undone, it comes back. The panel with its impulse
// is drawn as in the picture.
TEST_F(ConvolutionPanelTest, TheWetFaderIsHeard)
{
    IRCModule* panel = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenWithSpikeImpulse(panel));
    ComboFader* dry = Fader(*panel, SendEffectModule::kDryFaderId);
    ComboFader* wet = Fader(*panel, SendEffectModule::kWetFaderId);
    ASSERT_NE(dry, nullptr);
    ASSERT_NE(wet, nullptr);
    ASSERT_NO_FATAL_FAILURE(DragToLeftEnd(*dry));
    const double wetOnly = RmsDb(PlayNote(100));
    EXPECT_GT(wetOnly, -40.0) << "the impulse's copy of the tone";
    ASSERT_NO_FATAL_FAILURE(DragToLeftEnd(*wet));
    const double neither = RmsDb(PlayNote(441));
    EXPECT_LT(neither, wetOnly - 30.0) << wetOnly << " dB, then " << neither << " dB";
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_NEAR(RmsDb(PlayNote(17)), wetOnly, 1.0) << "undone";
    NotifyInstrument();
    Program().ifxVisible = 1;
    Program().ifxBeingEdited = 1;
    NotifyInstrument();
    rack->UpdateLayout();
    panel = dynamic_cast<IRCModule*>(edit->GetInsertEffectPanel());
    ASSERT_NE(panel, nullptr);
    ASSERT_NO_FATAL_FAILURE(ExpectPanelPicture(*panel, "convolution-panel"));
}

// The wet fader pulled to its end under a held note glides the wet level
// down rather than cutting it: no frame of the render steps further than the
// held tone moves from frame to frame, a block after the pull the level is
// nearly whole, and 3000 frames on it is gone.
TEST_F(ConvolutionPanelTest, TheWetFaderPulledUnderAHeldNoteGlidesWithoutAClick)
{
    IRCModule* panel = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenWithSpikeImpulse(panel));
    ComboFader* dry = Fader(*panel, SendEffectModule::kDryFaderId);
    ComboFader* wet = Fader(*panel, SendEffectModule::kWetFaderId);
    ASSERT_NE(dry, nullptr);
    ASSERT_NE(wet, nullptr);
    ASSERT_NO_FATAL_FAILURE(DragToLeftEnd(*dry));
    constexpr uint32_t kLength = 77;
    std::vector<float> left;
    const auto renderTo = [&](size_t frames) {
        while (left.size() < frames) {
            ASSERT_TRUE(host->renderBuffer(kLength));
            const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
            left.insert(left.end(), channel, channel + kLength);
        }
    };
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
    ASSERT_NO_FATAL_FAILURE(renderTo(6000));
    const size_t pulled = left.size();
    ASSERT_NO_FATAL_FAILURE(DragToLeftEnd(*wet));
    ASSERT_NO_FATAL_FAILURE(renderTo(pulled + 6000));
    host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
    const auto largestStep = [&](size_t from, size_t to) {
        float m = 0.0f;
        for (size_t n = from + 1; n < to; ++n) m = std::max(m, std::fabs(left[n] - left[n - 1]));
        return m;
    };
    const auto rmsDb = [&](size_t from, size_t to) {
        return RmsDb(std::vector<float>(left.begin() + std::ptrdiff_t(from), left.begin() + std::ptrdiff_t(to)));
    };
    const float steady = largestStep(2000, pulled);
    ASSERT_GT(steady, 0.0f) << "the impulse's copy of the tone";
    EXPECT_LE(largestStep(pulled - 1, left.size()), steady);
    const double before = rmsDb(pulled - 2000, pulled);
    EXPECT_GT(rmsDb(pulled, pulled + 32), before - 3.0) << "no cut";
    EXPECT_LT(rmsDb(pulled + 3000, pulled + 6000), before - 60.0) << "the level glided away";
}

// The pane shows the dropped impulse as the engine built it; '+' and '-'
// over it zoom it in powers of two from 1 to 64 and back; the lamp is dark
// without an impulse, green with one and red for a file that fails.
TEST_F(ConvolutionPanelTest, ThePaneShowsTheImpulseZoomsAndTheLampFollowsItsStatus)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    IRCModule* panel = PutConvolution();
    ASSERT_NE(panel, nullptr);
    IRWaveFormForm* pane = panel->GetWaveformPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(Lamp(*panel), 0u) << "no impulse: dark";
    EXPECT_EQ(pane->GetImpulseLength(), -1);

    ASSERT_TRUE(DropFiles(*panel, {WriteFile("decay.wav", DecayWavBytes(44100, 11025))}));
    EXPECT_EQ(Lamp(*panel), IRCModule::kLoadedLampColour);
    EXPECT_EQ(pane->GetImpulseLength(), 11025);
    const std::vector<float>& columns = pane->GetWave()->columnValues;
    const int32_t width = pane->GetWave()->getRect().width();
    ASSERT_EQ(int32_t(columns.size()), 2 * width);
    EXPECT_NEAR(*std::max_element(columns.begin(), columns.end()), 1.0f, 0.01f) << "the peak fills the height";
    EXPECT_LT(std::fabs(columns[size_t(2 * width - 1)]), 0.01f) << "died away at the end";
    ClickControl(*panel, IRCModule::kEnvelopeSwitchId);
    Tick();
    ASSERT_TRUE(Irc().option653);
    EXPECT_TRUE(pane->GetEnvelope()->isVisible()) << "the envelope switch shows the handles";
    ASSERT_NO_FATAL_FAILURE(ExpectPanelPicture(*panel, "convolution-impulse-pane"));
    // A smaller IR Size builds a shorter response: the picture follows the knob.
    DragKnob(Knob(*panel, 30), -40);
    Tick();
    EXPECT_LT(pane->GetImpulseLength(), 11025) << Irc().values[BParFXIRC::LateSize];

    for (int32_t step = 1; step <= 6; ++step) {
        KeyOverPane(*panel, '=');
        EXPECT_EQ(pane->GetZoom(), 1 << step);
    }
    EXPECT_FALSE(pane->ZoomIn()) << "64 at most";
    EXPECT_EQ(pane->GetWave()->getRect().width(), 64 * pane->getViewRect().width());
    EXPECT_EQ(int32_t(pane->GetWave()->columnValues.size()), 2 * pane->GetWave()->getRect().width());
    for (int32_t step = 5; step >= 0; --step) {
        KeyOverPane(*panel, '-');
        EXPECT_EQ(pane->GetZoom(), 1 << step);
    }
    EXPECT_FALSE(pane->ZoomOut()) << "1 at least";
    EXPECT_EQ(pane->GetZoom(), 1);

    ASSERT_TRUE(DropFiles(*panel, {WriteFile("broken.wav", "RIFF not really a wave file")}));
    EXPECT_EQ(Lamp(*panel), IRCModule::kFailedLampColour);
    EXPECT_EQ(pane->GetImpulseLength(), -1);
}

// A handle of the envelope dragged from 0 dB to three quarters of the
// height (-24 dB) takes 24 dB off the impulse's copy of the tone, at every
// buffer length; undone, the level and the handle come back.
TEST_F(ConvolutionPanelTest, AnEnvelopeHandleDraggedIsHeardAndUndone)
{
    IRCModule* panel = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenWithSpikeImpulse(panel));
    ComboFader* dry = Fader(*panel, SendEffectModule::kDryFaderId);
    ASSERT_NE(dry, nullptr);
    ASSERT_NO_FATAL_FAILURE(DragToLeftEnd(*dry)) << "what is heard is the impulse's copy";
    if (Irc().option652) ClickControl(*panel, IRCModule::kAutoGainSwitchId);
    if (!Irc().option653) ClickControl(*panel, IRCModule::kEnvelopeSwitchId);
    Tick();
    ASSERT_FALSE(Irc().option652) << "Auto Gain off: the envelope is heard as set";
    ASSERT_TRUE(Irc().option653);
    const float storedLevel = Irc().envelopeLevels[0];
    const double before = RmsDb(PlayNote(100));
    EXPECT_GT(before, -60.0) << "the impulse's copy of the tone";

    IRWaveFormForm* pane = panel->GetWaveformPane();
    ASSERT_NE(pane, nullptr);
    ASSERT_NO_FATAL_FAILURE(DragHandle(*pane, 0, 0.75f));
    const float dragged = Irc().envelopeLevels[0];
    EXPECT_NEAR(dragged, -24.0f, 1.5f) << "three quarters of the height";
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        const double after = RmsDb(PlayNote(length));
        EXPECT_NEAR(after, before + double(dragged - storedLevel), 1.0) << "buffers of " << length;
    }
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    EXPECT_FLOAT_EQ(Program().GetMainBus().effects[0]->irc.envelopeLevels[0], storedLevel);
    EXPECT_NEAR(RmsDb(PlayNote(17)), before, 1.0) << "undone";
}

// A 0-frame impulse and a 0-pixel pane draw nothing outside and do not
// crash; zooming a 0-pixel pane keeps it empty.
TEST_F(ConvolutionPanelTest, AnEmptyImpulseAndAZeroPixelPaneAreHarmless)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    IRCModule* panel = PutConvolution();
    ASSERT_NE(panel, nullptr);
    IRWaveFormForm* pane = panel->GetWaveformPane();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(DropFiles(*panel, {WriteFile("empty.wav", SpikeWavBytes(44100, 16, 1, 0))}));
    EXPECT_LE(pane->GetImpulseLength(), 0);
    for (float v : pane->GetWave()->columnValues) EXPECT_EQ(v, 0.0f);
    manager->OnTimer(nullptr);

    auto* host = dynamic_cast<IRWaveFormSubFormCtrl*>(panel->findControl(IRCModule::kWaveformPaneId));
    ASSERT_NE(host, nullptr);
    const OV::GP::Rect placed = host->getRect();
    ASSERT_TRUE(DropFiles(*panel, {WriteFile("decay.wav", DecayWavBytes(44100, 4410))}));
    host->setRect({placed.left, placed.top, placed.left, placed.top});
    EXPECT_EQ(pane->getViewRect().width(), 0);
    EXPECT_TRUE(pane->ZoomIn());
    EXPECT_TRUE(pane->GetWave()->columnValues.empty());
    panel->RefreshFromEngine();
    UIA::Picture canvas;
    ASSERT_TRUE(canvas.setSize(kRackWidth, 400, true));
    rack->paint(canvas, OV::GP::Region(OV::GP::Rect{0, 0, kRackWidth, 400}));
    host->setRect(placed);
    EXPECT_EQ(pane->getViewRect().width(), placed.width());
}

} // namespace
} // namespace editor_panel_test
