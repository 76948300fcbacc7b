/*
 * Edits the sample and envelope of convolution effects and reads back what running effects
 * publish: impulse shapes, dynamics readings, surround and send meters. One index addresses both
 * programs and rack outputs, and values from BBank::kProgramIndexCount up mean an output. An edit
 * finds the slot's block, changes it under a lock and rebuilds the effects before the lock is
 * released. Metering starts with RequestEffectMeterData, which keys and links a collector and
 * raises its use count; the reading functions look that collector up by the same key, and
 * ReleaseEffectMeterData lowers the count again. A lookup that finds nothing yields zero, false or
 * null.
 */
#include "engine/editing/EffectSlotHelpers.h"

#include "engine/core/BEngine.h"
#include "engine/core/DataCollectorSearch.h"
#include "engine/effects/reverbs/BEffectIRC.h"
#include "engine/editing/EffectSlotEdits.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/units/BFXDataCollector.h"
#include "formats/files/BPath.h"
#include "formats/files/BPathFileTypes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace effect_slot_helpers {

namespace code = effect_chain_code;

// Codes 3..18 map to buses[0..15], so code 5 is buses[2]. The send chain has no BInsertBus and
// gives null like an unknown code, so callers must deal with kSend before they come here.
BInsertBus* BusOfChain(BProgram& program, int32_t chainCode)
{
    if (chainCode == effect_chain_code::kInsert)
        return &program.GetMainBus();
    if (chainCode == effect_chain_code::kSecond)
        return &program.GetAuxBus();
    if (chainCode >= code::kFirstBus && chainCode <= code::kLastBus)
        return &program.buses[chainCode - code::kFirstBus];
    return nullptr;
}

BParFX* SlotBlock(BProgram& program, int32_t chainCode, int32_t slot)
{
    if (chainCode == effect_chain_code::kSend)
        return program.sendEffects.Get(slot);
    BInsertBus* bus = BusOfChain(program, chainCode);
    return bus != nullptr ? bus->effects.Get(slot) : nullptr;
}

// A group's insert slot when a group is named, else the chain's slot.
const BParFX* GroupOrChainBlock(BProgram& program, int32_t groupIndex, int32_t chainCode, int32_t slot)
{
    if (groupIndex < 0)
        return SlotBlock(program, chainCode, slot);
    const BGroup* group = program.GetGroup(groupIndex);
    return group != nullptr ? group->insertEffects.Get(slot) : nullptr;
}

// Rebuilds the running effects from their blocks after an edit. Call it with the program's edit
// lock held, as both callers do; a code that names no chain rebuilds nothing.
void RecreateChainOf(BProgram& program, int32_t chainCode)
{
    if (chainCode == effect_chain_code::kSend)
        RecreateSendEffects(program, false, false, true, -1);
    else if (chainCode == effect_chain_code::kInsert)
        program.RecreateEffectInChain(false, false, true, -1, true);
    else if (chainCode == effect_chain_code::kSecond)
        program.RecreateEffectInSecondChain(false, false, true, -1);
    else if (BInsertBus* bus = BusOfChain(program, chainCode))
        bus->RecreateEffects(false, false, true, -1, true);
}

// Index 8192 + n names output n's four slots.
BOutputConfiguration::OutputPartition* OutputOf(BEngine& engine, int32_t index)
{
    BBank* rack = engine.GetRack();
    // The test on the index comes first because a program index would turn negative in the
    // subtraction: 8195 asks for partition 3, while 8191 gives null.
    return rack != nullptr && index >= BBank::kProgramIndexCount
               ? rack->GetOutputConfiguration().GetPartition(index - BBank::kProgramIndexCount)
               : nullptr;
}

// The stored parameters of a slot, for programs and outputs alike. An output ignores chainCode,
// and one that is not configured gives null. A non-null result also proves that the program or the
// rack exists, which the editing functions below rely on when they use either without another
// check.
BParFX* EffectBlockAt(BEngine& engine, int32_t index, int32_t chainCode, int32_t slot)
{
    if (index >= BBank::kProgramIndexCount) {
        BOutputConfiguration::OutputPartition* output = OutputOf(engine, index);
        return output != nullptr && output->IsConfigured() ? output->GetEffect(slot) : nullptr;
    }
    BProgram* program = engine.GetProgram(index);
    return program != nullptr ? SlotBlock(*program, chainCode, slot) : nullptr;
}

// The output's effects are re-created whole: a new sample or envelope keeps
// the type, so only a forced rebuild reads it.
template <typename Edit>
void EditOutputEffect(BEngine& engine, int32_t output, Edit&& edit)
{
    // The destructor releases the engine when the function ends, so the change and the rebuild
    // happen in one hold and processing cannot run between them with new parameters and old
    // effects. The rack is used unchecked: callers must already have found a block through
    // EffectBlockAt.
    struct Held {
        explicit Held(BEngine& engine) : engine(engine) { engine.LockProcessing(false); }
        ~Held() { engine.UnlockProcessing(); }
        BEngine& engine;
    } held(engine);
    edit();
    engine.GetRack()->UpdateOutputEffects(true, false, true, output, -1, true);
}

// The running convolution of a slot, null for another effect or none.
const BEffectIRC* ConvolutionAt(BEngine& engine, int32_t index, int32_t chainCode, int32_t slot)
{
    const BModuleSlot* instance = nullptr;
    if (index >= BBank::kProgramIndexCount) {
        BOutputConfiguration::OutputPartition* output = OutputOf(engine, index);
        // mainSlots is indexed directly here, so the slot range has to be checked first.
        if (output != nullptr && output->IsConfigured() && slot >= 0 && slot < BOutputConfiguration::kEffectSlots)
            instance = &output->mainSlots[slot];
    } else if (BProgram* program = engine.GetProgram(index)) {
        if (chainCode == effect_chain_code::kSend)
            instance = program->GetSendEffectInstance(slot);
        else if (BInsertBus* bus = BusOfChain(*program, chainCode))
            instance = bus->GetEffectInstance(slot);
    }
    // The cast gives null both for a slot without a running object and for an object of another
    // effect class, so callers need a single null test.
    return instance != nullptr ? dynamic_cast<const BEffectIRC*>(instance->object) : nullptr;
}

// The sample files of a folder, by name.
std::vector<std::filesystem::path> SampleFilesIn(const std::filesystem::path& folder)
{
    // The error_code overloads keep a missing or unreadable folder from throwing; it simply gives
    // an empty list.
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && IsSampleFile(BPath::FromFileSystemPath(it->path()), false))
            files.push_back(it->path());
    // Directory iteration has no defined order. Sorting gives each step to the next or previous
    // sample the same sequence to walk.
    std::sort(files.begin(), files.end());
    return files;
}

// The render's key for a chain code: -2 the send chain, -1 the insert chain,
// 20 the second chain, 0..15 a bus; group effects sit in chain -1.
int32_t CollectorChainOf(int32_t groupIndex, int32_t chainCode)
{
    // A group index wins over the chain code, so a group's effect is keyed with chain -1 and told
    // apart from the instrument's insert chain by its group number.
    if (groupIndex >= 0 || chainCode == effect_chain_code::kInsert)
        return -1;
    if (chainCode == effect_chain_code::kSend)
        return -2;
    if (chainCode >= code::kFirstBus && chainCode <= code::kLastBus)
        return chainCode - code::kFirstBus;
    // -3 marks a code that names no chain; the callers must test for it before they use the result
    // as a key.
    return chainCode == effect_chain_code::kSecond ? BInsertBus::kAuxBusIndex : -3;
}

// A new, unlinked collector of the class that fits the effect, or null for a type without meter
// data, which callers take as a refusal. The class chosen here must agree with the casts in the
// reading functions, or those read zero.
std::unique_ptr<BFXDataCollector> MakeCollector(int32_t type)
{
    switch (type) {
    case BParFX::kCompressor: return std::make_unique<BFXDataCollLegacyComp>();
    case BParFX::kLimiter: return std::make_unique<BFXDataCollLimiter>();
    case BParFX::kFBComp: return std::make_unique<BFXDataCollFBComp>();
    case BParFX::kSSLGBusComp: return std::make_unique<BFXDataCollBusComp>();
    case BParFX::kHilbertLimiter: return std::make_unique<BFXDataCollHilbertLimiter>();
    case BParFX::kTorquon: return std::make_unique<BFXDataCollTorquon>();
    case BParFX::kSendLevels: return std::make_unique<BFXDataCollSendLevels>();
    case BParFX::kSurroundPanner: return std::make_unique<BFXDataCollSurroundPanner>();
    default: return nullptr;
    }
}

// Compares addresses, not keys. It guards the insertions at the head of a list: linking a
// collector that is already in it would overwrite its link and could close the list into a loop.
bool IsLinked(const BFXDataCollector* list, const BFXDataCollector& collector)
{
    for (const BFXDataCollector* c = list; c != nullptr; c = c->link)
        if (c == &collector)
            return true;
    return false;
}

} // namespace effect_slot_helpers

namespace slot_helpers = effect_slot_helpers;

// Returns 0 when the path was stored and -1 when the slot is empty or cannot be found. The block
// is not required to be a convolution: any effect type takes the path, but only kIRC has the
// impulse response loaded.
int32_t SetEffectSamplePath(BEngine& engine, int32_t programIndex, const BPath& path, int32_t slot, int32_t chainCode)
{
    BParFX* block = slot_helpers::EffectBlockAt(engine, programIndex, chainCode, slot);
    if (block == nullptr || block->effectType == BParFX::kNone)
        return -1;
    if (programIndex >= BBank::kProgramIndexCount) {
        slot_helpers::EditOutputEffect(engine, programIndex - BBank::kProgramIndexCount,
                                       [&] { block->irc.SetImpulseResponse(path, false); });
        return 0;
    }
    BProgram* program = engine.GetProgram(programIndex);
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    // The flag is true only when the program has a source file and the sample's path can be
    // expressed relative to that file's folder. Outputs, handled above, pass false.
    block->irc.SetImpulseResponse(path, !program->sourceFile.IsEmpty() &&
                                            !BParFXIRC::RelativeToFolder(path, program->sourceFile.GetFolder()).IsEmpty());
    if (block->effectType == BParFX::kIRC)
        program->LoadImpulseResponse(block->irc);
    // Comes after the load and still under the edit lock, so the rebuilt effect finds the new
    // impulse response in place.
    slot_helpers::RecreateChainOf(*program, chainCode);
    return 0;
}

// Moves to the neighbouring sample file in the current sample's folder, wrapping at both ends.
// Nothing changes when the slot is empty, its path does not convert, or the folder lists no sample
// files.
void StepEffectSample(BEngine& engine, int32_t programIndex, bool next, int32_t slot, int32_t chainCode)
{
    const BParFX* block = slot_helpers::EffectBlockAt(engine, programIndex, chainCode, slot);
    std::filesystem::path current;
    if (block == nullptr || block->effectType == BParFX::kNone || !block->irc.impulseResponse.ToFileSystemPath(current))
        return;
    const std::vector<std::filesystem::path> files = slot_helpers::SampleFilesIn(current.parent_path());
    if (files.empty())
        return;
    const auto at = std::find(files.begin(), files.end(), current);
    const auto count = static_cast<int64_t>(files.size());
    int64_t index = 0;
    // The current file may have been moved or deleted since it was chosen; stepping then enters
    // the list at its first file going forward, or at its last going back.
    if (at == files.end())
        index = next ? 0 : count - 1;
    else
        index = ((at - files.begin()) + (next ? 1 : -1) + count) % count;
    // With a single file in the folder the step lands on the same one; returning here saves a
    // needless rebuild.
    if (files[size_t(index)] == current)
        return;
    SetEffectSamplePath(engine, programIndex, BPath::FromFileSystemPath(files[size_t(index)]), slot, chainCode);
}

int64_t GetImpulseWaveform(BEngine& engine, int32_t programIndex, float* minMax, int32_t columns, int32_t slot,
                           int32_t chainCode)
{
    // minMax holds two floats per column and is cleared before the lookup, so a slot without a
    // running convolution leaves a flat shape and not stale data. The cast widens the product so
    // that a large column count cannot overflow 32 bits.
    if (minMax != nullptr && columns > 0)
        std::fill(minMax, minMax + 2 * static_cast<int64_t>(columns), 0.0f);
    const BEffectIRC* effect = slot_helpers::ConvolutionAt(engine, programIndex, chainCode, slot);
    // -1 says that no convolution runs in the slot, which sets it apart from whatever ReadShape
    // reports for one that does.
    return effect != nullptr ? effect->ReadShape(minMax, columns) : -1;
}

// A failed build is tested before the shape, so it is reported as kFailed and not as kNone.
// ReadShape is called without a buffer, for its return value alone.
ImpulseStatus GetImpulseStatus(BEngine& engine, int32_t programIndex, int32_t slot, int32_t chainCode)
{
    const BEffectIRC* effect = slot_helpers::ConvolutionAt(engine, programIndex, chainCode, slot);
    if (effect == nullptr)
        return ImpulseStatus::kNone;
    if (effect->BuildFailed())
        return ImpulseStatus::kFailed;
    return effect->ReadShape(nullptr, 0) > 0 ? ImpulseStatus::kLoaded : ImpulseStatus::kNone;
}

// Returns -1 unless the slot holds a convolution, and 0 both for a stored envelope and for one
// that equals the present values. The array references fix the number of points at compile time,
// so the copies cannot run past either side.
int32_t SetImpulseEnvelope(BEngine& engine, int32_t programIndex, int32_t slot, int32_t chainCode,
                           const float (&positions)[kImpulseEnvelopePoints],
                           const float (&levelsDb)[kImpulseEnvelopePoints])
{
    BParFX* block = slot_helpers::EffectBlockAt(engine, programIndex, chainCode, slot);
    if (block == nullptr || block->effectType != BParFX::kIRC)
        return -1;
    BParFXIRC& irc = block->irc;
    // An exact comparison: an unchanged envelope costs neither a rebuild nor an undo step.
    if (std::equal(std::begin(positions), std::end(positions), irc.envelopePositions) &&
        std::equal(std::begin(levelsDb), std::end(levelsDb), irc.envelopeLevels))
        return 0;
    // Kept as a callable so that the program path and the output path can each run the same copy
    // inside their own lock.
    const auto store = [&] {
        std::copy(std::begin(positions), std::end(positions), irc.envelopePositions);
        std::copy(std::begin(levelsDb), std::end(levelsDb), irc.envelopeLevels);
    };
    if (programIndex >= BBank::kProgramIndexCount) {
        slot_helpers::EditOutputEffect(engine, programIndex - BBank::kProgramIndexCount, store);
        return 0;
    }
    BProgram* program = engine.GetProgram(programIndex);
    {
        BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
        store();
        slot_helpers::RecreateChainOf(*program, chainCode);
    }
    // Recorded after the scope above has released the edit lock, and only for programs; the output
    // path has already returned.
    engine.RecordUndoStep(programIndex, BEngineTypes::kUndoUnspecified, slot, chainCode);
    return 0;
}

// Whether the slot's surround panner is set up for a speaker count other than the channel count of
// the output its program plays through: 6 speakers on a 2-channel output is a mismatch. Anything
// that cannot be found, the output included, counts as no mismatch.
bool IsSurroundPannerMismatch(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t bus, int32_t slot,
                              int32_t chainCode)
{
    BProgram* program = engine.GetProgram(programIndex);
    if (program == nullptr)
        return false;
    const BParFX* block = nullptr;
    // The order of the cases decides the chain: a group index wins, then the second chain's code,
    // and after that only bus matters, with a negative value meaning the main bus. bus counts from
    // 0 here, unlike the chain codes, which start at 3.
    if (groupIndex >= 0) {
        const BGroup* group = program->GetGroup(groupIndex);
        block = group != nullptr ? group->insertEffects.Get(slot) : nullptr;
    } else if (chainCode == effect_chain_code::kSecond) {
        block = program->GetAuxBus().effects.Get(slot);
    } else if (bus < 0) {
        block = program->GetMainBus().effects.Get(slot);
    } else if (bus < BProgram::kBusCount) {
        block = program->buses[bus].effects.Get(slot);
    }
    if (block == nullptr || block->effectType != BParFX::kSurroundPanner)
        return false;
    const BBank* rack = engine.GetRack();
    const BProgramContainer* container = rack != nullptr ? rack->GetSlot(BBank::SlotOfProgram(programIndex)) : nullptr;
    const BOutputConfiguration::OutputPartition* output =
        container != nullptr ? rack->GetOutputConfiguration().GetPartition(container->outputIndex) : nullptr;
    return output != nullptr && block->surroundPanner.speakerCount != output->numChannels;
}

namespace effect_slot_helpers {

// The engine's own collector of the output effect's kind; null for a type
// without meter data.
BFXDataCollector* OutputCollectorOf(BOutputMeterCollectors& collectors, int32_t effectType)
{
    // Send levels and surround panner have a collector class in MakeCollector but no entry here,
    // as the output section holds neither effect.
    switch (effectType) {
    case BParFX::kCompressor: return &collectors.fxLegacyComp;
    case BParFX::kLimiter: return &collectors.fxLimiter;
    case BParFX::kFBComp: return &collectors.fxFBComp;
    case BParFX::kSSLGBusComp: return &collectors.fxBusComp;
    case BParFX::kHilbertLimiter: return &collectors.fxHilbertLimiter;
    case BParFX::kTorquon: return &collectors.fxTorquon;
    default: return nullptr;
    }
}

// An output's slot: one collector of each kind serves every output, so a
// request moves it to this output and slot.
BFXDataCollector* RequestOutputMeterData(BEngine& engine, int32_t index, int32_t slot)
{
    const BParFX* block = EffectBlockAt(engine, index, -1, slot);
    if (block == nullptr || slot < 0 || slot >= BOutputConfiguration::kEffectSlots)
        return nullptr;
    BOutputMeterCollectors& collectors = engine.GetRenderState().outputCollectors;
    BFXDataCollector* collector = OutputCollectorOf(collectors, block->effectType);
    if (collector == nullptr)
        return nullptr;
    engine.LockProcessing(false);
    // The collector may still be keyed to another output or slot. Its count belongs to that old
    // place, so it restarts at 0 before the new request is added. A later release from the old
    // place no longer matches the key and therefore leaves the new count alone.
    if (!collector->HasKey(index, -1, -1, slot, block->effectType))
        collector->useCount = 0;
    collector->instrument = index;
    collector->group = -1;
    collector->chain = -1;
    collector->position = slot;
    collector->kind = block->effectType;
    ++collector->useCount;
    // Moving the collector changes only its key; it stays linked from an earlier request and must
    // not be inserted twice.
    if (!IsLinked(collectors.fxEngineCollectors, *collector)) {
        collector->link = collectors.fxEngineCollectors;
        collectors.fxEngineCollectors = collector;
    }
    engine.UnlockProcessing();
    return collector;
}

} // namespace effect_slot_helpers

// Returns the collector for a slot's effect and counts one more user; each successful request
// should be matched by one ReleaseEffectMeterData with the same address and type. Null means there
// is no such slot or chain, or the effect has no meter data.
BFXDataCollector* RequestEffectMeterData(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t chainCode,
                                         int32_t slot)
{
    if (programIndex >= BBank::kProgramIndexCount)
        return slot_helpers::RequestOutputMeterData(engine, programIndex, slot);
    BProgram* program = engine.GetProgram(programIndex);
    if (program == nullptr)
        return nullptr;
    const BParFX* block = slot_helpers::GroupOrChainBlock(*program, groupIndex, chainCode, slot);
    const int32_t chain = slot_helpers::CollectorChainOf(groupIndex, chainCode);
    // Made before the edit lock is taken, and doubling as the test for whether this type can be
    // metered at all. If a collector with the same key already exists, this one is discarded on
    // return.
    std::unique_ptr<BFXDataCollector> made = block != nullptr ? slot_helpers::MakeCollector(block->effectType) : nullptr;
    if (made == nullptr || chain == -3)
        return nullptr;
    const int32_t kind = block->effectType;
    BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    BFXDataCollector* collector = FindDataCollector(engine, programIndex, groupIndex, chain, slot, kind, false);
    if (collector == nullptr) {
        made->instrument = programIndex;
        made->group = groupIndex;
        made->chain = chain;
        made->position = slot;
        made->kind = kind;
        // The raw pointer is taken before ownership moves to the program's fxDataCollectors. It
        // stays valid, because moving a unique_ptr does not move the object it owns.
        collector = made.get();
        program->fxDataCollectors.push_back(std::move(made));
    }
    ++collector->useCount;
    // A reference to the list head inside the program, so the assignment below really changes the
    // program's list and not a copy.
    BFXDataCollector*& list = program->fxCollectorLists[BFXDataCollector::ListOf(groupIndex, chain)];
    if (!slot_helpers::IsLinked(list, *collector)) {
        collector->link = list;
        list = collector;
    }
    return collector;
}

namespace effect_slot_helpers {

// The collector that meters the slot's effect, with the effect's type; null
// when nobody asked for one there. kind >= 0: the collector of that kind,
// whatever the slot holds now.
BFXDataCollector* MeterCollectorAt(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t chainCode,
                                   int32_t slot, int32_t& type, int32_t kind = -1)
{
    type = 0;
    if (programIndex >= BBank::kProgramIndexCount) {
        const BParFX* block = EffectBlockAt(engine, programIndex, -1, slot);
        if (block == nullptr && kind < 0)
            return nullptr;
        // A given kind wins over the block, so a release still finds its collector after the
        // effect has been replaced or removed and the block may be null.
        type = kind >= 0 ? kind : block->effectType;
        BFXDataCollector* collector = OutputCollectorOf(engine.GetRenderState().outputCollectors, type);
        // One collector per kind serves all outputs, so its existence proves nothing; only a
        // matching key shows that it currently meters this slot.
        return collector != nullptr && collector->HasKey(programIndex, -1, -1, slot, type) ? collector : nullptr;
    }
    BProgram* program = engine.GetProgram(programIndex);
    if (program == nullptr)
        return nullptr;
    const BParFX* block = GroupOrChainBlock(*program, groupIndex, chainCode, slot);
    const int32_t chain = CollectorChainOf(groupIndex, chainCode);
    if ((block == nullptr && kind < 0) || chain == -3)
        return nullptr;
    type = kind >= 0 ? kind : block->effectType;
    return FindDataCollector(engine, programIndex, groupIndex, chain, slot, type, false);
}

// A published reading; the audio thread flips the halves.
template <int N>
float PublishedReading(BFXDataCollector& collector, int32_t reading = 0)
{
    // N must be the number of readings the effect's collector class carries. A wrong N makes the
    // cast fail and gives 0, as does a reading outside 0..N-1.
    auto* readings = dynamic_cast<BFXDataCollFromFX<N>*>(&collector);
    if (readings == nullptr || reading < 0 || reading >= N)
        return 0.0f;
    // The low bit of the index picks the half to read, so the result is 0 or 1 whatever the
    // counter holds. The atomic_ref loads avoid a data race with the audio thread without taking a
    // lock.
    const int32_t half = std::atomic_ref<int32_t>(readings->publishIndex).load(std::memory_order_relaxed) & 1;
    return std::atomic_ref<float>(readings->values[half][reading]).load(std::memory_order_relaxed);
}

} // namespace effect_slot_helpers

float GetDynamicsReduction(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t chainCode, int32_t slot)
{
    int32_t type = 0;
    BFXDataCollector* collector =
        slot_helpers::MeterCollectorAt(engine, programIndex, groupIndex, chainCode, slot, type);
    if (collector == nullptr)
        return 0.0f;
    switch (type) {
    case BParFX::kLimiter:
        // Turns the limiter's reading into a linear reduction in which every 6 units down halve
        // the gain: a reading of 0 gives 1 - 1 = 0, and -6 gives 1 - 0.5 = 0.5. The other types
        // return their reading unconverted.
        return 1.0f - float(std::exp2(double(slot_helpers::PublishedReading<1>(*collector)) / 6.0));
    case BParFX::kCompressor:
    case BParFX::kFBComp:
    case BParFX::kSSLGBusComp:
    case BParFX::kHilbertLimiter:
        return slot_helpers::PublishedReading<1>(*collector);
    case BParFX::kTorquon:
        // This collector carries two readings: index 0, the default, is the reduction, and index 1
        // is the input level that GetTorquonInputLevel returns.
        return slot_helpers::PublishedReading<2>(*collector);
    default:
        return 0.0f;
    }
}

float GetTorquonInputLevel(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t chainCode, int32_t slot)
{
    int32_t type = 0;
    BFXDataCollector* collector =
        slot_helpers::MeterCollectorAt(engine, programIndex, groupIndex, chainCode, slot, type);
    return collector != nullptr && type == BParFX::kTorquon ? slot_helpers::PublishedReading<2>(*collector, 1) : 0.0f;
}

int32_t GetSurroundPannerLevels(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t chainCode,
                                int32_t slot, float* levels, int32_t count)
{
    int32_t type = 0;
    auto* panner = dynamic_cast<BFXDataCollSurroundPanner*>(
        slot_helpers::MeterCollectorAt(engine, programIndex, groupIndex, chainCode, slot, type));
    if (panner == nullptr || levels == nullptr)
        return 0;
    // Limits the count to the collector's own meters and turns a negative one into 0. The caller
    // learns from the return value how many levels were written; the rest of its array is
    // untouched.
    const int32_t filled = std::clamp(count, 0, static_cast<int32_t>(std::size(panner->meters)));
    for (int32_t i = 0; i < filled; ++i)
        levels[i] = panner->meters[i].ReadLevel();
    return filled;
}

int32_t GetSurroundSourcePositions(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t chainCode,
                                   int32_t slot, float (*xy)[2], int32_t count)
{
    int32_t type = 0;
    auto* panner = dynamic_cast<BFXDataCollSurroundPanner*>(
        slot_helpers::MeterCollectorAt(engine, programIndex, groupIndex, chainCode, slot, type));
    return panner != nullptr && xy != nullptr ? panner->ReadSourcePositions(xy, count) : 0;
}

// Takes the effect type that was requested, because the slot may hold something else by now. The
// collector stays linked and owned where it is; only its use count drops.
void ReleaseEffectMeterData(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t chainCode,
                            int32_t slot, int32_t effectType)
{
    // The render reads the use count to decide whom it feeds: the count
    // changes under the same guard as a request's.
    const bool output = programIndex >= BBank::kProgramIndexCount;
    if (output)
        engine.LockProcessing(false);
    {
        // Optional because an output is already guarded by LockProcessing and a negative index has
        // no program to lock. The inner scope ends before UnlockProcessing, so the lookup and the
        // count change are both covered.
        std::optional<BEngine::EditLock> lock;
        if (!output && programIndex >= 0)
            lock.emplace(engine, BBank::SlotOfProgram(programIndex));
        int32_t type = 0;
        if (BFXDataCollector* collector =
                slot_helpers::MeterCollectorAt(engine, programIndex, groupIndex, chainCode, slot, type, effectType);
            collector != nullptr && collector->useCount > 0)
            --collector->useCount;
    }
    if (output)
        engine.UnlockProcessing();
}

// Returns false and leaves levels as they were when the slot has no send-levels collector, which
// means the panel must request one first.
bool ReadSendLevelMeters(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t chainCode, int32_t slot,
                         float (&levels)[25])
{
    int32_t type = 0;
    auto* collector = dynamic_cast<BFXDataCollSendLevels*>(
        slot_helpers::MeterCollectorAt(engine, programIndex, groupIndex, chainCode, slot, type));
    if (collector == nullptr || type != BParFX::kSendLevels)
        return false;
    for (int32_t m = 0; m < 25; ++m)
        levels[m] = collector->meters[m].ReadLevel();
    return true;
}

// Covers the insert chain and the buses. The second chain is excluded here, while the send chain
// and unknown codes drop out because BusOfChain gives null for them.
bool EffectChainHasSidechain(BEngine& engine, int32_t programIndex, int32_t chainCode)
{
    BProgram* program = engine.GetProgram(programIndex);
    const BInsertBus* bus = program != nullptr && chainCode != effect_chain_code::kSecond
                                ? slot_helpers::BusOfChain(*program, chainCode)
                                : nullptr;
    if (bus == nullptr)
        return false;
    for (int32_t s = 0; s < BGroup::kInsertEffectSlots; ++s) {
        const BParFX* block = bus->effects.Get(s);
        int32_t switchId = 0;
        switch (block != nullptr ? block->effectType : BParFX::kNone) {
        case BParFX::kFBComp: switchId = ParameterId::fbcomp_option_568; break;
        case BParFX::kSSLGBusComp: switchId = ParameterId::dozevod_option_572; break;
        case BParFX::kHilbertLimiter: switchId = ParameterId::hilbertlimiter_option_627; break;
        case BParFX::kTorquon: switchId = ParameterId::torquon_option_632; break;
        // This continue belongs to the for loop, so an empty slot or an effect without a sidechain
        // switch moves on to the next slot and never reaches the parameter read below.
        default: continue;
        }
        BParameterCell on;
        engine.GetEngineParameter(&on, programIndex, switchId, kValuePlain, s, -1, chainCode);
        return on.GetInt() != 0;
    }
    return false;
}
