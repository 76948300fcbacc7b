#pragma once
// What loading and saving ask of the engine: the services a read program is
// built with, the finishing of a load, the scripts' and automation's upkeep
// around a save, and the output configuration files. UI or loader thread.

#include <cstdint>
#include <mutex>

class BAudioTaskQueue;
class BEngine;
class BModelServices;
class BPath;
class BProgram;
class BSampleInfo;
class BZone;
struct BUIHandOver;

class BStorageOperations {
public:
    // What the model's objects of this engine are built with.
    virtual BModelServices& GetModelServices() = 0;
    virtual BUIHandOver& GetHandOver() = 0;
    // Post-load finishing. 0.
    virtual int32_t FinishLoad(int32_t slotIndex, bool isBank, int32_t groupIndex, bool refreshUi) = 0;
    virtual void OnGroupCountChanged(BProgram& program) = 0;
    // The host hears of changed controller pages (a stand-alone engine tells nobody).
    virtual void PublishControllerPages(bool flagA, bool flagB) = 0;
    // The rate the engine renders at (below 10 Hz: 44.1 kHz); the default multi needs one.
    virtual void SetSampleRate(float rate) = 0;
    virtual int32_t UpdateSlotWithProgress(int32_t programIndex, int32_t groupIndex, bool selectedGroups,
                                           bool direct) = 0;
    // A multi script and its slot are read whole, never while a refresh
    // recompiles them.
    virtual std::unique_lock<std::recursive_mutex> LockMultiScripts() = 0;
    virtual void RemoveScriptSlotAutomation(int32_t programIndex, int32_t scriptSlot, bool keepValid) = 0;
    // A script slot of -1 means every script of the instrument (-1: the multi).
    virtual void RemoveScriptEntries(int32_t instrumentSlot, int32_t scriptSlot) = 0;
    // The instrument's convolution effects that load `from` load `to` from
    // their next build on (a collected copy); program index 8192, the multi,
    // means the output section's. Nothing for other indexes.
    virtual void ReplaceImpulsePath(int32_t programIndex, const BPath& from, const BPath& to) = 0;
    virtual void LoadDefaultOutputConfiguration(bool applyToInstruments) = 0;
    virtual bool LoadOutputConfiguration(const BPath& path, bool applyToInstruments) = 0;
    // The output section's load of a preset file: a missing file says so and
    // changes nothing; one that does not read rewinds the section to the
    // default and says that. The instruments follow the new section. Shows
    // its message after the engine runs again.
    virtual bool LoadOutputConfigurationFile(const BPath& path) = 0;
    virtual bool SaveOutputConfiguration(const BPath& path) = 0;

protected:
    ~BStorageOperations() = default;
};

// A ZoneSampleResult; a failed load leaves the zone's previous sample.
int32_t LoadZoneSample(BEngine* engine, BProgram* program, BZone& zone, const BPath& samplePath, bool purged,
                       bool keepLoops, const BSampleInfo* knownInfo, BAudioTaskQueue* taskQueue, bool ask);
