#pragma once
// A macro: a module owning an inner structure whose pin modules are its
// ports, numbered by their pin indices. It turns its pins' notices into port
// events and carries the presentation settings and the precision that its
// Default-precision pins inherit. Thread of the root.

#include "dsp/structure/core/StructureKinds.h"
#include "dsp/structure/pins/PinModules.h"

#include <cstdint>
#include <memory>

namespace OV::SD {

constexpr uint32_t kMacroPrecisionPropertyId = 0x80000005;
constexpr uint32_t kMacroTypeNamePropertyId = 1;
constexpr uint32_t kMacroLookPropertyId = 2;
constexpr uint32_t kMacroAlignmentPropertyId = 3;
constexpr uint32_t kMacroIconPropertyId = 4;
constexpr uint32_t kMacroSolidPropertyId = 10000;
constexpr uint32_t kMacroInstanceNamePropertyId = 0x8000000B;

class MacroBase : public EditableDescriptionImpl<NormalModule>, public MacroOwner {
public:
    explicit MacroBase(Structure* structure);
    // The inner structure, with its modules, goes first.
    ~MacroBase() override;

    // The set the definition edits (also the module's own) and the instance's.
    PropertyTemplateSet& definitionTemplates() { return propertyTemplates(); }
    virtual PropertyTemplateSet& instanceTemplates() = 0;

    bool ownsStructure() const override { return true; }
    Structure* innerStructure() const override { return inner_.get(); }
    void copyTypeName(char* buffer) const override;
    bool queryExtension(CountedObject** outPicture, int32_t* outIconNumber) override;
    int32_t guiLook() const override { return look_; }
    int32_t pinAlignment() const override { return alignment_; }
    int64_t extraSize() const override { return inner_->memoryFootprint(); }
    void clearTexts() override;

    int32_t inputCount() const override;
    PinInfo inputPinInfo(int32_t index) const override;
    void inputName(uint32_t pinId, char* buffer) const override;
    PortType inputType(uint32_t pinId) const override;
    const char* inputHelp(uint32_t pinId) const override;
    InputRecord* inputRecord(uint32_t pinId) override;
    int32_t outputCount() const override;
    PinInfo outputPinInfo(int32_t index) const override;
    void outputName(uint32_t pinId, char* buffer) const override;
    PortType outputType(uint32_t pinId) const override;
    const char* outputHelp(uint32_t pinId) const override;

    // The owner side of the inner structure.
    bool isOwnerInserted() const override { return isInserted(); }
    const PropertyTemplateSet* innerTemplateSet() override { return &definitionTemplates(); }
    PropertiesImplementor& ownerProperties() override { return *this; }
    void onPinModuleEvent(int32_t code, Module* pin) override;
    int32_t fpPrecisionValue() const override { return precision_; }
    bool isSolidMacro() const override { return false; }

    // The property interface over both sets.
    std::unique_ptr<PropertyPublisher>& propertyPublisherSlot(const PropertyTemplateSet* set) override;
    void copyObjectName(const PropertyTemplateSet* set, char* buffer) override;
    void copyObjectTypeName(const PropertyTemplateSet* set, char* buffer) override;
    bool namePropertyId(const PropertyTemplateSet* set, uint32_t& id) override;
    int32_t setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous) override;
    int32_t integerValue(const PropertyRef& ref) override;
    int32_t setTextValue(const PropertyRef& ref, TextEdit& edit) override;
    const char* textValue(const PropertyRef& ref) override;
    uint32_t propertyFlags(const PropertyRef& ref) override;
    int32_t setPictureValue(const PropertyRef& ref, CountedObject* picture, CountedObject** previous) override;
    CountedObject* pictureValue(const PropertyRef& ref) override;

protected:
    bool isDefinition(const PropertyRef& ref, uint32_t id) { return ref.set == &definitionTemplates() && ref.propertyTemplate->id() == id; }

private:
    // The pin of that index in the inner input (kind 1) or output (2) list.
    ImplPinModule* pinOfIndex(int32_t listKind, uint32_t index) const;
    void rename(TextEdit& edit, bool throughDefinition);
    void changePrecision(int32_t value);
    void releaseIcon();

    int32_t precision_ = 1; // 1 Default, 2 32 bit, 3 64 bit
    std::unique_ptr<char[]> name_;
    CountedObject* icon_ = nullptr;
    int32_t look_ = 2;
    int32_t alignment_ = 2;
    std::unique_ptr<PropertyPublisher> definitionPublisher_;
    std::unique_ptr<InstrumentMacroStructure> inner_;
};

} // namespace OV::SD
