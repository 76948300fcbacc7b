#pragma once
// Quick buses: named wireless connections inside one structure. Buses of one
// structure that share a name form a group standing for one bus; its master
// holds the name, the inserted others are its members 1, 2, ... and those
// taken out stay parked in the group. Every ungrouped bus and every master is
// an entry of the structure's registry. Thread of the root.

#include "dsp/structure/buses/BusAccessorPublisherModule.h"
#include "dsp/structure/factories/ImplModuleFactory.h"
#include "dsp/structure/impl/ScalarModules.h"

#include <cstdint>
#include <memory>

namespace OV::SD {

constexpr uint32_t kQuickBusNamePropertyId = 1;
constexpr size_t kQuickBusNameBuffer = 33; // the template's 32 characters

class QuickBusBase;

struct QuickBusGroup {
    GP::IntrusiveList<QuickBusBase> members; // inserted, in joining order
    GP::IntrusiveList<QuickBusBase> parked;  // not inserted
    QuickBusBase* master = nullptr;
};

class QuickBusBase : public BusAccessorPublisherModule, public GP::DETAIL::ListItemImpl<QuickBusBase> {
public:
    using BusAccessorPublisherModule::BusAccessorPublisherModule;
    // Leaves its registry place or group; a master hands the group on first.
    ~QuickBusBase() override;

    // The master's name for a grouped bus, else its own; "" for none.
    const char* reportedName() const;
    const QuickBusGroup* group() const { return group_; }
    bool isMaster() const { return group_ != nullptr && group_->master == this; }
    bool inRegistry() const { return place_ == Place::kRegistry; }
    // The port type of both its pins.
    virtual PortType quickBusPortType() const = 0;

    int32_t busConstant() const override { return 1; }
    void copyBusName(char* buffer) const override { copyCut(reportedName(), buffer, kNameBuffer); }
    int32_t getMemberNumber() const override { return memberNumber_; }
    PortType getBusPortType() const override { return quickBusPortType(); }
    PortType getQuickBusPortType() const { return quickBusPortType(); }

    int32_t connectionRole() const override { return 4; }
    int32_t inputCount() const override { return 1; }
    int32_t outputCount() const override { return 1; }
    PinInfo inputPinInfo(int32_t) const override { return {1}; }
    PinInfo outputPinInfo(int32_t) const override { return {1}; }
    InputRecord* inputRecord(uint32_t pinId) override { return pinId == 1 ? &input_ : nullptr; }
    void inputName(uint32_t, char* buffer) const override { buffer[0] = '\0'; }
    void outputName(uint32_t, char* buffer) const override { buffer[0] = '\0'; }
    PortType inputType(uint32_t pinId) const override { return pinId == 1 ? quickBusPortType() : PortType{}; }
    PortType outputType(uint32_t pinId) const override { return pinId == 1 ? quickBusPortType() : PortType{}; }

    void onInternalInserted() override;
    void onInternalRemoved() override;

    bool namePropertyId(const PropertyTemplateSet* set, uint32_t& id) override;
    int32_t setTextValue(const PropertyRef& ref, TextEdit& edit) override;
    const char* textValue(const PropertyRef& ref) override;
    uint32_t propertyFlags(const PropertyRef& ref) override;

private:
    enum class Place : uint8_t { kNone, kRegistry, kMember, kParked };

    const char* ownName() const { return name_ != nullptr ? name_.get() : ""; }
    GP::IntrusiveList<QuickBusBase>& registry() { return structure()->quickBusRegistry; }
    QuickBusBase* findEntry(const char* name);
    void enterRegistry();
    void leaveRegistry();
    // Replaces the entry `old` in the registry by this bus.
    void takeRegistryPlaceOf(QuickBusBase& old);
    void joinGroupOf(QuickBusBase& entry);
    void enterGroup(QuickBusGroup& group);
    void appendMember();
    // Renumbers the members behind it; 4019 when any moved, or always.
    void leaveMemberList(bool announceAlways);
    void leaveGroup();
    // Out of the registry or its group; a master hands the group on with its name.
    void leavePlace();
    void handOver(std::unique_ptr<char[]> name);
    static void dissolveIfEmpty(QuickBusGroup* group);
    int32_t rename(const char* name, TextEdit& edit);

    std::unique_ptr<char[]> name_;
    QuickBusGroup* group_ = nullptr;
    int32_t memberNumber_ = -1;
    InputRecord input_;
    Place place_ = Place::kNone;
};

namespace IM {

class ScalarQuickBus final
    : public ImplModule<ScalarQuickBus, 0x7FFF0002, 10074, ImplAutoScalarModule<QuickBusBase>, 0, 2> {
public:
    using ImplModule::ImplModule;
    PortType quickBusPortType() const override { return makePortType(0, 0, -1); }
    uint32_t propertyFlags(const PropertyRef& ref) override;
};

class OBCQuickBus final : public ImplModule<OBCQuickBus, 0x7FFF0003, 10074, QuickBusBase, 0, 2> {
public:
    using ImplModule::ImplModule;
    // Nothing sets the stored type: no kind, a plain signal.
    PortType quickBusPortType() const override { return storedType_; }

private:
    PortType storedType_{0, 0, -1};
};

class BoolCtlQuickBus final : public ImplModule<BoolCtlQuickBus, 0x7FFF0004, 10074, QuickBusBase, 0, 2> {
public:
    using ImplModule::ImplModule;
    PortType quickBusPortType() const override { return {6, 0, -1}; }
};

class BundleQuickBus final : public ImplModule<BundleQuickBus, 0x7FFF0005, 10074, QuickBusBase, 0, 2> {
public:
    using ImplModule::ImplModule;
    PortType quickBusPortType() const override { return {5, 0, -1}; }
};

} // namespace IM

} // namespace OV::SD
