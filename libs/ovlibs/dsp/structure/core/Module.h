#pragma once
// The module base: a publisher of module events, a property interface, an
// element of its structure's lists and the keeper of its inputs' connection
// records. Concrete classes override the pin and property queries.
// Thread of the root structure.

#include "dsp/structure/core/InputRecord.h"
#include "dsp/structure/core/PortType.h"
#include "dsp/structure/properties/PropertiesImplementor.h"

#include "gp/IntrusiveList.h"

#include <cstdint>

namespace OV::SD {

class Structure;
class InternalNormalModule;

// Module event codes.
enum ModuleEvent : uint32_t {
    kModuleRemoved = 1000,
    kModuleRemoving = 1001,
    kModuleInserted = 1003,
    kModuleInserting = 1004,
    kInputAdding = 7002,
    kInputAdded = 7003,
    kInputRemoving = 7004,
    kInputRemoved = 7005,
    kOutputAdding = 7006,
    kOutputAdded = 7007,
    kOutputRemoving = 7008,
    kOutputRemoved = 7009,
    kInputNameChanging = 7010,
    kInputNameChanged = 7011,
    kOutputNameChanging = 7012,
    kOutputNameChanged = 7013,
    kInputChanging = 7014,
    kInputChanged = 7015,
    kOutputChanging = 7016,
    kOutputChanged = 7017,
    kPinTypesChanging = 7020,
    kPinTypesChanged = 7021,
    kIconChanged = 7023,
    kLookChanged = 7024,
    kAlignmentChanged = 7025,
    kSolidChanged = 7026,
};

// Shared data the modules of a tree hand to a host's walk.
class DataCollector {
public:
    virtual void add(CountedObject* data) = 0;

protected:
    ~DataCollector() = default;
};

// One live input as firstLiveInput reports it.
struct LiveInput {
    Module* destination = nullptr;
    Module* source = nullptr;
    uint32_t inputPinId = 0;
    uint32_t outputPinId = 0;
};

class Module : public Publisher, public PropertiesImplementor, public GP::DETAIL::ListItemImpl<Module> {
public:
    explicit Module(Structure* structure) : structure_(structure) {}
    // Must not be inserted: deleting does not unlink.
    ~Module() override = default;

    Structure* structure() const { return structure_; }
    uintptr_t userData = 0; // the client's

    virtual bool ownsStructure() const { return false; }
    virtual Structure* innerStructure() const { return nullptr; }
    // Owned by the factory; null until it is initialised.
    virtual const char* typeName() const = 0;
    // Into a buffer of kNameBuffer bytes; "" while the type has no name.
    virtual void copyTypeName(char* buffer) const;
    virtual void copyName(char* buffer) const { copyTypeName(buffer); }
    // 0 normal, 1 input-pin module, 2 output-pin module.
    virtual int32_t listKind() const = 0;
    virtual bool hasDefaultInput() const { return false; }
    virtual int32_t typeId() const = 0;
    // Clears both; answers the icon number when the module has one.
    virtual bool queryExtension(CountedObject** outPicture, int32_t* outIconNumber);
    virtual int32_t scopeDirection() const { return 0; }
    virtual int32_t guiLook() const { return 1; }
    virtual int32_t pinAlignment() const { return 2; }
    virtual int64_t secondExtraSize() const { return 0; }
    virtual int64_t extraSize() const { return 0; }
    virtual void collectData(DataCollector& collector);
    // ORs the mode's two bits into the record; clears none.
    virtual void setInputEventMode(uint32_t pinId, int32_t mode, bool inside);
    virtual void clearInputEventModes();
    // Direction 1 distribution, -1 reception; hasState -1, 0 or 1.
    virtual bool getScopeInfo(int32_t& /*direction*/, int32_t& /*hasState*/, int32_t& /*state*/) { return false; }
    virtual void clearTexts() {}
    virtual bool isInternal() const { return false; }
    // 1 ordinary, 2 quick provider, 3 bus sender, 4 quick bus.
    virtual int32_t connectionRole() const { return 1; }
    virtual const char* description() const;
    virtual const char* inputHelp(uint32_t) const { return ""; }
    virtual const char* outputHelp(uint32_t) const { return ""; }
    virtual int64_t objectSize() const = 0;
    virtual InputRecord* inputRecord(uint32_t) { return nullptr; }
    virtual int32_t inputCount() const { return 0; }
    virtual void inputName(uint32_t, char*) const {}
    virtual PortType inputType(uint32_t) const { return {}; }
    virtual PinInfo inputPinInfo(int32_t) const { return {}; }
    virtual bool hasInput(uint32_t pinId) const { return findInput(pinId) >= 0; }
    virtual int32_t findInput(uint32_t pinId) const;
    virtual int32_t outputCount() const { return 0; }
    virtual void outputName(uint32_t, char*) const {}
    virtual PortType outputType(uint32_t) const { return {}; }
    virtual PinInfo outputPinInfo(int32_t) const { return {}; }
    virtual int32_t findOutput(uint32_t pinId) const;
    virtual bool hasOutput(uint32_t pinId) const { return findOutput(pinId) >= 0; }
    virtual bool moduleQuery() { return false; }
    virtual bool inputPinQuery(uint32_t) { return false; }
    virtual bool outputPinQuery(uint32_t) { return false; }
    // After insert set the flag and before it links; after remove unlinked.
    virtual void onInsertionChanged() {}
    // Before insert changes anything.
    virtual bool canInsert() { return true; }
    virtual int32_t iconResourceId() const { return 0; }
    virtual void attachUser(Module*, bool) {}
    virtual void detachUser(Module*, bool) {}
    virtual void attachFeeder(Module*, bool) {}
    virtual void detachFeeder(Module*, bool) {}

    // The property interface.
    FinalizationBatch* finalizationBatch() override;
    bool isInserted() const override { return (flags_ & kInsertedFlag) != 0; }
    UndoStack* undoStack() override;
    void copyObjectName(const PropertyTemplateSet* set, char* buffer) override;
    void copyObjectTypeName(const PropertyTemplateSet* set, char* buffer) override;
    const char* textValue(const PropertyRef& ref) override;
    uint32_t propertyFlags(const PropertyRef& ref) override;

    // Into the structure, before `neighbour` when `before` is set, else at
    // the end of its list. False, nothing changed, when refused.
    bool insert(bool recordUndo, bool before, Module* neighbour);
    bool remove(bool recordUndo);

    // Connects the input to the source's output pin; with `materialize` a
    // tentative record turns live. False, nothing changed, when refused.
    bool connect(uint32_t inputPinId, Module* source, uint32_t outputPinId, bool recordUndo, bool materialize,
                 uint32_t flagWord);
    // Removes the record's live connection, or keeps it tentative.
    bool disconnect(uint32_t inputPinId, InputRecord& record, bool recordUndo, bool keepTentative);
    // Every live input, last to first, without undo.
    void disconnectInputs(bool keepTentative);
    void reviveTentativeInputs();
    // The first live input in pin order. An internal module takes a
    // reference on itself in every case, which the caller releases.
    bool firstLiveInput(LiveInput& out, int32_t& outIndex);
    // Being notified, or standing in (or owning) a structure being walked or locked.
    bool isBusy() const;

    // Delivers a pin event (7002 to 7017) with the pin id; after 7004 the
    // input's live connection goes, after 7008 every connection from the output.
    void notifyPinEvent(uint32_t code, uint32_t pinId);
    void notifyInputAdded(uint32_t pinId) { notifyPinEvent(kInputAdding, pinId); }
    void notifyInputRemoved(uint32_t pinId) { notifyPinEvent(kInputRemoving, pinId); }
    // A module event with no pin: `payload` null or all zero as the code asks.
    void notifyModuleEvent(uint32_t code, const EventRecord* payload = nullptr);

    // The internal module behind a module, or null.
    static InternalNormalModule* internalOf(Module* module);

protected:
    static constexpr uint8_t kInsertedFlag = 1;
    Sender sender() const override { return {isInternal() ? nullptr : this}; }
    // For a destructor: lets go of a reference the record holds, resetting it.
    static void releaseHeldSource(InputRecord& record);

    uint8_t flags_ = 0;

private:
    friend class Structure;

    Structure* structure_;
};

// A module of the normal list.
class NormalModule : public Module {
public:
    using Module::Module;
    int32_t listKind() const override { return 0; }
};

// A module that lives in the internal list, announces nothing of its own
// insertion and removes itself when nobody holds or pins it.
class InternalNormalModule : public NormalModule {
public:
    using NormalModule::NormalModule;

    bool isInternal() const final { return true; }
    virtual void onInternalInserted() {}
    virtual void onInternalRemoved() {}
    virtual int32_t constantQuery() const = 0;

    void addReference();
    // At zero, with no pin, removes and deletes the module unless busy.
    void releaseReference();
    bool canAutoRemove() const;
    void pin() { ++pinCount_; }
    void unpin() { --pinCount_; }
    int32_t referenceCount() const { return referenceCount_; }
    int32_t pinCount() const { return pinCount_; }

    void addObjectReference() override { addReference(); }
    void releaseObjectReference() override { releaseReference(); }

private:
    int32_t referenceCount_ = 0;
    int32_t pinCount_ = 0;
    bool autoRemoving_ = false;
};

// 0 refused, else the kind of a connection into `destination` from `source`.
int32_t connectionKind(const Module& destination, const Module& source);

// Holds one reference on an internal module (nothing for others) while it lives.
class InternalReference {
public:
    explicit InternalReference(Module* module);
    ~InternalReference();
    InternalReference(const InternalReference&) = delete;
    InternalReference& operator=(const InternalReference&) = delete;

private:
    InternalNormalModule* held_;
};

} // namespace OV::SD
