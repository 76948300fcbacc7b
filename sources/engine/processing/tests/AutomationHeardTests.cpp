// Automation as a musician hears it: a host parameter and a MIDI-learned
// controller on the instrument's volume, played through the host's render
// entry; and assignments edited from two threads while the rack plays.

#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/processing/tests/RenderedOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <thread>

namespace automation_heard_test {

using engine_test::HostedGroupTest;
using sample_signals::Constant;

constexpr int32_t kVolume = 411;
constexpr float kLevel = 0.25f;
// The instrument's output glides this share of the way per frame.
constexpr double kGlide = 1.0 / 1800.0;
// Frame-stamped changes act from the engine's next tick: every 32 frames of
// the frames rendered since the host opened.
constexpr size_t kControlStep = 32;

double Db(double gain)
{
    return 20.0 * std::log10(gain);
}

// Instrument volume for a normalised position: a cubic scale up to 4.
double VolumeGain(double position)
{
    return 4.0 * position * position * position;
}

// The first frame from `from` on whose level has left the constant level.
int64_t ChangeFrame(const std::vector<float>& out, size_t from)
{
    for (size_t i = from; i < out.size(); ++i)
        if (std::fabs(out[i] - kLevel) > 1e-6f)
            return int64_t(i);
    return -1;
}

class AutomationHeardTest : public HostedGroupTest, public testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override
    {
        HostedGroupTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        AddZone(Constant(60000, kLevel));
    }

    // Renders a held note, `change` posted with the buffer that holds frame
    // `at`, and checks the level: unity before the change, the glide to the
    // target from its first frame on, settled to the target at the end. A
    // change stamped with its frame applies from the first tick at or after
    // that frame at every buffer length, one set between buffers from the
    // start of the next.
    void ExpectLevelChange(uint32_t length, size_t at, double target, const std::function<void(uint32_t)>& change,
                           bool frameExact)
    {
        const size_t frames = 16000;
        bool posted = false;
        size_t bufferStart = 0;
        const sample_signals::Signal out = Render(frames, length, [&](size_t done) {
            if (done == 0)
                NoteOn(0);
            if (!posted && done + length > at) {
                posted = true;
                bufferStart = done;
                change(uint32_t(at - done));
            }
        });
        const std::vector<float>& left = out[0];
        ASSERT_TRUE(posted);
        const size_t from = frameExact ? (at + kControlStep - 1) / kControlStep * kControlStep : bufferStart;
        EXPECT_NEAR(Db(rendered_output::Peak(left, 500, from) / kLevel), 0.0, 1e-4);
        // The glide's first step leaves the change's first frame at unity.
        EXPECT_EQ(ChangeFrame(left, 500), int64_t(from) + 1) << "posted for frame " << at;
        const size_t later = from + 2001;
        const double expected = target + (1.0 - target) * std::pow(1.0 - kGlide, 2000.0);
        EXPECT_NEAR(left[later] / kLevel, expected, 0.01);
        EXPECT_NEAR(Db(std::fabs(left[frames - 1]) / kLevel), Db(target), 0.05);
    }
};

TEST_P(AutomationHeardTest, AHostParameterMovesTheInstrumentVolumeFromItsBuffer)
{
    const uint32_t length = GetParam();
    ASSERT_TRUE(rack_->AddAutomation(0, -1, 0, -1, kVolume, BAutomationObject::kKindHostAutomation, 3, false));
    // The host sets parameters between its buffers.
    ExpectLevelChange(length, 2000, VolumeGain(0.5), [&](uint32_t) {
        static_cast<OV::AB::IInstrument*>(rack_)->setParameter(3, 0.5f);
    }, false);
}

TEST_P(AutomationHeardTest, AHostParameterEventMovesTheInstrumentVolumeFromItsFrame)
{
    const uint32_t length = GetParam();
    ASSERT_TRUE(rack_->AddAutomation(0, -1, 0, -1, kVolume, BAutomationObject::kKindHostAutomation, 3, false));
    ExpectLevelChange(length, 2070, VolumeGain(0.5), [&](uint32_t offset) {
        host_->postMidiEvent(OV::AB::MidiEvent::makeParameterChange(offset, 3, 0.5f));
    }, true);
}

TEST_P(AutomationHeardTest, ALearnedControllerMovesTheInstrumentVolumeFromItsFrame)
{
    const uint32_t length = GetParam();
    ASSERT_TRUE(rack_->AddAutomation(0, -1, 0, -1, kVolume, BAutomationObject::kKindMidiController, 7, false));
    ExpectLevelChange(length, 2070, VolumeGain(100.0 / 127.0), [&](uint32_t offset) {
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(offset, 0, 0xB0, 7, 100));
    }, true);
}

INSTANTIATE_TEST_SUITE_P(BufferLengths, AutomationHeardTest, testing::Values(1u, 17u, 33u, 64u, 100u, 441u));

class AutomationEditsWhilePlayingTest : public HostedGroupTest {};

TEST_F(AutomationEditsWhilePlayingTest, AddsAndRemovesFromTwoThreadsLeaveTheListsWhole)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
    AddZone(Constant(400000, kLevel));
    std::atomic<int32_t> running{2};
    auto edit = [&](int32_t group, int32_t kind) {
        for (int32_t i = 0; i < 30; ++i) {
            const int32_t number = 1 + i % 5;
            rack_->AddAutomation(0, group, 0, -1, kVolume, kind, number, false);
            rack_->AddAutomation(0, group, 0, -1, kVolume, kind, number + 10, false);
            rack_->RemoveAutomation(0, group, 0, -1, kVolume, kind, number);
        }
        running.fetch_sub(1);
    };
    NoteOn(0);
    std::thread instrumentEdits(edit, -1, BAutomationObject::kKindMidiController);
    std::thread groupEdits(edit, 0, BAutomationObject::kKindHostAutomation);
    uint8_t value = 0;
    while (running.load() > 0) {
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(5, 0, 0xB0, uint8_t(1 + value % 5), value % 128));
        static_cast<OV::AB::IInstrument*>(rack_)->setParameter(11 + value % 5, float(value % 128) / 127.0f);
        ++value;
        EXPECT_TRUE(host_->renderBuffer(100));
    }
    instrumentEdits.join();
    groupEdits.join();

    // Every record of the arrays sits once in the list of its source, and
    // every list is a whole chain.
    BProgramContainer& slot = *rack_->GetRack()->GetSlot(0);
    std::set<const BAutomationObject*> records;
    for (BHeapArray<BAutomationObject>* array : {&program_->GetAutomation(), &Group().automation})
        for (int32_t i = 0; i < array->GetCount(); ++i)
            records.insert(&(*array)[i]);
    // Each thread keeps its numbers 11..15; those of 1..5 went again.
    EXPECT_EQ(records.size(), 10u);
    std::set<const BAutomationObject*> linked;
    auto walk = [&](const BSlotListHead& head, int32_t kind, int32_t number) {
        const BAutomationObject* previous = nullptr;
        int32_t count = 0;
        for (const BAutomationObject* r = head.first; r != nullptr; r = r->listNext, ++count) {
            EXPECT_EQ(r->listPrev, previous);
            EXPECT_EQ(r->kind, kind);
            EXPECT_EQ(r->number, number);
            EXPECT_TRUE(linked.insert(r).second);
            previous = r;
        }
        EXPECT_EQ(head.last, previous);
        EXPECT_EQ(head.count, count);
    };
    for (int32_t n = 0; n < BProgramContainer::kControllerListCount; ++n)
        walk(slot.controllerLists[n], BAutomationObject::kKindMidiController, n);
    for (int32_t n = 0; n < BProgramContainer::kAutomationListCount; ++n)
        walk(slot.automationLists[n], BAutomationObject::kKindHostAutomation, n);
    EXPECT_EQ(linked, records);
}

} // namespace automation_heard_test
