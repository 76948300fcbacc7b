/*
 * Turns the effect type of a parameter block into an effect object, created in a module slot from
 * the global engine pool. A table with one creator per type holds the forms for buses. The
 * instrument, send, output and group functions first decide whether the type may stand in their
 * chain and then hand over to CreateBusEffect; output and group slots try the plain forms before
 * that. The morph effect is chosen by channel count instead of by the table.
 */
#include "engine/effects/BEffectCreation.h"

#include "engine/effects/BEffectChorus.h"
#include "engine/effects/BEffectDIVOVA.h"
#include "engine/effects/BEffectFlanger.h"
#include "engine/effects/BEffectPhaser.h"
#include "engine/effects/BEffectCantilo.h"
#include "engine/effects/BEffectCompressor.h"
#include "engine/effects/BEffectCoreCell.h"
#include "engine/effects/BEffectGainer.h"
#include "engine/effects/BEffectInverter.h"
#include "engine/effects/BEffectLimiter.h"
#include "engine/effects/BEffectFBComp.h"
#include "engine/effects/BEffectFBCompSC.h"
#include "engine/effects/BEffectHilbertLimiter.h"
#include "engine/effects/BEffectHilbertLimiterSC.h"
#include "engine/effects/BEffectQuorinReverb.h"
#include "engine/effects/BEffectSSLGBusComp.h"
#include "engine/effects/BEffectSSLGBusCompSC.h"
#include "engine/effects/BEffectSends.h"
#include "engine/effects/BEffectSpirale.h"
#include "engine/effects/BEffectTape.h"
#include "engine/effects/BEffectTrans.h"
#include "engine/effects/BEffectTorquon.h"
#include "engine/effects/BEffectZephlan.h"
#include "engine/effects/curves/BEffectDist.h"
#include "engine/effects/delays/BEffectDelay.h"
#include "engine/effects/reverbs/BEffectIRC.h"
#include "engine/effects/reverbs/BEffectPlateReverb.h"
#include "engine/effects/reverbs/BEffectReverb.h"
#include "engine/effects/curves/BEffectGrindle.h"
#include "engine/effects/delays/BEffectEchoraDelay.h"
#include "engine/effects/curves/BEffectLoFi.h"
#include "engine/effects/curves/BEffectShaper.h"
#include "engine/effects/rotary/BEffectCabinet.h"
#include "engine/effects/rotary/BEffectRotator.h"
#include "engine/effects/rotary/BEffectStereo.h"
#include "engine/effects/ampmodels/BEffectBounder.h"
#include "engine/effects/ampmodels/BEffectEmberline.h"
#include "engine/effects/ampmodels/BEffectChimer.h"
#include "engine/effects/ampmodels/BEffectCrateon.h"
#include "engine/effects/ampmodels/BEffectGnarlix.h"
#include "engine/effects/ampmodels/BEffectHowlo.h"
#include "engine/effects/ampmodels/BEffectLynxa.h"
#include "engine/effects/ampmodels/BEffectMako62.h"
#include "engine/effects/surround/BEffectSurroundPanner.h"
#include "engine/effects/morph/BDyxFftWorkspace.h"
#include "engine/effects/morph/BEffectDYX.h"
#include "engine/filters/BFilterCreation.h"
#include "engine/parameters/EffectTypeMenuLists.h"
#include "engine/parameters/ModuleTypeNames.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BModuleSlot.h"
#include "gp/LogChannel.h"
#include "memory/SampleMemory.h"

#include <fmt/core.h>

#include <array>

namespace {

// The send test compares numbers, so it rests on the order of the effect types: a type placed
// above the phaser counts as a possible send effect.
constexpr int32_t kFirstSendType = BParFX::kPhaser;

// The bus row of every effect type. The classes join as the effects are
// built: types 2 to 28 as in a group (the morph effect, type 5, has none on a
// bus), the side-chain forms for 26, 28, 33 and 34, and 29 to 46 besides 35
// and 36.
template <class Effect>
void createPooled(BModuleSlot& slot, const BParFX&)
{
    // The block is not used here. It stands in the signature so that each instance of this
    // template fits BEffectCreator and can be a table row.
    slot.Create<Effect>(GetGlobalEnginePool());
}

std::array<BEffectCreator, BParFX::kLastType + 1> builtCreators()
{
    // Value-initialised, so a type without an assignment below keeps a null creator, which
    // CreateBusEffect takes as having no class.
    std::array<BEffectCreator, BParFX::kLastType + 1> creators{};
    creators[BParFX::kSendLevels] = &createPooled<BEffectSends>;
    creators[BParFX::kQuorinReverb] = &createPooled<BEffectQuorinReverb>;
    creators[BParFX::kDIVOVA] = &createPooled<BEffectDIVOVA>;
    // This row and those of Torquon, FBComp and HilbertLimiter must stay in step with the switch
    // in createPlainForm. A side-chain class entered here without a case there would also be built
    // for output and group slots.
    creators[BParFX::kSSLGBusComp] = &createPooled<BEffectSSLGBusCompSC>;
    creators[BParFX::kCompressor] = &createPooled<BEffectCompressor>;
    creators[BParFX::kLimiter] = &createPooled<BEffectLimiter>;
    creators[BParFX::kInverter] = &createPooled<BEffectInverter>;
    creators[BParFX::kTrans] = &createPooled<BEffectTrans>;
    creators[BParFX::kGainer] = &createPooled<BEffectGainer>;
    creators[BParFX::kTorquon] = &createPooled<BEffectTorquonSC>;
    creators[BParFX::kFBComp] = &createPooled<BEffectFBCompSC>;
    creators[BParFX::kHilbertLimiter] = &createPooled<BEffectHilbertLimiterSC>;
    creators[BParFX::kTape] = &createPooled<BEffectTape>;
    creators[BParFX::kSpirale] = &createPooled<BEffectSpirale>;
    creators[BParFX::kPhaser] = &createPooled<BEffectPhaser>;
    creators[BParFX::kFlanger] = &createPooled<BEffectFlanger>;
    creators[BParFX::kChorus] = &createPooled<BEffectChorus>;
    creators[BParFX::kZephlan] = &createPooled<BEffectZephlan>;
    creators[BParFX::kCantilo] = &createPooled<BEffectCantilo>;
    creators[BParFX::kShaper] = &createPooled<BEffectShaper>;
    creators[BParFX::kLoFi] = &createPooled<BEffectLoFi>;
    creators[BParFX::kDistortion] = &createPooled<BEffectDist>;
    creators[BParFX::kStereoSpread] = &createPooled<BEffectStereo>;
    creators[BParFX::kRotator] = &createPooled<BEffectRotator>;
    creators[BParFX::kBounder] = &createPooled<BEffectBounder>;
    creators[BParFX::kLynxa] = &createPooled<BEffectLynxa>;
    creators[BParFX::kGnarlix] = &createPooled<BEffectGnarlix>;
    creators[BParFX::kMako62] = &createPooled<BEffectMako62>;
    creators[BParFX::kDelay] = &createPooled<BEffectDelay>;
    creators[BParFX::kReverb] = &createPooled<BEffectReverb>;
    creators[BParFX::kPlateReverb] = &createPooled<BEffectPlateReverb>;
    creators[BParFX::kEmberline] = &createPooled<BEffectEmberline>;
    creators[BParFX::kCrateon] = &createPooled<BEffectCrateon>;
    creators[BParFX::kChimer] = &createPooled<BEffectChimer>;
    creators[BParFX::kCabinet] = &createPooled<BEffectCabinet>;
    creators[BParFX::kHowlo] = &createPooled<BEffectHowlo>;
    creators[BParFX::kCoreCell] = &createPooled<BEffectCoreCell>;
    creators[BParFX::kGrindle] = &createPooled<BEffectGrindle>;
    creators[BParFX::kEchoraDelay] = &createPooled<BEffectEchoraDelay>;
    creators[BParFX::kSurroundPanner] = &createPooled<BEffectSurroundPanner>;
    creators[BParFX::kIRC] = &createPooled<BEffectIRC>;
    return creators;
}

std::array<BEffectCreator, BParFX::kLastType + 1>& busCreators()
{
    // Built once, on the first call, even when several threads arrive together. The reference is
    // mutable because SetEffectCreatorForTesting writes into this same table.
    static std::array<BEffectCreator, BParFX::kLastType + 1> creators = builtCreators();
    return creators;
}

BEffectCreator creatorOf(int32_t type)
{
    // The range is tested before the cast, so a negative or too large type gives null instead of
    // an index outside the array. Null therefore means either an unknown number or a type without
    // a row.
    return type >= 0 && type <= BParFX::kLastType ? busCreators()[static_cast<size_t>(type)] : nullptr;
}

// The bus row holds the side-chain forms of these; outputs and group inserts
// take the plain ones.
bool createPlainForm(BModuleSlot& slot, const BParFX& block)
{
    switch (block.effectType) {
    case BParFX::kFBComp:
        createPooled<BEffectFBComp>(slot, block);
        return true;
    case BParFX::kHilbertLimiter:
        createPooled<BEffectHilbertLimiter>(slot, block);
        return true;
    case BParFX::kSSLGBusComp:
        createPooled<BEffectSSLGBusComp>(slot, block);
        return true;
    case BParFX::kTorquon:
        createPooled<BEffectTorquon>(slot, block);
        return true;
    // False means that the slot was not touched and the caller has to go on to the bus row.
    default:
        return false;
    }
}

// A type the chain's list does not offer leaves the slot empty; the block
// keeps it, so that nothing of the file is lost, and the log says why.
bool offeredIn(EffectChainKind kind, const BParFX& block)
{
    if (IsEffectTypeAllowedIn(kind, block.effectType))
        return true;
    // The name's key is 0x40000 plus the type in the second byte: type 46 gives 0x42E00. The
    // result may be null, which must not reach the formatter as a string, hence the replacement in
    // the call below.
    const char* name = GetModuleTypeName(0x40000 + block.effectType * 256, false);
    OV::GP::debugPrint("+LoadPatch",
                       fmt::format("effect type {} (\"{}\") is not offered in {} chain: its slot stays empty",
                                   block.effectType, name != nullptr ? name : "unknown",
                                   kind == EffectChainKind::GroupInsert ? "a group's"
                                   : kind == EffectChainKind::Send      ? "the send"
                                                                        : "an instrument's"));
    return false;
}

} // namespace

void CreateInstrumentEffect(BModuleSlot& slot, const BParFX& block)
{
    // Only a refusal by the list is logged. A type that the list offers but that has no creator
    // passes this test and leaves the slot alone without a message.
    if (offeredIn(EffectChainKind::InstrumentInsert, block))
        CreateBusEffect(slot, block);
}

void CreateBusEffect(BModuleSlot& slot, const BParFX& block)
{
    // The filter is reached only when its row is null, and its class depends on a second value,
    // the filter type within the block. A creator installed for kFilter would take precedence over
    // this branch.
    if (BEffectCreator create = creatorOf(block.effectType))
        create(slot, block);
    else if (block.effectType == BParFX::kFilter)
        filter_creation::CreateFilter(slot, block.filter.filterType);
}

void CreateSendEffect(BModuleSlot& slot, const BParFX& block)
{
    // The order of the tests decides what is logged. An empty send slot stops at kNone before
    // offeredIn can write a line, and a type that the list offers but that lies below the phaser
    // is dropped silently by the last test.
    if (block.effectType != BParFX::kNone && offeredIn(EffectChainKind::Send, block) &&
        block.effectType >= kFirstSendType)
        CreateBusEffect(slot, block);
}

void CreateOutputEffect(BModuleSlot& slot, const BParFX& block)
{
    // The four cases have to come before the numeric test, which their numbers would pass. The
    // core cell, for one, has a row in the table and would be created.
    switch (block.effectType) {
    case BParFX::kDYX:
    case BParFX::kCoreCell:
    case 35:
    case 36:
        return;
    default:
        // No list is consulted and nothing is logged for an output. For kTorquon the plain form is
        // built and the true result skips the bus row; for kTape createPlainForm returns false and
        // CreateBusEffect builds it.
        if (block.effectType >= BParFX::kCompressor && !createPlainForm(slot, block))
            CreateBusEffect(slot, block);
    }
}

// The number and morph tests come ahead of offeredIn, so types below the compressor and the morph
// effect leave without a log line; other types missing from the group list are logged.
void CreateGroupInsertEffect(BModuleSlot& slot, const BParFX& block)
{
    // The morph effect has its own slot in a group.
    if (block.effectType < BParFX::kCompressor || block.effectType == BParFX::kDYX ||
        !offeredIn(EffectChainKind::GroupInsert, block))
        return;
    if (!createPlainForm(slot, block))
        CreateBusEffect(slot, block);
}

namespace {

template <int32_t N>
void createMorph(BModuleSlot& slot)
{
    slot.Create<BEffectDYX<N>>(GetGlobalEnginePool());
    // The object is tested because creation may leave the slot without one. The cast goes to the
    // base that the instances for all channel counts have in common, so the workspace can be set
    // without knowing N there.
    if (auto* effect = static_cast<BEffectDYXBase*>(slot.object))
        effect->workspace = &BDyxFftWorkspace::Shared();
}

} // namespace

void CreateMorphEffect(BModuleSlot& slot, int32_t groupChannels)
{
    // The count is known only at run time while the template needs a constant, so each supported
    // width has its own case. There is none for 11 because MorphEffectChannels answers 12 for it;
    // a result without a case leaves the slot alone.
    switch (MorphEffectChannels(groupChannels)) {
    case 1: createMorph<1>(slot); break;
    case 2: createMorph<2>(slot); break;
    case 3: createMorph<3>(slot); break;
    case 4: createMorph<4>(slot); break;
    case 5: createMorph<5>(slot); break;
    case 6: createMorph<6>(slot); break;
    case 7: createMorph<7>(slot); break;
    case 8: createMorph<8>(slot); break;
    case 9: createMorph<9>(slot); break;
    case 10: createMorph<10>(slot); break;
    case 12: createMorph<12>(slot); break;
    case 13: createMorph<13>(slot); break;
    case 14: createMorph<14>(slot); break;
    case 15: createMorph<15>(slot); break;
    case 16: createMorph<16>(slot); break;
    default: break;
    }
}

BEffectCreator SetEffectCreatorForTesting(int32_t type, BEffectCreator creator)
{
    // Null is also the honest answer for a valid type whose row is empty, so the result does not
    // tell the two apart. Putting it back is right in both cases: it empties the row again or does
    // nothing.
    if (type < 0 || type > BParFX::kLastType)
        return nullptr;
    BEffectCreator& entry = busCreators()[static_cast<size_t>(type)];
    const BEffectCreator previous = entry;
    // The change acts on the live table and lasts until the previous creator is put back. Output
    // and group slots do not see it for the four types of createPlainForm, which bypasses the
    // table.
    entry = creator;
    return previous;
}
