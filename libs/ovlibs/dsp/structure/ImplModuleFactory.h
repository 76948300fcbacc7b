/*
 * Gives a module class its factory at compile time: the ids are template arguments, while the name
 * and the class's template list are set up by initialize().
 */
#pragma once
// The one concrete module factory: its class and identity as parameters.

#include "dsp/structure/StructureModule.h"
#include "dsp/structure/catalogue/CatalogueText.h"

#include <new>

namespace OV::SD {

// The class's own templates; the instrument macro's once per process.
void fillClassTemplates(int32_t typeId, PropertyTemplateSet& list);
void emptyClassTemplates(int32_t typeId, PropertyTemplateSet& list);

template <class Class, int32_t TypeId, int32_t NameId, int32_t PortKind, int32_t StructureKind>
class ImplModuleFactory final : public ModuleFactory {
public:
    int32_t getTypeId() const override { return TypeId; }
    const char* getTypeName() const override { return name_; }
    int32_t getPortKind() const override { return PortKind; }
    int32_t getStructureKind() const override { return StructureKind; }
    bool initialised() const override { return initialized_; }

    // Returns null for a foreign type id or when allocation fails. It doesn't look at
    // initialized_, and the caller receives the new object as a raw pointer.
    Module* createModule(void* /*context*/, int32_t typeId, Structure* owner) override
    {
        if (typeId != TypeId)
            return nullptr;
        return new (std::nothrow) Class(owner);
    }

    void initialize() override
    {
        // Without this guard a second call would fill the class's shared list again.
        if (initialized_)
            return;
        name_ = catalogueText(NameId);
        initialized_ = true;
        fillClassTemplates(TypeId, Class::classTemplates());
    }

    void shutdown() override
    {
        if (!initialized_)
            return;
        // name_ keeps its text after shutdown; before the first initialize() it is null.
        initialized_ = false;
        emptyClassTemplates(TypeId, Class::classTemplates());
    }

private:
    bool initialized_ = false;
    const char* name_ = nullptr;
};

} // namespace OV::SD
