/*
 * Drives the keyboard display's refresh one timer tick at a time and checks what reaches its
 * listener. A test changes a program's keyboard model, the selection or an automation record,
 * calls Tick, and then inspects the notifications that RecordingListener has stored. Changes
 * become visible only at a tick, and Take empties the record so that the next check sees later
 * notifications alone. Choosing the instrument and mapping automation values are static functions,
 * tested directly from tables.
 */
#include "engine/core/BEngineKeyboardUI.h"

#include "EngineTestSupport.h"
#include "SteppedTimers.h"
#include "engine/core/BInstrument.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using N = BKeyboardNotification;

// Holds its own copy of the name and values, so a test can look at them after Notify has returned.
struct Heard {
    int32_t code;
    int32_t key;
    int32_t display;
    int32_t value;
    float values[3];
    std::string name;
};

class RecordingListener : public BKeyboardListener {
public:
    void Notify(const BKeyboardNotification& n) override
    {
        // A null name is stored as an empty string, because building a std::string from a null
        // pointer is undefined. A missing name and an empty one therefore look the same to the
        // tests.
        heard.push_back({n.code, n.key, n.display, n.value, {n.values[0], n.values[1], n.values[2]},
                         n.name != nullptr ? n.name : ""});
    }
    void RefreshAll(int32_t first, int32_t second) override
    {
        EXPECT_EQ(first, -1);
        EXPECT_EQ(second, -1);
        ++refreshAll;
    }

    // Swapping hands over the stored notifications and leaves the list empty for the next tick.
    std::vector<Heard> Take()
    {
        std::vector<Heard> taken;
        taken.swap(heard);
        return taken;
    }
    static size_t Count(const std::vector<Heard>& heard, int32_t code)
    {
        return static_cast<size_t>(std::count_if(heard.begin(), heard.end(), [&](const Heard& h) { return h.code == code; }));
    }
    // Gives the first match or null. The display is not compared, and the pointer is good only as
    // long as the searched vector is neither changed nor destroyed.
    static const Heard* Find(const std::vector<Heard>& heard, int32_t code, int32_t key)
    {
        for (const Heard& h : heard)
            if (h.code == code && h.key == key)
                return &h;
        return nullptr;
    }

    std::vector<Heard> heard;
    int refreshAll = 0;
};

class KeyboardUITest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SetThreads(1);
        engine_ = std::make_unique<BInstrument>(nullptr);
        ui_ = std::make_unique<BEngineKeyboardUI>(engine_.get(), &listener_);
    }
    void TearDown() override
    {
        // The display was given raw pointers to the instrument and the listener, so it is
        // destroyed before the instrument.
        ui_.reset();
        engine_.reset();
        EngineTest::TearDown();
    }

    // One 40 ms tick through the UI thread's timer queue.
    void Tick() { timers_.passPeriodOf(BEngineKeyboardUI::kRefreshIntervalMs); }
    BProgram* Load(int32_t programIndex) { return engine_->GetRack()->CreateProgram(programIndex); }

    // Declared ahead of ui_, as is the listener, so both exist before the display is built and
    // outlast it.
    testing_support::SteppedTimers timers_;
    RecordingListener listener_;
    std::unique_ptr<BInstrument> engine_;
    std::unique_ptr<BEngineKeyboardUI> ui_;
};

TEST_F(KeyboardUITest, EmptyRackSendsNothing)
{
    // Even the first tick is silent: the full set of keys goes out when an instrument is first
    // shown, not when the display is created.
    Tick();
    Tick();
    EXPECT_TRUE(listener_.heard.empty());
    EXPECT_EQ(ui_->GetShownSlot(), -1);
    EXPECT_TRUE(ui_->handleEvent(7)); // other events: handled, nothing done
    EXPECT_TRUE(listener_.heard.empty());
}

TEST_F(KeyboardUITest, FirstInstrumentSendsEveryKeyOnceThenOnlyChanges)
{
    BProgram* program = Load(3 * BBank::kProgramsPerSlot);
    ASSERT_NE(program, nullptr);
    BKeyboardModel& model = program->GetKeyboardModel();
    model.SetKeyColour(36, 7);
    model.SetKeyType(40, 2);
    model.SetKeyName(60, "Kick");

    Tick();
    EXPECT_EQ(ui_->GetShownSlot(), 3);
    std::vector<Heard> heard = listener_.Take();
    // Colour and type are sent for all 128 keys, set or not, but a name only for the one key that
    // has text.
    EXPECT_EQ(RecordingListener::Count(heard, N::kColour), 128u);
    EXPECT_EQ(RecordingListener::Count(heard, N::kKeyType), 128u);
    EXPECT_EQ(RecordingListener::Count(heard, N::kName), 1u);
    // The listener gets a translated colour, not the model's number: 7 arrives as 11, and a key
    // without a colour as 17. Key types are translated as well, with 2 arriving as 1.
    EXPECT_EQ(RecordingListener::Find(heard, N::kColour, 36)->value, 11);
    EXPECT_EQ(RecordingListener::Find(heard, N::kColour, 37)->value, 17);
    EXPECT_EQ(RecordingListener::Find(heard, N::kKeyType, 40)->value, 1);
    EXPECT_EQ(RecordingListener::Find(heard, N::kKeyType, 41)->value, 0);
    EXPECT_EQ(RecordingListener::Find(heard, N::kName, 60)->name, "Kick");
    EXPECT_EQ(RecordingListener::Count(heard, N::kPressedMode), 0u);
    EXPECT_EQ(RecordingListener::Count(heard, N::kDisplayKind), 0u);

    Tick();
    EXPECT_TRUE(listener_.heard.empty());

    model.SetKeyColour(36, 0);
    model.SetKeyName(61, "Snare");
    model.SetKeyName(62, ""); // set, but the same text: not sent
    model.SetDisplayKind(1, 4);
    model.SetDisplayValue(0, 2, 0.25f);
    model.SetDisplayValue(1, 4, 0.75f);
    Tick();
    heard = listener_.Take();
    // One each for the colour of key 36, the name of key 61, the display kind and the two display
    // values. The empty name of key 62 adds none.
    ASSERT_EQ(heard.size(), 5u);
    EXPECT_EQ(RecordingListener::Find(heard, N::kColour, 36)->value, 17);
    EXPECT_EQ(RecordingListener::Find(heard, N::kName, 61)->name, "Snare");
    const Heard* kind = RecordingListener::Find(heard, N::kDisplayKind, 0);
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->display, 2); // the kind names its display 1 or 2
    EXPECT_EQ(kind->value, 4);
    const Heard* second = RecordingListener::Find(heard, N::kDisplaySecond, 0);
    ASSERT_NE(second, nullptr);
    // Value notifications count displays from 0, unlike the kind above: display 1 of the model is
    // 2 there and 1 here.
    EXPECT_EQ(second->display, 0);
    EXPECT_EQ(second->values[0], 0.25f);
    const Heard* rest = RecordingListener::Find(heard, N::kDisplayRest, 0);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->display, 1);
    EXPECT_EQ(rest->values[0], 0.75f);
    EXPECT_EQ(rest->values[1], 0.0f);
}

TEST_F(KeyboardUITest, PressedStatesFollowTheScriptMode)
{
    BKeyboardModel& model = Load(0)->GetKeyboardModel();
    Tick();
    // Drops the full set sent for the newly shown instrument, so the counts below cover only
    // pressed-key changes.
    listener_.Take();

    model.SetPressedMode(1);
    Tick();
    std::vector<Heard> heard = listener_.Take();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].code, N::kPressedMode);
    EXPECT_EQ(heard[0].value, 1);

    model.SetPressedState(60, 1);
    Tick();
    heard = listener_.Take();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].code, N::kPressedState);
    EXPECT_EQ(heard[0].key, 60);
    EXPECT_EQ(heard[0].value, 1);

    // Released and pressed again between two ticks: shown once more.
    model.SetPressedState(60, 0);
    // The state at the tick is again the 1 that was last sent, so comparing values alone would
    // miss the new press. One notification with the final state is expected, and none for the
    // release in between.
    model.SetPressedState(60, 1);
    Tick();
    heard = listener_.Take();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].code, N::kPressedState);
    EXPECT_EQ(heard[0].value, 1);
    Tick();
    EXPECT_TRUE(listener_.heard.empty());

    model.SetPressedMode(0);
    Tick();
    heard = listener_.Take();
    // Key 60 is still set to pressed, yet leaving the mode sends only the mode itself and no
    // release for the key.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].code, N::kPressedMode);
    EXPECT_EQ(heard[0].value, 0);
}

TEST_F(KeyboardUITest, RemovingTheInstrumentShowsTheEmptyModelOnce)
{
    BProgram* program = Load(5 * BBank::kProgramsPerSlot);
    program->GetKeyboardModel().SetKeyColour(70, 3);
    program->GetKeyboardModel().SetKeyName(70, "Hat");
    Tick();
    listener_.Take();

    ASSERT_TRUE(engine_->GetRack()->RemoveProgram(5 * BBank::kProgramsPerSlot));
    Tick();
    EXPECT_EQ(ui_->GetShownSlot(), -1);
    std::vector<Heard> heard = listener_.Take();
    EXPECT_EQ(RecordingListener::Find(heard, N::kColour, 70)->value, 17);
    EXPECT_EQ(RecordingListener::Find(heard, N::kName, 70)->name, "");
    // Removal sends the difference from what was last shown. Only key 70 had a colour, so the
    // other 127 are not repeated.
    EXPECT_EQ(RecordingListener::Count(heard, N::kColour), 1u);
    Tick();
    EXPECT_TRUE(listener_.heard.empty());
}

TEST_F(KeyboardUITest, ChoosesTheInstrumentToShow)
{
    constexpr int32_t P = BBank::kProgramsPerSlot;
    struct Case {
        const char* what;
        std::vector<int32_t> programs;
        int32_t selectedProgram;
        int32_t selectedSlot;
        int32_t expectedSlot;
        int32_t expectedProgram;
    };
    // A lone instrument wins over any selection. Among several, a selection that names a loaded
    // one decides; without a selection, a slot holding more than one program is taken ahead of
    // singles. That slot is shown by its lowest program index, not the first created: 9 * P + 1 is
    // chosen although 9 * P + 4 was added before it. Selection and expected fields use -1 for
    // none.
    const Case cases[] = {
        {"one instrument", {7 * P}, -1, -1, 7, 7 * P},
        {"one instrument beats the selection", {7 * P}, 2 * P, 2, 7, 7 * P},
        {"two instruments, none selected", {2 * P, 7 * P}, -1, -1, -1, -1},
        {"two instruments, one selected", {2 * P, 7 * P}, 7 * P, -1, 7, 7 * P},
        {"two instruments, slot selected", {2 * P, 7 * P}, -1, 2, 2, 2 * P},
        {"a bank among singles", {2 * P, 9 * P + 4, 9 * P + 1}, -1, -1, 9, 9 * P + 1},
        {"only a bank", {9 * P + 4, 9 * P + 6}, -1, -1, 9, 9 * P + 4},
        {"selection names an empty slot", {2 * P, 7 * P}, -1, 30, -1, -1},
    };
    for (const Case& c : cases) {
        // A new instrument for each row keeps earlier programs out of the choice. It has to live
        // until the checks are done, since the chosen program is compared with one it holds.
        auto engine = std::make_unique<BInstrument>(nullptr);
        for (int32_t index : c.programs)
            ASSERT_NE(engine->GetRack()->CreateProgram(index), nullptr) << c.what;
        bool found = false;
        const BEngineKeyboardUI::Choice choice =
            BEngineKeyboardUI::ChooseInstrument(engine.get(), c.selectedProgram, c.selectedSlot, found);
        // True even in the rows that choose nothing: it tells that instruments are loaded, not
        // that one was picked.
        EXPECT_TRUE(found) << c.what;
        EXPECT_EQ(choice.slot, c.expectedSlot) << c.what;
        EXPECT_EQ(choice.program, c.expectedProgram < 0 ? nullptr : engine->GetProgram(c.expectedProgram)) << c.what;
    }
    // Starts as true so that the check below proves the call writes false for an empty rack.
    bool found = true;
    EXPECT_EQ(BEngineKeyboardUI::ChooseInstrument(engine_.get(), -1, -1, found).slot, -1);
    EXPECT_FALSE(found);
}

TEST_F(KeyboardUITest, SelectionSwitchesTheShownInstrument)
{
    BProgram* first = Load(1 * BBank::kProgramsPerSlot);
    BProgram* second = Load(4 * BBank::kProgramsPerSlot);
    second->GetKeyboardModel().SetKeyName(10, "Second");
    Tick();
    EXPECT_TRUE(listener_.Take().empty()); // two singles, nothing selected: nothing shown

    // Either half of the selection is enough: here the program index with no slot, further down
    // the slot with no program.
    ui_->SetSelection(4 * BBank::kProgramsPerSlot, -1);
    Tick();
    EXPECT_EQ(ui_->GetShownSlot(), 4);
    std::vector<Heard> heard = listener_.Take();
    EXPECT_EQ(RecordingListener::Find(heard, N::kName, 10)->name, "Second");

    // Set while the other instrument is shown, so it is heard only once the selection has moved to
    // slot 1.
    first->GetKeyboardModel().SetKeyName(10, "First");
    ui_->SetSelection(-1, 1);
    Tick();
    EXPECT_EQ(ui_->GetShownSlot(), 1);
    heard = listener_.Take();
    EXPECT_EQ(RecordingListener::Find(heard, N::kName, 10)->name, "First");
}

TEST_F(KeyboardUITest, AutomationChangesAskForAFullRefresh)
{
    BProgram* program = Load(0);
    Tick();
    EXPECT_EQ(listener_.refreshAll, 0);

    ui_->NoteAutomationChanged();
    Tick();
    EXPECT_EQ(listener_.refreshAll, 1);
    Tick();
    EXPECT_EQ(listener_.refreshAll, 1); // the flag is cleared by reading

    BHeapArray<BAutomationObject>& assignments = program->GetAutomation();
    ASSERT_EQ(assignments.Resize(1), 0);
    BAutomationObject& assignment = assignments[0];
    assignment.kind = BAutomationObject::kKindHostAutomation;
    assignment.parameterId = ParameterId::volume;
    assignment.programIndex = 0;
    assignment.valuePending = 1; // asks for a refresh
    Tick();
    EXPECT_EQ(listener_.refreshAll, 2);
    // The tick that asks for the refresh also clears the mark. Were it left at 1, the next tick
    // would ask again and the count would not stay at 2.
    EXPECT_EQ(assignment.valuePending, 0);
    Tick();
    EXPECT_EQ(listener_.refreshAll, 2);
}

TEST(BEngineKeyboardUI, AutomationValuesMapIntoTheirRange)
{
    struct Case {
        float value, minimum, maximum, expected;
    };
    // The result is the position within the range, held to 0..1: (0.75 - 0.5) / 0.5 gives 0.5. For
    // the empty span it is 0.005 / 0.01, again 0.5, which avoids dividing by zero. The reversed
    // range gives (0.25 - 1) / (0 - 1) = 0.75.
    const Case cases[] = {
        {0.5f, 0.0f, 1.0f, 0.5f},
        {0.75f, 0.5f, 1.0f, 0.5f},
        {0.2f, 0.5f, 1.0f, 0.0f},    // below the range
        {2.0f, 0.0f, 1.0f, 1.0f},    // above it
        {0.5005f, 0.5f, 1.0f, 0.0f}, // within 0.001 of the minimum
        {0.505f, 0.5f, 0.5f, 0.5f},  // an empty span counts as 0.01
        {0.25f, 1.0f, 0.0f, 0.75f},  // a reversed range
    };
    // The tolerance is far finer than the snap to the minimum: without it 0.5005 would map to
    // 0.001 and fail.
    for (const Case& c : cases)
        EXPECT_NEAR(BEngineKeyboardUI::MapAutomationValue(c.value, c.minimum, c.maximum), c.expected, 1e-5f)
            << c.value << " in " << c.minimum << ".." << c.maximum;
}

} // namespace
