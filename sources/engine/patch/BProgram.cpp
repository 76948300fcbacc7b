/*
 * Builds, resets and tears down an instrument, and manages its groups, zones, buses and script
 * engines. The constructor wires the engine, pools and buses and then runs Reset, which the
 * destructor runs again to empty the program before its last pooled parts are freed. Groups and
 * zones are raw pointers owned by the program: the vectors hold only the pointers, while the
 * objects come from objectPool_ and must go back there. Script engines belong to the process-wide
 * engine pool instead. Additions return an index or -1, and look-ups answer null for an index
 * outside their range.
 */
#include "engine/patch/BProgram.h"

#include "engine/patch/BModelServices.h"
#include "engine/patch/BResourceMonitor.h"
#include "engine/units/BTimeStretchPool.h"
#include "engine/units/BUnitCreation.h"
#include "engine/parameters/EngineQueries.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BKeyZoneTable.h"
#include "engine/patch/BMidiObject.h"
#include "engine/patch/PoolArrays.h"
#include "engine/patch/BZone.h"
#include "formats/serialization/BSerError.h"
#include "memory/BPoolMem.h"
#include "memory/SampleMemory.h"
#include "script/BScriptParser.h"
#include "usagedata/UsageTimeTracker.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <utility>

namespace {

constexpr int32_t kAutomationCapacity = 16;

// Null without an engine, which makes the pool vectors use the heap. objectPool_ differs: without
// an engine it falls back to the process-wide pool.
BPoolMem* ownPoolOf(BModelServices* engine)
{
    return engine != nullptr ? engine->GetEnginePool() : nullptr;
}

// Groups and zones come from the engine's own pool, from the process-wide
// engine pool without an engine, and from the heap when neither exists. The
// pool is the program's for its whole life, so every object goes back to the
// pool that served it.
template <class T>
T* NewObject(BPoolMem* pool)
{
    // The heap path uses the non-throwing new, so running out of memory shows as null on both
    // paths. An exception from T's constructor still reaches the caller, after the block has been
    // returned.
    void* block = pool != nullptr ? pool->Alloc(sizeof(T), alignof(T) > 64 ? alignof(T) : 64)
                                  : ::operator new(sizeof(T), std::nothrow);
    if (block == nullptr)
        return nullptr;
    try {
        return new (block) T();
    } catch (...) {
        if (pool != nullptr)
            pool->Free(block);
        else
            ::operator delete(block);
        throw;
    }
}

// `pool` must be the one the object was created with, null meaning the heap. A null object is
// ignored, which lets the failure paths call this before anything was made.
template <class T>
void DeleteObject(BPoolMem* pool, T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    if (pool != nullptr)
        pool->Free(object);
    else
        ::operator delete(object);
}

} // namespace

// Member initialisers choose the pools first, since none of the vectors can change its pool later.
// The body then hands out the engine, attaches the buses and calls Reset, which needs both the
// lists and the buses in place.
BProgram::BProgram(BModelServices* engine, BUIHandOver* handOver)
    : keyboardModel(engine, this),
      snapshot_(this),
      zones_(ownPoolOf(engine)),
      groups_(ownPoolOf(engine)),
      handOver_(handOver),
      objectPool_(engine != nullptr ? engine->GetEnginePool() : GetGlobalEnginePool()),
      morphGroups_(ownPoolOf(engine)),
      morphMaps_(ownPoolOf(engine))
{
    SetEngine(engine);
    keyboardModel.ResetWithPool(ownPoolOf(engine));

    BPoolMem* enginePool = GetGlobalEnginePool();
    midiObject_ = {PoolNewMidiData(enginePool, 1, ownPoolOf(engine)),
                           MidiObjectDeleter{enginePool}};
    timeStretch_ = UnitCreation().makeTimeStretchPool(engine != nullptr ? engine->GetSampleRate() : 44100.0f,
                                                      engine != nullptr ? engine->GetProcessingThreadCount() : 1,
                                                      enginePool);
    // The list object sits in the process-wide pool while its elements use the engine's own.
    // pooledList_ stays null when there is no process-wide pool or it cannot serve the block.
    if (enginePool != nullptr) {
        if (void* block = enginePool->Alloc(sizeof(PooledList), alignof(PooledList) > 64 ? alignof(PooledList) : 64))
            pooledList_ = {new (block) PooledList(ownPoolOf(engine)), PooledListDeleter{enginePool}};
    }

    atomicCounter_.exchange(0);
    runIndexes_[0] = -1;
    runIndexes_[1] = -1;

    scriptSlots_.Reset();
    for (BPoolString& text : texts_)
        text.Assign("");

    automation_.SetAllocator(GetGlobalEnginePool());
    if (!automation_.IsAllocated())
        automation_.SetCapacity(kAutomationCapacity);

    mainBus.Attach(this, BInsertBus::kMainBusIndex);
    auxBus.Attach(this, BInsertBus::kAuxBusIndex);
    for (int32_t b = 0; b < kBusCount; ++b) {
        buses[b].Attach(this, b);
        // Bus b's output meters are row b of the instrument's level meters.
        buses[b].chain.meterIndex = b;
        // The bus keeps a pointer into this program's own meter array, so the program has to stay
        // at its address for as long as the bus uses it.
        buses[b].chain.peakMeters = levelMeters[b];
    }

    std::memset(displayedLevels, 0, sizeof displayedLevels);
    std::memset(displayedBusLevels, 0, sizeof displayedBusLevels);

    soundInfo_.soundName = kProductName;
    soundInfo_.deviceType = 1; // an instrument

    fileList_ = std::make_unique<std::vector<BPath>>();

    Reset();
    // Idle monitors hold no system watch; it starts only while the authoring tool is connected.
    resourceMonitor_ = std::make_unique<BResourceMonitor>(services_, services_ ? services_->GetDebuggingClient() : nullptr);
}

// The usage timer is closed first, under the id it was opened with. Reset rebuilds the key table
// even for empty lists, so the table is unpublished and freed only after it, to the pool groups
// and zones use.
BProgram::~BProgram()
{
    if (contentTimerOpen_)
        UsageTimeTracker::instance().trackContentTime(contentTimerId_, 0);
    Reset();
    BKeyZoneTable::Free(keyZoneTable_.Publish(nullptr), objectPool_);
    pooledList_.reset();
    midiObject_.reset();
    timeStretch_.reset();
}

void BProgram::StartContentTimer()
{
    // An installed library is registered under the instrument's library id,
    // so that id is the content number either way.
    if (contentTimerOpen_ && contentTimerId_ == libraryID)
        return;
    // With a timer open under 7 and libraryID now 9, the tracker receives (7, 0) and then (9, 1).
    // contentTimerId_ remembers the 7, because libraryID may already have changed by the time the
    // old timer is closed.
    UsageTimeTracker& tracker = UsageTimeTracker::instance();
    if (contentTimerOpen_)
        tracker.trackContentTime(contentTimerId_, 0);
    contentTimerId_ = libraryID;
    contentTimerOpen_ = true;
    tracker.trackContentTime(contentTimerId_, 1);
}

void BProgram::ContentTimerFollowsLibrary()
{
    if (contentTimerOpen_)
        StartContentTimer();
}

// Collects, per kit kind, whether a group needs it and the widest sample among those groups, then
// sizes the pool. With no such group everything is released. The kind constants index the
// two-element arrays directly, so they must stay 0 and 1.
void BProgram::UpdateTimeMachineResources()
{
    constexpr int32_t kKinds = 2;
    bool needed[kKinds] = {};
    int32_t widest[kKinds] = {};
    for (const BGroup* group : groups_) {
        if (group == nullptr || group->sourceMode.sourceMode != BParSrcMode::kDuvuDuzavudEvu)
            continue;
        const int32_t kind = group->sourceMode.hqMode ? BTimeStretchPool::kProKind : BTimeStretchPool::kEfficientKind;
        needed[kind] = true;
        widest[kind] = std::max(widest[kind], group->sampleChannelCount);
    }
    if (!needed[0] && !needed[1]) {
        timeStretch_->ReleaseAll();
        return;
    }
    // Mono kits for mono samples, stereo kits for everything else.
    int32_t channels = 1;
    // One channel count serves both kinds. Widths of 1 and 2 give 2; only when each needed kind
    // has width 1 does it stay 1. A width of 0, when no group reported channels, also counts as
    // stereo.
    for (int32_t kind = 0; kind < kKinds; ++kind)
        if (needed[kind])
            channels = std::max(channels, widest[kind] == 1 ? 1 : 2);
    if (!timeStretch_->IsReady() && !timeStretch_->Initialise(channels))
        return;
    // A kind no group needs is set to zero instances, even while the other kind stays in use.
    for (int32_t kind = 0; kind < kKinds; ++kind)
        timeStretch_->SetInstanceCount(kind, needed[kind] ? timeStretch_->GetVoiceCount(kind) : 0);
}

void BProgram::MidiObjectDeleter::operator()(BMidiObject* buffer) const
{
    BMidiObject::DestroyArray(pool, buffer, 1);
}

void BProgram::PooledListDeleter::operator()(PooledList* list) const
{
    list->~PooledList();
    if (pool != nullptr)
        pool->Free(list);
}

// Null means there was no pool or no block. An exception from the constructor is passed on after
// the block has gone back to the pool.
BProgram* BProgram::CreateInPool(BPoolMem* pool, BModelServices* engine, BUIHandOver* handOver)
{
    if (pool == nullptr)
        return nullptr;
    void* block = pool->Allocate(sizeof(BProgram));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, sizeof(BProgram));
    BProgram* program = nullptr;
    try {
        program = new (block) BProgram(engine, handOver);
    } catch (...) {
        pool->Free(block);
        throw;
    }
    // Set after construction, because the member's own initialiser makes it null. DestroyInPool
    // depends on it to find the pool.
    program->homePool_ = pool;
    return program;
}

void BProgram::DestroyInPool(BProgram* program)
{
    if (program == nullptr)
        return;
    // Read before the destructor runs, since the member is gone afterwards.
    BPoolMem* pool = program->homePool_;
    program->~BProgram();
    if (pool != nullptr)
        pool->Free(program);
}

void BProgram::SetEngine(BModelServices* engine)
{
    BEngineObj::SetEngine(engine);
    mainBus.SetEngine(engine);
    auxBus.SetEngine(engine);
    for (BInsertBus& bus : buses)
        bus.SetEngine(engine);
}

// Serves the constructor, the destructor and any later reuse. It leaves programIndex_ alone, so a
// placed instrument keeps its rack position, and it does not touch edit choices such as
// busLinkFlag and selectedBus.
void BProgram::Reset()
{
    DestroyGroupsAndZones();
    // The keys belong to the instrument's scripts, which go with it.
    pgsStorage.Clear();
    // The layers list zones, and the maps list layers, that are gone now.
    morphMaps_.clear();
    morphGroups_.clear();

    name.clear();
    modified = 0;
    selectedZoneIndex = -1;
    transpose = 0;
    lowVelocity = 1;
    highVelocity = 127;
    lowKey = 0;
    highKey = 127;
    defaultKeyKeySwitch = -1;
    groupSolo = 0;
    cc64Mode = 0;
    autoLoadMode = 1;
    useStdCC_7_10 = 1;
    useStdCC_120_123 = 1;
    dfdChannelPreloadSize = 61440;
    numBytesSamplesTotal = 0.0;
    libraryID = 0;
    zurIconIdx = 28;
    instrumentZur1 = 0;
    instrumentZur2 = 0;
    instrumentZur3 = 0;
    refreshFlags[0].exchange(1);
    refreshFlags[1].exchange(1);

    // Record 0 limits the whole instrument, records 1..128 the voice groups.
    for (BVoiceLimit& limit : voiceLimits_)
        limit.SetDefaults(kGroupVoiceLimit);
    // Overrides what the loop gave record 0: the instrument as a whole gets 32 voices and its own
    // name, while records 1 to 128 keep a limit of 1.
    voiceLimits_[0].SetDefaults(kInstrumentVoiceLimit, kInstrumentVoiceLimitName);

    // The engines go before the slots they were made for are emptied.
    ReleaseScriptEngines();
    scriptSlots_.Reset();
    conditionList_.clear();
    systemScripts_ = {};
    perfViewMask_ = 0;
    SetInstrumentIconShown(true);
    persistenceChangedScripts_ = 0;
    for (BInsertBus& bus : buses)
        bus.Reset();
    mainBus.Reset();
    auxBus.Reset();

    masterZoneIdx = -1;
    perfViewScriptIdx = -1;
    automationIdOffset = 0;
    previousAutomationIdOffset = 0;
    // The library id in memory is always in coded form; a file read later
    // brings its own flags.
    loadingFlags = 0x20u;
    libraryProductId = 0;
    libraryFilePath.Clear();
    programFile.Clear();
    sourceFile.Clear();
    wallpaperFile.Clear();
    snapshotFolderName.clear();
    currentSnapshotName.clear();
    displayPath.Clear();
    iconPath.Clear();
    persistedAutomation_.clear();
    nextZoneId_ = 0;

    volume = GetParameterDefault(ParameterId::volume);
    pan = 0.0f;
    tune = 1.0f;
    channelMask = 0;
    busUseTable = 0;
    busSolo = 0;
    soloedBus.store(-1, std::memory_order_relaxed);

    for (auto& row : levelMeters)
        for (BLevelMeter& meter : row)
            meter.Clear();
    for (BLevelMeter& meter : busMeters)
        meter.Clear();
    std::memset(displayedLevels, 0, sizeof displayedLevels);
    std::memset(displayedBusLevels, 0, sizeof displayedBusLevels);
    meteredChannels = 0;
    rowMask = 0;
}

void BProgram::DestroyGroupsAndZones()
{
    // Zones first: they name their groups by index.
    while (!zones_.empty()) {
        // The pointer leaves the list before its object is destroyed, so the list never holds a
        // pointer to a dead zone. Groups below follow the same order.
        BZone* zone = zones_.back();
        zones_.pop_back();
        DeleteObject(objectPool_, zone);
    }
    while (!groups_.empty()) {
        BGroup* group = groups_.back();
        groups_.pop_back();
        DeleteObject(objectPool_, group);
    }
    // Comes last so that the new table is built from the emptied lists and names none of the zones
    // just destroyed.
    RebuildKeyZoneTable();
}

// Frees the object only. Taking it out of zones_ and correcting counts and indexes is up to the
// caller; DestroyGroup works the same way for groups_.
void BProgram::DestroyZone(BZone* zone)
{
    DeleteObject(objectPool_, zone);
}

void BProgram::DestroyGroup(BGroup* group)
{
    DeleteObject(objectPool_, group);
}

void BProgram::ReleaseScriptEngines()
{
    // Nothing the engine holds may lead into a script that goes now.
    bool any = false;
    for (BScriptParser* scriptEngine : scriptEngines_)
        any = any || scriptEngine != nullptr;
    // Done while the engines still exist. A program that is not placed (index -1) or has no script
    // engine skips the call.
    if (any && services_ != nullptr && programIndex_ >= 0)
        services_->RemoveScriptEntries(programIndex_, -1);
    // A present engine lives in the process-wide engine pool.
    for (BScriptParser*& scriptEngine : scriptEngines_) {
        if (scriptEngine == nullptr)
            continue;
        // The slot is cleared before the destructor runs, so GetScriptEngine answers null for it
        // from then on.
        BScriptParser* released = scriptEngine;
        scriptEngine = nullptr;
        released->~BScriptParser();
        if (BPoolMem* pool = GetGlobalEnginePool())
            pool->Free(released);
    }
    FreeScriptGroupArrays();
}

BGroup* BProgram::GetGroup(int32_t index) const
{
    return index >= 0 && index < GetGroupCount() ? groups_[static_cast<size_t>(index)] : nullptr;
}

BZone* BProgram::GetZone(int32_t index) const
{
    return index >= 0 && index < GetZoneCount() ? zones_[static_cast<size_t>(index)] : nullptr;
}

int32_t BProgram::AddGroup()
{
    if (GetGroupCount() >= kMaxGroups)
        return -1;
    // Declared outside the try so that the handler can free a group that was built but could not
    // be added to the list. It is still null if creation itself threw.
    BGroup* group = nullptr;
    try {
        group = NewObject<BGroup>(objectPool_);
        if (group == nullptr)
            return -1;
        group->SetEngine(services_);
        group->SetOwner(this);
        group->name = "empty group";
        // Heard at once: with every matrix cleared its voices reach no output.
        group->ResetOutputRouting();
        groups_.push_back(group);
    } catch (const std::bad_alloc&) {
        DeleteObject(objectPool_, group);
        return -1;
    }
    return GetGroupCount() - 1;
}

bool BProgram::RemoveEmptyGroup(int32_t groupIndex)
{
    if (GetGroup(groupIndex) == nullptr || GetGroupCount() <= 1)
        return false;
    // Looks at the zones themselves rather than the group's zoneCount, because DeleteGroup would
    // destroy any zone still in the group.
    for (const BZone* zone : zones_)
        if (zone->groupIndex == groupIndex)
            return false;
    return DeleteGroup(groupIndex);
}

// The zone is put in the list before any count or index changes, so running out of memory leaves
// no bookkeeping to undo. Neither RebuildKeyZoneTable nor AssignZoneId is called here.
int32_t BProgram::AddZone(int32_t groupIndex)
{
    BGroup* group = GetGroup(groupIndex);
    if (group == nullptr || GetZoneCount() >= kMaxZones)
        return -1;
    BZone* zone = nullptr;
    try {
        // From the program's pool as every pooled zone array is made.
        zone = objectPool_ != nullptr ? PoolNewZones(objectPool_, 1) : NewObject<BZone>(nullptr);
        if (zone == nullptr)
            return -1;
        zones_.push_back(zone);
    } catch (const std::bad_alloc&) {
        DeleteObject(objectPool_, zone);
        return -1;
    }
    const int32_t index = GetZoneCount() - 1;
    zone->SetEngine(services_);
    zone->groupIndex = groupIndex;
    // In an empty program the first zone added to group 0 gets index 0 and becomes both that
    // group's current zone and the selected zone. A second one changes only the count.
    if (group->zoneCount == 0) {
        zone->currentZoneFlag = 1;
        group->currentZoneIndex = index;
    }
    ++group->zoneCount;
    if (selectedZoneIndex < 0) {
        selectedZoneIndex = index;
        zone->selected = 1;
    }
    return index;
}

BZone* BProgram::LookUpZone(const BModelServices* engine, int32_t programIndex, int32_t zoneIndex)
{
    if (engine == nullptr)
        return nullptr;
    const BProgram* program = engine->GetProgram(programIndex);
    return program != nullptr ? program->GetZone(zoneIndex) : nullptr;
}

BInsertBus* BProgram::GetBus(int32_t busIndex)
{
    if (busIndex == BInsertBus::kMainBusIndex)
        return &mainBus;
    if (busIndex == BInsertBus::kAuxBusIndex)
        return &auxBus;
    return busIndex >= 0 && busIndex < kBusCount ? &buses[busIndex] : nullptr;
}

void BProgram::ForEachTargetBus(const std::function<void(BInsertBus&)>& visit)
{
    // Checked up front, so an empty function throws even when no bus would have been visited.
    if (!visit)
        throw std::bad_function_call();
    if (busLinkFlag != 0) {
        for (BInsertBus& bus : buses)
            visit(bus);
        return;
    }
    if (selectedBus >= 0 && selectedBus < kBusCount)
        visit(buses[selectedBus]);
}

BScriptParser* BProgram::ExchangeScriptEngine(int32_t slot, BScriptParser* engine)
{
    // A slot out of range hands the caller's own engine back, so in every case the caller owns
    // what is returned. The slot itself accepts null, which empties it.
    if (slot < 0 || slot >= kScriptSlots)
        return engine;
    BScriptParser* previous = scriptEngines_[slot];
    scriptEngines_[slot] = engine;
    return previous;
}

void BProgram::SetInstrumentSlot(int32_t programIndex)
{
    // Needs the old index, so it runs before programIndex_ is overwritten. It is skipped when
    // either index is negative or both are equal; the script engines are told their owner in every
    // case.
    if (services_ != nullptr && programIndex_ >= 0 && programIndex >= 0 && programIndex != programIndex_)
        services_->MoveScriptWaits(programIndex_, programIndex);
    programIndex_ = programIndex;
    for (int32_t slot = 0; slot < kScriptSlots; ++slot)
        if (scriptEngines_[slot] != nullptr)
            scriptEngines_[slot]->SetOwner(programIndex, slot);
}

BScriptParser* BProgram::GetScriptEngine(int32_t slot) const
{
    return slot >= 0 && slot < kScriptSlots ? scriptEngines_[slot] : nullptr;
}

BResourceMonitor* BProgram::GetResourceMonitor()
{
    return resourceMonitor_.get();
}

BVoiceLimit* BProgram::FindVoiceLimit(int32_t index)
{
    // Null outside 0 to 128, unlike GetVoiceLimit, which falls back to the instrument's record 0.
    return index >= 0 && index < kVoiceLimitCount ? &voiceLimits_[index] : nullptr;
}

void BProgram::ResolveGroupOutputs(int32_t groupIndex)
{
    const BBank* rack = services_ != nullptr ? services_->GetRack() : nullptr;
    if (legacyOutput >= 0)
        return;
    constexpr int32_t kStereoNumbers = 64;
    for (int32_t g = 0; g < GetGroupCount(); ++g) {
        BGroup* group = GetGroup(g);
        if (group == nullptr || (groupIndex >= 0 && g != groupIndex))
            continue;
        // The number becomes a key with 2 or 1 in the upper half and an index in the lower 16
        // bits: 5 gives 0x20005, 70 gives 0x10006. The clamp turns negative references into 0 and
        // keeps the index from spilling into the upper half.
        const int32_t number = std::clamp(group->outputReference, 0, kStereoNumbers + 0xFFFF);
        const uint32_t key = number < kStereoNumbers ? (2u << 16) | uint32_t(number)
                                                     : (1u << 16) | uint32_t(number - kStereoNumbers);
        // Without an engine or a rack the group is marked as resolved to no output.
        group->resolvedOutputIndex = rack != nullptr ? FindSlotByIdAndOccurrence(*rack, key, -1) : -1;
    }
}

// The pointer leads into this program, so a caller can read or write the flag through it only
// while the program exists.
uint8_t* BProgram::SectionFlag(int32_t kind)
{
    switch (kind) {
    case 1: return &busSectionFlag;
    case 2: return &ifxVisible;
    case 3: return &sfxVisible;
    case 4: return &mainSectionFlag;
    case 5: return &modVisible;
    default: return nullptr;
    }
}
