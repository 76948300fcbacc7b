#pragma once
// The one concrete module factory: its class and identity as parameters.

#include "dsp/structure/StructureModule.h"
#include "dsp/structure/catalogue/CatalogueText.h"

#include <new>

namespace OV::SD {

// The class's own templates; the instrument macro's once per process.
void fillClassTemplates(int32_t typeId, PropertyTemplateList& list);
void emptyClassTemplates(int32_t typeId, PropertyTemplateList& list);

template <class Class, int32_t TypeId, int32_t NameId, int32_t PinKind, int32_t Variant>
class ImplModuleFactory final : public ModuleFactory {
public:
    int32_t getTypeId() const override { return TypeId; }
    const char* getName() const override { return name_; }
    int32_t getPinKind() const override { return PinKind; }
    int32_t getVariantCode() const override { return Variant; }

    Module* create(void* /*owner*/, int32_t typeId, Structure* context) override
    {
        if (typeId != TypeId)
            return nullptr;
        return new (std::nothrow) Class(context);
    }

    void initialize() override
    {
        if (initialized_)
            return;
        name_ = catalogueText(NameId);
        initialized_ = true;
        fillClassTemplates(TypeId, Class::classTemplates());
    }

    void deinitialize() override
    {
        if (!initialized_)
            return;
        initialized_ = false;
        emptyClassTemplates(TypeId, Class::classTemplates());
    }

private:
    bool initialized_ = false;
    const char* name_ = nullptr;
};

} // namespace OV::SD
