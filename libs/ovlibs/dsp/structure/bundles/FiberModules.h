#pragma once
// The fibers of a bundle: one small pin module per named sub-signal inside a
// packer's structure (a fiber definition, one packer input each) or an
// unpacker's (a fiber pickup, one unpacker output each). Fiber names are
// texts of the root's fiber pool. Thread of the root.

#include "dsp/structure/factories/ImplModuleFactory.h"
#include "dsp/structure/impl/ScalarModules.h"
#include "dsp/structure/pins/PinModules.h"
#include "dsp/structure/pins/ScalarPins.h"
#include "dsp/structure/pool/SharedStringPool.h"

#include <cstdint>

namespace OV::SD {

constexpr uint32_t kFiberNamePropertyId = 0x8000000D;

// A fiber's pin: its name is its fiber name and its only pin has id 1.
class BundleFiberModuleBase : public ImplPinModule {
public:
    // Holds the empty name of the root's fiber pool.
    explicit BundleFiberModuleBase(Structure* structure);

    const char* fiberName() const { return fiberName_.text(); }
    // The type its owner reports for the fiber's pin.
    virtual PortType ownerPortType() const = 0;

    void beforeRename() override;
    void afterRename() override;
    bool namePropertyId(const PropertyTemplateSet* set, uint32_t& id) override;
    int32_t setTextValue(const PropertyRef& ref, TextEdit& edit) override;
    const char* textValue(const PropertyRef& ref) override;

    InputRecord connection;

private:
    SharedString fiberName_;
};

class BundleMUXFiberDefBase : public BundleFiberModuleBase {
public:
    using BundleFiberModuleBase::BundleFiberModuleBase;
    ~BundleMUXFiberDefBase() override { releaseHeldSource(connection); }

    int32_t listKind() const override { return 1; }
    int32_t outputCount() const override { return 1; }
    PinInfo outputPinInfo(int32_t) const override { return {1}; }
    void outputName(uint32_t, char* buffer) const override { copyCut(fiberName(), buffer, kPinNameBuffer); }
    PortType outputType(uint32_t) const override { return pinSignalType(); }
    PortType ownerPortType() const override { return outputType(1); }
};

class BundleDMXFiberPickupBase : public BundleFiberModuleBase {
public:
    using BundleFiberModuleBase::BundleFiberModuleBase;
    ~BundleDMXFiberPickupBase() override { releaseHeldSource(connection); }

    int32_t listKind() const override { return 2; }
    int32_t inputCount() const override { return 1; }
    PinInfo inputPinInfo(int32_t) const override { return {1}; }
    InputRecord* inputRecord(uint32_t) override { return &connection; }
    void inputName(uint32_t, char* buffer) const override { copyCut(fiberName(), buffer, kPinNameBuffer); }
    PortType inputType(uint32_t) const override { return pinSignalType(); }
    PortType ownerPortType() const override { return inputType(1); }
};

// A scalar fiber tells its owner of a change of its type as a scalar pin
// does, and reports its settings' type at stage 0.
template <class Base>
class ScalarFiber : public ScalarPin<Base> {
public:
    using ScalarPin<Base>::ScalarPin;
    PortType pinSignalType() const override { return this->makePortType(0, 0, -1); }
};

template <class Base>
class BundleFiber : public Base {
public:
    using Base::Base;
    PortType pinSignalType() const override { return {5, 0, -1}; }
};

namespace IM {


OV_SD_MODULE_CLASS(BundleMUXFiberDefScalar, 14000, 10087, 1, 3, ScalarFiber<BundleMUXFiberDefBase>)
OV_SD_MODULE_CLASS(BundleMUXFiberDefBundle, 14003, 10088, 1, 3, BundleFiber<BundleMUXFiberDefBase>)
OV_SD_MODULE_CLASS(BundleDMXFiberPickupScalar, 15000, 10089, 2, 4, ScalarFiber<BundleDMXFiberPickupBase>)
OV_SD_MODULE_CLASS(BundleDMXFiberPickupBundle, 15003, 10090, 2, 4, BundleFiber<BundleDMXFiberPickupBase>)

} // namespace IM

} // namespace OV::SD
