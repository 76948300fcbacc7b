/*
 * Holds a fiber's name as a text of the root's pool and carries out its renaming. A change runs
 * between beforeRename and afterRename, which tell both the listeners of the fiber's own pin 1 and
 * the owner, where the same fiber appears as an outer pin.
 */
#include "dsp/structure/bundles/FiberModules.h"

#include "dsp/structure/buses/ScopedBuses.h"
#include "dsp/structure/catalogue/CatalogueText.h"
#include "dsp/structure/core/Structure.h"

namespace OV::SD {

namespace {

constexpr int32_t kEmptyFiberName = 30030;

// None for a module made outside any structure.
SharedStringPool* fiberPool(Structure* structure)
{
    Finalizer* finalizer = structure != nullptr ? structure->finalizer() : nullptr;
    return finalizer != nullptr ? &finalizer->fiberNamePool() : nullptr;
}

} // namespace

BundleFiberModuleBase::BundleFiberModuleBase(Structure* structure) : ImplPinModule(structure)
{
    if (SharedStringPool* pool = fiberPool(structure))
        intern(*pool, catalogueText(kEmptyFiberName), fiberName_);
}

void BundleFiberModuleBase::beforeRename()
{
    // A fiber definition is an output inside the packer though an input on its outside, so list
    // kind 1 raises the output event here. The owner's notice is given the codes for both sides.
    notifyPinEvent(listKind() == 1 ? kOutputNameChanging : kInputNameChanging, 1);
    noticeOwner(kInputPinRenaming, kOutputPinRenaming);
}

void BundleFiberModuleBase::afterRename()
{
    notifyPinEvent(listKind() == 1 ? kOutputNameChanged : kInputNameChanged, 1);
    noticeOwner(kInputPinRenamed, kOutputPinRenamed);
}

bool BundleFiberModuleBase::namePropertyId(const PropertyTemplateSet* set, uint32_t& id)
{
    if (set != &propertyTemplates())
        return false;
    id = kFiberNamePropertyId;
    return true;
}

int32_t BundleFiberModuleBase::setTextValue(const PropertyRef& ref, TextEdit& edit)
{
    if (ref.set != &propertyTemplates() || ref.propertyTemplate->id() != kFiberNamePropertyId)
        return ImplPinModule::setTextValue(ref, edit);
    beforeRename();
    char name[kNameBuffer];
    // One buffer serves both names: the old text has to be copied before fiberName_ is reset, and
    // saved in edit.previous before the new text overwrites it.
    copyCut(fiberName_.text(), name, sizeof name);
    fiberName_.reset();
    if (edit.keepPrevious)
        edit.previous = copyText(name);
    copyCut(edit.newText.get(), name, sizeof name);
    edit.newText.reset();
    normalizeBusName(name);
    if (SharedStringPool* pool = fiberPool(structure()))
        intern(*pool, name, fiberName_);
    afterRename();
    return 1;
}

const char* BundleFiberModuleBase::textValue(const PropertyRef& ref)
{
    if (ref.set == &propertyTemplates() && ref.propertyTemplate->id() == kFiberNamePropertyId)
        return fiberName();
    return ImplPinModule::textValue(ref);
}

} // namespace OV::SD
