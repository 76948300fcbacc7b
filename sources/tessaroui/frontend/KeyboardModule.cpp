/*
 * Draws a piano keyboard with two wheels, sends what the user plays on it to the engine and shows
 * what the engine is playing. onControlEvent turns key, wheel and octave notices into queued MIDI
 * events for the program chosen by GetProgramIndex. Ticks reach refreshKeys, which paints key
 * states, mapping colours, hints and wheel positions from that same program. layoutKeys decides
 * how many keys fit and thereby how far the octave offset may go. A key or wheel held by the mouse
 * is left alone by the refresh until it is let go.
 */
#include "tessaroui/frontend/KeyboardModule.h"

#include "engine/face/BEngineOperations.h"
#include "engine/face/BHostTransport.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BKeyboardModel.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "formats/files/BAppSettings.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/controls/SwitchControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr uint32_t kKeyPressedColour = 0xFF4A90D9;
constexpr uint32_t kMappedWhiteColour = 0xFFFFFFFF;
constexpr uint32_t kMappedBlackColour = 0xFF000000;

// The second press of two quick ones arrives as a double click, so it counts as a press too;
// otherwise fast repeated notes would be lost.
bool keyboardPressOf(const void* data)
{
    const auto* trigger = static_cast<const OV::VUX::NoticeTrigger*>(data);
    if (trigger == nullptr || trigger->code != OV::UIA::WindowEvent::kMouseButton || trigger->event == nullptr)
        return false;
    const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(trigger->event);
    return mouse->button == OV::UIA::kLeftButton &&
           (mouse->click == OV::UIA::kButtonDown || mouse->click == OV::UIA::kDoubleClick);
}

// Gives null for notices not caused by a mouse button, such as those sent while a wheel is being
// moved. Callers use that to leave their drag state unchanged.
const OV::UIA::MouseButtonRecord* keyboardMouseOf(const void* data)
{
    const auto* trigger = static_cast<const OV::VUX::NoticeTrigger*>(data);
    if (trigger == nullptr || trigger->code != OV::UIA::WindowEvent::kMouseButton) return nullptr;
    return static_cast<const OV::UIA::MouseButtonRecord*>(trigger->event);
}

// Counts semitones from C: key 61 gives 61 % 12 = 1, a black key. It holds for key positions and
// notes alike, because the octave offset shifts by whole twelves.
bool keyboardIsBlack(int32_t key)
{
    const int32_t s = key % 12;
    return s == 1 || s == 3 || s == 6 || s == 8 || s == 10;
}

// The first program of a slot, -1 for none.
int32_t keyboardFirstProgram(const BBank& rack, int32_t slot)
{
    const BProgramContainer* container = rack.GetSlot(slot);
    if (container == nullptr) return -1;
    for (int32_t entry = 0; entry < BBank::kProgramsPerSlot; ++entry)
        if (container->GetProgram(entry) != nullptr) return entry;
    return -1;
}

} // namespace

// Control ids in rising semitone order; the position in this table is the key number. Position 12
// holds id 16, one octave above id 4 at position 0. Searches and note numbers depend on this
// order.
const std::array<int32_t, KeyboardModule::kKeyCount> KeyboardModule::kKeyIds = {
    4,   11,  5,   12,  6,   7,   13,  8,   14,  9,   15,  10,  16,  65,  17,  66,  18,  19,  67,  22,  68,  20,
    64,  21,  38,  70,  39,  71,  40,  41,  72,  42,  73,  37,  69,  43,  45,  75,  46,  76,  47,  48,  77,  49,
    78,  44,  74,  50,  52,  80,  53,  81,  54,  55,  82,  56,  83,  51,  79,  57,  23,  85,  24,  86,  25,  26,
    87,  27,  88,  28,  84,  29,  30,  59,  31,  60,  32,  33,  61,  34,  62,  35,  63,  36,  58,  102, 96,  103,
    97,  98,  104, 99,  105, 100, 106, 101, 107, 114, 108, 115, 109, 110, 116, 111, 117, 112, 118, 113, 119, 126,
    120, 127, 121, 122, 128, 123, 129, 124, 130, 125, 131, 136, 132, 137, 133, 134, 138, 135};

void KeyboardModule::initialize()
{
    if (isInitialised()) return;
    Module::initialize();
    for (int32_t i = 0; i < kKeyCount; ++i) {
        OV::VUX::SwitchControl* key = nullptr;
        getControlAs(key, kKeyIds[size_t(i)]);
        keys_[size_t(i)] = key;
        // Set even for a missing control, so that the arrays indexed by key start in one
        // consistent state.
        followsEngine_[size_t(i)] = true;
        if (key == nullptr) continue;
        key->addListener(this);
        keyColours_[size_t(i)] = keyboardIsBlack(i) ? 0xFF202020 : 0xFFF0F0F0;
    }
    getControlAs(nextOctave_, kNextOctaveId);
    getControlAs(previousOctave_, kPreviousOctaveId);
    getControlAs(octaveLabel_, kOctaveLabelId);
    getControlAs(background_, kBackgroundId);
    getControlAs(modulationWheel_, kModulationId);
    getControlAs(pitchBendWheel_, kPitchBendId);
    for (OV::VUX::Control* control : std::initializer_list<OV::VUX::Control*>{nextOctave_, previousOctave_,
                                                                              modulationWheel_, pitchBendWheel_})
        if (control != nullptr) control->addListener(this);
    if (OV::VUX::Control* closing = findControl(kClosingKeyTemplateId)) closing->setVisible(false);
    if (pitchBendWheel_ != nullptr) pitchBendWheel_->setValue(0.0f);
    // Comes last because the layout measures the keys and background and rewrites the octave
    // label, all of which are looked up above.
    layoutKeys(getSize().width);
}

int32_t KeyboardModule::GetOctaveOffset() const
{
    // The setting is limited on reading and not overwritten. A stored 3 on a wide keyboard that
    // allows 1 reads as 1, and becomes 3 again when the keyboard narrows.
    return std::min(std::clamp(BAppSettings::Get().kbOffsetOct, 0, 3), maximumOffset_);
}

void KeyboardModule::RefreshFromEngine()
{
    if (octaveLabel_ == nullptr) return;
    char text[16];
    std::snprintf(text, sizeof text, "+%d", GetOctaveOffset());
    octaveLabel_->setText(text);
}

// Picks the program to play, first match wins: in the mini view the shown slot's first program,
// then the edited program, then the selected slot, then the first slot that is not silenced and
// holds a program. Returns -1 when there is none; callers then send nothing.
int32_t KeyboardModule::GetProgramIndex() const
{
    const BEngineOperations* target = GetEngine();
    const BBank* rack = target != nullptr ? target->GetRack() : nullptr;
    if (rack == nullptr) return -1;
    const TessaroFormManager* manager = GetFormManager();
    if (manager != nullptr && manager->IsMiniView()) {
        const int32_t slot = rack->singleViewSlot;
        if (slot >= 0 && slot < BBank::kSlotCount && rack->GetSlot(slot) != nullptr) {
            const int32_t entry = keyboardFirstProgram(*rack, slot);
            // An occupied slot without programs ends the search in the mini view, so the keyboard
            // never plays a slot other than the one shown.
            return entry >= 0 ? slot * BBank::kProgramsPerSlot + entry : -1;
        }
    }
    const int32_t edited = target->GetEditedProgram();
    if (edited >= 0) return edited;
    const int32_t selected = rack->selectedSlot;
    if (selected >= 0 && selected < BBank::kSlotCount && rack->GetSlot(selected) != nullptr)
        return selected * BBank::kProgramsPerSlot;
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot) {
        bool solo = false;
        bool silenced = false;
        // A slot whose solo and mute state cannot be read counts as audible.
        if (rack->GetSlot(slot) == nullptr || (target->GetSlotSoloMute(slot, solo, silenced) && silenced)) continue;
        const int32_t entry = keyboardFirstProgram(*rack, slot);
        if (entry >= 0) return slot * BBank::kProgramsPerSlot + entry;
    }
    return -1;
}

void KeyboardModule::setSize(OV::UIA::Size size)
{
    Module::setSize(size);
    layoutKeys(size.width);
}

void KeyboardModule::layoutKeys(int32_t width)
{
    // Keys 0 and 12 are both needed, as the distance between them gives the width of an octave.
    if (keys_[0] == nullptr || keys_[12] == nullptr || background_ == nullptr) return;
    const int32_t left = keys_[0]->getRect().left;
    const int32_t octave = keys_[12]->getRect().left - left;
    if (octave <= 0) return;
    // Whole octaves that fit. With octaves 100 wide, the background at 20 and a width of 747, (747
    // - 20 - 27) / 100 gives 7. A width too small gives 0 rather than a negative count.
    const int32_t octaves = std::max((width - background_->getRect().left - 27) / octave, 0);
    // More visible octaves leave less to shift: 7 octaves allow an offset of 3, 9 allow 1, and 10
    // or more allow none.
    maximumOffset_ = std::clamp(10 - octaves, 0, 3);
    // The new limit may have lowered the effective offset, so the label is written again.
    RefreshFromEngine();
    // The extra key closes the last octave with its C: 7 octaves show 85 keys. From 11 octaves on
    // the full set is shown.
    visibleKeys_ = octaves < 11 ? std::min(12 * octaves + 1, kKeyCount) : kKeyCount;
    for (int32_t i = 0; i < kKeyCount; ++i)
        if (keys_[size_t(i)] != nullptr) keys_[size_t(i)]->setVisible(i < visibleKeys_);
    // The background ends a little past the rightmost visible key, so it follows the number of
    // keys and not the module's width.
    int32_t right = left;
    for (int32_t i = 0; i < visibleKeys_; ++i)
        if (keys_[size_t(i)] != nullptr) right = std::max(right, keys_[size_t(i)]->getRect().right);
    OV::GP::Rect rect = background_->getRect();
    rect.right = right + 11;
    background_->setRect(rect);
}

// The velocity falls with the square of the height above the key's bottom edge. At the bottom e is
// 0 and the result 133 is limited to 127; halfway up, 138.6 * 0.25 - 132.3 truncates to -97 and
// gives 98; at the top -5 is raised to 1. A key without height plays at 127.
int32_t KeyboardModule::VelocityAt(const OV::GP::Rect& key, int32_t y)
{
    const double height = key.bottom - key.top;
    if (height <= 0) return 127;
    const double e = (key.bottom - y) / height;
    return std::clamp(1 - static_cast<int32_t>(std::trunc(138.6 * e * e - 138.6 + 6.3)), 1, 127);
}

// Handles the octave switches and wheels first and takes what remains as a possible key. The
// result is false on all paths, even when a note was sent.
bool KeyboardModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    if (code != OV::VUX::ControlNotice::kValueChanged && code != OV::VUX::ControlNotice::kGestureEnded) return false;
    BEngineOperations* target = GetEngine();
    const int32_t program = GetProgramIndex();
    const TessaroFormManager* manager = GetFormManager();
    const bool mini = manager != nullptr && manager->IsMiniView();
    BAppSettings& settings = BAppSettings::Get();
    if (code == OV::VUX::ControlNotice::kValueChanged && controlId == kPreviousOctaveId) {
        // Steps from the effective offset, not the stored one. With 3 stored and a limit of 1, one
        // press gives 0 at once instead of seeming to do nothing twice.
        settings.kbOffsetOct = std::max(0, GetOctaveOffset() - 1);
        RefreshFromEngine();
        return false;
    }
    if (code == OV::VUX::ControlNotice::kValueChanged && controlId == kNextOctaveId) {
        settings.kbOffsetOct = std::min(maximumOffset_, GetOctaveOffset() + 1);
        RefreshFromEngine();
        return false;
    }
    if (code == OV::VUX::ControlNotice::kValueChanged && controlId == kPitchBendId && pitchBendWheel_ != nullptr) {
        // Only mouse button notices change the drag state. Movement notices in between leave it
        // set, so the refresh does not pull the wheel away from the pointer.
        if (keyboardMouseOf(data) != nullptr) {
            pitchBendDragged_ = keyboardPressOf(data);
            // Let go, the wheel springs back to the middle.
            if (!pitchBendDragged_) pitchBendWheel_->setValue(0.0f);
        }
        if (target != nullptr && program >= 0)
            target->QueueUiMidiEvent(program, 128, static_cast<int32_t>(pitchBendWheel_->getValue() * 8191.0f), mini, -1);
        return false;
    }
    if (code == OV::VUX::ControlNotice::kValueChanged && controlId == kModulationId && modulationWheel_ != nullptr) {
        // Unlike the pitch bend wheel, this one stays where it is let go. Its value is scaled to 0
        // to 127, so 0.5 is sent as 63.
        if (keyboardMouseOf(data) != nullptr) modulationDragged_ = keyboardPressOf(data);
        if (target != nullptr && program >= 0)
            target->QueueUiMidiEvent(program, 129, static_cast<int32_t>(modulationWheel_->getValue() * 127.0f), false, -1);
        return false;
    }
    // Only the visible part of the table is searched, so ids of hidden keys and of other controls
    // end at the next line.
    const auto found = std::find(kKeyIds.begin(), kKeyIds.begin() + visibleKeys_, controlId);
    if (found == kKeyIds.begin() + visibleKeys_ || target == nullptr || program < 0) return false;
    const int32_t key = static_cast<int32_t>(found - kKeyIds.begin());
    const OV::UIA::MouseButtonRecord* mouse = keyboardMouseOf(data);
    const OV::VUX::SwitchControl* control = keys_[size_t(key)];
    const int32_t velocity =
        mouse != nullptr && control != nullptr ? VelocityAt(control->getRect(), mouse->y) : 127;
    // The offset moves the keys by octaves: with an offset of 2, key 60 plays note 84. Notes past
    // 127 do not exist in MIDI and are dropped.
    const int32_t note = 12 * GetOctaveOffset() + key;
    if (note > 127) return false;
    if (code == OV::VUX::ControlNotice::kValueChanged && keyboardPressOf(data)) {
        target->QueueUiMidiEvent(program, note, velocity, mini, -1);
        // The engine may not report the queued note by the next tick; without this the refresh
        // would show the key released under the user's finger.
        followsEngine_[size_t(key)] = false;
        showPressed(key, true);
    } else if (mouse != nullptr && mouse->click == OV::UIA::kButtonUp) {
        // A negative velocity marks the release. The key is not repainted here: it follows the
        // engine again, and the next refresh lifts it once the note is no longer reported.
        target->QueueUiMidiEvent(program, note, -velocity, mini, -1);
        followsEngine_[size_t(key)] = true;
    }
    return false;
}

void KeyboardModule::showPressed(int32_t key, bool pressed)
{
    OV::VUX::SwitchControl* control = keys_[size_t(key)];
    // Ticks call this for the visible keys again and again, so an unchanged state returns before
    // the control is touched.
    if (control == nullptr || shownPressed_[size_t(key)] == pressed) return;
    shownPressed_[size_t(key)] = pressed;
    control->setBackgroundColor(pressed ? kKeyPressedColour : keyColours_[size_t(key)]);
    control->setPressed(pressed);
}

bool KeyboardModule::hostHidden() const
{
    // A module whose owner is not a sub-form control counts as visible.
    const auto* host = dynamic_cast<const OV::VUX::SubFormControl*>(getOwner());
    return host != nullptr && !host->isVisible();
}

void KeyboardModule::refreshKeys()
{
    BEngineOperations* target = GetEngine();
    const int32_t program = GetProgramIndex();
    BProgram* shown = target != nullptr && program >= 0 ? target->GetProgram(program) : nullptr;
    // Without a program the visible keys go up, including those held by the mouse. Hints are
    // cleared once, on the change to no program, and not on each tick.
    if (shown == nullptr) {
        for (int32_t i = 0; i < visibleKeys_; ++i) showPressed(i, false);
        if (program != lastProgram_)
            for (OV::VUX::SwitchControl* key : keys_)
                if (key != nullptr) key->setHint("");
        lastProgram_ = program;
        return;
    }
    const int32_t slot = program / BBank::kProgramsPerSlot;
    bool solo = false;
    bool silenced = false;
    target->GetSlotSoloMute(slot, solo, silenced);
    const BKeyboardModel* model = &shown->GetKeyboardModel();
    int32_t states[128] = {};
    // In mode 1 the instrument's own keyboard model supplies the key states; otherwise they are
    // the notes received from the host.
    if (model != nullptr && model->GetPressedMode() == 1) {
        for (int32_t n = 0; n < 128; ++n) states[n] = model->GetPressedState(n);
    } else {
        target->HostTransport().GetReceivedNotes(states);
    }
    const int32_t offset = 12 * GetOctaveOffset();
    for (int32_t i = 0; i < visibleKeys_; ++i) {
        const int32_t note = offset + i;
        // Keys held by the mouse keep the look onControlEvent gave them.
        if (note > 127 || !followsEngine_[size_t(i)]) continue;
        // A silenced slot shows no pressed keys even while notes arrive for it.
        showPressed(i, states[note] >= 1 && !silenced);
    }
    // Mapped keys stand out from the ones no zone plays.
    if (model != nullptr && BAppSettings::Get().showMappingOnMasterKB) {
        for (int32_t i = 0; i < visibleKeys_ && offset + i < 128; ++i) {
            int32_t colour = model->GetKeyColour(offset + i);
            // Brings the model's colours to one scale where 1 is unmapped: that gives state 0,
            // mapped gives 12, and a plain colour of 5 gives 4. Any state above 0 is painted as
            // mapped.
            colour = colour == BKeyboardModel::kColourUnmapped ? 1 : colour == BKeyboardModel::kColourMapped ? 13 : colour;
            const int32_t state = colour > 0 ? colour - 1 : 0;
            if (state == shownColourState_[size_t(i)]) continue;
            shownColourState_[size_t(i)] = state;
            const bool black = keyboardIsBlack(i);
            keyColours_[size_t(i)] = state == 0 ? (black ? 0xFF202020 : 0xFFF0F0F0)
                                                : (black ? kMappedBlackColour : kMappedWhiteColour);
            // A pressed key keeps its pressed colour for now; showPressed uses the new entry in
            // keyColours_ when it is released.
            if (!shownPressed_[size_t(i)] && keys_[size_t(i)] != nullptr)
                keys_[size_t(i)]->setBackgroundColor(keyColours_[size_t(i)]);
        }
    }
    // Names and ranges are read again at once for a new program and otherwise on every 26th
    // refresh: the counter restarts at 0, is raised after each pass and must exceed 25. A changed
    // name or octave offset can therefore take that long to reach the hints.
    if (model != nullptr && (program != lastProgram_ || nameRefreshCounter_ > 25)) {
        nameRefreshCounter_ = 0;
        lastProgram_ = program;
        for (int32_t i = 0; i < visibleKeys_ && offset + i < 128; ++i) {
            const int32_t note = offset + i;
            std::string hint = model->GetKeyName(note);
            if (model->GetKeyRangeStart(note) >= 0) {
                if (!hint.empty()) hint += "  ";
                hint += "Range: " + model->GetKeyRangeName(note);
            }
            if (keys_[size_t(i)] != nullptr) keys_[size_t(i)]->setHint(hint.empty() ? " " : hint);
        }
    }
    ++nameRefreshCounter_;
    float modulation = 0.0f;
    float bend = 0.0f;
    target->HostTransport().GetSlotWheels(slot, modulation, bend);
    // A wheel in the user's hand is not overwritten; otherwise it would jump back to the slot's
    // last known value during the drag.
    if (modulationWheel_ != nullptr && !modulationDragged_) modulationWheel_->setValue(modulation);
    if (pitchBendWheel_ != nullptr && !pitchBendDragged_) pitchBendWheel_->setValue(bend);
}

bool KeyboardModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    // While the host is hidden all events end here, ticks included, so no key states are fetched
    // for a keyboard nobody sees.
    if (hostHidden()) return true;
    if (event == OV::VUX::ToolkitEvent::kTick) refreshKeys();
    return Module::onEvent(event, record, extra);
}
