/*
 * Checks the source machines as plain objects, without rendering audio. The tests create a machine
 * in a slot from a mode number, push a parameter block into it and read its public fields back, so
 * the expected numbers show how each setting is converted. A group's machine serves as the
 * prototype: a voice copy is cloned from it and later takes over changed settings through
 * CopyState. The tests on the fixture run with sample memory initialised, while the last one only
 * reads the mode name tables.
 */
#include "engine/machines/BGrainMachine.h"
#include "engine/machines/BToneMachine.h"
#include "engine/machines/BMachineCreation.h"
#include "engine/machines/BSlice.h"
#include "engine/machines/BTimeMachine3.h"
#include "engine/machines/BVintageMachine.h"
#include "engine/machines/BWavetableMachine.h"
#include "engine/machines/SourceModeNames.h"
#include "memory/SampleMemory.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BModuleSlot.h"
#include "engine/units/UnitKindKeys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <typeinfo>

namespace {

class MachineModel : public testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no machine is created without sample
    // memory. Slots are locals of the bodies and are gone before TearDown releases that memory.
    void SetUp() override { ASSERT_EQ(InitSampleMemory(), 0); }
    void TearDown() override { ReleaseSampleMemory(); }

    // The machine the group's rebuild makes for the block's mode, with its key.
    static BMachineBase* MakeMachine(BModuleSlot& slot, const BParSrcMode& block)
    {
        // A mode without a machine class leaves slot.object null, and that null is passed on to
        // the caller. Otherwise the pointer comes from the slot, so the slot has to outlive its
        // use.
        CreateSourceMachine(slot, block.sourceMode);
        auto* machine = static_cast<BMachineBase*>(slot.object);
        // Creation alone leaves typeCode at -1; the key has to be written afterwards, or later
        // comparisons with MachineKindKey would never match.
        if (machine != nullptr)
            machine->typeCode = MachineKindKey(block);
        return machine;
    }
};

TEST_F(MachineModel, KindKeyCarriesModeAndDcFilterAndRenewsTheToneMachine)
{
    // The key holds the mode from bit 8 upwards and the filter switch in bit 0, on top of 0x30000:
    // mode 7 with the filter on gives 0x30000 + 0x700 + 1 = 0x30701. Modes without a machine class
    // give -1 whatever the switch says.
    struct Case {
        int32_t mode;
        bool dcFilter;
        int32_t key;
    };
    BParSrcMode block;
    block.SetDefaults();
    for (const Case c : {Case{0, false, -1}, Case{0, true, -1}, Case{4, true, -1}, Case{10, false, -1},
                         Case{-1, false, -1}, Case{1, false, 0x30100}, Case{1, true, 0x30101},
                         Case{2, false, 0x30200}, Case{9, false, 0x30900}, Case{7, true, 0x30701}}) {
        block.sourceMode = c.mode;
        block.dcFilter = c.dcFilter;
        EXPECT_EQ(MachineKindKey(block), c.key) << "mode " << c.mode << " dc " << c.dcFilter;
        // Only a real key can be turned back into its mode; -1 stands for several modes at once.
        if (c.key >= 0) {
            EXPECT_EQ(BMachineBase::ModeOfKindKey(c.key), c.mode);
        }
    }

    // The group's machine stays while the key does: toggling "DC Filter"
    // gives a key the tone machine no longer has, another switch does not.
    block.sourceMode = BParSrcMode::kToneMachine;
    block.dcFilter = false;
    BModuleSlot slot;
    BMachineBase* tone = MakeMachine(slot, block);
    ASSERT_NE(tone, nullptr);
    // Neither of these two settings is part of the key, so changing them must not call for a new
    // machine.
    block.hiQuality = !block.hiQuality;
    block.smooth = 0.7f;
    EXPECT_EQ(MachineKindKey(block), tone->typeCode);
    // Flips bit 0 of the key, from 0x30100 to 0x30101, while the machine still carries the old
    // one.
    block.dcFilter = true;
    EXPECT_NE(MachineKindKey(block), tone->typeCode);
}

TEST_F(MachineModel, EachModeCreatesItsClassWithTheCommonStartValues)
{
    // The class is held as a pointer because std::type_info cannot be copied.
    struct Case {
        int32_t mode;
        const std::type_info* type;
        float speed;
        float rate;
    };
    for (const Case c : {Case{1, &typeid(BToneMachine), 0.0f, 0.0f}, Case{2, &typeid(BWavetableMachine), 0.0f, 0.0f},
                         Case{3, &typeid(BTimeMachine), 0.0f, 0.0f}, Case{5, &typeid(BSlice), 0.0f, 44100.0f},
                         Case{6, &typeid(BTimeMachine2), 0.0f, 0.0f}, Case{7, &typeid(BSP1200), 1.0f, 44100.0f},
                         Case{8, &typeid(BMPC60), 1.0f, 44100.0f}, Case{9, &typeid(BTimeMachine3), 1.0f, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        BModuleSlot slot;
        CreateSourceMachine(slot, c.mode);
        auto* machine = static_cast<BMachineBase*>(slot.object);
        ASSERT_NE(machine, nullptr);
        // Dereferencing a polymorphic pointer inside typeid yields the class of the object itself,
        // not BMachineBase.
        EXPECT_EQ(typeid(*machine), *c.type);
        EXPECT_GE(slot.size, static_cast<int32_t>(sizeof(BMachineBase)));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(machine) % 16, 0u);
        EXPECT_EQ(machine->typeCode, -1);
        EXPECT_EQ(machine->serial, -1);
        // A fresh machine is its own prototype; a clone points at the machine it was made from
        // instead.
        EXPECT_EQ(machine->prototype, machine);
        EXPECT_EQ(machine->sliceTable, nullptr);
        EXPECT_EQ(machine->speed, c.speed);
        EXPECT_EQ(machine->rate, c.rate);
        EXPECT_EQ(machine->cachedSpeedFactor, 1.0f);
        EXPECT_EQ(machine->HasToneParameters(), c.mode == 1);
        EXPECT_EQ(machine->HasWavetableParameters(), c.mode == 2);
        EXPECT_EQ(machine->UsesVoiceDataPool(), c.mode == 9);
        // Ready only with something to play, except the vintage machines.
        EXPECT_EQ(machine->IsReady(), c.mode == 7 || c.mode == 8);
        // SetPitchRatio is expected to leave pitchRatio at 1.0 in each class listed here, while
        // SetValue does write the rate, also where it started at 0.
        machine->SetPitchRatio(0.5);
        machine->SetValue(48000.0f);
        EXPECT_EQ(machine->pitchRatio, 1.0);
        EXPECT_EQ(machine->rate, 48000.0f);
    }
    for (const int32_t mode : {0, 4, 10, -3}) {
        BModuleSlot slot;
        CreateSourceMachine(slot, mode);
        EXPECT_EQ(slot.object, nullptr) << "mode " << mode;
    }
}

TEST_F(MachineModel, SpeedFloorOnlyOnTheStretchingMachines)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int32_t mode = 1; mode <= 9; ++mode) {
        if (mode == 4)
            continue;
        BModuleSlot slot;
        CreateSourceMachine(slot, mode);
        auto* machine = static_cast<BMachineBase*>(slot.object);
        ASSERT_NE(machine, nullptr);
        const bool floored = mode == 6 || mode == 9;
        // Modes 6 and 9 raise a speed of 0 to 0.01; the other machines store the 0 as it is.
        machine->SetSpeed(0.0);
        EXPECT_EQ(machine->speed, floored ? 0.01f : 0.0f) << "mode " << mode;
        machine->SetSpeed(nan);
        // Compared as a truth value because NaN is unequal even to itself. The floored machines
        // must turn NaN into 0.01, the others must not end up there.
        EXPECT_EQ(machine->speed == 0.01f, floored) << "mode " << mode;
        machine->SetSpeed(2.5);
        EXPECT_EQ(machine->speed, 2.5f) << "mode " << mode;
    }
}

TEST_F(MachineModel, SourceParametersReachEachMachine)
{
    BGroup group;
    // A reference into the group, so each later change of block is a change of the group's own
    // settings.
    BParSrcMode& block = group.sourceMode;
    block.SetDefaults();
    block.speed = 1.5f;
    block.smooth = 0.995f;
    // Formant counts in octaves: -1 gives the factor 2^-1 = 0.5, 0 gives 1 and 1 gives 2.
    block.formant = -1.0f;
    block.dcFilter = true;
    block.hiQuality = true;
    block.grain = 40.0f;
    block.sliceAttack = 10.0f;
    block.sliceRelease = 0.0104f;
    block.transientCopy = true;
    block.transientSize = 300;
    // This 9 reaches the mode 7 machine as filterSetting 5, and the form type 20 below reaches the
    // wavetable machine as formMode 13.
    block.option536 = 9;
    block.formType = 20;
    block.quality = 2;
    block.form = 0.25f;
    block.wavetableSwitch = true;
    block.hqMode = true;
    // The order runs linearly from 8 to 512: 8 + 0.5 * 504 = 260.
    block.envelopeOrder = 0.5f;
    block.formantShift = -0.2f;
    block.option538 = false;

    // Uses EXPECT because gtest's ASSERT macros need a function returning void. A null machine is
    // handed back, and the caller asserts on it before reading fields.
    auto apply = [&](int32_t mode, BModuleSlot& slot) {
        block.sourceMode = mode;
        BMachineBase* machine = MakeMachine(slot, block);
        EXPECT_NE(machine, nullptr);
        if (machine != nullptr)
            group.ApplySourceParameters(block, *machine);
        return machine;
    };
    // One slot for each of the nine apply calls, so machines made earlier stay alive while later
    // ones are created.
    BModuleSlot slots[9];
    const auto* tone = static_cast<BToneMachine*>(apply(1, slots[0]));
    ASSERT_NE(tone, nullptr);
    EXPECT_EQ(tone->speed, 1.5f);
    EXPECT_EQ(tone->fadeFactor, 1.0f);
    EXPECT_EQ(tone->formantFactor, 0.5f);
    EXPECT_EQ(tone->dcFilterOn, 1);
    const auto* wavetable = static_cast<BWavetableMachine*>(apply(2, slots[1]));
    ASSERT_NE(wavetable, nullptr);
    // The wavetable machine keeps its start speed of 0 although the block asks for 1.5; the mode 7
    // machine likewise stays at 1.0.
    EXPECT_EQ(wavetable->speed, 0.0f);
    EXPECT_EQ(wavetable->form, 0.25f);
    EXPECT_EQ(wavetable->formMode, 13);
    EXPECT_EQ(wavetable->quality, 2);
    EXPECT_EQ(wavetable->family, 1);
    const auto* time = static_cast<BTimeMachine*>(apply(3, slots[2]));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->speed, 1.5f);
    EXPECT_EQ(time->fadeFactor, 1.0f);
    EXPECT_EQ(time->fadeFollowsPitch, 1);
    EXPECT_EQ(time->hiQuality, 1);
    EXPECT_GE(time->grainLength, 16);  // frames at the machine's rate
    const auto* slice = static_cast<BSlice*>(apply(5, slots[3]));
    ASSERT_NE(slice, nullptr);
    // A group outside an engine counts at 44100 Hz: 441 frames, and 0.0104 ms rounds to 0.
    EXPECT_EQ(slice->attackFrames, 441);
    EXPECT_EQ(slice->releaseFrames, 0);
    EXPECT_EQ(BSlice::MillisecondsToFrames(10.0f, 48000.0f), 480);
    // 0.0105 ms at 48000 Hz is 0.504 frames and rounds up to 1, whereas 0.0104 ms at 44100 Hz is
    // 0.459 frames and rounds down to 0.
    EXPECT_EQ(BSlice::MillisecondsToFrames(0.0105f, 48000.0f), 1);
    const auto* time2 = static_cast<BTimeMachine2*>(apply(6, slots[4]));
    ASSERT_NE(time2, nullptr);
    EXPECT_EQ(time2->transientCopy, 1);
    EXPECT_EQ(time2->transientSize, 300);
    const auto* s1200 = static_cast<BSP1200*>(apply(7, slots[5]));
    ASSERT_NE(s1200, nullptr);
    EXPECT_EQ(s1200->filterSetting, 5);
    EXPECT_EQ(s1200->speed, 1.0f);
    const auto* stretch = static_cast<BTimeMachine3*>(apply(9, slots[6]));
    ASSERT_NE(stretch, nullptr);
    EXPECT_EQ(stretch->speed, 1.5f);
    EXPECT_EQ(stretch->kitKind, BTimeMachine3::kProKit);
    EXPECT_EQ(stretch->envelopeOrder, 260);
    EXPECT_EQ(stretch->formantShift, -0.2f);
    EXPECT_EQ(stretch->formantFollowsPitch, 0);

    // The smoothness edge of fade-follows-pitch and the envelope order's ends.
    block.smooth = 0.99f;
    // At exactly 0.99 the fade no longer follows the pitch, although it did at 0.995 above.
    EXPECT_EQ(static_cast<BTimeMachine*>(apply(3, slots[7]))->fadeFollowsPitch, 0);
    block.envelopeOrder = 0.0f;
    EXPECT_EQ(static_cast<BTimeMachine3*>(apply(9, slots[8]))->envelopeOrder, 8);
    BTimeMachine3 ends;
    ends.SetEnvelopeOrder(1.0f);
    EXPECT_EQ(ends.envelopeOrder, 512);
}

TEST_F(MachineModel, VoiceClonesKeepPrototypeClassAndSettings)
{
    BParSrcMode block;
    block.SetDefaults();
    block.sourceMode = BParSrcMode::kToneMachine;
    block.formant = 1.0f;
    block.smooth = 0.5f;
    block.speed = 2.0f;
    BModuleSlot slot;
    BMachineBase* group = MakeMachine(slot, block);
    ASSERT_NE(group, nullptr);
    // Set before cloning, so that finding 77 in the copy proves it was carried over.
    group->serial = 77;
    group->SetValue(48000.0f);
    ApplySourceParameters(*group, block, 48000.0f, 120.0f);

    // CloneInto receives only an address and no size, so the caller must provide room and
    // alignment for the concrete class, not just for BMachineBase.
    alignas(64) unsigned char memory[sizeof(BToneMachine)];
    BMachineBase* copy = group->CloneInto(memory);
    EXPECT_EQ(typeid(*copy), typeid(BToneMachine));
    EXPECT_EQ(copy->prototype, group);
    EXPECT_EQ(copy->serial, 77);
    EXPECT_EQ(copy->typeCode, group->typeCode);
    EXPECT_TRUE(copy->IsSameKind(*group));
    EXPECT_EQ(static_cast<BToneMachine*>(copy)->formantFactor, 2.0f);

    // A settings change reaches the copy through CopyState; its play state stays.
    copy->StartNote(1234.0);
    block.formant = 0.0f;
    block.speed = 0.5f;
    // This changes the group's machine alone; the copy keeps its old settings until CopyState
    // runs.
    ApplySourceParameters(*group, block, 48000.0f, 120.0f);
    copy->CopyState(*group);
    EXPECT_EQ(static_cast<BToneMachine*>(copy)->formantFactor, 1.0f);
    EXPECT_EQ(copy->speed, 0.5f);
    // CopyState must not touch the position, or a settings change would make a sounding note jump.
    EXPECT_EQ(copy->GetPosition(), 1234.0);
}

TEST_F(MachineModel, StartNoteAndPositionsPerClass)
{
    BSP1200 vintage;
    // Set beforehand to show that StartNote clears the end flag of an earlier note.
    vintage.atEnd = 1;
    vintage.StartNote(10.75);
    EXPECT_EQ(vintage.position, 10);
    EXPECT_EQ(vintage.positionFraction, 0.75f);
    EXPECT_FALSE(vintage.IsAtEnd());
    EXPECT_EQ(vintage.filterResetRequested, 1);
    EXPECT_EQ(vintage.GetPosition(), 10.75);

    BWavetableMachine wavetable;
    BSlice slice;
    // These two classes do not take over the start position: after starting at 500 both report 0.
    wavetable.StartNote(500.0);
    slice.StartNote(500.0);
    EXPECT_EQ(wavetable.GetPosition(), 0.0);
    EXPECT_EQ(slice.GetPosition(), 0.0);

    BTimeMachine3 stretch;
    stretch.atEnd = 1;
    stretch.started = 1;
    stretch.StartNote(-2.5);
    // The split truncates towards zero, so -2.5 becomes -2 and -0.5 rather than -3 and +0.5.
    EXPECT_EQ(stretch.position, -2);
    EXPECT_EQ(stretch.positionFraction, -0.5f);
    EXPECT_EQ(stretch.started, 0);
    EXPECT_FALSE(stretch.IsAtEnd());
    // Without a kit the input consumed is 0: start plus nothing, never below 0.
    EXPECT_EQ(stretch.GetPosition(), 0.0);
    stretch.StartNote(300.0);
    EXPECT_EQ(stretch.GetPosition(), 300.0);
    EXPECT_EQ(stretch.GetKitSampleRate(), 44100.0f);
    EXPECT_FALSE(stretch.IsReady());
}

TEST(SourceModeNames, ChoiceTextsNamesAndPanelOrder)
{
    // Each text ends in three spaces, which act as the separator when the texts are joined for the
    // panel below.
    EXPECT_EQ(SourceModeChoiceText(0), "sampler   ");
    EXPECT_EQ(SourceModeChoiceText(4), "DFD   ");
    EXPECT_EQ(SourceModeChoiceText(9), "duvu duzavud evu   ");
    EXPECT_EQ(SourceModeChoiceText(9, true), "re zar   ");
    EXPECT_EQ(SourceModeChoiceText(7, true), "S1200 machine   ");
    EXPECT_EQ(SourceModeChoiceText(10), "");
    EXPECT_STREQ(SourceModeDataModelName(4), "DirectFromDisk");
    EXPECT_STREQ(SourceModeDataModelName(9), "DuvuDuzavudEvu");
    // An unknown mode must give an empty string and not a null pointer, which EXPECT_STREQ would
    // tell apart.
    EXPECT_STREQ(SourceModeDataModelName(-1), "");
    std::string panel;
    // Joining the texts checks order and wording in one comparison. The panel order is not
    // numeric: mode 4 comes second and mode 2 stands before mode 1.
    for (const int32_t mode : kSourceModePanelOrder)
        panel += SourceModeChoiceText(mode);
    EXPECT_EQ(panel, "sampler   DFD   wavetable   tone machine   time machine   time machine 2   "
                     "duvu duzavud evu   beat machine   S1200 machine   MP60 machine   ");
}

}  // namespace
