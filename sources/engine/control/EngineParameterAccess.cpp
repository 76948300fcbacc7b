#include "engine/control/EngineParameterAccess.h"

#include "engine/core/BEngine.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"

#include <utility>

namespace {

using F = BParameterField;
using R = BLocateResult;

// A modulator counts when it holds at least one target entry.
bool HasTargets(const BParModBase& mod)
{
    return mod.assignmentCount > 0;
}

int32_t ExternalSlotOf(int32_t id, int32_t slotIndex, bool writing)
{
    if (id >= 691 && id <= 694)
        return writing && slotIndex >= 16 ? slotIndex - 16 : slotIndex;
    return slotIndex - 16;
}

// --- Group level ----------------------------------------------------------

R LocateSourceValue(BParSrcMode& sm, int32_t id, F& field)
{
    if (!SourceModeHasId(sm.sourceMode, id))
        return R::kMissing;
    switch (id) {
    case 2: field = F::Of(&sm.smooth); break;
    case 3: field = F::Of(&sm.formant); break;
    case 4: field = F::Of(&sm.form); break;
    case 5: field = F::Of(&sm.position); break;
    case 6: field = F::Of(&sm.inharmonic); break;
    case 7: field = F::Of(&sm.phase); break;
    case 8: field = F::Of(&sm.phaseRandom); break;
    case 9: field = F::Of(&sm.speed, &sm.speedSync); break;
    case 10: field = F::Of(&sm.grain); break;
    case 11: field = F::Of(&sm.sliceAttack); break;
    case 12: field = F::Of(&sm.sliceRelease); break;
    case 13: field = F::Of(&sm.transientSize); break;  // an integer count, exchanged as a float
    case 14: field = F::Of(&sm.envelopeOrder); break;
    case 15: field = F::Of(&sm.formantShift); break;
    default: return R::kUnhandled;
    }
    return R::kFound;
}

R LocateSourceSetting(BParSrcMode& sm, int32_t id, F& field)
{
    switch (id) {
    case 528: field = F::Of(&sm.sourceMode); break;
    case 529: field = F::Of(&sm.hiQuality); break;
    case 530: field = F::Of(&sm.dcFilter); break;
    case 531: field = F::Of(&sm.legato); break;
    case 532: field = F::Unit(&sm.speedSync, &sm.speed); break;
    case 533: field = F::Inverted(&sm.internalTrigger); break;
    case 534: field = F::Of(&sm.option534); break;
    case 535: field = F::Of(&sm.transientCopy); break;
    case 536: field = F::Of(&sm.option536); break;
    case 537: field = F::Of(&sm.hqMode); break;
    case 538: field = F::Of(&sm.option538); break;
    case 539:
    case 540:
        if (sm.sourceMode != BParSrcMode::kWavetable)
            return R::kMissing;
        field = id == 539 ? F::Of(&sm.formType) : F::Of(&sm.quality);
        break;
    case 541: field = F::Of(&sm.wavetableSwitch); break;
    default: return R::kUnhandled;
    }
    return R::kFound;
}

R LocateStartCriteria(BGroup& group, int32_t slot, int32_t id, F& field)
{
    BParStartCriteria* entry = group.GetStartCriteria(slot);
    if (entry == nullptr)
        return R::kMissing;
    switch (id) {
    case 544: field = F::Of(&entry->kind); break;
    case 545: case 546: field = F::Of(&entry->keys[id - 545]); break;
    case 547: case 548: case 549: field = F::Of(&entry->controller[id - 547]); break;
    case 550:
        if (entry->kind != BParStartCriteria::kRoundRobin)
            return R::kMissing;
        field = F::Of(&entry->roundRobinValue);
        break;
    case 551: case 552: field = F::Of(&entry->slice[id - 551]); break;
    case 553: field = F::Of(&entry->sliceSwitch); break;
    case 554: field = F::Of(&entry->link); break;
    default: return R::kUnhandled;
    }
    return R::kFound;
}

R LocateGroupSetting(BGroup& g, int32_t id, F& field)
{
    switch (id) {
    case 483: field = F::Of(&g.reverse); break;
    case 484: field = F::Of(&g.output); break;
    case 485: field = F::Of(&g.midiChannel); break;
    case 490: field = F::Of(&g.voiceGroup); break;
    case 491: field = F::Of(&g.keyTracking); break;
    case 492: field = F::Of(&g.releaseTrigger); break;
    case 493: field = F::Of(&g.rlsTrigCounter); break;
    case 494: field = F::Of(&g.releaseTriggerNoteMonophonic); break;
    case 499: field = F::Of(&g.fxIdxAmpSplitPoint); break;
    case 500: field = F::Of(&g.interpQuality); break;
    case 501: field = F::Of(&g.invertPhase); break;
    case 502: field = F::Of(&g.swapChannels); break;
    default: return R::kUnhandled;  // instrument settings
    }
    return R::kFound;
}

R LocateInternalMod(BParInternalMod* m, int32_t id, int32_t genericIndex, bool writing, F& field)
{
    if (m == nullptr)
        return R::kMissing;
    // Modulators without a parameter block of their own take no values.
    if (writing && m->modulatorKind == BParInternalMod::kWithoutBlock)
        return R::kMissing;
    const int32_t kind = m->modulatorKind;
    const bool lfo = kind == BParInternalMod::kLFO;
    const bool ahdsr = kind == BParInternalMod::kEnvelope && m->env.envelopeType == BParEnv::kAHDSR;
    const bool dbd = kind == BParInternalMod::kEnvelope && m->env.envelopeType == BParEnv::kDBD;
    const bool step = kind == BParInternalMod::kStepModulator;
    const bool glide = kind == BParInternalMod::kGlide;
    auto when = [&](bool condition, F f) {
        if (!condition)
            return R::kMissing;
        field = f;
        return R::kFound;
    };
    BParEnv_AHDSR& a = m->env.ahdsr;
    BParEnv_DBD& d = m->env.dbd;
    BParLFO& l = m->lfo;
    switch (id) {
    case 431: return when(true, F::Inverted(&m->bypassed));
    case 433: return when(ahdsr, F::Of(a.FindValue(id)));
    case 434: return when(ahdsr, F::Of(a.FindValue(id), &a.attackSync));
    case 435: return when(ahdsr, F::Of(a.FindValue(id), &a.holdSync));
    case 436: return when(ahdsr, F::Of(a.FindValue(id), &a.decaySync));
    case 437: return when(ahdsr, F::Of(a.FindValue(id)));
    case 438: return when(ahdsr, F::Of(a.FindValue(id), &a.releaseSync));
    case 441: return when(dbd, F::Of(d.FindValue(id), &d.decay1Sync));
    case 442: return when(dbd, F::Of(d.FindValue(id)));
    case 443: return when(dbd, F::Of(d.FindValue(id), &d.decay2Sync));
    case 446: return when(glide, F::Of(m->glide.FindValue(id), &m->glide.speedSync));
    case 449: return when(lfo, F::Of(l.FindValue(id), &l.fadeInSync));
    case 450: return when(lfo, F::Of(l.FindValue(id)));
    case 451: case 452: case 453: case 454: case 455:
        return when(lfo && (l.waveform == BParLFO::kMulti || l.waveform == BParLFO::kMultiDigital),
                    F::Of(l.FindValue(id)));
    case 458: case 459: case 460: case 461:
        return when(kind == BParInternalMod::kEnvelopeFollower, F::Of(m->envFollower.FindValue(id)));
    case 464:
        if (step)
            return when(true, F::Of(&m->arp.rate, &m->arp.rateSync));
        return when(lfo, F::Of(&l.values[BParLFO::Freq], &l.freqSync));
    case 465: return when(lfo, F::Of(l.FindValue(id)));
    case 666: return when(true, F::Of(&m->modulatorKind));
    case 667:
        if (lfo)
            return when(true, F::Of(&l.waveform));
        if (kind == BParInternalMod::kEnvelope)
            return when(true, F::Of(&m->env.envelopeType));
        return when(step, F::Of(&m->arp.mode));
    case 668: return when(true, F::Of(&m->bypassed));
    case 669:
        if (step)
            return when(true, F::Unit(&m->arp.rateSync, &m->arp.rate));
        return when(lfo, F::Unit(&l.freqSync, &l.values[BParLFO::Freq]));
    case 670: return when(true, F::Of(&m->retrigger));
    case 672: return when(lfo, F::Unit(&l.fadeInSync, &l.values[BParLFO::FadeIn]));
    case 673: return when(lfo, F::Of(&l.option673));
    case 674: return when(ahdsr, F::Unit(&a.attackSync, &a.values[BParEnv_AHDSR::Attack]));
    case 675: return when(ahdsr, F::Unit(&a.decaySync, &a.values[BParEnv_AHDSR::Decay]));
    case 676: return when(ahdsr, F::Unit(&a.holdSync, &a.values[BParEnv_AHDSR::Hold]));
    case 677: return when(ahdsr, F::Unit(&a.releaseSync, &a.values[BParEnv_AHDSR::Release]));
    case 678: return when(dbd, F::Unit(&d.decay1Sync, &d.values[BParEnv_DBD::Decay1]));
    case 679: return when(dbd, F::Unit(&d.decay2Sync, &d.values[BParEnv_DBD::Decay2]));
    case 680: return when(dbd, F::Of(&d.option680));
    case 681: return when(ahdsr, F::Of(&a.option681));
    case 684: return when(step, F::Of(&m->arp.option684));
    case 685: {
        // The step list holds 32 values; other step numbers name nothing.
        const bool inRange = genericIndex >= 0 && genericIndex < BParArp::kMaxSteps;
        return when(step && inRange, inRange ? F::Raw(&m->arp.steps[genericIndex]) : F{});
    }
    case 686: return when(step, F::Of(&m->arp.stepCount));
    case 687: return when(glide, F::Of(&m->glide.mode));
    case 688: return when(glide, F::Unit(&m->glide.speedSync, &m->glide.values[BParGlide::Speed]));
    default: return R::kUnhandled;
    }
}

R LocateExternalMod(BParExternalMod* m, int32_t id, F& field)
{
    if (m == nullptr)
        return R::kMissing;
    switch (id) {
    case 691: field = F::Of(&m->sourceKind); break;
    case 692: field = {BFieldType::kLowByte, &m->controllerNumber, nullptr, 0, nullptr}; break;
    case 693: field = F::Of(&m->scriptValueIndex); break;
    // Sixteen bits exchanged sign-extended.
    case 694: field = F::Of(reinterpret_cast<int16_t*>(&m->kindOperand)); break;
    default: return R::kUnhandled;
    }
    return R::kFound;
}

// Effect families shared by the three levels. `fx` is the slot the family
// reaches (insert or send), null when empty.
R LocateEffectFamily(BParFX* fx, int32_t id, bool checkType, int32_t entry, F& field)
{
    if (fx == nullptr)
        return R::kMissing;
    field = (id >= 560 && id <= 656) ? LocateEffectSetting(*fx, id, entry) : LocateEffectValue(*fx, id);
    if (!field.IsValid())
        return R::kMissing;
    if (checkType && field.requiredType != 0 && fx->effectType != field.requiredType)
        return R::kMissing;
    return R::kFound;
}

R LocateFilter(BParFX* fx, int32_t id, F& field)
{
    if (fx == nullptr || fx->effectType != BParFX::kFilter || !FilterSubTypeHasId(fx->filter.filterType, id))
        return R::kMissing;
    field = LocateEffectValue(*fx, id);
    return field.IsValid() ? R::kFound : R::kMissing;
}

R LocateFrame(BParFX* fx, int32_t id, F& field)
{
    if (fx == nullptr)
        return R::kMissing;
    switch (id) {
    case 20: case 326: field = F::Inverted(&fx->bypassed); break;
    case 21: case 327: case 328: field = F::Of(&fx->outputLevel); break;
    case 329: field = F::Of(&fx->dryLevel); break;
    case 557: case 635: field = F::Of(&fx->effectType); break;
    case 558:
        if (fx->effectType != BParFX::kFilter && fx->effectType != BParFX::kDIVOVA)
            return R::kMissing;
        field = F::Of(&fx->filter.filterType);
        break;
    case 559: case 636: field = F::Of(&fx->bypassed); break;
    case 637: field = F::Of(&fx->selector); break;
    default: return R::kUnhandled;  // meters
    }
    return R::kFound;
}

R LocateGroupField(BParameterTarget& t, int32_t id, bool writing, F& field)
{
    BGroup& g = *t.group;
    switch (ClassifyParameterId(id)) {
    case BParameterFamily::kSource:
        return id == 16 ? R::kUnhandled : LocateSourceValue(g.sourceMode, id, field);
    case BParameterFamily::kEffectFrame:
        return id == 22 ? R::kUnhandled : LocateFrame(t.insertSlot, id, field);
    case BParameterFamily::kFilter:
        return LocateFilter(t.insertSlot, id, field);
    case BParameterFamily::kInsertEffect:
        // Instrument and output effects only.
        if (id >= 229 && id <= 284)
            return R::kUnhandled;
        // A write reaches the named effect's values whatever the slot holds.
        return LocateEffectFamily(t.insertSlot, id, !writing, 0, field);
    case BParameterFamily::kLevel:
        switch (id) {
        case 411: field = F::Of(&g.volume); return R::kFound;
        case 412: field = F::Of(&g.pan); return R::kFound;
        case 413: field = F::Of(&g.tune); return R::kFound;
        case 415: {
            float* value = g.GetDynamicsValue(t.slotIndex);
            if (value == nullptr)
                return R::kMissing;
            field = F::Raw(value);
            return R::kFound;
        }
        default: return R::kUnhandled;
        }
    case BParameterFamily::kInternalMod:
        return LocateInternalMod(t.internalMod, id, t.genericIndex, writing, field);
    case BParameterFamily::kExternalMod:
        return LocateExternalMod(t.externalMod, id, field);
    case BParameterFamily::kModTarget: {
        if (id != 469 && id != 699)
            return R::kUnhandled;
        BModAssignment* entry = LocateModAssignment(t, id, writing, nullptr);
        if (entry == nullptr)
            return R::kMissing;
        field = id == 469 ? F::Of(&entry->intensity) : F::Of(reinterpret_cast<int16_t*>(&entry->option699));
        return R::kFound;
    }
    case BParameterFamily::kGroupSetting:
        return LocateGroupSetting(g, id, field);
    case BParameterFamily::kSourceSetting:
        return LocateSourceSetting(g.sourceMode, id, field);
    case BParameterFamily::kStartCriteria:
        return LocateStartCriteria(g, t.slotIndex, id, field);
    case BParameterFamily::kEffectSetting:
        if (id >= 615)
            return R::kUnhandled;  // instrument and output effects only
        return LocateEffectFamily(t.insertSlot, id, false, GenericHigh(t.genericIndex), field);
    case BParameterFamily::kSendSetting:
        // In a group slot only the Reverb type is written, and it and the
        // Echora Delay settings are read whatever the slot holds.
        if (id == 642 || (id >= 643 && id <= 647 && !writing))
            return LocateEffectFamily(t.insertSlot, id, false, 0, field);
        return (id >= 643 && id <= 647) ? R::kMissing : R::kUnhandled;
    default:
        return R::kUnhandled;
    }
}

// --- Instrument, output and slot level -----------------------------------

R LocateSlotLevel(BParameterTarget& t, int32_t id, F& field)
{
    BProgramContainer* container = t.container;
    if (container == nullptr)
        return R::kMissing;
    const int32_t slot = t.programIndex / BBank::kProgramsPerSlot;
    switch (id) {
    case 422: field = F::Of(&container->volume); return R::kFound;
    case 423: field = F::Of(&container->pan); return R::kFound;
    case 425: case 426: case 427: case 428:
        field = F::Of(&t.engine->GetRack()->slotSendLevels[slot][id - 425]);
        return R::kFound;
    default: return R::kUnhandled;
    }
}

R LocateEffectsAtChainLevel(BParameterTarget& t, int32_t id, bool writing, F& field)
{
    switch (ClassifyParameterId(id)) {
    case BParameterFamily::kEffectFrame:
        return id == 22 ? R::kUnhandled : LocateFrame(t.insertSlot, id, field);
    case BParameterFamily::kFilter:
        return LocateFilter(t.insertSlot, id, field);
    case BParameterFamily::kInsertEffect: {
        // Group-only writes.
        if (writing && (id == 66 || id == 67 || id == 295 || (id >= 304 && id <= 319)))
            return R::kUnhandled;
        const bool checkType = !writing || (id >= 229 && id <= 284);
        return LocateEffectFamily(t.insertSlot, id, checkType, 0, field);
    }
    case BParameterFamily::kSendFrame:
        return id == 330 ? R::kUnhandled : LocateFrame(t.sendSlot, id, field);
    case BParameterFamily::kSendEffect:
        return LocateEffectFamily(t.sendSlot, id, true, 0, field);
    case BParameterFamily::kEffectSetting:
        if (id == 594 || id == 595)
            return R::kUnhandled;  // the OMT Filter settings live in group slots only
        return LocateEffectFamily(t.insertSlot, id, true, GenericHigh(t.genericIndex), field);
    case BParameterFamily::kSendSetting:
        return LocateEffectFamily(t.sendSlot, id, true, 0, field);
    default:
        return R::kUnhandled;
    }
}

R LocateInstrumentField(BParameterTarget& t, int32_t id, bool writing, F& field)
{
    BProgram& p = *t.program;
    if (id >= 422 && id <= 428)
        return id == 424 ? R::kUnhandled : LocateSlotLevel(t, id, field);
    switch (id) {
    case 411: field = F::Of(&p.volume); return R::kFound;
    case 412: field = F::Of(&p.pan); return R::kFound;
    case 413: field = F::Of(&p.tune); return R::kFound;
    case 418: case 419: case 484:
        if (t.bus == nullptr)
            return R::kMissing;
        field = id == 418 ? F::Of(&t.bus->volume) : id == 419 ? F::Of(&t.bus->pan) : F::Of(&t.bus->output);
        return R::kFound;
    case 486: field = F::ByteAsInt(&p.lowKey); return R::kFound;
    case 487: field = F::ByteAsInt(&p.highKey); return R::kFound;
    case 488: field = F::ByteAsInt(&p.lowVelocity); return R::kFound;
    case 489: field = F::ByteAsInt(&p.highVelocity); return R::kFound;
    case 495: field = F::Of(&p.cc64Mode); return R::kFound;
    case 496: field = F::Of(&p.cc7MaxVolume); return R::kFound;
    case 497: field = F::Of(&p.useStdCC_7_10); return R::kFound;
    case 498: field = F::Of(&p.useStdCC_120_123); return R::kFound;
    default: break;
    }
    return LocateEffectsAtChainLevel(t, id, writing, field);
}

R LocateOutputField(BParameterTarget& t, int32_t id, bool writing, F& field)
{
    const R result = LocateEffectsAtChainLevel(t, id, writing, field);
    // An output channel has nothing but its effects.
    return result == R::kUnhandled && !IsEffectId(id) ? R::kMissing : result;
}

} // namespace

bool SourceModeHasId(int32_t mode, int32_t id)
{
    auto in = [mode](std::initializer_list<int32_t> modes) {
        for (int32_t m : modes) {
            if (m == mode)
                return true;
        }
        return false;
    };
    switch (id) {
    case 2: case 3: case 10: return in({1, 3});
    case 4: case 5: case 6: case 7: case 8: return mode == 2;
    case 9: return mode >= 1 && mode <= 9 && mode != 4;
    case 11: case 12: return mode == 5;
    case 13: return mode == 6;
    case 14: case 15: return mode == 9;
    case 16: return true;
    default: return false;
    }
}

BParFX* GetFilledEffect(BParFX* block)
{
    return block != nullptr && block->effectType != BParFX::kNone ? block : nullptr;
}

BParInternalMod* GetGroupInternalMod(BGroup& group, int32_t slot)
{
    BParInternalMod* mod = group.internalModulators.Get(slot);
    if (mod == nullptr || mod->modulatorKind == BParInternalMod::kNone || !HasTargets(*mod))
        return nullptr;
    return mod;
}

BParExternalMod* GetGroupExternalMod(BGroup& group, int32_t slot)
{
    BParExternalMod* mod = group.externalModulators.Get(slot);
    return mod != nullptr && HasTargets(*mod) ? mod : nullptr;
}

void SelectTargetGroup(BParameterTarget& t, BGroup* group, int32_t groupIndex, int32_t id, bool writing)
{
    t.group = group;
    t.groupIndex = groupIndex;
    t.insertSlot = GetFilledEffect(group->insertEffects.Get(t.slotIndex));
    t.sendSlot = nullptr;
    t.internalMod = nullptr;
    t.externalMod = nullptr;
    const BParameterFamily family = ClassifyParameterId(id);
    const bool entryId = id == 469 || (id >= 697 && id <= 706);
    if (family == BParameterFamily::kExternalMod || (entryId && t.slotIndex >= 16)) {
        t.externalMod = GetGroupExternalMod(*group, ExternalSlotOf(id, t.slotIndex, writing));
    } else if (family == BParameterFamily::kInternalMod || entryId) {
        t.internalMod = GetGroupInternalMod(*group, t.slotIndex);
    }
}

BParameterTarget ResolveParameterTarget(BEngine& engine, int32_t id, int32_t programIndex, int32_t groupIndex,
                                        int32_t slotIndex, int32_t genericIndex, bool writing)
{
    BParameterTarget t;
    t.engine = &engine;
    t.programIndex = programIndex;
    t.groupIndex = groupIndex;
    t.slotIndex = slotIndex;
    t.genericIndex = genericIndex;
    BBank* rack = engine.GetRack();
    if (rack == nullptr)
        return t;

    if (programIndex >= kOutputProgramBase && programIndex < kOutputProgramEnd) {
        BOutputConfiguration::OutputPartition* output =
            rack->GetOutputConfiguration().GetPartition(programIndex - kOutputProgramBase);
        // Only an output in use has an effect chain.
        if (output == nullptr || !output->IsConfigured())
            return t;
        t.level = BParameterLevel::kOutput;
        t.output = output;
        t.outputIndex = programIndex - kOutputProgramBase;
        // The output's four insert slots serve insert- and send-type ids alike.
        // Looked at through the read side first: a slot with an effect is
        // built already, and an empty one is not built for a look.
        const bool filled = slotIndex >= 0 && slotIndex < BOutputConfiguration::kEffectSlots &&
                            std::as_const(output->effects)[slotIndex].effectType != BParFX::kNone;
        t.insertSlot = filled ? output->GetEffect(slotIndex) : nullptr;
        t.sendSlot = t.insertSlot;
        return t;
    }
    if (programIndex < 0 || programIndex >= BBank::kProgramIndexCount)
        return t;

    t.container = rack->GetSlot(programIndex / BBank::kProgramsPerSlot);
    if (t.container == nullptr)
        return t;
    t.program = t.container->GetProgram(programIndex % BBank::kProgramsPerSlot);
    if (t.program == nullptr) {
        t.level = BParameterLevel::kSlot;
        return t;
    }
    if (groupIndex >= 0 && groupIndex < t.program->GetGroupCount()) {
        t.level = BParameterLevel::kGroup;
        SelectTargetGroup(t, t.program->GetGroup(groupIndex), groupIndex, id, writing);
        return t;
    }

    t.level = BParameterLevel::kInstrument;
    t.chain = DecodeChainSelector(genericIndex);
    BParameterArraySer<BParFX, BInsertBus::kEffectSlots>* chain = nullptr;
    switch (t.chain.chain) {
    case BChainKind::kMain: chain = &t.program->mainBus.effects; break;
    case BChainKind::kBus: chain = &t.program->buses[t.chain.bus].effects; break;
    case BChainKind::kAux: chain = &t.program->auxBus.effects; break;
    default: break;
    }
    if (chain != nullptr)
        t.insertSlot = GetFilledEffect(chain->Get(slotIndex));
    t.sendSlot = SendIdsUseChainSlot(t.chain) ? t.insertSlot
                                              : GetFilledEffect(t.program->sendEffects.Get(slotIndex));
    if (genericIndex >= 3 && genericIndex <= 18)
        t.bus = &t.program->buses[genericIndex - 3];
    return t;
}

BLocateResult LocateParameterField(BParameterTarget& target, int32_t id, bool writing, BParameterField& field)
{
    field = BParameterField{};
    switch (target.level) {
    case BParameterLevel::kGroup: return LocateGroupField(target, id, writing, field);
    case BParameterLevel::kInstrument: return LocateInstrumentField(target, id, writing, field);
    case BParameterLevel::kOutput: return LocateOutputField(target, id, writing, field);
    case BParameterLevel::kSlot:
        return (id >= 422 && id <= 428 && id != 424) ? LocateSlotLevel(target, id, field) : R::kMissing;
    default: return R::kMissing;
    }
}

BParModBase* GetTargetModulator(const BParameterTarget& target)
{
    if (target.internalMod != nullptr)
        return target.internalMod;
    return target.externalMod;
}

BModAssignment* LocateModAssignment(const BParameterTarget& target, int32_t id, bool writing, int32_t* element)
{
    BParModBase* mod = target.level == BParameterLevel::kGroup ? GetTargetModulator(target) : nullptr;
    if (mod == nullptr)
        return nullptr;
    const int32_t generic = target.genericIndex;
    int32_t entry = -1;
    switch (id) {
    case 469:
        entry = writing && generic >= 16 ? generic - 16 : generic;
        if (entry < 0 || entry >= BParModBase::kMaxAssignments)
            entry = 0;
        break;
    case 697: case 698: case 699:
        entry = generic >= 0 && generic < BParModBase::kMaxAssignments ? generic : 0;
        break;
    case 700: case 705: case 706:
        entry = generic;
        break;
    case 702: case 703: {
        entry = GenericHigh(generic);
        const int32_t low = GenericLow(generic);
        // A table holds 128 elements.
        if (low > 127)
            return nullptr;
        if (element != nullptr)
            *element = low;
        break;
    }
    default: return nullptr;
    }
    if (entry < 0 || entry >= BParModBase::kMaxAssignments)
        return nullptr;
    return &mod->assignments[entry];
}
