#pragma once
// A structure of modules: four intrusive lists (normal, input-pin,
// output-pin and internal modules), the events of inserting, removing and
// connecting them, clearing and reattaching. Structures nest through the
// modules that own them; the root belongs to a host, which supplies the undo
// stack, the finalizer and the structure registry. Thread of the root.

#include "dsp/structure/core/Module.h"
#include "dsp/structure/core/PortIndexMap.h"
#include "dsp/structure/events/Publisher.h"
#include "dsp/structure/pool/SharedStringPool.h"

#include "gp/IntrusiveList.h"

#include <cstdint>
#include <map>

namespace OV::SD {

class FinalizationBatch;
class QuickBusBase;
class UndoStack;

// Structure event codes (1000 and 1001 bracket a clear).
enum StructureEvent : uint32_t {
    kClearEnded = 1000,
    kClearBegins = 1001,
    kModuleInserting4000 = 4000,
    kModuleInserted4001 = 4001,
    kModuleRemoving4002 = 4002,
    kModuleRemoved4003 = 4003,
    kConnecting = 4004,
    kConnected = 4005,
    kDisconnecting = 4006,
    kDisconnected = 4007,
    kQuickBusAnnounced = 4014,
    kQuickBusWithdrawn = 4015,
    kQuickBusNamed = 4018,
    kQuickBusesRenumbered = 4019,
    kQuickConstantChanged = 4020,
    kSolidFlagChanged = 4021,
};

// Owner notices of pin modules.
enum PinModuleNotice : int32_t {
    kInputPinInserting = 0,
    kInputPinInserted = 1,
    kInputPinRemoving = 2,
    kInputPinRemoved = 3,
    kOutputPinInserting = 14,
    kOutputPinInserted = 15,
    kOutputPinRemoving = 16,
    kOutputPinRemoved = 17,
};

// A module that owns an inner structure.
class StructureOwner {
public:
    virtual bool isOwnerInserted() const = 0;
    virtual ~StructureOwner() = default;
    virtual const PropertyTemplateSet* innerTemplateSet() = 0;
    virtual PropertiesImplementor& ownerProperties() = 0;
    virtual void onPinModuleEvent(int32_t code, Module* pinModule) = 0;
};

// The root's finalizer: the batch every change brackets, the shared names.
class Finalizer {
public:
    virtual FinalizationBatch* finalizationBatch() = 0;
    // The names of scoped buses.
    virtual SharedStringPool& stringPool() = 0;
    virtual SharedStringPool& fiberNamePool() = 0;

protected:
    ~Finalizer() = default;
};

// The part of a host's registry the model uses: one positive number per
// structure, each held by at most one.
class StructureRegistry {
public:
    int32_t numberOf(const Structure* structure) const;
    std::map<const Structure*, int32_t> numbers;
};

// 0 or below removes the structure's number; a number another structure
// holds changes nothing.
void setStructureNumber(StructureRegistry* registry, const Structure* structure, int32_t number);

// The payload subjects of the connection events. Each holds a reference on
// the internal modules it names while it exists.
struct PinEnd {
    PinEnd(Module* module, uint32_t pinId);
    Module* module;
    uint32_t pinId;
    InternalReference hold;
};

struct ConnectionValue {
    ConnectionValue(Structure* structure, Module* destination, Module* source, uint32_t inputPinId,
                    uint32_t outputPinId);
    Structure* structure;
    Module* destination;
    Module* source;
    uint32_t inputPinId;
    uint32_t outputPinId;
    InternalReference holdDestination;
    InternalReference holdSource;
};

class Structure : public Publisher {
public:
    explicit Structure(Module* ownerModule) : ownerModule_(ownerModule) {}
    // Derived structures empty themselves first (destroyContents).
    ~Structure() override = default;

    virtual bool isModuleTypeAvailable(int32_t) const { return false; }
    virtual int32_t structureKind() const = 0;
    virtual UndoStack* undoStack() = 0;
    virtual StructureRegistry* structureRegistry() = 0;
    virtual Finalizer* finalizer() = 0;
    virtual int64_t memoryFootprint() const = 0;
    virtual int32_t fpPrecision() const = 0;
    virtual StructureOwner* ownerInterface() = 0;
    virtual bool isSolid() const = 0;
    virtual bool acceptsBundleRole(int32_t role) const = 0;
    // Whether the owner module is inserted; the root answers for itself.
    virtual bool isOwnerInserted();
    int64_t modulesMemoryFootprint() const;

    Module* ownerModule() const { return ownerModule_; }
    Structure& root();
    // The root finalizer's batch while the owner is inserted, else none.
    FinalizationBatch* ownerBatch();
    // The root's undo stack when an edit here may leave a command now.
    UndoStack* recordingStack();

    // All modules: normal, input-pin, output-pin, internal, each in order.
    Module* nextModule(const Module* module) const;
    const GP::IntrusiveList<Module>& normalModules() const { return normal_; }
    const GP::IntrusiveList<Module>& inputPinModules() const { return inputPins_; }
    const GP::IntrusiveList<Module>& outputPinModules() const { return outputPins_; }
    const GP::IntrusiveList<Module>& internalModules() const { return internal_; }

    void linkModule(Module* module, bool recordUndo, bool before, Module* neighbour);
    // Answers the module's former successor.
    Module* unlinkModule(Module* module, bool recordUndo);
    void removeModule(Module* module, bool deleteIt, bool recordUndo, bool disconnectFirst, bool keepTentative);
    // Empties the structure, deleting its modules or keeping them for reattach.
    void clear(bool deleteModules);
    void reattach();

    void notifyConnection(bool asConnection, uint32_t code, Module* destination, uint32_t inputPinId,
                          Module* source, uint32_t outputPinId, uint32_t flag);
    void disconnectAllFrom(Module* module, bool recordUndo);
    // Event 4020 naming a quick constant that changed, while it is inserted.
    void notifyQuickConstantChanged(Module* constant);
    // A quick-bus event (4014, 4015, 4018) about the bus, held while delivered.
    void notifyQuickBus(uint32_t code, Module* bus);
    void notifyQuickBusesRenumbered();
    void disconnectAllFromPin(Module* source, uint32_t outputPinId);

    bool isBeingWalkedOrLocked() const { return isBeingWalked() || lockCount > 0; }
    // The indices the inserted pins of list kind 1 (inputs) or 2 hold.
    PortIndexMap& portIndices(int32_t listKind) { return portIndices_[listKind == 1 ? 0 : 1]; }

    int32_t lockCount = 0;
    int32_t heldInternalCount = 0;
    // The ungrouped quick buses and the masters of groups, in order of entry.
    GP::IntrusiveList<QuickBusBase> quickBusRegistry;

protected:
    // The destruction of a structure that owns its modules: its number goes,
    // the pin and normal modules are deleted, then the internal ones.
    void destroyContents();

private:
    GP::IntrusiveList<Module>& listOf(const Module* module);
    void sendModuleEvent(uint32_t code, Module* module);
    void tellOwner(Module* module, int32_t inputCode, int32_t outputCode);
    void disconnectAllInputs(const GP::IntrusiveList<Module>& list, bool keepTentative);

    GP::IntrusiveList<Module> normal_;
    GP::IntrusiveList<Module> inputPins_;
    GP::IntrusiveList<Module> outputPins_;
    GP::IntrusiveList<Module> internal_;
    // Internal modules clear (false) kept for reattach.
    GP::IntrusiveList<Module> retainedInternal_;
    PortIndexMap portIndices_[2];
    Module* ownerModule_;
};

} // namespace OV::SD
