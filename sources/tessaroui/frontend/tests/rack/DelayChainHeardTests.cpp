// The example piano in the edit view, a delay put into the instrument's
// insert chain from its slot menu (a group chain offers no delays): its
// feedback knob dragged through the toolkit's event path lengthens the echo
// tail heard, one undo step at the end of the drag, whose undo brings the
// old value and tail back; the chain's bypass switch silences the echoes;
// and the delay dragged behind a distortion changes what is heard.

#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"

namespace editor_panel_test {
namespace delay_chain_heard {

constexpr int32_t kDelay = 44;
constexpr int32_t kDistortion = 11;
constexpr int32_t kFeedback = 399;
constexpr int32_t kFeedbackKnobId = 3;
constexpr int32_t kBuffer = 441;
constexpr int32_t kDriveKnobId = 2;

class DelayChainHeardTest : public EditorPanelTest {
protected:
    void WriteInstrument() override
    {
        std::filesystem::copy(testing_support::testDataFolder(TESSARO_EXAMPLES_FOLDER) / "piano",
                              folder.path() / "piano", std::filesystem::copy_options::recursive);
        instrumentFile = BPath::FromFileSystemPath(folder.path() / "piano" / "Piano.qzi");
    }
    IFXChainModule* InsertChain()
    {
        InstEditSubFormCtrl* host = edit->GetInsertChainHost();
        return host != nullptr ? dynamic_cast<IFXChainModule*>(host->getSubForm()) : nullptr;
    }
    // Key 60 held for 0.2 s, then 2.6 s of its release: the left channel.
    std::vector<float> PlayShortNote()
    {
        std::vector<float> left;
        const auto render = [&](size_t frames) {
            for (size_t done = 0; done < frames; done += kBuffer) {
                EXPECT_TRUE(host->renderBuffer(kBuffer));
                const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
                left.insert(left.end(), channel, channel + kBuffer);
            }
        };
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 110));
        render(size_t(kRate * 0.2));
        host->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
        render(size_t(kRate * 2.6));
        return left;
    }
    // The echo tail: the level 0.7 s to 2.7 s after the note began, in dB
    // against its first 0.2 s.
    static double TailDb(const std::vector<float>& x)
    {
        const auto energy = [&](double from, double to) {
            double sum = 1e-30;
            for (size_t i = size_t(from * kRate); i < size_t(to * kRate) && i < x.size(); ++i) sum += double(x[i]) * x[i];
            return sum / ((to - from) * kRate);
        };
        return 10.0 * std::log10(energy(0.7, 2.7) / energy(0.0, 0.2));
    }
    // The energy of the signal's slope against its own between `from` and
    // `to` seconds, in dB: the higher, the brighter.
    static double Brightness(const std::vector<float>& x, double from, double to)
    {
        double slope = 1e-30, level = 1e-30;
        for (size_t i = size_t(from * kRate) + 1; i < size_t(to * kRate) && i < x.size(); ++i) {
            slope += (double(x[i]) - x[i - 1]) * (double(x[i]) - x[i - 1]);
            level += double(x[i]) * x[i];
        }
        return 10.0 * std::log10(slope / level);
    }
    double Feedback()
    {
        BParameterCell value;
        engine->GetEngineParameter(&value, 0, kFeedback, kValueNormalized, Program().idxIFXBeingEdited, -1,
                                   InstEditModule::kInsertChain);
        return value.GetFloat();
    }
};

TEST_F(DelayChainHeardTest, TheDelaysFeedbackKnobLengthensItsEchoesAndTheChainsOrderIsHeard)
{
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    // The insert section opened from its bar, as the piano keeps it closed.
    ASSERT_EQ(Program().ifxVisible, 0);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*edit, InstEdit::kInsertSeparatorId));
    Tick();
    rack->UpdateLayout();
    ASSERT_NE(Program().ifxVisible, 0);
    IFXChainModule* chain = InsertChain();
    ASSERT_NE(chain, nullptr);
    const double dry = TailDb(PlayShortNote());

    ASSERT_NO_FATAL_FAILURE(ChooseFromSlotMenu(*chain, 0, kDelay));
    ASSERT_NE(Program().GetMainBus().effects[0], nullptr);
    ASSERT_EQ(Program().GetMainBus().effects[0]->effectType, kDelay);
    EffectBaseModule* panel = dynamic_cast<EffectBaseModule*>(edit->GetInsertEffectPanel());
    ASSERT_NE(panel, nullptr) << "the delay's panel shows below the chain";
    const double echoes = TailDb(PlayShortNote());
    EXPECT_GT(echoes, dry + 3.0) << "the delay repeats the note into its tail";

    // Feedback turned up by the pointer: one step, longer echoes.
    engine->ResetUndoHistory(0);
    const int32_t steps = BUndoBufferStore::Instance().GetStepCount(0);
    const double feedbackBefore = Feedback();
    ASSERT_NO_FATAL_FAILURE(DragKnob(Knob(*panel, kFeedbackKnobId), 60));
    Tick();
    EXPECT_GT(Feedback(), feedbackBefore + 0.2);
    EXPECT_EQ(BUndoBufferStore::Instance().GetStepCount(0), steps + 1) << "one step, at the end of the drag";
    const double longer = TailDb(PlayShortNote());
    EXPECT_GT(longer, echoes + 3.0) << echoes << " dB before the drag";

    // Undo: the old feedback and the old tail.
    ASSERT_TRUE(engine->UndoRedo(0, -1));
    NotifyInstrument();
    EXPECT_FLOAT_EQ(float(Feedback()), float(feedbackBefore));
    EXPECT_NEAR(TailDb(PlayShortNote()), echoes, 0.5);

    // Bypassed from the chain, the tail is the dry note's again: silence.
    chain = InsertChain();
    ASSERT_NE(chain, nullptr);
    ASSERT_NO_FATAL_FAILURE(ClickControl(*chain, IFXChainModule::kFirstBypassId));
    Tick();
    EXPECT_TRUE(Program().GetMainBus().effects[0]->bypassed);
    EXPECT_LT(TailDb(PlayShortNote()), echoes - 60.0) << "no echo left";
    ASSERT_NO_FATAL_FAILURE(ClickControl(*chain, IFXChainModule::kFirstBypassId));
    Tick();
    EXPECT_FALSE(Program().GetMainBus().effects[0]->bypassed);

    // A distortion after the delay, then the delay dragged behind it.
    ASSERT_NO_FATAL_FAILURE(ChooseFromSlotMenu(*chain, 1, kDistortion));
    EffectBaseModule* distortion = dynamic_cast<EffectBaseModule*>(edit->GetInsertEffectPanel());
    ASSERT_NE(distortion, nullptr);
    ASSERT_EQ(distortion->GetEffectType(), kDistortion);
    ASSERT_NO_FATAL_FAILURE(DragKnob(Knob(*distortion, kDriveKnobId), 200));
    Tick();
    const std::vector<float> delayFirst = PlayShortNote();
    const std::vector<float> delayFirstAgain = PlayShortNote();
    const UIA::Point from = CentreOf(*chain, *chain->findControl(IFXChainModule::kFirstIconId));
    const UIA::Point over = CentreOf(*chain, *chain->findControl(IFXChainModule::kFirstIconId + 1));
    Mouse(from, UIA::kButtonDown);
    for (int32_t x = from.x; x < over.x + 22; x += 6) MoveTo({x, from.y});
    MoveTo({over.x + 22, from.y});
    EXPECT_EQ(chain->GetDropMarker(), 2) << "behind the distortion";
    Mouse({over.x + 22, from.y}, UIA::kButtonUp);
    Tick();
    ASSERT_NE(Program().GetMainBus().effects[0], nullptr);
    ASSERT_NE(Program().GetMainBus().effects[1], nullptr);
    EXPECT_EQ(Program().GetMainBus().effects[0]->effectType, kDistortion);
    EXPECT_EQ(Program().GetMainBus().effects[1]->effectType, kDelay);
    const std::vector<float> delayLast = PlayShortNote();
    // Echoes that pass the distortion are driven into it again and stay
    // brighter than copies of a note distorted once; the same order plays
    // the same tail again.
    const double delayFirstTail = Brightness(delayFirst, 0.7, 2.7);
    EXPECT_NEAR(Brightness(delayFirstAgain, 0.7, 2.7), delayFirstTail, 0.2);
    EXPECT_NEAR(Brightness(delayLast, 0.0, 0.2), Brightness(delayFirst, 0.0, 0.2), 0.2) << "the note itself alike";
    EXPECT_GT(delayFirstTail - Brightness(delayLast, 0.7, 2.7), 0.5) << "the echoes' brightness follows the order";
}

} // namespace delay_chain_heard
} // namespace editor_panel_test
