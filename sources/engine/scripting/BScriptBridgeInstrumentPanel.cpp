// What an instrument's scripts set for its panel and library page, and the
// zone reads of get_zone_par, get_loop_par and get_sample. The texts are set
// by init while the script compiles; the zone reads run on the callback's
// thread, which owns the zones then.
#include "engine/scripting/BScriptBridge.h"

#include "engine/core/BEngine.h"
#include "engine/core/BEngineTypes.h"
#include "engine/parblocks/BParScript.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"

#include <algorithm>
#include <cstring>

// Stores what scripts set on a program and answers their reads of zones, loops and sample paths.
// Each call looks its program up by index; where none is found, a setter does nothing and a read
// gives 0, an empty text or false. Only the slot title also takes a negative index, which means
// the rack. The zone reads share one path: zone id to index through FindScriptZoneIndex, then
// index to zone, with a negative index taken as no zone.
int32_t BScriptBridge::GetScriptUiWidth(int32_t program, int32_t scriptSlot) const
{
    const BProgram* p = Program(program);
    if (p == nullptr || scriptSlot < 0 || scriptSlot >= BProgram::kScriptSlots)
        return 0;
    return p->perfViewWidths[scriptSlot];
}

void BScriptBridge::SetScriptInstrumentIconShown(int32_t program, bool shown)
{
    if (BProgram* p = Program(program)) {
        p->SetInstrumentIconShown(shown);
        // Raised after the value is stored, so whoever sees the flag finds the new state already
        // in place.
        p->perfViewRebuild.store(1);
    }
}

void BScriptBridge::SetScriptPanelColour(int32_t program, uint32_t colour)
{
    if (BProgram* p = Program(program))
        p->SetPanelColour(colour);
}

void BScriptBridge::SetScriptSlotTitle(int32_t program, int32_t scriptSlot, const char* title)
{
    BProgram* p = Program(program);
    // A negative program index selects the rack's own script slots. An index of 0 or more without
    // a program gives null and never falls back to the rack.
    BParScript* slot = p != nullptr ? p->GetScriptSlot(scriptSlot)
                       : program < 0 && rack_ != nullptr ? rack_->GetScriptSlots().Get(scriptSlot)
                                                         : nullptr;
    BEngine* engine = program < 0 ? host_.GetOwnerEngine() : EngineOf(program);
    // Init runs at every load: the same title again is no change to the instrument.
    if (slot == nullptr || engine == nullptr || std::strcmp(slot->textA.c_str(), title) == 0)
        return;
    // The title is handed to the engine's slot edits instead of being written into textA here.
    engine->ScriptSlotEdits().SetScriptTitle(program, scriptSlot, title);
}

void BScriptBridge::SetScriptDynamicParameterName(int32_t program, int32_t index, const char* name)
{
    BProgram* p = Program(program);
    // The list is not grown here: with 16 names, index 15 is written and index 16 is ignored.
    if (p == nullptr || index < 0 || size_t(index) >= p->dynamicParameterNames.size())
        return;
    // The host asks for the names on its own thread, under the slot's guard.
    BProcessingLocks::SlotGuard guard(locks_, BBank::SlotOfProgram(program));
    // The assignment replaces the characters a reader may be copying, so it has to stay within the
    // guard's scope.
    p->dynamicParameterNames[size_t(index)] = name;
}

// Texts below kLibraryCopyright are kept in the program and replaced whole; those from it on go to
// the host, and only there does addLine count.
void BScriptBridge::SetScriptInstrumentText(int32_t program, int32_t which, const char* text, bool addLine)
{
    BProgram* p = Program(program);
    if (p == nullptr || which < 0 || size_t(which) >= p->scriptInstrumentTexts.size() || text == nullptr)
        return;
    // The library texts follow their script constants, 16387 on.
    constexpr int32_t kFirstLibraryConstant = 16387 - kLibraryCopyright;
    if (which >= kLibraryCopyright) {
        // The offset turns the index into the script's constant: kLibraryCopyright itself gives
        // 16387, the index after it 16388.
        host_.SetProgramLibraryText(program, text, kFirstLibraryConstant + which, addLine);
        return;
    }
    p->scriptInstrumentTexts[size_t(which)] = text;
    // The wallpaper is both kept in the program, where GetScriptInstrumentText finds it, and
    // passed to the host.
    if (which == kWallpaper)
        host_.SetWallpaper(program, text);
    p->perfViewRebuild.store(1);
}

void BScriptBridge::GetScriptInstrumentText(int32_t program, int32_t which, char* out, size_t size) const
{
    // Must come first: the terminator needs one byte, and size - 1 below would wrap around for 0.
    if (size == 0)
        return;
    out[0] = 0;
    const BProgram* p = Program(program);
    if (p == nullptr || which < 0 || size_t(which) >= p->scriptInstrumentTexts.size())
        return;
    const std::string& text = p->scriptInstrumentTexts[size_t(which)];
    // A long text is cut by bytes to leave room for the terminator: 10 bytes into a size of 8
    // copies 7 and ends at out[7].
    const size_t length = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), length);
    out[length] = 0;
}

// Volume, pan and tune come back in real, the other parameters in integer, and the output not used
// stays 0. False means there is no such zone, and then neither output is touched.
bool BScriptBridge::GetScriptZoneValue(int32_t program, int32_t zoneId, int32_t parameter, int32_t& integer,
                                       double& real) const
{
    const BProgram* p = Program(program);
    const int32_t index = FindScriptZoneIndex(program, zoneId);
    const BZone* z = p != nullptr && index >= 0 ? p->GetZone(index) : nullptr;
    if (z == nullptr)
        return false;
    integer = 0;
    real = 0.0;
    switch (parameter) {
    case BEngineTypes::kZoneHighKey: integer = z->highKey; break;
    case BEngineTypes::kZoneLowKey: integer = z->lowKey; break;
    case BEngineTypes::kZoneHighVelocity: integer = z->highVelocity; break;
    case BEngineTypes::kZoneLowVelocity: integer = z->lowVelocity; break;
    case BEngineTypes::kZoneRootKey: integer = z->rootKey; break;
    case BEngineTypes::kZoneLowKeyFade: integer = z->fadeLowKey; break;
    case BEngineTypes::kZoneHighKeyFade: integer = z->fadeHighKey; break;
    case BEngineTypes::kZoneLowVelocityFade: integer = z->fadeLowVelo; break;
    case BEngineTypes::kZoneHighVelocityFade: integer = z->fadeHighVelo; break;
    case BEngineTypes::kZoneVolume: real = z->zoneVolume; break;
    case BEngineTypes::kZonePan: real = z->zonePan; break;
    case BEngineTypes::kZoneTune: real = z->zoneTune; break;
    case BEngineTypes::kZoneGroup: integer = z->groupIndex; break;
    case BEngineTypes::kZoneSampleStart: integer = z->sampleStart; break;
    case BEngineTypes::kZoneSampleEnd: integer = z->sampleEnd; break;
    case BEngineTypes::kZoneStartModRange: integer = z->sampleStartModRange; break;
    // An unknown parameter still returns true, with both outputs 0.
    default: break;
    }
    return true;
}

bool BScriptBridge::GetScriptZoneLoop(int32_t program, int32_t zoneId, int32_t loop, LoopValues& values) const
{
    const BProgram* p = Program(program);
    const int32_t index = FindScriptZoneIndex(program, zoneId);
    const BZone* z = p != nullptr && index >= 0 ? p->GetZone(index) : nullptr;
    const BLoop* l = z != nullptr ? z->loops.GetLoop(loop) : nullptr;
    if (l == nullptr)
        return false;
    values.mode = l->mode;
    values.option = l->alternating;
    // These are the loop's start and length, not the liveStart and liveLength that
    // GetScriptSliceValue works from.
    values.start = l->start;
    values.length = l->length;
    values.xfade = l->xfadeLength;
    values.count = l->count;
    values.tune = l->tune;
    return true;
}

bool BScriptBridge::GetScriptZoneSamplePath(int32_t program, int32_t zoneId, std::string& path) const
{
    const BProgram* p = Program(program);
    const int32_t index = FindScriptZoneIndex(program, zoneId);
    const BZone* z = p != nullptr && index >= 0 ? p->GetZone(index) : nullptr;
    if (z == nullptr)
        return false;
    // Cleared first so that a zone without a sample gives true and an empty path; false is kept
    // for a missing zone.
    path.clear();
    if (const BSamplePoolItem* sample = z->GetSample())
        path = sample->path.ToStoredString(BPath::kStyleNative);
    return true;
}
