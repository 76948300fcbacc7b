// The targets a modulation row may choose, by the class of its current
// target: side chains and send levels, the parameters of the effect or the
// modulator it aims at, the source's, or the amplifier's.

#include "tessaroui/editor/GroupRouterModule.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parameters/ModulationTargetIds.h"
#include "engine/parameters/ModuleTypeNames.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "vux/core/src/menus/PopupMenu.h"

#include <cstdio>
#include <initializer_list>
#include <string>

namespace {

// One menu entry: the id handed to the menu as its item id and the text shown for it. The lists
// below hold string literals, so the bare pointer stays valid while the menu is filled.
struct RouterTarget {
    int32_t id;
    const char* label;
};

// Adds the entries in list order, so the order written at the call is the order on screen.
void addRouterTargets(OV::VUX::PopupMenu& menu, std::initializer_list<RouterTarget> targets)
{
    for (const RouterTarget& target : targets) menu.addItem(target.label, "", target.id);
}

// Both ends are included.
bool inRange(int32_t id, int32_t first, int32_t last) { return id >= first && id <= last; }

// Offers destinations from the whole program, not just the edited group: buses first, then the
// main bus, then the send effects. A destination that cannot take a signal now gets no entry, so
// the list changes with the program's effects.
void addSendLevels(OV::VUX::PopupMenu& menu, const BProgram& program)
{
    // The id carries the bus index even when earlier buses are skipped: if only bus 2 takes a side
    // chain, its entry is still 113.
    for (int32_t b = 0; b < BProgram::kBusCount; ++b)
        if (GroupRouterModule::TakesSideChain(program.buses[b]))
            menu.addItem(program.buses[b].name + " side chain", "", 111 + b);
    // The const is cast away just to call GetMainBus; TakesSideChain takes the chain as const.
    if (GroupRouterModule::TakesSideChain(const_cast<BProgram&>(program).GetMainBus()))
        menu.addItem("InsertFX side chain", "", 127);
    for (int32_t s = 0; s < BProgram::kSendEffectSlots; ++s) {
        const BParFX* effect = program.sendEffects[s];
        if (effect == nullptr || effect->effectType == BParFX::kNone) continue;
        // The key holds 4 from bit 16 and the effect type from bit 8, so type 5 gives 0x40500. A
        // null name becomes an empty string before it reaches the format.
        const char* name = GetModuleTypeName((4 << 16) | (effect->effectType << 8), true);
        char label[128];
        std::snprintf(label, sizeof label, "%s send level", name != nullptr ? name : "");
        menu.addItem(label, "", 103 + s);
    }
}

// Picks the entries by filter type u. The order of the tests matters: 86 also satisfies u > 83,
// and 66, 67 and 82 would otherwise fall into the general cutoff branch.
void addFilterTargets(OV::VUX::PopupMenu& menu, int32_t u)
{
    if (u == 86) {
        addRouterTargets(menu, {{34, "frequency"}, {35, "bandwidth"}, {36, "gain"}});
    } else if (u < 2 || u > 83) {
        addRouterTargets(menu, {{34, "frequency 1"}, {35, "bandwidth 1"}, {36, "gain 1"},
                                          {37, "frequency 2"}, {38, "bandwidth 2"}, {39, "gain 2"}});
        // Type 88 gets the two bands above and this third one, nine entries in all.
        if (u == 88) addRouterTargets(menu, {{40, "frequency 3"}, {41, "bandwidth 3"}, {42, "gain 3"}});
    } else if (u == 66 || u == 67) {
        addRouterTargets(menu, {{30, "talk"}, {32, "sharp"}, {31, "size"}});
    } else if (u == 82) {
        addRouterTargets(menu, {{50, "cutoffLP"}, {51, "cutoffHP"}});
    } else {
        menu.addItem("cutoff frequency", "", 27);
        // The conditions add up: type 4 gets the cutoff alone, 58 gets cutoff, resonance and
        // bandwidth, and 19 gets cutoff, resonance and the three shifts.
        if (inRange(u, 6, 83) && u != 36 && u != 37) menu.addItem("resonance", "", 28);
        if (inRange(u, 57, 59)) menu.addItem("bandwidth", "", 29);
        if (u == 19) addRouterTargets(menu, {{45, "cutoff shift"}, {46, "type shift"}, {47, "amount shift"}});
    }
}

// An empty slot counts as kNone and, like a type without a case here, leaves the menu empty.
void addEffectTargets(OV::VUX::PopupMenu& menu, const BParFX* effect)
{
    const int32_t type = effect != nullptr ? effect->effectType : BParFX::kNone;
    switch (type) {
    case 5: addRouterTargets(menu, {{61, "morph"}, {62, "amount"}}); break;
    case 6: addRouterTargets(menu, {{97, "distance"}, {98, "angle"}, {99, "X shift"}, {100, "Y shift"}}); break;
    case 7: menu.addItem("saturation", "", 89); break;
    // The effect cannot be null here, because null was turned into kNone above.
    case BParFX::kFilter: addFilterTargets(menu, effect->filter.filterType); break;
    case 9: addRouterTargets(menu, {{92, "bit reduction"}, {93, "sample-rate reduction"}, {94, "noise level"}}); break;
    case 10: menu.addItem("spread", "", 86); break;
    case 11: menu.addItem("drive", "", 58); break;
    case 13: addRouterTargets(menu, {{65, "tone"}, {66, "drive"}}); break;
    case 22: menu.addItem("pedal", "", 55); break;
    case 24: addRouterTargets(menu, {{81, "gain"}, {82, "warmth"}, {83, "hf rolloff"}}); break;
    case 27:
        addRouterTargets(menu, {{69, "lf gain"}, {70, "lf frequency"}, {71, "lmf gain"}, {72, "lmf frequency"},
                                          {73, "lmf q"}, {74, "hmf gain"}, {75, "hmf frequency"}, {76, "hmf q"},
                                          {77, "hf gain"}, {78, "hf frequency"}});
        break;
    default: break;
    }
}

// Labels count from 1 but ids from firstId: the sixteen steps from 131 run from "step 1" at 131 to
// "step 16" at 146.
void addNumberedTargets(OV::VUX::PopupMenu& menu, const char* stem, int32_t firstId, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) menu.addItem(std::string(stem) + " " + std::to_string(i + 1), "", firstId + i);
}

// Entries follow the kind of the modulator aimed at, while externalRow tells what kind of source
// drives the row. A null modulator matches no branch and adds nothing.
void addModulatorTargets(OV::VUX::PopupMenu& menu, const BParInternalMod* modulator, bool externalRow)
{
    const int32_t kind = modulator != nullptr ? modulator->modulatorKind : BParInternalMod::kNone;
    if (kind == BParInternalMod::kLFO) {
        // Intensity has two entries here: 21, and 224, the id ShownTarget reports for an intensity
        // that adds.
        addRouterTargets(menu, {{22, "frequency"}, {21, "intensity"}, {224, "intensity (add)"}});
        const int32_t shape = modulator->lfo.waveform;
        if (shape == 1 || shape == 5 || shape == 6) menu.addItem("pulsewidth", "", 23);
        if (externalRow) menu.addItem("start phase", "", 170);
    } else if (kind == BParInternalMod::kEnvelope) {
        switch (modulator->env.envelopeType) {
        case BParEnv::kAHDSR:
            addRouterTargets(menu, {{174, "attack"}, {175, "hold"}, {176, "decay"}, {179, "sustain"},
                                              {177, "release"}});
            break;
        case BParEnv::kZQ3:
            addNumberedTargets(menu, "level", 186, 8);
            addNumberedTargets(menu, "time", 196, 8);
            break;
        case BParEnv::kDBD: addRouterTargets(menu, {{181, "decay 1"}, {184, "break"}, {182, "decay 2"}}); break;
        // Returning rather than breaking also skips the intensity entry below, so another envelope
        // type offers nothing.
        default: return;
        }
        menu.addItem("intensity", "", 21);
    } else if (kind == BParInternalMod::kStepModulator) {
        addRouterTargets(menu, {{22, "frequency"}, {21, "intensity"}});
        addNumberedTargets(menu, "step", 131, 16);
    }
}

// Pitch is offered in every mode; the rest depends on the mode. Mode 3, for example, gives pitch,
// speed and grain size, plus the sample start on an external row.
void addSourceTargets(OV::VUX::PopupMenu& menu, int32_t mode, bool externalRow)
{
    menu.addItem("pitch", "", 6);
    if (mode == 1 || mode == 3 || mode == 5 || mode == 6 || mode == 9) menu.addItem("speed", "", 17);
    switch (mode) {
    case 0:
    case 7:
    case 8: addRouterTargets(menu, {{7, "loop start"}, {8, "loop length"}}); break;
    case 1: menu.addItem("formant shift", "", 14); break;
    case 2: addRouterTargets(menu, {{11, "form"}, {12, "position"}, {13, "inharmonic"}}); break;
    case 3: menu.addItem("grain size", "", 15); break;
    default: break;
    }
    // In mode 5 just the label differs; the entry keeps id 166.
    if (externalRow) menu.addItem(mode == 5 ? "sample start [disabled]" : "sample start", "", 166);
}

} // namespace

// The first effect of a listed type decides, in slot order. With type 26 switched off in slot 0
// and type 34 switched on in slot 3, the result is false, as the loop never reaches slot 3.
bool GroupRouterModule::TakesSideChain(const BInsertBus& chain)
{
    for (int32_t s = 0; s < BInsertBus::kEffectSlots; ++s) {
        const BParFX* effect = chain.effects[s];
        switch (effect != nullptr ? effect->effectType : BParFX::kNone) {
        case 26: return effect->fbComp.option568 != 0;
        case 28: return effect->sslgBusComp.option572 != 0;
        case 33: return effect->hilbertLimiter.option627 != 0;
        case 34: return effect->torquon.option632 != 0;
        default: break;
        }
    }
    return false;
}

// The current target's class picks the list, so a choice made here stays among related targets. A
// target of no known class leaves the menu empty.
void GroupRouterModule::FillTargetMenu(OV::VUX::PopupMenu& menu)
{
    // Cleared before the checks, so an early return leaves no entries from an earlier fill.
    menu.clear();
    BEngineOperations* engine = GetEngine();
    const BProgram* program = engine != nullptr && GetProgramIndex() >= 0 ? engine->GetProgram(GetProgramIndex()) : nullptr;
    const BGroup* group = program != nullptr ? program->GetGroup(GetGroupIndex()) : nullptr;
    const BModAssignment* assignment = GetAssignment();
    if (group == nullptr || assignment == nullptr) return;
    const int32_t target = assignment->targetKind;
    // The low byte is read as signed, so 255 becomes -1. The range checks below turn that, or an
    // index past the slots, into a null object instead of reading outside the array.
    const int32_t object = static_cast<int8_t>(assignment->qualifier);
    if (IsSendTargetId(target)) {
        addSendLevels(menu, *program);
    } else if (IsEffectTargetId(target)) {
        addEffectTargets(menu, object >= 0 && object < BGroup::kInsertEffectSlots ? group->insertEffects[object] : nullptr);
    } else if (IsModulatorTargetId(target)) {
        addModulatorTargets(menu, object >= 0 && object < BGroup::kInternalModulators ? group->internalModulators[object]
                                                                                     : nullptr,
                            isExternal());
    } else if (IsSourceTargetId(target)) {
        addSourceTargets(menu, group->sourceMode.sourceMode, isExternal());
    } else if (IsAmpTargetId(target)) {
        addRouterTargets(menu, {{2, "volume"}, {3, "pan"}});
    }
}
