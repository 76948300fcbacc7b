#include "engine/editing/ModuleTypeEdits.h"

#include "engine/core/BEngine.h"
#include "engine/editing/EffectSlotEdits.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BProgram.h"
#include "script/ScriptEffectTypes.h"

namespace module_type_edits {

constexpr int32_t kEffectTypeId = 557;
constexpr int32_t kFilterKindId = 558;
constexpr int32_t kSendTypeId = 635;
constexpr int32_t kModulatorSubtypeId = 667;
constexpr int32_t kLastModulatorSubtype = 6;
constexpr int32_t kSlots = 8;
// A new filter effect starts as a type change by id starts it.
constexpr int32_t kNewFilterKind = 45;

int32_t CurrentEffectType(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t slot, int32_t chain)
{
    BParameterCell cell;
    engine.GetEngineParameter(&cell, programIndex, kEffectTypeId, kValuePlain, slot, groupIndex, chain);
    return cell.GetInt();
}

bool SetEffectType(BEngine& engine, int32_t programIndex, int32_t type, int32_t groupIndex, int32_t slot,
                   int32_t chain)
{
    using namespace effect_chain_code;
    if (slot < 0 || slot >= kSlots || (type != BParFX::kNone && !BParFX::IsTypeAvailable(type)))
        return false;
    const int32_t current = CurrentEffectType(engine, programIndex, groupIndex, slot, chain);
    if (current == type)
        return true;
    // The morph effect and the surround panner follow their own edits; the
    // second chain holds no send levels.
    const auto fixed = [&](int32_t t) {
        return t == BParFX::kDYX || t == BParFX::kSurroundPanner || (chain == kSecond && t == BParFX::kSendLevels);
    };
    if (fixed(current) || fixed(type))
        return false;
    const int32_t filterKind = type == BParFX::kFilter ? kNewFilterKind : 0;
    if (groupIndex >= 0) {
        RemoveGroupEffect(engine, programIndex, slot, groupIndex);
        if (type != BParFX::kNone)
            InsertGroupEffect(engine, programIndex, slot, type, filterKind, groupIndex);
    } else if (chain == kInsert) {
        RemoveInstrumentEffect(engine, programIndex, slot);
        if (type != BParFX::kNone)
            InsertInstrumentEffect(engine, programIndex, slot, type, filterKind);
    } else if (chain == kSecond) {
        RemoveSecondChainEffect(engine, programIndex, slot);
        if (type != BParFX::kNone)
            InsertSecondChainEffect(engine, programIndex, slot, type, filterKind);
    } else if (chain >= kFirstBus && chain <= kLastBus) {
        RemoveBusEffect(engine, programIndex, slot, chain - kFirstBus);
        if (type != BParFX::kNone)
            InsertBusEffect(engine, programIndex, slot, type, filterKind, chain - kFirstBus);
    } else {
        return false;
    }
    return CurrentEffectType(engine, programIndex, groupIndex, slot, chain) == type;
}

bool SetSendType(BEngine& engine, int32_t programIndex, int32_t type, int32_t groupIndex, int32_t slot,
                 int32_t chain)
{
    const bool send = type == BParFX::kNone || (type >= BParFX::kPhaser && type <= BParFX::kGainer);
    if (groupIndex >= 0 || slot < 0 || slot >= kSlots || chain != effect_chain_code::kSend || !send)
        return false;
    RemoveSendEffect(engine, programIndex, slot);
    if (type != BParFX::kNone)
        InsertSendEffect(engine, programIndex, slot, type);
    return true;
}

bool SetByIdentifier(BEngine& engine, int32_t programIndex, int32_t id, int32_t value, int32_t groupIndex,
                     int32_t slot, int32_t chain)
{
    const BParameterCell cell = BParameterCell::Int(value);
    return engine.SetEngineParameter(programIndex, id, kValuePlain, &cell, slot, groupIndex, chain, true, false, true,
                                     false) == kParameterWriteDone;
}

} // namespace module_type_edits

bool SetModuleType(BEngine& engine, int32_t programIndex, int32_t id, int32_t scriptType, int32_t groupIndex,
                   int32_t slot, int32_t chain)
{
    using namespace module_type_edits;
    if (engine.GetProgram(programIndex) == nullptr)
        return false;
    switch (id) {
    case kEffectTypeId:
        return SetEffectType(engine, programIndex, ScriptValueToEffectKind(scriptType), groupIndex, slot, chain);
    case kSendTypeId:
        return SetSendType(engine, programIndex, ScriptValueToEffectKind(scriptType), groupIndex, slot, chain);
    case kFilterKindId:
        return SetByIdentifier(engine, programIndex, id, ScriptValueToFilterKind(scriptType), groupIndex, slot, chain);
    case kModulatorSubtypeId: {
        const bool known = scriptType >= 1 && scriptType <= kLastModulatorSubtype;
        return SetByIdentifier(engine, programIndex, id, known ? scriptType : 0, groupIndex, slot, chain);
    }
    default:
        return false;
    }
}
