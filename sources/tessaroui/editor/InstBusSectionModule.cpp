/*
 * Shows and switches the instrument's current bus, and draws the level meters of its buses.
 * RefreshFromEngine copies the program's bus state into the controls and picks the meter mode from
 * the output channel count, while UpdateMeters, run on ticks too, polls levels, selection and
 * hover. The menu and the labels both change the bus through SelectBus, which ends a running name
 * edit before it moves the selection. The meters have ids but no stored pointers: MeterId turns
 * mode, bus and channel into the id to look up.
 */
#include "tessaroui/editor/InstBusSectionModule.h"

#include "engine/face/BEngineOperations.h"
#include "engine/face/BBusSection.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/LevelMeter2.h"
#include "tessaroui/widgets/ModuleNotification.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"

#include <algorithm>
#include <string>

namespace {

constexpr int32_t kBusCount = BProgram::kBusCount;
constexpr int32_t kOneMeterIds[kBusCount] = {46, 47, 48, 49, 51, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65};
// The pairs are not all consecutive, so they are listed and not computed: 17 is the bus menu, and
// 21 and 22 are the two switches.
constexpr int32_t kTwoMeterIds[kBusCount][2] = {{10, 11}, {12, 13}, {14, 15}, {16, 18}, {19, 20}, {23, 24},
                                                {25, 26}, {27, 28}, {29, 30}, {31, 32}, {33, 35}, {36, 37},
                                                {38, 39}, {40, 41}, {42, 43}, {44, 45}};

// Null for a missing engine or a negative index, so callers need to test only the result.
BProgram* programOf(BEngineOperations* engine, int32_t programIndex)
{
    return engine != nullptr && programIndex >= 0 ? engine->GetProgram(programIndex) : nullptr;
}

} // namespace

// Gives -1 for a mode, bus or channel out of range, including a channel the mode does not have,
// such as channel 1 in mode 0.
int32_t InstBusSectionModule::MeterId(int32_t mode, int32_t bus, int32_t channel)
{
    if (bus < 0 || bus >= kBusCount || mode < 0 || mode >= kMeterModeCount || channel < 0 ||
        channel >= kMetersOfMode[mode])
        return -1;
    if (mode == 0) return kOneMeterIds[bus];
    if (mode == 1) return kTwoMeterIds[bus][channel];
    // Sixteen a bus: bus 0 steps over the mode label; the others start at
    // their base and put channels 2 to 9 after 10 to 16.
    if (bus == 0) return channel < 2 ? 66 + channel : 67 + channel;
    // Bus 1 lies above bus 2 in the id range. From bus 3 on the blocks follow in order: bus 3
    // starts at 115 and bus 15 at 307, whose last id, 322, comes just before the first bus label.
    const int32_t base = bus == 1 ? 99 : bus == 2 ? 83 : 115 + 16 * (bus - 3);
    if (channel == 0) return base;
    // For bus 3, channels 1 to 8 get ids 123 to 130 and channels 9 to 15 get 116 to 122.
    return channel <= 8 ? base + 7 + channel : base + channel - 8;
}

void InstBusSectionModule::initialize()
{
    if (isInitialised()) return;
    InstEditModule::initialize();
    // The meters of all three modes start hidden, because UpdateMeters shows only those of the
    // current mode and showMeterMode does nothing when the mode stays the same.
    for (int32_t mode = 0; mode < kMeterModeCount; ++mode)
        for (int32_t bus = 0; bus < kBusCount; ++bus)
            for (int32_t c = 0; c < kMetersOfMode[mode]; ++c)
                if (auto* meter = dynamic_cast<LevelMeter2*>(findControl(MeterId(mode, bus, c)))) {
                    meter->vertical = 1;
                    meter->setVisible(false);
                }
    if (AttachControl(busMenu_, kBusMenuId)) busMenu_->SetCaptionFollowsSelection(true);
    AttachControl(editAll_, kEditAllBusesId);
    AttachControl(solo_, kBusSoloId);
    AttachControl(name_, kBusNameId);
    Subscribe(kNotificationPass);
    RefreshFromEngine();
}

void InstBusSectionModule::FillBusMenu()
{
    if (busMenu_ == nullptr) return;
    const BProgram* program = programOf(GetEngine(), GetProgramIndex());
    OV::VUX::PopupMenu& popup = busMenu_->GetPopupMenu();
    popup.clear();
    for (int32_t bus = 0; bus < kBusCount; ++bus) {
        const std::string name = program != nullptr ? program->buses[bus].name : std::string();
        // Labels count from 1 while values count from 0: bus 2 named Drums reads "3 - Drums" and
        // has the value 2. Without a program the name part is empty.
        const std::string label = std::to_string(bus + 1) + " - " + name;
        popup.addItem(label.c_str(), label.c_str(), bus);
    }
}

void InstBusSectionModule::RefreshFromEngine()
{
    if (!CanRefreshNow()) return;
    const BProgram* program = programOf(GetEngine(), GetProgramIndex());
    if (program == nullptr) return;
    if (busMenu_ != nullptr) {
        // Filling clears the menu, so the selection is set afterwards. The refill also picks up
        // renamed buses.
        FillBusMenu();
        busMenu_->SetValue(program->selectedBus);
    }
    if (solo_ != nullptr) solo_->setState(program->busSolo != 0 ? 1 : 0);
    if (editAll_ != nullptr) editAll_->setState(program->busLinkFlag != 0 ? 1 : 0);
    const int32_t channels = GetEngine()->GetSlotOutputChannelCount(BBank::SlotOfProgram(GetProgramIndex()));
    // Any count other than 1 or 2 uses the sixteen-meter mode.
    showMeterMode(channels == 1 ? 0 : channels == 2 ? 1 : 2);
    // A name being typed stays until it is stored or given back.
    const int32_t bus = program->selectedBus;
    // A missing name field counts as typing, which keeps the test below from using a null pointer.
    const bool typing = name_ == nullptr || name_->state() != 0;
    if (!typing && bus >= 0 && bus < kBusCount && name_->getText() != program->buses[bus].name)
        name_->setText(program->buses[bus].name);
    UpdateMeters();
}

void InstBusSectionModule::showMeterMode(int32_t mode)
{
    // Hides the meters of the other modes only; the next UpdateMeters shows the new mode's meters
    // for the active buses.
    if (mode == meterMode_) return;
    for (int32_t m = 0; m < kMeterModeCount; ++m)
        if (m != mode)
            for (int32_t bus = 0; bus < kBusCount; ++bus)
                for (int32_t c = 0; c < kMetersOfMode[m]; ++c)
                    if (OV::VUX::Control* meter = findControl(MeterId(m, bus, c))) meter->setVisible(false);
    meterMode_ = mode;
}

void InstBusSectionModule::UpdateMeters()
{
    auto* engine = GetEngine();
    const int32_t programIndex = GetProgramIndex();
    const BProgram* program = programOf(engine, programIndex);
    if (program == nullptr || programIndex >= BBank::kProgramIndexCount) return;
    if (auto* label = dynamic_cast<OV::VUX::LabelControl*>(findControl(kMeterModeLabelId))) label->setFrame(meterMode_);
    for (int32_t bus = 0; bus < kBusCount; ++bus) {
        const bool active = engine->BusSection().IsBusActive(programIndex, bus);
        float levels[BProgram::kMetersPerRow] = {};
        if (active) engine->BusSection().GetBusLevels(programIndex, bus, levels);
        for (int32_t c = 0; c < kMetersOfMode[meterMode_]; ++c) {
            auto* meter = dynamic_cast<LevelMeter2*>(findControl(MeterId(meterMode_, bus, c)));
            if (meter == nullptr) continue;
            // Visibility is changed only when it differs, as this runs on every tick.
            if (meter->isVisible() != active) meter->setVisible(active);
            if (!active) continue;
            // The bar stops at full scale, but the unclamped level decides on overload: 1.3 gives
            // a target of 1.0 and restarts the overload hold.
            meter->target = std::min(levels[c], 1.0f);
            if (levels[c] >= 1.0f) meter->overloadTicks = meter->overloadHold;
            // Repaints only while the bar or its peak mark still has to move, so a meter at rest
            // costs no drawing.
            if (meter->shown != meter->target || meter->peak != meter->shown) meter->invalidate(0);
        }
        auto* label = dynamic_cast<OV::VUX::LabelControl*>(findControl(kFirstBusLabelId + bus));
        if (label == nullptr) continue;
        // Selected and hovered add up to an index into kLabelColours: a selected bus under the
        // pointer gives 3, a plain one 0.
        const int32_t state = (bus == hoveredBus_ ? 2 : 0) + (bus == program->selectedBus ? 1 : 0);
        label->setBackgroundColor(kLabelColours[state]);
    }
}

int32_t InstBusSectionModule::busLabelAt(int32_t x, int32_t y) const
{
    for (int32_t bus = 0; bus < kBusCount; ++bus) {
        const OV::VUX::Control* label = findControl(kFirstBusLabelId + bus);
        if (label == nullptr || !label->isVisible()) continue;
        const OV::GP::Rect r = label->getRect();
        // Right and bottom edges are excluded, so a point on the border between two touching
        // labels belongs to just one of them.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return bus;
    }
    return -1;
}

void InstBusSectionModule::SelectBus(int32_t bus)
{
    auto* engine = GetEngine();
    const int32_t program = GetProgramIndex();
    if (engine == nullptr || program < 0) return;
    // Ending the edit stores the typed name on the bus still current.
    if (name_ != nullptr && name_->state() != 0) name_->stopEditing();
    // Must follow the end of the edit: the name case in onControlEvent writes to whichever bus is
    // selected at that moment, so selecting first would rename the new bus.
    engine->BusSection().SelectBus(program, bus);
    const ModuleNotification entry{program, 1};
    NotifyFormManager(&entry, true);
}

// Only a left press on a bus label is consumed here. Ticks, moves and other clicks are also passed
// on to the base class. A changed hover is not drawn at once; the label gets its colour at the
// next UpdateMeters.
bool InstBusSectionModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    using namespace OV::UIA;
    if (event == OV::VUX::ToolkitEvent::kTick) UpdateMeters();
    if (event == WindowEvent::kMouseMove && record != nullptr) {
        const auto* move = static_cast<const MouseMoveRecord*>(record);
        hoveredBus_ = busLabelAt(move->x, move->y);
    }
    if (event == WindowEvent::kMouseLeave) hoveredBus_ = -1;
    if (event == WindowEvent::kMouseButton && record != nullptr) {
        const auto* mouse = static_cast<const MouseButtonRecord*>(record);
        const int32_t bus = busLabelAt(mouse->x, mouse->y);
        if (mouse->button == kLeftButton && mouse->click == kButtonDown && bus >= 0) {
            SelectBus(bus);
            return true;
        }
    }
    return InstEditModule::onEvent(event, record, extra);
}

bool InstBusSectionModule::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    auto* engine = GetEngine();
    const int32_t program = GetProgramIndex();
    // Without an engine or a program nothing is handled. Past this point the section's own
    // controls report true even when their pointer is null.
    if (code != OV::VUX::ControlNotice::kValueChanged || engine == nullptr || program < 0) return false;
    switch (controlId) {
    case kBusMenuId:
        if (busMenu_ != nullptr) SelectBus(busMenu_->GetValue());
        return true;
    case kEditAllBusesId:
        if (editAll_ != nullptr) engine->BusSection().SetEditAllBuses(program, editAll_->getState() > 0);
        return true;
    case kBusSoloId:
        if (solo_ != nullptr) engine->BusSection().SetBusSolo(program, solo_->getState() > 0);
        return true;
    case kBusNameId: {
        const BProgram* edited = programOf(engine, program);
        if (name_ == nullptr || edited == nullptr) return true;
        engine->BusSection().SetBusName(program, edited->selectedBus, name_->getText());
        // The bus name is part of the menu's labels, so the panels are told to refresh once it is
        // stored.
        const ModuleNotification entry{program, 1};
        NotifyFormManager(&entry, true);
        return true;
    }
    default:
        return false;
    }
}
