#pragma once
// How the instrument data makes the concrete processing units it owns, hands
// them their settings and asks them what only their class knows: the data
// model knows only the units' bases. The DSP side fills this table and
// installs it when the engine library loads (and again in every engine's
// constructor). Calls come from the editing and loading threads; the
// entries marked so also run on the audio thread.

#include <cstdint>
#include <memory>

class BContMod;
class BFilterBase;
class BMachineBase;
class BParExternalMod;
class BParFX;
class BParInternalMod;
class BParModBase;
class BParSrcMode;
class BSoundObj;
class BTimeStretchPool;
class BPoolMem;
class BZoneLevelEnv;
struct BModuleSlot;

struct BUnitCreation {
    // Fills a group's modulation slot (`index` 0..47) with the class the
    // block asks for; a kind or count without a class creates nothing.
    void (*createModulator)(BModuleSlot& slot, int32_t index, const BParModBase& block);
    // An external source made for the block takes its source and, for a
    // controller with a stored value, starts there; other modulators are
    // left alone. After the modulator's rate was set.
    void (*startExternalSource)(BContMod& module, const BParExternalMod& block);
    // Whether the module is an external source whose source differs from the block's.
    bool (*externalSourceDiffers)(const BSoundObj& module, const BParExternalMod& block);
    // A voice's copy of an external source of `kind` (and, for a controller,
    // of that number) takes `value` at control tick `tick` of its render, at
    // once for tick 0; other modules are left alone. Audio thread.
    void (*setExternalValue)(BContMod& module, int32_t kind, int32_t controller, float value, int32_t tick);
    // A voice's fresh copy of a zone envelope plays `envelope` (none when null);
    // a fresh glide starts over `semitones`. Other modules are left alone.
    void (*bindZoneEnvelope)(BContMod& copy, BZoneLevelEnv* envelope);
    void (*startGlide)(BContMod& copy, float semitones);
    // The block's settings reach its modulator; a tempo change reaches a
    // running one's rate. Both allocate nothing: the audio thread calls them.
    void (*applyModulatorParameters)(const BParInternalMod& block, BContMod& module, float sampleRate, float tempo);
    void (*applyModulatorTempo)(BContMod& module, float tempo);

    // A group's machine slot, and the source-mode block's settings for its machine.
    void (*createSourceMachine)(BModuleSlot& slot, int32_t mode);
    void (*applySourceParameters)(BMachineBase& machine, const BParSrcMode& block, float engineRate, float tempo);

    // A group's insert slot; turns a console equaliser's filter block into its effect block first.
    void (*createGroupEffect)(BModuleSlot& slot, BParFX& block);
    // A group's insert slot whose block is the morph effect's, for the
    // group's channel count.
    void (*createMorphEffect)(BModuleSlot& slot, int32_t groupChannels);
    // An output channel's slot.
    void (*createOutputEffect)(BModuleSlot& slot, const BParFX& block);
    // True when the filter block was the console equaliser's and became its effect block.
    bool (*convertEqualiserBlock)(BParFX& block);

    // High passes over a sample's frames at `rate` for its edits and its level
    // curve: the four-pole DC blocker with a fixed corner, and a two-pole one
    // at `cutoffHz`. Editing threads: they allocate.
    std::unique_ptr<BFilterBase> (*makeDcBlocker)(float rate, float cornerHz);
    std::unique_ptr<BFilterBase> (*makeHighPass)(float rate, float cutoffHz);

    // What a running filter with a modulated cutoff shows as its cutoff in
    // Hz, and what it stores for a typed cutoff text. False, with nothing
    // written, for any other unit.
    bool (*runningCutoffHz)(const BSoundObj& unit, float& hz);
    bool (*cutoffFromText)(BSoundObj& unit, const char* text, float& stored);

    // A program's time-stretch kit instances for `sampleRate`, a scratch region
    // for each of `processingThreads`, memory from `pool`. Editing threads.
    std::unique_ptr<BTimeStretchPool> (*makeTimeStretchPool)(float sampleRate, int32_t processingThreads,
                                                             BPoolMem* pool);
};

// The installed table; the engine library installs it as it loads.
const BUnitCreation& UnitCreation();
void SetUnitCreation(const BUnitCreation* table);
