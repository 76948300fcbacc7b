#pragma once
// What the quick buses and the scoped-bus accessors report of the bus they
// stand for. Both are internal modules pinned by their users.

#include "dsp/structure/core/PinnedInternalModule.h"
#include "dsp/structure/properties/PropertyTemplate.h"

#include <cstdint>

namespace OV::SD {

class BusAccessorPublisherModule : public ImplPinnedInternalModule<InternalNormalModule> {
public:
    using ImplPinnedInternalModule::ImplPinnedInternalModule;

    int32_t constantQuery() const override { return 1; }
    // 1 a quick bus, 3 an accessor.
    virtual int32_t busConstant() const = 0;
    // Into a buffer of kNameBuffer bytes.
    virtual void copyBusName(char* buffer) const = 0;
    virtual int32_t getMemberNumber() const { return 0; }
    virtual PortType getBusPortType() const = 0;
    virtual int32_t getCandidateCount() const { return 0; }
    // Leaves the buffer unchanged for an index without a candidate.
    virtual void copyCandidateName(int32_t, char*) const {}
    virtual bool getCandidateState() const { return false; }
    virtual bool isResolved() const { return false; }
    virtual int32_t getResolvedIndex() const { return -1; }
};

} // namespace OV::SD
