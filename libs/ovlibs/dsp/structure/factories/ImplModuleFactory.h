#pragma once
// The one concrete module factory, and the class template every module class
// is stamped from: both take the class's identity as parameters.

#include "dsp/structure/catalogue/CatalogueText.h"
#include "dsp/structure/factories/ModuleFactory.h"
#include "dsp/structure/properties/PropertyTemplateSet.h"

#include <new>

namespace OV::SD {

// The templates the type's factory builds into its class's set, and empties.
void fillClassTemplates(int32_t typeId, PropertyTemplateSet& set);
void emptyClassTemplates(int32_t typeId, PropertyTemplateSet& set);
// Whether the class builds its set once until shut down; the pin and
// scoped-bus definition classes build it on every initialisation.
bool hasBuiltFlag(int32_t typeId);

template <class Class, int32_t TypeId, int32_t NameId, int32_t PortKind, int32_t StructureKind>
class ImplModuleFactory final : public ModuleFactory {
public:
    // The class's one factory, built on first use.
    static ImplModuleFactory& instance()
    {
        static ImplModuleFactory factory;
        return factory;
    }

    int32_t getTypeId() const override { return TypeId; }
    const char* getTypeName() const override { return name_; }
    int32_t getPortKind() const override { return PortKind; }
    int32_t getStructureKind() const override { return StructureKind; }
    bool initialised() const override { return initialized_; }

    Module* createModule(void* /*context*/, int32_t typeId, Structure* owner) override
    {
        if (typeId != TypeId)
            return nullptr;
        return new (std::nothrow) Class(owner);
    }

    void initialize() override
    {
        if (initialized_)
            return;
        name_ = catalogueText(NameId);
        initialized_ = true;
        if (hasBuiltFlag(TypeId) && built_)
            return;
        fillClassTemplates(TypeId, Class::classTemplates());
        built_ = true;
    }

    void shutdown() override
    {
        if (!initialized_)
            return;
        initialized_ = false;
        if (hasBuiltFlag(TypeId) && !built_)
            return;
        emptyClassTemplates(TypeId, Class::classTemplates());
        built_ = false;
    }

private:
    ImplModuleFactory() = default;

    bool initialized_ = false;
    bool built_ = false; // the class's set, for the classes that keep the flag
    const char* name_ = nullptr;
};

// What a module class answers of its identity: type id, the factory's name,
// its size and its static template set, one per class unless the class
// names another.
template <class Class, int32_t TypeId, int32_t NameId, class Base, int32_t PortKind, int32_t StructureKind>
class ImplModule : public Base {
public:
    using Factory = ImplModuleFactory<Class, TypeId, NameId, PortKind, StructureKind>;
    using Base::Base;

    static PropertyTemplateSet& classTemplates()
    {
        static PropertyTemplateSet templates;
        return templates;
    }

    int32_t typeId() const override { return TypeId; }
    const char* typeName() const override { return Factory::instance().getTypeName(); }
    int64_t objectSize() const override { return static_cast<int64_t>(sizeof(Class)); }
    PropertyTemplateSet& propertyTemplates() override { return Class::classTemplates(); }
};


// A module class that adds nothing to its base but its identity.
#define OV_SD_MODULE_CLASS(Name, TypeId, NameId, PortKind, StructureKind, ...)                                \
    class Name final : public ImplModule<Name, TypeId, NameId, __VA_ARGS__, PortKind, StructureKind> {            \
    public:                                                                                                      \
        using ImplModule::ImplModule;                                                                            \
    };

} // namespace OV::SD
