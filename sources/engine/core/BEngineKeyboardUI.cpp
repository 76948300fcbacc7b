#include "engine/core/BEngineKeyboardUI.h"

#include "engine/core/BEngine.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/processing/BEventStage.h"
#include "uia/SpinLock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int64_t kSettleTicks = BAutomationObject::kTicksPerSecond / 2; // 500 ms
constexpr float kMinimumSpan = 0.01f;
constexpr float kChangeThreshold = 0.01f;
constexpr float kZeroThreshold = 0.001f;

BProgram* FirstProgram(const BProgramContainer* container)
{
    if (container == nullptr)
        return nullptr;
    for (int32_t entry = 0; entry < BProgramContainer::kProgramCount; ++entry)
        if (BProgram* program = container->GetProgram(entry))
            return program;
    return nullptr;
}

BModelServices* ServicesOf(BEngine* engine)
{
    return engine != nullptr ? &engine->GetModelServices() : nullptr;
}

} // namespace

BEngineKeyboardUI::BEngineKeyboardUI(BEngine* engine, BKeyboardListener* listener)
    : engine_(engine),
      displayed_(ServicesOf(engine), nullptr),
      listener_(listener),
      empty_(ServicesOf(engine), nullptr)
{
    timer_ = startTimer(kRefreshIntervalMs);
}

BEngineKeyboardUI::~BEngineKeyboardUI()
{
    killTimer(timer_);
}

bool BEngineKeyboardUI::onEvent(int32_t event, void* /*record*/, intptr_t /*extra*/)
{
    if (event == kTimerEvent)
        Refresh();
    return true;
}

void BEngineKeyboardUI::SetSelection(int32_t selectedProgramIndex, int32_t selectedSlot)
{
    selectedProgramIndex_ = selectedProgramIndex;
    selectedSlot_ = selectedSlot;
    // The event stage shows only the selected instrument's notes on the
    // keyboard; a selected slot stands for its first instrument.
    if (engine_ == nullptr)
        return;
    int32_t instrument = -1;
    if (selectedProgramIndex >= 0 && selectedProgramIndex < BBank::kProgramIndexCount) {
        instrument = selectedProgramIndex;
    } else if (selectedSlot >= 0 && selectedSlot < BBank::kSlotCount && engine_->GetRack() != nullptr) {
        if (const BProgram* program = FirstProgram(engine_->GetRack()->GetSlot(selectedSlot)))
            instrument = program->GetProgramIndex();
    }
    engine_->GetEventStage().SetSelectedInstrument(instrument);
}

BEngineKeyboardUI::Choice BEngineKeyboardUI::ChooseInstrument(BEngine* engine, int32_t selectedProgramIndex,
                                                              int32_t selectedSlot, bool& found)
{
    found = false;
    BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    if (rack == nullptr)
        return {};

    int32_t used = 0;
    int32_t firstSingle = -1;
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot) {
        const BProgramContainer* container = rack->GetSlot(slot);
        const int32_t count = container != nullptr ? container->GetProgramCount() : 0;
        if (count == 0)
            continue;
        ++used;
        if (count == 1 && firstSingle < 0)
            firstSingle = slot;
    }
    if (used == 0)
        return {};
    found = true;
    if (used == 1 && firstSingle >= 0)
        return {firstSingle, FirstProgram(rack->GetSlot(firstSingle))};

    Choice choice;
    if (selectedProgramIndex >= 0 && selectedProgramIndex < BBank::kProgramIndexCount) {
        choice = {selectedProgramIndex / BBank::kProgramsPerSlot, rack->GetProgram(selectedProgramIndex)};
    } else if (selectedSlot >= 0 && selectedSlot < BBank::kSlotCount) {
        choice = {selectedSlot, FirstProgram(rack->GetSlot(selectedSlot))};
    } else {
        for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot) {
            const BProgramContainer* container = rack->GetSlot(slot);
            if (container != nullptr && container->GetProgramCount() > 1) {
                choice = {slot, FirstProgram(container)};
                break;
            }
        }
    }
    if (choice.program == nullptr)
        return {};
    return choice;
}

float BEngineKeyboardUI::MapAutomationValue(float value, float minimum, float maximum)
{
    if (std::fabs(value - minimum) < kZeroThreshold)
        return 0.0f;
    float span = maximum - minimum;
    if (std::fabs(span) < kMinimumSpan)
        span = span < 0.0f ? -kMinimumSpan : kMinimumSpan;
    const float mapped = (value - minimum) / span;
    if (std::isnan(mapped))
        return 0.0f;
    return std::clamp(mapped, 0.0f, 1.0f);
}

void BEngineKeyboardUI::NoteAutomationChanged()
{
    automationChanged_.store(true);
}

bool BEngineKeyboardUI::RefreshAutomation(BProgram* program, int32_t slot)
{
    if (engine_ == nullptr)
        return false;
    const int64_t now = BAutomationObject::NowTicks();
    bool changed = false;
    auto visit = [&](BHeapArray<BAutomationObject>& assignments) {
        for (int32_t i = 0; i < assignments.GetCount(); ++i) {
            BAutomationObject& assignment = assignments[i];
            if (assignment.kind != BAutomationObject::kKindHostAutomation)
                continue;
            BParameterCell cell;
            engine_->GetEngineParameter(&cell, assignment.programIndex, assignment.parameterId, kValueNormalized,
                                        assignment.slot, assignment.groupIndex, assignment.genericIndex);
            const float mapped = MapAutomationValue(cell.GetFloat(), assignment.rangeMin, assignment.rangeMax);
            const bool settled = now - assignment.timeStamp > kSettleTicks;
            const bool asked = assignment.valuePending != 0;
            if (asked || (settled && std::fabs(mapped - assignment.currentValue) > kChangeThreshold)) {
                assignment.currentValue = mapped;
                assignment.valuePending = 0;
                changed = true;
            }
        }
    };
    if (BProgramContainer* container = engine_->GetRack() != nullptr ? engine_->GetRack()->GetSlot(slot) : nullptr)
        visit(container->GetAutomation());
    visit(program->GetAutomation());
    for (BGroup* group : program->GetGroups())
        if (group != nullptr)
            visit(group->automation);
    return changed;
}

void BEngineKeyboardUI::Refresh()
{
    bool found = false;
    Choice choice = ChooseInstrument(engine_, selectedProgramIndex_, selectedSlot_, found);
    if (!found)
        choice = {};
    if (choice.program == nullptr && shownSlot_ < 0)
        return;

    const BKeyboardModel& model = choice.program != nullptr ? choice.program->GetKeyboardModel() : empty_;
    // Another instrument in the same slot counts as a change too, so that its
    // names are compared even when their versions happen to match.
    const bool slotChanged = choice.slot != shownSlot_ || &model != shownModel_;
    shownSlot_ = choice.slot;
    shownModel_ = &model;

    if (choice.program != nullptr) {
        const bool automationChanged = RefreshAutomation(choice.program, choice.slot);
        if ((automationChanged || automationChanged_.exchange(false)) && listener_ != nullptr)
            listener_->RefreshAll(-1, -1);
    }

    CompareKeys(model, slotChanged);
    forceRefresh_ = false;
    ComparePressedMode(model);
    CompareDisplays(model);
}

void BEngineKeyboardUI::CompareKeys(const BKeyboardModel& model, bool slotChanged)
{
    const bool pressedFromScript = model.GetPressedMode() == 1;
    for (int32_t key = 0; key < BKeyboardModel::kKeyCount; ++key) {
        const BKeyRecord& shown = model.keys_[key];
        BKeyRecord& mine = displayed_.keys_[key];

        const int32_t type = shown.keyType.load();
        if (forceRefresh_ || mine.keyType.load() != type) {
            displayed_.SetKeyType(key, type);
            BKeyboardNotification n;
            n.code = BKeyboardNotification::kKeyType;
            n.key = key;
            n.value = type == BKeyboardModel::kTypeKeySwitch ? 1 : 0;
            Send(n);
        }

        const int32_t colour = shown.keyColour.load();
        if (forceRefresh_ || mine.keyColour.load() != colour) {
            displayed_.SetKeyColour(key, colour);
            BKeyboardNotification n;
            n.code = BKeyboardNotification::kColour;
            n.key = key;
            n.value = BKeyboardModel::DisplayColour(colour);
            Send(n);
        }

        if (pressedFromScript) {
            const int32_t state = shown.pressedState.load();
            const int32_t changes = shown.pressedChanges.load();
            int32_t seen = mine.pressedState.load();
            // Pressed and released between two ticks: show it once more.
            if (state == seen && changes != mine.pressedChanges.load())
                seen = seen != 0 ? 0 : 1;
            mine.pressedChanges.store(changes);
            if (state != seen || slotChanged) {
                mine.pressedState.store(state);
                BKeyboardNotification n;
                n.code = BKeyboardNotification::kPressedState;
                n.key = key;
                n.value = state;
                Send(n);
            }
        }

        const int32_t version = shown.nameVersion.load();
        if (slotChanged || version != mine.nameVersion.load()) {
            char name[BKeyRecord::kNameChars + 1];
            model.CopyKeyName(key, name);
            char before[BKeyRecord::kNameChars + 1];
            displayed_.CopyKeyName(key, before);
            const bool differs = std::strcmp(before, name) != 0;
            if (differs) {
                OV::UIA::SpinGuard guard(mine.nameLock);
                BKeyboardModel::StoreName(mine, name);
            }
            // After the store, which counts a change of its own.
            mine.nameVersion.store(version);
            if (differs) {
                BKeyboardNotification n;
                n.code = BKeyboardNotification::kName;
                n.key = key;
                n.name = name;
                Send(n);
            }
        }
    }
}

void BEngineKeyboardUI::ComparePressedMode(const BKeyboardModel& model)
{
    const int32_t mode = model.GetPressedMode();
    if (mode == displayed_.GetPressedMode())
        return;
    displayed_.SetPressedMode(mode); // also clears the shown pressed states and counts
    BKeyboardNotification n;
    n.code = BKeyboardNotification::kPressedMode;
    n.value = mode == 1 ? 1 : 0;
    Send(n);
}

void BEngineKeyboardUI::CompareDisplays(const BKeyboardModel& model)
{
    for (int32_t display = 0; display < BKeyboardModel::kDisplayCount; ++display) {
        const BControllerDisplay& shown = model.displays_[display];
        BControllerDisplay& mine = displayed_.displays_[display];

        const int32_t kind = shown.kind.load();
        if (kind != mine.kind.load()) {
            mine.kind.store(kind);
            BKeyboardNotification n;
            n.code = BKeyboardNotification::kDisplayKind;
            n.display = display + 1;
            n.value = kind;
            Send(n);
        }

        float values[BControllerDisplay::kValueCount];
        for (int32_t i = 0; i < BControllerDisplay::kValueCount; ++i)
            values[i] = shown.values[i].load();
        for (int32_t i = 0; i < 2; ++i) {
            if (values[i] == mine.values[i].load())
                continue;
            mine.values[i].store(values[i]);
            BKeyboardNotification n;
            n.code = i == 0 ? BKeyboardNotification::kDisplayFirst : BKeyboardNotification::kDisplaySecond;
            n.display = display;
            n.values[0] = values[i];
            Send(n);
        }
        bool restChanged = false;
        for (int32_t i = 2; i < BControllerDisplay::kValueCount; ++i) {
            if (values[i] != mine.values[i].load()) {
                mine.values[i].store(values[i]);
                restChanged = true;
            }
        }
        if (restChanged) {
            BKeyboardNotification n;
            n.code = BKeyboardNotification::kDisplayRest;
            n.display = display;
            std::copy(values + 2, values + 5, n.values);
            Send(n);
        }
    }
}

void BEngineKeyboardUI::Send(const BKeyboardNotification& notification)
{
    if (listener_ != nullptr)
        listener_->Notify(notification);
}
