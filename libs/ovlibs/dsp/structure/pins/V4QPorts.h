#pragma once
// The ports of a V4Q module's structure: an audio or event input and output,
// and a read-only table reference that fans a table out into one output per
// channel. Each port keeps one identity object for its whole life, which the
// host may hold beyond it. Their owner notices go to the host's owner of the
// structure. Thread of the root; the identity's count is atomic.

#include "dsp/structure/factories/ImplModuleFactory.h"
#include "dsp/structure/impl/ScalarModules.h"
#include "dsp/structure/pins/PinModules.h"

#include <cstdint>
#include <cstring>

namespace OV::SD {

constexpr uint32_t kEventModePropertyId = 2;
constexpr uint32_t kAllowAudioEventsPropertyId = 3;
constexpr uint32_t kChannelCountPropertyId = 3;
constexpr uint32_t kFirstTableOutputId = 1000;

// Its address is the port's identity; it goes with its last reference.
class V4QPortIDObject final : public CountedObject {
public:
    V4QPortIDObject() : CountedObject(0) {}
};

class V4QPortModuleBase {
public:
    V4QPortModuleBase() : identity_(new V4QPortIDObject) { identity_->retain(); }
    ~V4QPortModuleBase() { CountedObject::release(identity_); }
    V4QPortModuleBase(const V4QPortModuleBase&) = delete;
    V4QPortModuleBase& operator=(const V4QPortModuleBase&) = delete;

    V4QPortIDObject* portIdentity() const { return identity_; }

private:
    V4QPortIDObject* identity_;
};

class V4QPortEventModeMixin {
public:
    virtual ~V4QPortEventModeMixin() = default;
    virtual PropertyTemplateSet& eventModeTemplates() = 0;
    virtual Module& ownerModule() = 0;
    virtual void beforeEventModeChange() {}
    virtual void afterEventModeChange() {}

    int32_t eventMode() const { return eventMode_; }

protected:
    int32_t eventMode_ = 1; // 0 audio, 1 event
};

// The event mode of an input or output port over its pin class.
template <class Base>
class V4QPortEventModeMixinGlue : public Base, public V4QPortEventModeMixin, public V4QPortModuleBase {
public:
    using Base::Base;

    PropertyTemplateSet& eventModeTemplates() override { return this->propertyTemplates(); }
    Module& ownerModule() override { return *this; }

    // "In E", "In A", "Out E", "Out A".
    void copyTypeName(char* buffer) const override
    {
        char shown[kNameBuffer];
        copyCut(catalogueText(this->listKind() == 2 ? 10006 : 10004), shown, kNameBuffer);
        size_t length = std::strlen(shown);
        if (length + 1 < kNameBuffer)
            shown[length++] = ' ';
        copyCut(catalogueText(eventMode_ != 0 ? 10007 : 10008), shown + length, kNameBuffer - length);
        copyCut(shown, buffer, kNameBuffer);
    }

    int32_t setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous) override
    {
        if (ref.set != &this->propertyTemplates() || ref.propertyTemplate->id() != kEventModePropertyId)
            return Base::setIntegerValue(ref, value, previous);
        if (previous != nullptr)
            *previous = eventMode_;
        if (value == eventMode_)
            return 1;
        this->noticeOwner(kInputPinChangeBegins, kOutputPinChangeBegins);
        beforeEventModeChange();
        eventMode_ = value;
        afterEventModeChange();
        this->notifyModuleEvent(kIconChanged);
        this->noticeOwner(kInputPinChangeEnds, kOutputPinChangeEnds);
        return 1;
    }

    int32_t integerValue(const PropertyRef& ref) override
    {
        if (ref.set == &this->propertyTemplates() && ref.propertyTemplate->id() == kEventModePropertyId)
            return eventMode_;
        return Base::integerValue(ref);
    }
};

namespace IM {

class V4QModuleInputPin final
    : public V4QPortEventModeMixinGlue<
          ImplModule<V4QModuleInputPin, 12002, 10004, ImplPinModuleBase<SingleInputPinModuleBase, 1, 2>, 1, 2>> {
public:
    using V4QPortEventModeMixinGlue::V4QPortEventModeMixinGlue;

    int32_t iconResourceId() const override { return eventMode_ == 1 ? 36 : eventMode_ == 0 ? 37 : 0; }
};

class V4QModuleOutputPin final
    : public V4QPortEventModeMixinGlue<
          ImplModule<V4QModuleOutputPin, 13002, 10006, ImplPinModuleBase<OutputPinModuleBase, 1, 2>, 2, 2>> {
public:
    using V4QPortEventModeMixinGlue::V4QPortEventModeMixinGlue;

    int32_t iconResourceId() const override;
    int32_t setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous) override;
    int32_t integerValue(const PropertyRef& ref) override;
    // Whether audio events may be allowed depends on the mode.
    void afterEventModeChange() override;

private:
    int32_t allowAudioEvents_ = 0;
};

// An input pin without an outside record or an input of its own: it stands
// for a table whose channels leave as outputs 1000, 1001.
class V4QTableRefPinBase : public ImplPinModule {
public:
    using ImplPinModule::ImplPinModule;
    int32_t listKind() const override { return 1; }
};

class V4QTableRefInputPinModuleBase : public ImplAutoFloatModule<V4QTableRefPinBase> {
public:
    using ImplAutoFloatModule::ImplAutoFloatModule;
    // The class's set, which the concrete class shares.
    static PropertyTemplateSet& classTemplates();

    PortType pinSignalType() const override { return makeFloatType(1); }
    int32_t outputCount() const override { return channelCount_; }
    void outputName(uint32_t pinId, char* buffer) const override;
    PortType outputType(uint32_t pinId) const override;
    PinInfo outputPinInfo(int32_t index) const override { return {kFirstTableOutputId + static_cast<uint32_t>(index)}; }
    int32_t iconResourceId() const override { return 38; }
    // Only the owner hears of a rename.
    void beforeRename() override { noticeOwner(kInputPinRenaming, kOutputPinRenaming); }
    void afterRename() override { noticeOwner(kInputPinRenamed, kOutputPinRenamed); }

    int32_t setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous) override;
    int32_t integerValue(const PropertyRef& ref) override;

private:
    int32_t channelCount_ = 2;
};

class V4QModuleROTableRefInputPin final
    : public ImplModule<V4QModuleROTableRefInputPin, 12003, 10005, V4QTableRefInputPinModuleBase, 1, 2>,
      public V4QPortModuleBase {
public:
    using ImplModule::ImplModule;
    using V4QTableRefInputPinModuleBase::classTemplates;
};

} // namespace IM

} // namespace OV::SD
