#pragma once
// Pin modules: the ports of a structure's boundary. An input pin module is
// one input port of the module owning the structure, an output pin module
// one output port; the port's number is the pin's index, its label the pin's
// name. Thread of the root.

#include "dsp/structure/core/Module.h"

#include <cstdint>
#include <memory>

namespace OV::SD {

// Signal kinds of a port type.
enum SignalKind : int32_t {
    kNoSignal = 0,
    kFloatSignal = 1,
    kIntSignal = 2,
    kBundleSignal = 5,
    kBoolCtlSignal = 6,
    kMDELSelSignal = 7,
    kMDERootSignal = 8,
    kAERootSignal = 9,
    kASRootSignal = 10,
    kAccessorSignal = 11,
};

constexpr uint32_t kPinIdPropertyId = 0x80000009;
constexpr uint32_t kPinHiddenIdPropertyId = 1;
constexpr uint32_t kPinNamePropertyId = 0x80000003;
constexpr uint32_t kPortIndexMask = 0x7FFF;      // bits 0-14; 0x7FFF: none
constexpr uint32_t kAutomaticIndex = 0x10000;    // assign on insertion
constexpr uint32_t kNewPortIndexWord = 0x17FFF;  // no index, assignment pending
constexpr uint32_t kHighestPortIndex = 0x7FFE;
constexpr size_t kPinNameBuffer = 24;            // at most 23 characters

// Owner notices a pin sends about itself.
enum PinNotice : int32_t {
    kInputPinRenaming = 5,
    kInputPinRenamed = 6,
    kOutputPinRenaming = 19,
    kOutputPinRenamed = 20,
};

// Owner notices of a pin's type change.
enum PinTypeNotice : int32_t {
    kInputPinChangeBegins = 9,
    kInputPinChangeEnds = 10,
    kInputPinPrecisionDependencyBefore = 11,
    kInputPinPrecisionDependencyAfter = 12,
    kOutputPinChangeBegins = 23,
    kOutputPinChangeEnds = 24,
    kOutputPinPrecisionDependencyBefore = 25,
    kOutputPinPrecisionDependencyAfter = 26,
};

// The port index word of pins and bundle fibers.
class AbstractPortModuleBase : public Module {
public:
    using Module::Module;
    uint32_t portIndex() const { return portIndexWord_ & kPortIndexMask; }
    uint32_t portIndexWord() const { return portIndexWord_; }
    // Stores a fixed index, keeping bit 15 and the bits above 16.
    void setPortIndex(uint32_t index);

protected:
    // Claims the index among the inserted pins of the pin's kind: the lowest
    // free one when assignment is pending, else refused when taken or none is free.
    bool claimPortIndex();
    // Gives it back once the pin has left.
    void releasePortIndex();

private:
    uint32_t portIndexWord_ = kNewPortIndexWord;
};

// The ports of a module owning a structure are the pin modules there:
// input pins (list kind 1) or output pins (2), numbered by their indices.
int32_t portModuleCount(const Structure& inner, int32_t listKind);
// The pin module at the position in its list; null past the end.
AbstractPortModuleBase* portModuleAt(const Structure& inner, int32_t listKind, int32_t position);
// The pin module holding the index; null when none does.
AbstractPortModuleBase* findPortModule(const Structure& inner, int32_t listKind, uint32_t index);
// The pin id at the position: its index, or 0xFFFFFFFF past the end.
PinInfo portPinInfo(const Structure& inner, int32_t listKind, int32_t position);

// A description of the module's own, null until set.
template <class Base>
class EditableDescriptionImpl : public Base {
public:
    using Base::Base;
    const char* description() const override { return description_ ? description_.get() : ""; }
    void clearTexts() override { description_.reset(); }

protected:
    // Takes the edit's new text; the old one goes back into the edit when asked.
    void replaceDescription(TextEdit& edit)
    {
        std::unique_ptr<char[]> old = std::move(description_);
        description_ = std::move(edit.newText);
        if (edit.keepPrevious)
            edit.previous = std::move(old);
    }

private:
    std::unique_ptr<char[]> description_;
};

// The secondary interface of every pin.
class PinModule {
public:
    virtual void beforePrecisionChange() {}
    virtual void afterPrecisionChange() {}
    virtual void beforeRename() = 0;
    virtual void afterRename() = 0;
    virtual int32_t pinListKind() const = 0;
    virtual Structure* owningStructure() const = 0;
    virtual PropertyTemplateSet& pinTemplates() = 0;

protected:
    ~PinModule() = default;
};

// Name, index properties and the pin behaviour shared by every pin.
class ImplPinModule : public EditableDescriptionImpl<AbstractPortModuleBase>, public PinModule {
public:
    using EditableDescriptionImpl::EditableDescriptionImpl;

    const char* pinName() const { return name_; }
    // The port type of the pin's class.
    virtual PortType pinSignalType() const = 0;

    void clearTexts() override;
    bool canInsert() override { return claimPortIndex(); }
    void onInsertionChanged() override;

    bool namePropertyId(const PropertyTemplateSet* set, uint32_t& id) override;
    bool idPropertyId(const PropertyTemplateSet* set, uint32_t& id) override;
    int32_t setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous) override;
    int32_t integerValue(const PropertyRef& ref) override;
    int32_t setTextValue(const PropertyRef& ref, TextEdit& edit) override;
    const char* textValue(const PropertyRef& ref) override;
    uint32_t propertyFlags(const PropertyRef& ref) override;

    void beforeRename() override;
    void afterRename() override;
    Structure* owningStructure() const override { return structure(); }
    PropertyTemplateSet& pinTemplates() override { return propertyTemplates(); }
    int32_t pinListKind() const override { return listKind(); }

protected:
    // Tells the owner of the pin's structure, inside the owner's bracket, while inserted.
    void noticeOwner(int32_t inputCode, int32_t outputCode);

private:
    bool ownsProperty(const PropertyRef& ref, uint32_t id) { return ref.set == &propertyTemplates() && ref.propertyTemplate->id() == id; }

    char name_[kPinNameBuffer] = {};
};

// An input port: one output (pin id 0) inside, the outside connection kept here.
class SingleInputPinModuleBase : public ImplPinModule {
public:
    using ImplPinModule::ImplPinModule;
    ~SingleInputPinModuleBase() override { releaseHeldSource(outside_); }

    InputRecord& outsideRecord() { return outside_; }
    int32_t listKind() const override { return 1; }
    const char* inputHelp(uint32_t) const override;
    const char* outputHelp(uint32_t) const override { return description(); }
    int32_t outputCount() const override { return 1; }
    void outputName(uint32_t, char* buffer) const override;
    PortType outputType(uint32_t) const override { return pinSignalType(); }
    PinInfo outputPinInfo(int32_t) const override { return {0}; }

private:
    InputRecord outside_;
};

// A macro's input port: its own input (pin id 1) is the inside default.
class MacroInputPinModuleBase : public SingleInputPinModuleBase {
public:
    using SingleInputPinModuleBase::SingleInputPinModuleBase;
    ~MacroInputPinModuleBase() override { releaseHeldSource(default_); }

    bool hasDefaultInput() const override { return true; }
    InputRecord* inputRecord(uint32_t pinId) override { return pinId == 1 ? &default_ : nullptr; }
    int32_t inputCount() const override { return 1; }
    void inputName(uint32_t, char* buffer) const override { buffer[0] = '\0'; }
    PortType inputType(uint32_t) const override { return pinSignalType(); }
    PinInfo inputPinInfo(int32_t) const override { return {1}; }
    // Inside: on the default record; else on the owner's port of this pin.
    void setInputEventMode(uint32_t pinId, int32_t mode, bool inside) override;

private:
    InputRecord default_;
};

// An output port: its own input (pin id 0) is the signal that leaves.
class OutputPinModuleBase : public ImplPinModule {
public:
    using ImplPinModule::ImplPinModule;
    ~OutputPinModuleBase() override { releaseHeldSource(inside_); }

    int32_t listKind() const override { return 2; }
    const char* inputHelp(uint32_t) const override { return description(); }
    InputRecord* inputRecord(uint32_t pinId) override { return pinId == 0 ? &inside_ : nullptr; }
    int32_t inputCount() const override { return 1; }
    void inputName(uint32_t, char* buffer) const override;
    PortType inputType(uint32_t) const override { return pinSignalType(); }
    PinInfo inputPinInfo(int32_t) const override { return {0}; }

private:
    InputRecord inside_;
};

// The signal type a concrete pin class fixes.
template <class Base, int32_t Kind, int32_t Precision>
class ImplPinModuleBase : public Base {
public:
    using Base::Base;
    PortType pinSignalType() const override { return {Kind, Precision, -1}; }
};

} // namespace OV::SD
