/*
 * Builds two families of scoped bus modules from small bases, with macros that stamp out the final
 * classes with their ids and port types. Definitions own a pooled name and one pin, and are
 * renamed through the property calls. Accessors join a bus publisher base with ScopedBusAccessor,
 * whose fields answer the publisher's questions about name, candidates and resolution. Classes
 * with an input keep its InputRecord themselves and give back its held source on destruction.
 */
#pragma once
// Scoped buses cross structure levels: a distribution sends its input deeper
// into the tree, a reception receives what deeper levels send; accessors
// (send, pickup, tap) refer to a scoped bus by name. Their names are texts of
// the root's pools. Thread of the root; name handles are counted atomically.

#include "dsp/structure/buses/BusAccessorPublisherModule.h"
#include "dsp/structure/core/Structure.h"
#include "dsp/structure/factories/ImplModuleFactory.h"
#include "dsp/structure/impl/ScalarModules.h"
#include "dsp/structure/pool/SharedStringPool.h"

#include <cstdint>
#include <memory>

namespace OV::SD {

// namePropertyId hands this id out, and setTextValue and textValue compare against it; other ids
// fall through to NormalModule.
constexpr uint32_t kScopedBusNamePropertyId = 0x8000000C;

// Leading and trailing white space goes, inner runs become one blank.
void normalizeBusName(char* name);

// Common part of both definition ends: the name and the scope answer. Derived classes add the
// direction, the pin and its type.
class ScopedBusDefinitionModule : public NormalModule {
public:
    // Holds the empty name of the root's pool.
    explicit ScopedBusDefinitionModule(Structure* structure);

    // The text is reached through busName_, so the pointer should not be kept across a rename,
    // which resets that handle.
    const char* busName() const { return busName_.text(); }
    // The type of its one pin, id 1.
    virtual PortType busPortType() const = 0;

    // The bus name takes the place of the type name, so Module::copyObjectTypeName also yields it
    // for the module's own property set.
    void copyTypeName(char* buffer) const override { copyCut(busName(), buffer, kNameBuffer); }
    bool getScopeInfo(int32_t& direction, int32_t& hasState, int32_t& state) override;
    bool namePropertyId(const PropertyTemplateSet*, uint32_t& id) override;
    int32_t setTextValue(const PropertyRef& ref, TextEdit& edit) override;
    const char* textValue(const PropertyRef& ref) override;

private:
    SharedString busName_;
    // Below 0 getScopeInfo reports hasState -1 and no state; 0 reports hasState 0; 2 would report
    // hasState 1 and state 2.
    int32_t scopeState_ = 0;
};

// The sending end: one input and no output of its own.
class ScopedBusDistrDefBase : public ScopedBusDefinitionModule {
public:
    using ScopedBusDefinitionModule::ScopedBusDefinitionModule;
    // A tentative record can hold a counted reference on an internal source. InputRecord has no
    // destructor to give it back, so without this call the source would stay referenced for good.
    ~ScopedBusDistrDefBase() override { releaseHeldSource(input_); }

    // Reaches callers as the direction of getScopeInfo; the reception answers -1.
    int32_t scopeDirection() const override { return 1; }
    int32_t iconResourceId() const override { return 40; }
    const char* description() const override;
    int32_t inputCount() const override { return 1; }
    PinInfo inputPinInfo(int32_t) const override { return {1}; }
    // Null for an id other than 1, which Module::connect takes as a refusal.
    InputRecord* inputRecord(uint32_t pinId) override { return pinId == 1 ? &input_ : nullptr; }
    void inputName(uint32_t, char* buffer) const override { buffer[0] = '\0'; }
    PortType inputType(uint32_t pinId) const override { return pinId == 1 ? busPortType() : PortType{}; }

private:
    InputRecord input_;
};

// The receiving end: one output and no input record, hence nothing to release on destruction.
class ScopedBusReceptDefBase : public ScopedBusDefinitionModule {
public:
    using ScopedBusDefinitionModule::ScopedBusDefinitionModule;

    int32_t scopeDirection() const override { return -1; }
    int32_t iconResourceId() const override { return 41; }
    const char* description() const override;
    int32_t outputCount() const override { return 1; }
    PinInfo outputPinInfo(int32_t) const override { return {1}; }
    void outputName(uint32_t, char* buffer) const override { buffer[0] = '\0'; }
    PortType outputType(uint32_t pinId) const override { return pinId == 1 ? busPortType() : PortType{}; }
};

// Adds no members; it is the common base of the scalar and the bundle single reception.
class ScopedBusSingleReceptDefBase : public ScopedBusReceptDefBase {
public:
    using ScopedBusReceptDefBase::ScopedBusReceptDefBase;
};

// An argument with commas inside braces, such as PortType{5, 0, -1}, has to be wrapped in
// parentheses, since the preprocessor would otherwise split it at the commas. The commas of
// makePortType(0, 0, -1) are already inside its own.
#define OV_SD_SCOPED_BUS_CLASS(Name, TypeId, NameId, Base, Type)                                              \
    class Name final : public ImplModule<Name, TypeId, NameId, Base, 0, 2> {                                     \
    public:                                                                                                      \
        using ImplModule::ImplModule;                                                                            \
        PortType busPortType() const override { return Type; }                                                   \
    };

OV_SD_SCOPED_BUS_CLASS(ScopedBusDistrDefScalar, 20000, 10075, ImplAutoScalarModule<ScopedBusDistrDefBase>,
                       makePortType(0, 0, -1))
OV_SD_SCOPED_BUS_CLASS(ScopedBusDistrDefBundle, 20003, 10076, ScopedBusDistrDefBase, (PortType{5, 0, -1}))
OV_SD_SCOPED_BUS_CLASS(ScopedBusSingleReceptDefScalar, 21000, 10077,
                       ImplAutoScalarModule<ScopedBusSingleReceptDefBase>, makePortType(0, 0, -1))
// Carries the scalar settings too, though its pin is a bundle.
OV_SD_SCOPED_BUS_CLASS(ScopedBusSingleReceptDefBundle, 21003, 10078,
                       ImplAutoScalarModule<ScopedBusSingleReceptDefBase>, (PortType{5, 0, -1}))

#undef OV_SD_SCOPED_BUS_CLASS

// The name an accessor refers to and the candidates a host resolved it
// among; the model stores, reports and resets them but never sets them.
class ScopedBusAccessor {
public:
    virtual ~ScopedBusAccessor() = default;
    // Both pool calls can return null, for an accessor without a structure or a structure without
    // a finalizer, so the result needs a check.
    virtual SharedStringPool* scopedBusNamePool() = 0;
    virtual SharedStringPool* fiberNamePool() = 0;

    SharedString busName;
    // Must hold at least candidateCount entries: copyCandidateName checks its index against that
    // count alone.
    std::unique_ptr<SharedString[]> candidates;
    int32_t candidateCount = 0;
    bool candidateState = false;
    bool resolved = false;
    // -1 stands for no choice; it is reset together with resolved, so the two have to change
    // together.
    int32_t resolvedIndex = -1;
};

class ScopedBusSendBase : public BusAccessorPublisherModule {
public:
    using BusAccessorPublisherModule::BusAccessorPublisherModule;
    // Gives back the reference a tentative record may hold on an internal source.
    ~ScopedBusSendBase() override { releaseHeldSource(input_); }

    // With role 3 as destination, connectionKind accepts sources of role 1 or 3 and answers kind
    // 3; sources of role 2 or 4 are refused.
    int32_t connectionRole() const override { return 3; }
    int32_t inputCount() const override { return 1; }
    PinInfo inputPinInfo(int32_t) const override { return {1}; }
    InputRecord* inputRecord(uint32_t pinId) override { return pinId == 1 ? &input_ : nullptr; }
    PortType inputType(uint32_t pinId) const override { return pinId == 1 ? PortType{11, 0, -1} : PortType{}; }

private:
    InputRecord input_;
};

class ScopedBusPickupBase : public BusAccessorPublisherModule {
public:
    using BusAccessorPublisherModule::BusAccessorPublisherModule;

    // With role 2 as source, connectionKind accepts destinations of role 1 or 2 and answers kind
    // 2.
    int32_t connectionRole() const override { return 2; }
    int32_t outputCount() const override { return 1; }
    PinInfo outputPinInfo(int32_t) const override { return {1}; }
    PortType outputType(uint32_t pinId) const override { return pinId == 1 ? PortType{11, 0, -1} : PortType{}; }
    // The one difference in behaviour between the pickup and the tap class, which otherwise share
    // this base.
    virtual bool isTap() const = 0;
};

// Puts the accessor's data beside a module base and answers that base's bus queries from it. Base
// is a template parameter, so its members need this-> or Base:: to be found.
template <class Base>
class ImplScopedBusAccessor : public Base, public ScopedBusAccessor {
public:
    using Base::Base;

    SharedStringPool* scopedBusNamePool() override
    {
        Finalizer* finalizer = this->structure() != nullptr ? this->structure()->finalizer() : nullptr;
        return finalizer != nullptr ? &finalizer->stringPool() : nullptr;
    }
    SharedStringPool* fiberNamePool() override
    {
        Finalizer* finalizer = this->structure() != nullptr ? this->structure()->finalizer() : nullptr;
        return finalizer != nullptr ? &finalizer->fiberNamePool() : nullptr;
    }

    int32_t busConstant() const override { return 3; }
    void copyBusName(char* buffer) const override { copyCut(busName.text(), buffer, kNameBuffer); }
    PortType getBusPortType() const override { return {11, 0, -1}; }
    int32_t getCandidateCount() const override { return candidateCount; }
    void copyCandidateName(int32_t index, char* buffer) const override
    {
        // An index out of range leaves the buffer untouched, so the caller should preset it. With
        // candidateCount 3, indexes 0 to 2 copy a name, while -1 and 3 write nothing.
        if (index >= 0 && index < candidateCount)
            copyCut(candidates[static_cast<size_t>(index)].text(), buffer, kNameBuffer);
    }
    bool getCandidateState() const override { return candidateState; }
    bool isResolved() const override { return resolved; }
    int32_t getResolvedIndex() const override { return resolvedIndex; }
    // A resolution depends on the event modes it was made with.
    void clearInputEventModes() override
    {
        // The base clears the mode bits of the input records first. Only the choice is dropped
        // afterwards; the bus name and the candidates stay for a new resolution.
        Base::clearInputEventModes();
        resolved = false;
        resolvedIndex = -1;
    }
};

// Extra is placed in the class body as it stands and may be empty, as for ScopedBusSend; the
// pickups use it for isTap.
#define OV_SD_ACCESSOR_CLASS(Name, TypeId, NameId, Base, Extra)                                                \
    class Name final : public ImplModule<Name, TypeId, NameId, ImplScopedBusAccessor<Base>, 0, 2> {              \
    public:                                                                                                      \
        using ImplModule::ImplModule;                                                                            \
        Extra                                                                                                    \
    };

OV_SD_ACCESSOR_CLASS(ScopedBusSend, 0x7FFF0022, 10079, ScopedBusSendBase, )
OV_SD_ACCESSOR_CLASS(ScopedBusPickup, 0x7FFF0020, 10080, ScopedBusPickupBase,
                     bool isTap() const override { return false; })
OV_SD_ACCESSOR_CLASS(ScopedBusTap, 0x7FFF0021, 10081, ScopedBusPickupBase,
                     bool isTap() const override { return true; })

#undef OV_SD_ACCESSOR_CLASS

} // namespace OV::SD
