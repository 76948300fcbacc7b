/*
 * Checks the keyboard model that supplies key colours, types, names, ranges, pressed states and
 * two touch strip displays. Most tests drive a bare model through its setters and read the result
 * back through getters or the atomic fields of its key records. The fixture at the end adds a
 * program with zones and start criteria, from which the model derives automatic looks when its
 * update methods are called. Script overrides lie on top of those looks and give way again when
 * set to zero. A display switch shared by all models can turn the updates off, so the fixture
 * turns it back on after each test.
 */
#include "engine/patch/BKeyboardModel.h"

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/parblocks/BParStartCriteria.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Span = std::pair<int32_t, int32_t>;

// Lists the ranges in use in key order. The table's own order depends on which places were free,
// so sorting keeps the expectations independent of it.
std::vector<Span> UsedRanges(const BKeyboardModel& model)
{
    std::vector<Span> used;
    for (int32_t i = 0; i < BKeyboardModel::kRangeCount; ++i) {
        const BKeyRange range = model.GetKeyRange(i);
        if (!range.IsFree())
            used.emplace_back(range.lowKey, range.highKey);
    }
    std::sort(used.begin(), used.end());
    return used;
}

TEST(BKeyboardModel, StartsWithTheResetValuesAndResetRestoresThem)
{
    BKeyboardModel model(nullptr, nullptr);
    // The first pass checks the constructor's values, the second what Reset left after the changes
    // at the end of the first. Adding a field to the model means adding it to both parts.
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t key = 0; key < BKeyboardModel::kKeyCount; ++key) {
            const BKeyRecord* record = model.GetKeyRecord(key);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->keyFlags.load(), 0u);
            EXPECT_EQ(record->keyType.load(), 1);
            EXPECT_EQ(record->keyColour.load(), 20);
            EXPECT_EQ(record->typeOverride.load(), 0);
            EXPECT_EQ(record->colourOverride.load(), 0);
            EXPECT_EQ(record->pressedState.load(), 0);
            EXPECT_EQ(record->pressedChanges.load(), 0);
            EXPECT_EQ(model.GetKeyName(key), "");
            // A start of -1 means the key is in no range; 0 would be a valid key.
            EXPECT_EQ(model.GetKeyRangeStart(key), -1);
        }
        EXPECT_EQ(model.GetPressedMode(), 0);
        EXPECT_TRUE(UsedRanges(model).empty());
        EXPECT_EQ(model.GetDisplay(0).kind.load(), 3);
        EXPECT_EQ(model.GetDisplay(1).kind.load(), 2);
        // The first display starts with its first two values in the middle, the second with all
        // values at zero.
        const float first[] = {0.5f, 0.5f, 0.0f, 0.0f, 0.0f};
        for (int i = 0; i < BControllerDisplay::kValueCount; ++i) {
            EXPECT_EQ(model.GetDisplay(0).values[i].load(), first[i]);
            EXPECT_EQ(model.GetDisplay(1).values[i].load(), 0.0f);
        }

        // Change everything, then reset.
        model.SetPressedMode(1);
        // Counts only because the mode was switched to 1 just before; in mode 0 this call would
        // change nothing and Reset would go untested here.
        model.SetPressedState(10, 1);
        model.SetKeyType(11, 2);
        model.SetKeyColour(12, 7);
        model.SetKeyName(13, "name");
        model.AddKeyRange(20, 30, "range");
        model.SetDisplayKind(0, 1);
        model.SetDisplayValue(1, 6, 0.25f);
        model.Reset();
    }
    // Keys outside 0..127 give null for the record but plain values, 0 or an empty name, from the
    // other getters.
    EXPECT_EQ(model.GetKeyRecord(128), nullptr);
    EXPECT_EQ(model.GetKeyRecord(-1), nullptr);
    EXPECT_EQ(model.GetKeyColour(128), 0);
    EXPECT_EQ(model.GetKeyName(200), "");
}

TEST(BKeyboardModel, KeyRangesCutAndReplaceTheRangesTheyMeet)
{
    struct Add {
        int32_t low;
        int32_t high;
        bool accepted;
    };
    // Ranges are added in the order given, and the later one wins wherever two overlap. The
    // expected list is in key order, as UsedRanges returns it.
    struct Case {
        const char* what;
        std::vector<Add> adds;
        std::vector<Span> expected;
    };
    // Reversed bounds collapse onto the lower one, so 60, 50 becomes 60..60, while a bound outside
    // 0..127 refuses the whole range. A new range inside an older one keeps only the older part
    // below it: 30..60 cut by 40..50 leaves 30..39. Between two ranges, 15..35 trims both: 10..20
    // ends at 14 and 30..40 starts at 36.
    const Case cases[] = {
        {"reversed bounds", {{60, 50, true}}, {{60, 60}}},
        {"beyond the keyboard", {{200, 210, false}, {100, 128, false}, {-1, 10, false}}, {}},
        {"inside another", {{30, 60, true}, {40, 50, true}}, {{30, 39}, {40, 50}}},
        {"covering another", {{45, 50, true}, {40, 60, true}}, {{40, 60}}},
        {"over an upper end", {{50, 70, true}, {40, 55, true}}, {{40, 55}, {56, 70}}},
        {"between two", {{10, 20, true}, {30, 40, true}, {15, 35, true}}, {{10, 14}, {15, 35}, {36, 40}}},
        // The older range would shrink to nothing: it is freed, not kept empty.
        {"same lower key", {{40, 60, true}, {40, 50, true}}, {{40, 50}}},
    };
    for (const Case& c : cases) {
        // A new model for each case, so no range carries over.
        BKeyboardModel model(nullptr, nullptr);
        for (const Add& add : c.adds)
            EXPECT_EQ(model.AddKeyRange(add.low, add.high, c.what), add.accepted) << c.what;
        EXPECT_EQ(UsedRanges(model), c.expected) << c.what;
    }

    BKeyboardModel model(nullptr, nullptr);
    model.AddKeyRange(30, 60, "outer");
    model.AddKeyRange(40, 50, "inner");
    EXPECT_EQ(model.GetKeyRangeStart(35), 30);
    EXPECT_EQ(model.GetKeyRangeName(35), "outer");
    // Key 45 belonged to the outer range until the inner one took it over; start and name must
    // change together.
    EXPECT_EQ(model.GetKeyRangeStart(45), 40);
    EXPECT_EQ(model.GetKeyRangeName(45), "inner");
    EXPECT_EQ(model.GetKeyRangeStart(55), -1); // 51..60 belong to no range now
    EXPECT_EQ(model.GetKeyRangeName(55), "");
}

TEST(BKeyboardModel, FullRangeTableRefusesNewRangesUntilOneIsRemoved)
{
    BKeyboardModel model(nullptr, nullptr);
    // Single-key ranges 0..0 to 16..16 do not touch each other, so they take all 17 places.
    for (int32_t key = 0; key < BKeyboardModel::kRangeCount; ++key)
        ASSERT_TRUE(model.AddKeyRange(key, key, "single"));
    EXPECT_FALSE(model.AddKeyRange(0, 127, "all")); // even though it would replace them all
    EXPECT_EQ(UsedRanges(model).size(), 17u);

    // A range is removed by naming any key inside it, not by its place in the table.
    model.RemoveKeyRange(5);
    EXPECT_EQ(model.GetKeyRangeStart(5), -1);
    model.RemoveKeyRange(100); // in no range: nothing happens
    EXPECT_EQ(UsedRanges(model).size(), 16u);
    // Removing one range freed the place the new one needs. It then covers the other 16, which
    // leaves a single range.
    EXPECT_TRUE(model.AddKeyRange(0, 127, "all"));
    EXPECT_EQ(UsedRanges(model), (std::vector<Span>{{0, 127}}));

    // Ranges cut down to nothing give their place back, however often.
    for (int i = 0; i < 3 * BKeyboardModel::kRangeCount; ++i) {
        // Runs 51 times, three times the size of the table. The wide range replaces the narrow one
        // of the round before, and the narrow one then cuts the wide one to nothing. Losing even
        // one place per round would make an add fail well before the end.
        ASSERT_TRUE(model.AddKeyRange(40, 60, "wide")) << i;
        ASSERT_TRUE(model.AddKeyRange(40, 50, "narrow")) << i;
    }
}

TEST(BKeyboardModel, NamesAreCutAt127Characters)
{
    BKeyboardModel model(nullptr, nullptr);
    const std::string longName(300, 'x');

    // Read before the first change, so the check below does not depend on the starting number.
    const int32_t version = model.GetKeyRecord(60)->nameVersion.load();
    model.SetKeyName(60, "Kick");
    EXPECT_EQ(model.GetKeyName(60), "Kick");
    model.SetKeyName(60, longName.c_str());
    EXPECT_EQ(model.GetKeyName(60), std::string(127, 'x'));
    // A null name is accepted and clears the name.
    model.SetKeyName(60, nullptr);
    EXPECT_EQ(model.GetKeyName(60), "");
    // Three accepted calls raise the version by three, the shortened name and the cleared one
    // included. Readers can thus notice a change by the number alone.
    EXPECT_EQ(model.GetKeyRecord(60)->nameVersion.load(), version + 3);
    model.SetKeyName(128, "nowhere"); // ignored

    // Range names follow the same limit as key names.
    ASSERT_TRUE(model.AddKeyRange(10, 20, longName.c_str()));
    EXPECT_EQ(model.GetKeyRangeName(15), std::string(127, 'x'));
    model.RemoveKeyRange(15);
    EXPECT_EQ(model.GetKeyRangeName(15), "");
}

TEST(BKeyboardModel, OverridesWinAndZeroRestoresTheAutomaticLook)
{
    BKeyboardModel model(nullptr, nullptr);
    model.SetKeyColour(60, 7);
    EXPECT_EQ(model.GetKeyColour(60), 7);
    model.SetKeyColour(60, 21);  // out of range: ignored
    model.SetKeyColour(60, -1);  // ignored
    model.SetKeyColour(128, 5);  // ignored
    EXPECT_EQ(model.GetKeyColour(60), 7);
    // Zero is no colour of its own here: it removes the override, and the automatic colour of an
    // unmapped key, 20, shows again.
    model.SetKeyColour(60, 0);
    EXPECT_EQ(model.GetKeyColour(60), 20);
    EXPECT_EQ(model.GetKeyRecord(60)->colourOverride.load(), 0);

    model.SetKeyType(61, 2);
    EXPECT_EQ(model.GetKeyType(61), 2);
    // Type 3 is out of range and leaves the earlier override of 2 in place.
    model.SetKeyType(61, 3); // ignored
    EXPECT_EQ(model.GetKeyType(61), 2);
    model.SetKeyType(61, 0);
    EXPECT_EQ(model.GetKeyType(61), 1);
}

TEST(BKeyboardModel, PressedStatesCountOnlyInScriptMode)
{
    BKeyboardModel model(nullptr, nullptr);
    // A new model is in mode 0, where the state and the counter both stay untouched.
    model.SetPressedState(60, 1); // mode 0: nothing changes
    EXPECT_EQ(model.GetKeyRecord(60)->pressedState.load(), 0);
    EXPECT_EQ(model.GetKeyRecord(60)->pressedChanges.load(), 0);

    model.SetPressedMode(1);
    // Any non-zero value is stored as 1, which is why the next call with 1 is no change.
    model.SetPressedState(60, 5); // any non-zero value is "pressed"
    model.SetPressedState(60, 1); // unchanged: not counted
    EXPECT_EQ(model.GetPressedState(60), 1);
    model.SetPressedState(60, 0);
    EXPECT_EQ(model.GetPressedState(60), 0);
    // One press and one release make two; the repeated press added nothing.
    EXPECT_EQ(model.GetKeyRecord(60)->pressedChanges.load(), 2);
    model.SetPressedState(128, 1); // ignored
    // Key 61 is left pressed so that the mode change below has something to clear.
    model.SetPressedState(61, 1);

    model.SetPressedMode(2); // ignored
    EXPECT_EQ(model.GetPressedMode(), 1);
    model.SetPressedMode(0);
    // In mode 0 a zero might only mean that the state is hidden. Going back to mode 1 shows that
    // it was really cleared.
    EXPECT_EQ(model.GetPressedState(61), 0);
    model.SetPressedMode(1);
    EXPECT_EQ(model.GetPressedState(61), 0); // the mode change cleared it
    EXPECT_EQ(model.GetKeyRecord(60)->pressedChanges.load(), 0);
}

TEST(BKeyboardModel, TouchStripValuesGoToTheirPlaces)
{
    // Indexed by the control number. Numbers 1 to 6 reach five values because 3 and 4 share the
    // third; 0 and 7 reach none, marked -1.
    const int32_t places[] = {-1, 0, 1, 2, 2, 3, 4, -1}; // which 0..7
    for (int32_t which = 0; which <= 7; ++which) {
        BKeyboardModel model(nullptr, nullptr);
        model.SetDisplayValue(1, which, 0.75f);
        // Looks at all the values, so a write to a wrong place fails as well as a missing one.
        for (int32_t i = 0; i < BControllerDisplay::kValueCount; ++i)
            EXPECT_EQ(model.GetDisplay(1).values[i].load(), i == places[which] ? 0.75f : 0.0f) << which << " " << i;
    }
    BKeyboardModel model(nullptr, nullptr);
    // Values are limited to 0..1. The first display starts at 0.5 here, so 1.0 shows that the
    // value was limited and stored, not ignored.
    model.SetDisplayValue(0, 1, 1.5f);
    EXPECT_EQ(model.GetDisplay(0).values[0].load(), 1.0f);
    model.SetDisplayValue(0, 2, -3.0f);
    EXPECT_EQ(model.GetDisplay(0).values[1].load(), 0.0f);
    // NaN compares false with both limits, so a plain comparison could let it through; the value
    // must read 0 afterwards.
    model.SetDisplayValue(0, 5, std::nanf(""));
    EXPECT_EQ(model.GetDisplay(0).values[3].load(), 0.0f);
    model.SetDisplayValue(2, 1, 0.5f); // no third display
    // Only an existing display takes the new kind; the call with -1 must not reach the first one.
    model.SetDisplayKind(1, 4);
    model.SetDisplayKind(-1, 4);
    EXPECT_EQ(model.GetDisplay(1).kind.load(), 4);
    EXPECT_EQ(model.GetDisplay(0).kind.load(), 3);
}

TEST(BKeyboardModel, TouchStripCallsOfTheScript)
{
    BKeyboardModel model(nullptr, nullptr);
    // The script passes whole numbers in millionths: 250000 becomes 0.25.
    model.SetTouchStrip(0, 3, 250000);
    EXPECT_FLOAT_EQ(model.GetDisplay(0).values[2].load(), 0.25f);
    model.SetTouchStrip(0, 4, 500000); // 3 and 4 both set the third value
    EXPECT_FLOAT_EQ(model.GetDisplay(0).values[2].load(), 0.5f);
    // Control 4 must not spill into the fourth value, even though the numbers would suggest it.
    EXPECT_EQ(model.GetDisplay(0).values[3].load(), 0.0f);
    // This is 3.0 after scaling, limited to 1.0.
    model.SetTouchStrip(1, 6, 3000000); // clamped
    EXPECT_EQ(model.GetDisplay(1).values[4].load(), 1.0f);
    // Control number 0 sets the kind of display, and its value is taken as it is, without scaling.
    model.SetTouchStrip(1, 0, 4);
    EXPECT_EQ(model.GetDisplay(1).kind.load(), 4);
    model.SetTouchStrip(1, 0, 5); // kinds from 5 on are not passed
    EXPECT_EQ(model.GetDisplay(1).kind.load(), 4);
}

TEST(BKeyboardModel, DisplayColoursFollowTheTable)
{
    // One entry per colour number from 0 to 20. Numbers above 20 give 16, which is not the same as
    // the last entry, 17.
    const int32_t expected[] = {17, 17, 3, 5, 0, 10, 8, 11, 1, 2, 4, 6, 7, 9, 11, 12, 13, 14, 15, 16, 17};
    for (int32_t colour = 0; colour <= 20; ++colour)
        EXPECT_EQ(BKeyboardModel::DisplayColour(colour), expected[colour]) << colour;
    EXPECT_EQ(BKeyboardModel::DisplayColour(21), 16);
    EXPECT_EQ(BKeyboardModel::DisplayColour(1000), 16);
}

// A key name is never seen half written while the script rewrites it.
TEST(BKeyboardModel, NameReadersNeverSeeATornName)
{
    BKeyboardModel model(nullptr, nullptr);
    // Each name is one letter repeated to the full 127 characters, so any mixture of two writes
    // differs from both.
    const std::string a(127, 'a');
    const std::string b(127, 'b');
    std::atomic<bool> done{false};
    // The thread uses the model and the flag by reference, so it has to be joined before either
    // goes out of scope.
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i)
            model.SetKeyName(64, (i & 1) != 0 ? a.c_str() : b.c_str());
        done.store(true);
    });
    int torn = 0;
    // Reads for as long as the writer runs, so the number of reads varies from run to run.
    while (!done.load()) {
        const std::string name = model.GetKeyName(64);
        // An empty name is allowed because the reader may come before the first write.
        if (!name.empty() && name != a && name != b)
            ++torn;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
}

// Sets up a program with one usable zone, two key switch criteria and one controller criterion, so
// that each source of an automatic look can be told from the others.
class KeyboardModelWithInstrument : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        program_ = std::make_unique<BProgram>(nullptr, nullptr);
        // Fatal, because the criteria below are set on group 0.
        ASSERT_EQ(program_->AddGroup(), 0);
        AddZone(36, 48);
        AddZone(200, 210); // a bound beyond the keyboard: skipped
        BParStartCriteria* keys = program_->GetGroup(0)->GetStartCriteria(0);
        keys->kind = BParStartCriteria::kOnKey;
        keys->keys[0] = 40;
        keys->keys[1] = 44;
        BParStartCriteria* high = program_->GetGroup(0)->GetStartCriteria(1);
        high->kind = BParStartCriteria::kOnKey;
        high->keys[0] = 125;
        high->keys[1] = 130; // keys above 127 ignored
        BParStartCriteria* controller = program_->GetGroup(0)->GetStartCriteria(2);
        controller->kind = BParStartCriteria::kOnController;
        // The values 0 and 10 would cover key 5 if the model took them for keys; the test on key 5
        // relies on that.
        controller->keys[0] = 0;
        controller->keys[1] = 10;
    }
    void TearDown() override
    {
        program_.reset();
        // The switch is static and outlives the test. Resetting it here also covers a test that
        // ended while it was off.
        BKeyboardModel::SetKeyboardDisplayEnabled(true);
        EngineTest::TearDown();
    }
    BZone* AddZone(int16_t low, int16_t high)
    {
        const int32_t index = program_->AddZone(0);
        BZone* zone = program_->GetZone(index);
        zone->lowKey = low;
        zone->highKey = high;
        return zone;
    }
    // In the flags 1 stands for a mapped key and 2 for a key switch, so 3 is both.
    static void ExpectKey(const BKeyboardModel& model, int32_t key, uint32_t flags, int32_t colour, int32_t type)
    {
        EXPECT_EQ(model.GetKeyRecord(key)->keyFlags.load(), flags) << "key " << key;
        EXPECT_EQ(model.GetKeyColour(key), colour) << "key " << key;
        EXPECT_EQ(model.GetKeyType(key), type) << "key " << key;
    }

    std::unique_ptr<BProgram> program_;
};

TEST_F(KeyboardModelWithInstrument, ZonesAndKeySwitchesGiveTheAutomaticLooks)
{
    BKeyboardModel model(nullptr, program_.get());
    // Each update handles its own flag, so both are needed before the combined looks can be
    // checked.
    model.UpdateMappedKeys();
    model.UpdateKeySwitches();
    ExpectKey(model, 35, 0, 20, 1);
    ExpectKey(model, 36, 1, 19, 1);
    ExpectKey(model, 40, 3, 4, 2); // mapped and a key switch
    ExpectKey(model, 45, 1, 19, 1);
    ExpectKey(model, 5, 0, 20, 1); // a controller condition marks nothing
    // The criterion runs from 125 to 130; keys 125 to 127 are marked and the rest has no record to
    // mark.
    ExpectKey(model, 125, 2, 4, 2);
    ExpectKey(model, 127, 2, 4, 2);

    // Overrides survive the updates; zero gives the automatic look back.
    model.SetKeyColour(36, 9);
    model.SetKeyType(40, 1);
    model.UpdateMappedKeys();
    EXPECT_EQ(model.GetKeyColour(36), 9);
    EXPECT_EQ(model.GetKeyType(40), 1);
    model.SetKeyColour(36, 0);
    model.SetKeyType(40, 0);
    // No update runs between removing the override and this check, so the automatic colour must be
    // kept apart from the override.
    EXPECT_EQ(model.GetKeyColour(36), 19);
    EXPECT_EQ(model.GetKeyType(40), 2);

    // A moved zone leaves its old keys.
    program_->GetZone(0)->lowKey = 60;
    // Changing the zone does not tell the model; the looks follow at the next UpdateMappedKeys.
    program_->GetZone(0)->highKey = 61;
    model.UpdateMappedKeys();
    ExpectKey(model, 36, 0, 20, 1);
    // Key 40 loses the mapped flag, going from 3 to 2, but stays a key switch.
    ExpectKey(model, 40, 2, 4, 2);
    ExpectKey(model, 60, 1, 19, 1);
}

TEST_F(KeyboardModelWithInstrument, UpdatesWaitForTheirPreconditions)
{
    {
        BKeyboardModel empty(nullptr, nullptr); // no instrument
        empty.UpdateMappedKeys();
        ExpectKey(empty, 36, 0, 20, 1);
    }
    {
        BKeyboardModel model(nullptr, program_.get());
        // The switch applies to every model, so both updates below must leave key 40 as it was.
        BKeyboardModel::SetKeyboardDisplayEnabled(false);
        model.UpdateMappedKeys();
        model.UpdateKeySwitches();
        ExpectKey(model, 40, 0, 20, 1);
        BKeyboardModel::SetKeyboardDisplayEnabled(true);
    }
    {
        BKeyboardModel model(nullptr, program_.get());
        // One key left without an override would be enough to make the update run.
        for (int32_t key = 0; key < BKeyboardModel::kKeyCount; ++key)
            model.SetKeyColour(key, 5);
        model.UpdateMappedKeys();
        EXPECT_EQ(model.GetKeyRecord(36)->keyFlags.load(), 0u); // every key overridden: skipped
    }
}

} // namespace
