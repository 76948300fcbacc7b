// The engine side of a script's user zones: set_num_user_zones makes and
// removes them, set_zone_par, set_loop_par and set_sample give them a range,
// loops and a sample through the engine's zone and loop edits. Init callback only, on the editing thread
// that holds the slot's processing: zones are added and removed in place.
#include "engine/scripting/BScriptBridge.h"

#include "engine/core/BEngine.h"
#include "engine/editing/ZoneLoopEdits.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BModelServices.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

namespace scriptbridgeuserzones {

constexpr float kMaxZoneFactor = 36.0f;

// The $LOOP_PAR_ parameters of set_loop_par.
constexpr int32_t kLoopParMode = 520;
constexpr int32_t kLoopParStart = 521;
constexpr int32_t kLoopParLength = 522;
constexpr int32_t kLoopParXfade = 523;
constexpr int32_t kLoopParCount = 524;
constexpr int32_t kLoopParTuning = 525;

bool IsOwnedBy(const BZone& zone, int32_t scriptSlot)
{
    return zone.userZone != 0 && zone.userZoneOwner == scriptSlot;
}

// Volume, pan and tune travel to the zone edit as the bits of their floats.
int32_t ZoneEditValue(BEngineTypes::eZonePar which, int32_t value)
{
    switch (which) {
    case BEngineTypes::kZoneVolume:
        return std::bit_cast<int32_t>(std::min(kMaxZoneFactor, float(std::exp2(value / 600.0))));
    case BEngineTypes::kZonePan:
        return std::bit_cast<int32_t>(std::clamp(float(value / 1000.0), -100.0f, 100.0f));
    case BEngineTypes::kZoneTune:
        return std::bit_cast<int32_t>(std::min(kMaxZoneFactor, float(std::exp2(value / 1200.0))));
    default:
        return value;
    }
}

// One set_loop_par change of zone `index` of program `at`.
bool SetUserZoneLoopParameter(BEngine& engine, int32_t at, int32_t index, int32_t loop, int32_t parameter, double value)
{
    const int32_t integer = int32_t(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
    // The loop edits refuse a loop outside 0..7 or a zone without sample.
    switch (parameter) {
    case kLoopParMode:
        // 0 off; 1 and 2 until the end, 3 and 4 until release, the even ones alternating.
        if (integer < 0 || integer > 4)
            return false;
        return SetZoneLoopMode(engine, at, index, loop,
                               integer == 0   ? BLoop::kModeNone
                               : integer <= 2 ? BLoop::kModeUntilEnd
                                              : BLoop::kModeUntilRelease,
                               integer == 2 || integer == 4) == 0;
    case kLoopParStart: return SetZoneLoopStart(engine, at, index, loop, integer, true, false, false) == 0;
    case kLoopParLength: return SetZoneLoopEnd(engine, at, index, loop, integer, true, false, false) == 0;
    case kLoopParXfade: return SetZoneLoopXfade(engine, at, index, loop, integer, false) == 0;
    case kLoopParCount: return SetZoneLoopCount(engine, at, index, loop, std::max(integer, 0)) == 0;
    case kLoopParTuning: return SetZoneLoopTuning(engine, at, index, loop, float(value)) == 0;
    default: return false;
    }
}

// The editors learn of a script's zone changes on their next tick.
bool MarkedMappingChanged(const BProgram& program, bool changed)
{
    BModelServices* services = program.GetServices();
    if (BEngine* engine = services != nullptr ? services->GetEngine() : nullptr; changed && engine != nullptr)
        engine->MarkMappingChanged();
    return changed;
}

} // namespace scriptbridgeuserzones

using namespace scriptbridgeuserzones;

int32_t BScriptBridge::GetScriptUserZoneIdCount(int32_t slot) const
{
    const BProgram* program = Program(slot);
    if (program == nullptr)
        return 0;
    int32_t count = 0;
    for (int32_t index = 0; index < program->GetZoneCount(); ++index)
        count += program->GetZone(index)->userZone != 0 ? 1 : 0;
    return count;
}

int32_t BScriptBridge::GetScriptUserZoneId(int32_t slot, int32_t index) const
{
    const BProgram* program = Program(slot);
    if (program == nullptr)
        return 0;
    for (int32_t z = 0; z < program->GetZoneCount(); ++z) {
        const BZone* zone = program->GetZone(z);
        if (zone->userZone != 0 && index-- == 0)
            return zone->uniqueID;
    }
    return 0;
}

void BScriptBridge::SetScriptUserZoneCount(int32_t instrumentSlot, int32_t scriptSlot, int32_t count)
{
    BProgram* program = Program(instrumentSlot);
    if (program == nullptr)
        return;
    const auto countOwned = [&] {
        int32_t owned = 0;
        for (int32_t index = 0; index < program->GetZoneCount(); ++index)
            owned += IsOwnedBy(*program->GetZone(index), scriptSlot) ? 1 : 0;
        return owned;
    };
    // Every init ends here: without a change no guard is taken, for an
    // init run by a worker while its caller holds the slot.
    if (countOwned() == count)
        return;
    BProcessingLocks::SlotGuard guard(locks_, BProcessingLocks::GuardedSlotOf(instrumentSlot));
    int32_t owned = countOwned();
    const int32_t before = owned;
    for (int32_t index = program->GetZoneCount() - 1; index >= 0 && owned > count; --index)
        if (IsOwnedBy(*program->GetZone(index), scriptSlot) && program->DeleteZone(index))
            --owned;
    while (owned < count) {
        BZone* zone = program->GetZone(program->AddZone(0));
        if (zone == nullptr)
            break;
        zone->userZone = 1;
        zone->userZoneOwner = scriptSlot;
        program->AssignZoneId(*zone);
        ++owned;
    }
    if (owned != before) {
        program->RebuildKeyZoneTable();
        ++program->changeCounter;
        MarkedMappingChanged(*program, true);
    }
}

bool BScriptBridge::IsScriptUserZone(int32_t program, int32_t zoneId) const
{
    const BProgram* p = Program(program);
    const int32_t index = FindScriptZoneIndex(program, zoneId);
    return p != nullptr && index >= 0 && p->GetZone(index)->userZone != 0;
}

bool BScriptBridge::SetScriptZoneParameter(int32_t program, int32_t zoneId, int32_t parameter, int32_t value)
{
    BProgram* p = Program(program);
    const int32_t index = FindScriptZoneIndex(program, zoneId);
    if (p == nullptr || index < 0 || parameter < BEngineTypes::kZoneHighKey ||
        parameter > BEngineTypes::kZoneStartModRange)
        return false;
    const auto which = static_cast<BEngineTypes::eZonePar>(parameter);
    p->GetServices()->GetEngine()->SetZoneRangeValue(p->GetProgramIndex(), index, which, ZoneEditValue(which, value),
                                                     false, &BEngineZoneOperations::NormalizeZoneRange);
    return MarkedMappingChanged(*p, true);
}

bool BScriptBridge::SetScriptZoneLoopParameter(int32_t program, int32_t zoneId, int32_t loop, int32_t parameter,
                                               double value)
{
    BProgram* p = Program(program);
    const int32_t index = FindScriptZoneIndex(program, zoneId);
    if (p == nullptr || index < 0 || p->GetZone(index)->userZone == 0)
        return false;
    BEngine& engine = *p->GetServices()->GetEngine();
    const int32_t at = p->GetProgramIndex();
    return MarkedMappingChanged(*p, SetUserZoneLoopParameter(engine, at, index, loop, parameter, value));
}

bool BScriptBridge::ReplaceScriptZoneSample(int32_t program, int32_t zoneId, const char* path)
{
    BProgram* p = Program(program);
    if (p == nullptr || !IsScriptUserZone(program, zoneId))
        return false;
    BEngine* engine = p->GetServices()->GetEngine();
    return MarkedMappingChanged(*p, engine->ReplaceZoneSample(p->GetProgramIndex(), zoneId, path));
}
