#pragma once
// The property interface every module implements: values addressed by a
// property reference, the template queries forwarded to the template, and the
// events that announce value changes to the object's property publisher.

#include "dsp/structure/core/PortType.h"
#include "dsp/structure/events/Publisher.h"
#include "dsp/structure/finalization/CompiledCodeBlock.h"
#include "dsp/structure/properties/PropertyTemplateSet.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace OV::SD {

class FinalizationBatch;
class UndoStack;

constexpr size_t kNameBuffer = 40; // names: at most 39 characters

// Property event codes.
enum PropertyEvent : uint32_t {
    kPropertyChanging = 7018,
    kPropertyChanged = 7019,
    kPropertyEventA = 5000,
    kPropertyEventB = 5001,
    kPropertyEventC = 5002,
    kPropertyForwarded = 9000,
};

constexpr uint32_t kDescriptionPropertyId = 0x8000000A;

// A text write: both texts owned by the record. With `keepPrevious` the
// setter moves the current text into `previous`.
struct TextEdit {
    bool keepPrevious = false;
    std::unique_ptr<char[]> previous;
    std::unique_ptr<char[]> newText;
};

// A shared table of bytes (the initialised array).
class SharedArray : public CountedObject {
public:
    explicit SharedArray(size_t bytes) : bytes_(new uint8_t[bytes]()), size_(bytes) {}
    uint8_t* data() { return bytes_.get(); }
    size_t byteSize() const { return size_; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_;
};

// Events about one property of one object.
class PerPropertyPublisher final : public Publisher {
public:
    PerPropertyPublisher(const void* object, const PropertyRef& ref) : object_(object), ref_(ref) {}

private:
    Sender sender() const override { return {object_, ref_.set, ref_.group, ref_.propertyTemplate}; }
    const void* object_;
    PropertyRef ref_;
};

// Installed by a client that wants property events; the object deletes it.
// The client sizes the tables for the set's groups and templates.
class PropertyPublisher final : public Publisher {
public:
    PropertyPublisher(const void* object, const PropertyTemplateSet* set) : object_(object), set_(set) {}

    // By group index, then template index; any entry may be empty.
    std::vector<std::vector<std::unique_ptr<PerPropertyPublisher>>> properties;

    PerPropertyPublisher* find(const PropertyRef& ref) const;

private:
    Sender sender() const override { return {object_, set_}; }
    const void* object_;
    const PropertyTemplateSet* set_;
};

class PropertiesImplementor {
public:
    PropertiesImplementor() = default;
    PropertiesImplementor(const PropertiesImplementor&) = delete;
    PropertiesImplementor& operator=(const PropertiesImplementor&) = delete;
    virtual ~PropertiesImplementor() = default; // the publisher goes with the slot

    virtual PropertyTemplateSet& propertyTemplates() = 0;
    // Where the property publisher for the set lives.
    virtual std::unique_ptr<PropertyPublisher>& propertyPublisherSlot(const PropertyTemplateSet* set);
    virtual void copyObjectName(const PropertyTemplateSet* set, char* buffer);
    virtual void copyObjectTypeName(const PropertyTemplateSet* set, char* buffer);
    virtual bool displayPropertyId(const PropertyTemplateSet*, uint32_t&) { return false; }
    virtual bool namePropertyId(const PropertyTemplateSet*, uint32_t&) { return false; }
    virtual bool idPropertyId(const PropertyTemplateSet*, uint32_t&) { return false; }
    virtual FinalizationBatch* finalizationBatch() = 0;
    virtual bool isInserted() const = 0;
    virtual UndoStack* undoStack() = 0;
    // Setters answer 1 when they handled the id, else 0 and change nothing.
    virtual int32_t setIntegerValue(const PropertyRef&, int32_t, int32_t*) { return 0; }
    virtual int32_t integerValue(const PropertyRef&) { return 0; }
    virtual int32_t setFloatValue(const PropertyRef&, double, double*) { return 0; }
    virtual double floatValue(const PropertyRef&) { return 0.0; }
    virtual int32_t setTextValue(const PropertyRef&, TextEdit&) { return 0; }
    virtual const char* textValue(const PropertyRef&) { return ""; }
    void copyPropertyName(const PropertyRef& ref, char* buffer) const;
    virtual ValueType valueType(const PropertyRef& ref) const { return ref.propertyTemplate->valueType(); }
    virtual EditorKind editorKind(const PropertyRef& ref) const { return ref.propertyTemplate->editorKind(); }
    uint32_t keyClass(const PropertyRef& ref) const { return ref.propertyTemplate->keyClass(); }
    const char* keyText(const PropertyRef& ref) const { return ref.propertyTemplate->keyText(); }
    virtual uint32_t propertyFlags(const PropertyRef& ref) { return ref.propertyTemplate->flags(); }
    void integerRange(const PropertyRef& ref, int32_t& min, int32_t& max) const
    {
        ref.propertyTemplate->integerRange(min, max);
    }
    bool acceptValue(const PropertyRef& ref, int32_t value, int32_t& out) const
    {
        return ref.propertyTemplate->acceptValue(value, out);
    }
    int32_t itemCount(const PropertyRef& ref) const { return ref.propertyTemplate->itemCount(); }
    int32_t itemValue(const PropertyRef& ref, int32_t index) const { return ref.propertyTemplate->itemValue(index); }
    void itemText(const PropertyRef& ref, int32_t value, char* buffer) const
    {
        ref.propertyTemplate->itemText(value, buffer);
    }
    void floatRange(const PropertyRef& ref, double& min, double& max) const
    {
        ref.propertyTemplate->floatRange(min, max);
    }
    int32_t maxLength(const PropertyRef& ref) const { return ref.propertyTemplate->maxLength(); }
    virtual int32_t setArrayValue(const PropertyRef&, SharedArray*, PortType, SharedArray**, PortType*) { return 0; }
    // A new reference on the array, or null.
    virtual SharedArray* arrayValue(const PropertyRef&) { return nullptr; }
    int32_t arrayElementCount(const PropertyRef& ref);
    virtual PortType arrayElementType(const PropertyRef&) { return {}; }
    virtual int32_t setPictureValue(const PropertyRef&, CountedObject*, CountedObject**) { return 0; }
    virtual CountedObject* pictureValue(const PropertyRef&) { return nullptr; }
    void copyGroupName(const PropertyRef& ref, char* buffer) const;
    virtual void addObjectReference() {}
    virtual void releaseObjectReference() {}

protected:
    std::unique_ptr<PropertyPublisher> publisher_;
};

// Delivers `code` about the property of the id (found in the set) to its
// per-property publisher, then event 9000 to the object's property publisher.
void notifyProperty(PropertiesImplementor& object, const PropertyTemplateSet& set, uint32_t propertyId,
                    uint32_t code);
void deliverPropertyEvent(PropertiesImplementor& object, const PropertyRef& ref, uint32_t code,
                          const EventRecord* payload);
// Delivers `code` to the object's property publisher for the set, if any.
void notifyPropertyPublisher(PropertiesImplementor& object, const PropertyTemplateSet* set, uint32_t code,
                             const EventRecord* payload);

} // namespace OV::SD
