// The engine side of the scripts' keyboard, key-storage and instrument
// built-ins: the script has checked the arguments; these read or change the
// instrument's models in place. Audio thread (init: the editing thread):
// nothing here allocates or waits.
#include "engine/scripting/BScriptBridge.h"

#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BEventStage.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "engine/units/BTimeStretchPool.h"
#include "formats/files/BAppSettings.h"

#include <algorithm>
#include <cstring>

namespace scriptbridgebuiltins {

// Lies outside the codes of the colour table in GetScriptGroupParameter, which run from 2 to 18,
// so a script can tell a missing group from a coloured one.
constexpr int32_t kNoGroupColour = 20;
// Masking leaves 0 to 15, exactly the index range of the sixteen-entry code table.
constexpr uint32_t kCellColourBits = 0x0F;
// Set: the cell takes the "DefaultColor" setting instead of its own colour.
constexpr uint32_t kCellFollowsDefault = 0x10;
constexpr int32_t kMaxVoiceLimit = 128;
// Also keeps the upper end of a width within the int16_t it is stored in.
constexpr int32_t kMaxUiWidth = 1000;

// With a size of 0 there is no room even for the terminator, so the buffer is left untouched.
void ClearText(char* out, size_t size)
{
    if (size > 0)
        out[0] = '\0';
}

// Copies what fits and always terminates: with size 4, "abcdef" becomes "abc" and the terminator
// lands in out[3]. The text must not be null.
void CopyText(char* out, size_t size, const char* text)
{
    if (size == 0)
        return;
    // The zero check has to come first: size - 1 would wrap to a huge bound.
    const size_t length = ::strnlen(text, size - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

} // namespace scriptbridgebuiltins

using namespace scriptbridgebuiltins;

// Like the other setters here that return nothing, this drops the change silently when the program
// index has no instrument.
void BScriptBridge::SetScriptKeyType(int32_t program, int32_t key, int32_t type)
{
    if (BProgram* p = Program(program))
        p->GetKeyboardModel().SetKeyType(key, type);
}

void BScriptBridge::SetScriptKeyColour(int32_t program, int32_t key, int32_t colour)
{
    if (BProgram* p = Program(program))
        p->GetKeyboardModel().SetKeyColour(key, colour);
}

void BScriptBridge::SetScriptKeyPressed(int32_t program, int32_t key, int32_t state)
{
    if (BProgram* p = Program(program))
        p->GetKeyboardModel().SetPressedState(key, state);
}

void BScriptBridge::SetScriptKeyName(int32_t program, int32_t key, const char* name)
{
    if (BProgram* p = Program(program))
        p->GetKeyboardModel().SetKeyName(key, name);
}

// Kind 0 is the pressed state, 1 the colour, 2 the type. A missing instrument, a key without a
// record and an unknown kind all answer 0, which the caller cannot tell from a stored 0.
int32_t BScriptBridge::GetScriptKeyInfo(int32_t program, int32_t key, int32_t kind) const
{
    BProgram* p = Program(program);
    if (p == nullptr)
        return 0;
    BKeyboardModel& keyboard = p->GetKeyboardModel();
    const BKeyRecord* record = keyboard.GetKeyRecord(key);
    if (record == nullptr)
        return 0;
    switch (kind) {
    case 0: return keyboard.GetPressedState(key);
    // What the script set, not the effective value.
    case 1: return record->colourOverride.load();
    case 2: return record->typeOverride.load();
    default: return 0;
    }
}

void BScriptBridge::GetScriptKeyName(int32_t program, int32_t key, char* out, size_t size) const
{
    BProgram* p = Program(program);
    if (p == nullptr || p->GetKeyboardModel().GetKeyRecord(key) == nullptr) {
        ClearText(out, size);
        return;
    }
    // CopyKeyName is given no size, so it gets a buffer for the longest name, and CopyText then
    // cuts the name to the caller's size.
    char name[BKeyRecord::kNameChars + 1];
    p->GetKeyboardModel().CopyKeyName(key, name);
    CopyText(out, size, name);
}

void BScriptBridge::GetScriptKeyRangeName(int32_t program, int32_t key, char* out, size_t size) const
{
    if (BProgram* p = Program(program))
        p->GetKeyboardModel().CopyKeyRangeName(key, out, size);
    else
        ClearText(out, size);
}

// False means either that there is no instrument or that the keyboard model refused the range.
bool BScriptBridge::SetScriptKeyRange(int32_t program, int32_t low, int32_t high, const char* name)
{
    BProgram* p = Program(program);
    return p != nullptr && p->GetKeyboardModel().AddKeyRange(low, high, name);
}

void BScriptBridge::RemoveScriptKeyRange(int32_t program, int32_t key)
{
    if (BProgram* p = Program(program))
        p->GetKeyboardModel().RemoveKeyRange(key);
}

int32_t BScriptBridge::GetScriptKeyRangeBound(int32_t program, int32_t key, bool highest) const
{
    BProgram* p = Program(program);
    if (p == nullptr)
        return -1;
    return highest ? p->GetKeyboardModel().GetKeyRangeEnd(key) : p->GetKeyboardModel().GetKeyRangeStart(key);
}

void BScriptBridge::SetScriptKeyPressedSupport(int32_t program, int32_t mode)
{
    if (BProgram* p = Program(program))
        p->GetKeyboardModel().SetPressedMode(mode);
}

void BScriptBridge::SetScriptTouchstrip(int32_t program, int32_t strip, int32_t type, int32_t value)
{
    if (BProgram* p = Program(program))
        p->GetKeyboardModel().SetTouchStrip(strip, type, value);
}

// The storage hangs on the instrument and no script slot is passed, so a key made by one of its
// scripts is the same key for the others.
bool BScriptBridge::CreatePgsKey(int32_t program, const char* name, int32_t size)
{
    BProgram* p = Program(program);
    return p != nullptr && p->pgsStorage.CreateKey(name, size);
}

bool BScriptBridge::CreatePgsStringKey(int32_t program, const char* name)
{
    BProgram* p = Program(program);
    return p != nullptr && p->pgsStorage.CreateStringKey(name);
}

bool BScriptBridge::HasPgsKey(int32_t program, const char* name) const
{
    const BProgram* p = Program(program);
    return p != nullptr && p->pgsStorage.HasKey(name);
}

bool BScriptBridge::HasPgsStringKey(int32_t program, const char* name) const
{
    const BProgram* p = Program(program);
    return p != nullptr && p->pgsStorage.HasStringKey(name);
}

// Without an instrument, value keeps what the caller had in it; only the result tells.
bool BScriptBridge::GetPgsKeyValue(int32_t program, const char* name, int32_t index, int32_t& value) const
{
    const BProgram* p = Program(program);
    return p != nullptr && p->pgsStorage.GetValue(name, index, value);
}

bool BScriptBridge::SetPgsKeyValue(int32_t program, const char* name, int32_t index, int32_t value)
{
    BProgram* p = Program(program);
    return p != nullptr && p->pgsStorage.SetValue(name, index, value);
}

bool BScriptBridge::GetPgsStringKeyValue(int32_t program, const char* name, char* out, size_t size) const
{
    const BProgram* p = Program(program);
    // Unlike the integer read, a missing instrument also empties the output, so the caller never
    // sees stale text.
    if (p == nullptr) {
        ClearText(out, size);
        return false;
    }
    return p->pgsStorage.GetText(name, out, size);
}

bool BScriptBridge::SetPgsStringKeyValue(int32_t program, const char* name, const char* text)
{
    BProgram* p = Program(program);
    return p != nullptr && p->pgsStorage.SetText(name, text);
}

// Announces a storage change for the whole instrument; the script slot is not used. True only when
// the event stage took the event.
bool BScriptBridge::PostPgsChanged(int32_t program, int32_t /*scriptSlot*/)
{
    if (events_ == nullptr || Program(program) == nullptr)
        return false;
    BEventStage& stage = *events_;
    bool made = false;
    // The event id is drawn inside the lambda, so it is taken on the audio thread together with
    // the queueing, whichever thread called.
    auto queue = [&] { made = stage.QueuePgsChanged(program, stage.GetMidiQueue().NextEventId()); };
    // Queued directly here: waiting for a task that this same thread has to run would never end.
    if (host_.IsOnAudioThread()) {
        queue();
        return made;
    }
    // The list belongs to the audio thread: the change runs there.
    BAudioTaskQueue::Task task(queue);
    try {
        tasks_.RunSync(task);
    } catch (...) {
        return false;
    }
    return made;
}

void BScriptBridge::SetScriptUiWidth(int32_t program, int32_t scriptSlot, int32_t width)
{
    BProgram* p = Program(program);
    if (p == nullptr || scriptSlot < 0 || scriptSlot >= BProgram::kScriptSlots)
        return;
    // A request for 1200 is stored as 1000.
    p->perfViewWidths[scriptSlot] = int16_t(std::min(width, kMaxUiWidth));
    // Raised after the width is stored, so whoever sees the flag finds the new width.
    p->perfViewRebuild.store(1);
}

void BScriptBridge::SetScriptSnapshotType(int32_t program, int32_t type)
{
    if (BProgram* p = Program(program))
        p->GetSnapshot().scriptSnapshotType = type != 0 ? 1 : 0;
}

int32_t BScriptBridge::GetScriptVoiceLimit(int32_t program, int32_t type) const
{
    const BProgram* p = Program(program);
    const BTimeStretchPool* pool = p != nullptr ? p->GetTimeStretchResources() : nullptr;
    return pool != nullptr ? pool->GetVoiceCount(type) : 0;
}

// Reached through the command queue, under the slot's guard, not straight from the script's call.
// Type must be 0 or 1. The count is clamped: 0 becomes 1 and 500 becomes 128.
bool BScriptBridge::SetScriptVoiceLimit(int32_t program, int32_t type, int32_t count)
{
    BProgram* p = Program(program);
    BTimeStretchPool* pool = p != nullptr ? p->GetTimeStretchResources() : nullptr;
    if (pool == nullptr || type < 0 || type > 1)
        return false;
    const int32_t voices = std::clamp(count, 1, kMaxVoiceLimit);
    // The limit is the pool's voice count; the instances follow it.
    pool->SetVoiceCount(type, voices);
    pool->SetInstanceCount(type, voices);
    // Compared with the clamped count, so a request for 500 that ends at 128 voices still
    // succeeds.
    return pool->GetVoiceCount(type) == voices;
}

int32_t BScriptBridge::GetScriptGroupParameter(int32_t program, int32_t group, int32_t kind) const
{
    const BProgram* p = Program(program);
    const BGroup* g = p != nullptr ? p->GetGroup(group) : nullptr;
    switch (kind) {
    case 0: {
        if (g == nullptr)
            return kNoGroupColour;
        // Maps the cell's colour index to the script's code: cell 0x03 gives index 3 and code 2;
        // cell 0x13 with a DefaultColor of 5 gives index 5 and code 3.
        static constexpr int32_t kColourCodes[16] = {4, 8, 9, 2, 10, 3, 11, 12, 6, 13, 5, 14, 15, 16, 17, 18};
        const auto cell = uint32_t(g->jembaloCellColor);
        // The setting is clamped because it indexes the table too and does not pass through the
        // mask.
        const int32_t colour = (cell & kCellFollowsDefault) != 0
                                   ? std::clamp<int32_t>(BAppSettings::Get().DefaultColor, 0, 15)
                                   : int32_t(cell & kCellColourBits);
        return kColourCodes[colour];
    }
    case 1: return g != nullptr ? g->jembaloLowKey : -1;
    case 2: return g != nullptr ? g->jembaloHighKey : -1;
    case 3: return g != nullptr ? g->zoneCount : 0;
    default: return -1;
    }
}

bool BScriptBridge::IsScriptGroupPurged(int32_t program, int32_t group) const
{
    const BProgram* p = Program(program);
    const BGroup* g = p != nullptr ? p->GetGroup(group) : nullptr;
    return g != nullptr && g->groupPurged != 0;
}

// Only marks the group. The samples follow when the queued kGroupsPurgedTask command runs
// UpdatePurgedGroupSamples, so several groups can be marked before one update.
bool BScriptBridge::MarkScriptGroupPurge(int32_t program, int32_t group, bool load)
{
    BProgram* p = Program(program);
    BGroup* g = p != nullptr ? p->GetGroup(group) : nullptr;
    if (g == nullptr)
        return false;
    // Read by the note starts of this thread and by the update's task on it.
    g->groupPurged = load ? 0 : 1;
    if (load)
        g->SetLoadPending();
    else
        g->loadGroup = 0;
    return true;
}

// A zone id that is not found counts as empty, the same as a zone without a sample.
bool BScriptBridge::IsScriptZoneEmpty(int32_t program, int32_t zoneId) const
{
    const BProgram* p = Program(program);
    const int32_t index = FindScriptZoneIndex(program, zoneId);
    const BZone* zone = p != nullptr && index >= 0 ? p->GetZone(index) : nullptr;
    return zone == nullptr || zone->GetSample() == nullptr;
}

// The command runs later on another thread, so its texts are copied into the record, cut to the
// record's field size, rather than kept as pointers.
bool BScriptBridge::PostScriptAsyncCommand(const AsyncCommand& command)
{
    BAsyncCommand record;
    record.timeStamp = GetScriptFrameCounter();
    record.code = command.code;
    record.program = command.program;
    std::copy(std::begin(command.args), std::end(command.args), std::begin(record.args));
    for (size_t i = 0; i < 2; ++i)
        if (command.texts[i] != nullptr)
            CopyText(record.texts[i], sizeof(record.texts[i]), command.texts[i]);
    record.asyncId = command.asyncId;
    // Token and serial together let FindCallingScript recognise the caller: after a recompile the
    // serial differs and it answers null.
    record.callerToken = command.scriptSlot;
    record.scriptSerial = command.scriptSerial;
    record.numbers[0] = command.numbers[0];
    record.numbers[1] = command.numbers[1];
    if (!asyncCommands_.Post(record))
        return false;
    // Must follow the post: the consumer clears its wake flag before it takes records, so a record
    // already queued is met by the running drain or by the next one. A wake-up that finds its ring
    // full does not undo the post, and the result is still true.
    WakeAsyncCommandConsumer();
    return true;
}
