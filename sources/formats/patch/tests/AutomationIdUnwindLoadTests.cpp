// Two instruments that both bind their volume to host-automation id 0,
// loaded into one multi: with "unwindAutomationIDs" on the second one's id
// moves above the first one's, and each host parameter drives its own
// instrument only.

#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "formats/files/BAppSettings.h"
#include "formats/patch/LoadPatch.h"

#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace automation_id_unwind_load_tests {

constexpr int32_t kVolume = 411; // the instrument's volume

// Writes two instrument files with the same host id, and loads them into neighbouring slots with
// the setting on or off.
class AutomationIdUnwindLoad : public PatchFileTest {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        // The setting is shared by the whole process, so it is remembered here and put back in
        // TearDown; otherwise it would leak into later tests.
        unwindBefore_ = BAppSettings::Get().unwindAutomationIDs;
        // 441 frames at 44100 Hz are 10 ms of tone.
        folder_.write("tone.wav", Pcm16WavBytes(441, 1, 44100, [](int i, int) { return 9000.0 * std::sin(i * 0.05); }));
        WriteVolumeOnHostId("a.qzi", "a");
        WriteVolumeOnHostId("b.qzi", "b");
    }
    void TearDown() override
    {
        BAppSettings::Get().unwindAutomationIDs = unwindBefore_;
        PatchFileTest::TearDown();
    }

    // A one-zone instrument whose volume host-automation id 0 drives.
    void WriteVolumeOnHostId(const std::string& file, const std::string& name)
    {
        // The instrument is built in an engine of its own, so engine_ meets it only through the
        // file.
        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, "tone.wav");
        ASSERT_NE(program, nullptr);
        program->name = name;
        ASSERT_TRUE(scratch.AddAutomation(0, -1, 0, -1, kVolume, BAutomationObject::kKindHostAutomation, 0, false));
        scratch.FinishLoad(-1, false, -1, false);
        Save(scratch, file, 0, 0);
    }

    BProgram* Load(const std::string& file, int32_t slot)
    {
        // The load goes to the first program of the slot.
        EXPECT_EQ(LoadPatch(engine_.get(), slot * BBank::kProgramsPerSlot, -1, PathOf(file), true, false, false, false,
                            false, nullptr),
                  0);
        return engine_->GetRack()->GetProgram(slot * BBank::kProgramsPerSlot);
    }

    // a.qzi into slot 0, then b.qzi into slot 1.
    void LoadBoth(bool unwind)
    {
        BAppSettings::Get().unwindAutomationIDs = unwind;
        // The order matters: the first instrument loaded keeps id 0, and the second finds it
        // taken.
        a = Load("a.qzi", 0);
        b = Load("b.qzi", 1);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
    }

    static int32_t HostId(BProgram& program)
    {
        BHeapArray<BAutomationObject>& records = program.GetAutomation();
        // Gives -1 unless there is exactly one record, so a lost or doubled assignment fails the
        // comparison too.
        return records.GetCount() == 1 ? records[0].number : -1;
    }

    bool unwindBefore_ = true;
    BProgram* a = nullptr;
    BProgram* b = nullptr;
};

TEST_F(AutomationIdUnwindLoad, EachHostParameterMovesItsOwnInstrument)
{
    // A failed ASSERT inside LoadBoth leaves only that function. This check ends the test as well,
    // before a null program is dereferenced.
    ASSERT_NO_FATAL_FAILURE(LoadBoth(true));
    EXPECT_EQ(HostId(*a), 0);
    EXPECT_EQ(HostId(*b), 1);

    auto& host = static_cast<OV::AB::IInstrument&>(*engine_);
    // Both volumes start from a known value, so any movement shows.
    a->volume = 1.0f;
    b->volume = 1.0f;
    host.setParameter(0, 0.5f);
    EXPECT_NE(a->volume, 1.0f);
    EXPECT_EQ(b->volume, 1.0f) << "id 0 is the first instrument's alone";
    // Remembered as it is, because the test does not depend on how 0.5 maps to a volume, only on
    // the second parameter leaving it alone.
    const float first = a->volume;
    host.setParameter(1, 0.25f);
    EXPECT_NE(b->volume, 1.0f);
    EXPECT_EQ(a->volume, first);
}

TEST_F(AutomationIdUnwindLoad, WithTheSettingOffTheIdsStayAsStored)
{
    ASSERT_NO_FATAL_FAILURE(LoadBoth(false));
    // The counterpart of the test above: without unwinding both instruments answer to id 0.
    EXPECT_EQ(HostId(*a), 0);
    EXPECT_EQ(HostId(*b), 0);
}

} // namespace automation_id_unwind_load_tests
