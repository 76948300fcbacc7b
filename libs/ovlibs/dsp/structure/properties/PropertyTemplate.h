#pragma once
// The description of one property of a module class: its id, the key it is
// stored under, its display name and its kind of value. Templates are built
// once per class and never change after they are added to a group.

#include "gp/IntrusiveList.h"

#include <cstdint>
#include <memory>

namespace OV::SD {

struct PortType;

// A property's value kind.
enum class ValueType : int32_t { kInteger = 1, kText = 2, kFloat = 4, kArray = 5, kPicture = 6 };
// How an editor shows it.
enum class EditorKind : int32_t {
    kIntegerField = 1,
    kChoiceList = 2,
    kSingleLineText = 3,
    kMultiLineText = 4,
    kNumber = 6,
    kArray = 7,
    kPicture = 8,
};

constexpr size_t kItemTextBuffer = 100; // item texts: at most 99 characters

// Copies at most `buffer - 1` bytes of `text` into `out`, ending on a whole
// UTF-8 sequence, and always terminates it. Null copies "".
void copyCut(const char* text, char* out, size_t buffer);
// A whole copy made with new[]; null copies "".
std::unique_ptr<char[]> copyText(const char* text);

class PropertyTemplate : public GP::DETAIL::ListItemImpl<PropertyTemplate> {
public:
    struct Identity {
        uint32_t id;
        uint32_t tag;
        uint32_t keyClass;
        const char* keyText; // "" without a key
        int32_t nameId;      // catalogue text of the display name; 0 for none
    };

    explicit PropertyTemplate(const Identity& identity);
    PropertyTemplate(const PropertyTemplate&) = delete;
    PropertyTemplate& operator=(const PropertyTemplate&) = delete;
    virtual ~PropertyTemplate() = default;

    uint32_t id() const { return id_; }
    uint32_t tag() const { return tag_; }
    uint32_t keyClass() const { return keyClass_; }
    const char* keyText() const { return keyText_; }
    const char* displayName() const { return displayName_; }
    int32_t index() const { return index_; }
    void setIndex(int32_t index) { index_ = index; }

    virtual void integerRange(int32_t& min, int32_t& max) const;
    virtual int32_t itemCount() const { return 0; }
    virtual int32_t itemValue(int32_t index) const { return index; }
    // Into a buffer of kItemTextBuffer bytes.
    virtual void itemText(int32_t value, char* buffer) const;
    virtual bool acceptValue(int32_t value, int32_t& out) const;
    virtual void floatRange(double& min, double& max) const;
    virtual int32_t maxLength() const { return 0; }
    virtual int32_t isScalarValue() const { return 0; }
    virtual EditorKind editorKind() const = 0;
    virtual ValueType valueType() const = 0;
    virtual uint32_t flags() const { return 7; }
    virtual void onAdded() {}

private:
    uint32_t id_;
    uint32_t tag_;
    uint32_t keyClass_;
    const char* keyText_;
    const char* displayName_;
    int32_t index_ = 0;
};

class IntegerPropTpl : public PropertyTemplate {
public:
    using PropertyTemplate::PropertyTemplate;
};

class IntegerContPropTpl : public IntegerPropTpl {
public:
    using IntegerPropTpl::IntegerPropTpl;
    EditorKind editorKind() const override { return EditorKind::kIntegerField; }
    ValueType valueType() const override { return ValueType::kInteger; }
};

class IntegerRangePropTpl : public IntegerContPropTpl {
public:
    IntegerRangePropTpl(const Identity& identity, int32_t minimum, int32_t maximum)
        : IntegerContPropTpl(identity), minimum_(minimum), maximum_(maximum)
    {
    }
    void integerRange(int32_t& min, int32_t& max) const override;

private:
    int32_t minimum_;
    int32_t maximum_;
};

class IntegerDiscrPropTpl : public IntegerPropTpl {
public:
    using IntegerPropTpl::IntegerPropTpl;
};

class FixedListPropTpl : public IntegerDiscrPropTpl {
public:
    struct Item {
        int32_t value = 0;
        const char* text = "";
    };
    // The items start zeroed; the builder fills them.
    FixedListPropTpl(const Identity& identity, int32_t itemCount);

    Item& item(int32_t index) { return items_[static_cast<size_t>(index)]; }
    int32_t itemCount() const override { return count_; }
    int32_t itemValue(int32_t index) const override;
    void itemText(int32_t value, char* buffer) const override;
    bool acceptValue(int32_t value, int32_t& out) const override;
    EditorKind editorKind() const override { return EditorKind::kChoiceList; }
    ValueType valueType() const override { return ValueType::kInteger; }

private:
    const Item* find(int32_t value) const;

    std::unique_ptr<Item[]> items_;
    int32_t count_;
};

class StringPropTpl : public PropertyTemplate {
public:
    StringPropTpl(const Identity& identity, int32_t maxLength) : PropertyTemplate(identity), maxLength_(maxLength) {}
    int32_t maxLength() const override { return maxLength_; }
    ValueType valueType() const override { return ValueType::kText; }

private:
    int32_t maxLength_;
};

class SingleLineStringPropTpl : public StringPropTpl {
public:
    using StringPropTpl::StringPropTpl;
    EditorKind editorKind() const override { return EditorKind::kSingleLineText; }
};

class MultiLineStringPropTpl : public StringPropTpl {
public:
    using StringPropTpl::StringPropTpl;
    EditorKind editorKind() const override { return EditorKind::kMultiLineText; }
};

class FloatPropTpl : public PropertyTemplate {
public:
    using PropertyTemplate::PropertyTemplate;
    EditorKind editorKind() const override { return EditorKind::kNumber; }
    ValueType valueType() const override { return ValueType::kFloat; }
};

class FloatRangePropTpl : public FloatPropTpl {
public:
    FloatRangePropTpl(const Identity& identity, double minimum, double maximum)
        : FloatPropTpl(identity), minimum_(minimum), maximum_(maximum)
    {
    }
    void floatRange(double& min, double& max) const override;

private:
    double minimum_;
    double maximum_;
};

// The value follows the module's signal type, integer or floating point.
class ScalarPropTpl : public PropertyTemplate {
public:
    using PropertyTemplate::PropertyTemplate;
    int32_t isScalarValue() const override { return 1; }
    EditorKind editorKind() const override { return EditorKind::kNumber; }
    ValueType valueType() const override { return ValueType::kFloat; }
};

class ArrayValuePropTpl : public PropertyTemplate {
public:
    using PropertyTemplate::PropertyTemplate;
    EditorKind editorKind() const override { return EditorKind::kArray; }
    ValueType valueType() const override { return ValueType::kArray; }
};

class PictureValuePropTpl : public PropertyTemplate {
public:
    using PropertyTemplate::PropertyTemplate;
    EditorKind editorKind() const override { return EditorKind::kPicture; }
    ValueType valueType() const override { return ValueType::kPicture; }
};

} // namespace OV::SD
