/*
 * Checks a status object that carries a text with a changed flag and the index of the edited
 * program. The flag is cleared by the call that reads it, and the text may be written on one
 * thread while another reads it. The edited slot follows from the program index at 128 programs a
 * slot, but can outlive the program when only that is removed.
 */
#include "engine/editing/BSlotStatus.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

TEST(SlotStatus, StatusTextIsCutAt255AndTakenOncePerChange)
{
    BSlotStatus status;
    EXPECT_FALSE(status.TakeStatusTextChanged());
    status.SetStatusText(std::string(300, 'x') + "tail");
    EXPECT_EQ(status.GetStatusText(), std::string(255, 'x'));
    EXPECT_TRUE(status.TakeStatusTextChanged());
    EXPECT_FALSE(status.TakeStatusTextChanged());
    // Setting the same text again is a change the front end takes.
    status.SetStatusText(status.GetStatusText());
    EXPECT_TRUE(status.TakeStatusTextChanged());
}

TEST(SlotStatus, StatusTextReadWhileAnotherThreadWritesIsAlwaysWhole)
{
    BSlotStatus status;
    const std::string a(200, 'a');
    const std::string b(50, 'b');
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            status.SetStatusText(i % 2 == 0 ? a : b);
    });
    for (int i = 0; i < 2000; ++i) {
        const std::string seen = status.GetStatusText();
        // Empty is allowed because the reader may run before the first write. An EXPECT is needed:
        // an early return would destroy the unjoined thread and end the process.
        EXPECT_TRUE(seen.empty() || seen == a || seen == b);
    }
    writer.join();
}

TEST(SlotStatus, EditedProgramAndItsSlot)
{
    struct Case {
        int32_t programIndex;
        int32_t program;
        int32_t slot;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{130, 130, 1}, Case{8191, 8191, 63}, Case{8192, -1, -1},
                          Case{-1, -1, -1}, Case{-500, -1, -1}}) {
        BSlotStatus status;
        // A valid program is set first, so the -1 rows show that a bad index clears it instead of
        // being ignored.
        status.SetEditedProgram(5);
        status.SetEditedProgram(c.programIndex);
        EXPECT_EQ(status.GetEditedProgram(), c.program) << c.programIndex;
        EXPECT_EQ(status.GetEditedSlot(), c.slot) << c.programIndex;
    }
}

TEST(SlotStatus, EmptiedSlotForgetsWhatWasEditedInItOnly)
{
    BSlotStatus status;
    status.SetEditedProgram(3 * 128 + 7);
    status.ForgetEditedSlot(2);
    EXPECT_EQ(status.GetEditedProgram(), 3 * 128 + 7);
    EXPECT_EQ(status.GetEditedSlot(), 3);
    status.ForgetEditedSlot(3);
    EXPECT_EQ(status.GetEditedProgram(), -1);
    EXPECT_EQ(status.GetEditedSlot(), -1);
}

TEST(SlotStatus, RemovedProgramLeavesNoProgramEditedButAnotherSlotStays)
{
    BSlotStatus status;
    status.SetEditedProgram(3 * 128);
    // The argument is a slot: naming slot 4 leaves slot 3 edited, and naming slot 3 clears it as
    // well.
    status.ForgetEditedProgram(4);
    EXPECT_EQ(status.GetEditedProgram(), -1);
    EXPECT_EQ(status.GetEditedSlot(), 3);
    status.ForgetEditedProgram(3);
    EXPECT_EQ(status.GetEditedSlot(), -1);
}
