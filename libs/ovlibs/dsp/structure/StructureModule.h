#pragma once
// The modular structure model's module root, its property templates grouped
// in lists, and the factory interface every module class has.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OV::SD {

class Structure;

// One editable property of a module class, such as the integer "Std:Macro/IsSolid".
class PropertyTemplate {
public:
    enum class Kind : int32_t { kInteger, kReal, kText };
    PropertyTemplate(std::string name, Kind kind) : name_(std::move(name)), kind_(kind) {}
    virtual ~PropertyTemplate() = default;
    const std::string& name() const { return name_; }
    Kind kind() const { return kind_; }

private:
    std::string name_;
    Kind kind_;
};

// A group of templates, owned by the group; linked into one list.
struct PropertyGroup {
    int32_t id = 0;
    std::string name;
    int32_t position = 0;
    std::vector<std::unique_ptr<PropertyTemplate>> templates;
    PropertyGroup* previous = nullptr;
    PropertyGroup* next = nullptr;
};

// A class's groups, in order; empties itself at exit.
class PropertyTemplateSet {
public:
    PropertyTemplateSet() = default;
    PropertyTemplateSet(const PropertyTemplateSet&) = delete;
    PropertyTemplateSet& operator=(const PropertyTemplateSet&) = delete;
    ~PropertyTemplateSet() { clear(); }

    // Takes the group over, at the end.
    void append(std::unique_ptr<PropertyGroup> group);
    // Unlinks every group, destroying its templates, then the group.
    void clear();
    // The group of the id, or null.
    const PropertyGroup* find(int32_t id) const;

    const PropertyGroup* first() const { return first_; }
    const PropertyGroup* last() const { return last_; }
    int32_t count() const { return count_; }

private:
    PropertyGroup* first_ = nullptr;
    PropertyGroup* last_ = nullptr;
    int32_t count_ = 0;
    // Raised while a lookup walks the list.
    mutable int32_t lookupDepth_ = 0;
};

// What every module class shows of its properties.
class PropertiesImplementor {
public:
    virtual PropertyTemplateSet& propertyTemplates() = 0;

protected:
    ~PropertiesImplementor() = default;
};

class Module : public PropertiesImplementor {
public:
    explicit Module(Structure* structure) : structure_(structure) {}
    virtual ~Module() = default;
    Structure* structure() const { return structure_; }

private:
    Structure* structure_;
};

class ModuleFactory {
public:
    virtual ~ModuleFactory() = default;
    virtual int32_t getTypeId() const = 0;
    // Null until initialize has run; kept by shutdown.
    virtual const char* getTypeName() const = 0;
    // 0 a normal module, 1 an input-pin module, 2 an output-pin module.
    virtual int32_t getPortKind() const = 0;
    // The structure it lives in: 2 a macro's, 3 a bundle packer's (fiber
    // definitions), 4 a bundle unpacker's (fiber pickups).
    virtual int32_t getStructureKind() const = 0;
    // A module of the class for the structure `owner`, not yet inserted; null,
    // allocating nothing, for another type id, and null when memory runs out.
    // `context` is read by no factory.
    virtual Module* createModule(void* context, int32_t typeId, Structure* owner) = 0;
    // Sets the name and fills the class's templates; again, nothing.
    virtual void initialize() = 0;
    // Empties the class's templates; not initialised, nothing.
    virtual void shutdown() = 0;
    virtual bool initialised() const = 0;
};

} // namespace OV::SD
