/*
 * Keeps the boundary pins of a structure and the ports of its owner in step. The first functions
 * walk a structure's pin lists to answer the owner's port queries. Pins then claim a port index on
 * insertion and give it back on leaving, through the map their structure holds per list kind.
 * Property reads and writes go to the pin's own index, name and description first and fall through
 * to the base class. A rename is announced before and after the text changes, first on the pin
 * module itself, then to the structure's owner.
 */
#include "dsp/structure/pins/PinModules.h"

#include "dsp/structure/catalogue/CatalogueText.h"
#include "dsp/structure/core/Structure.h"
#include "dsp/structure/finalization/FinalizationBatch.h"

#include <cstring>

namespace OV::SD {

namespace {

constexpr int32_t kDefaultInputHelp = 40047;

} // namespace

namespace {

// Every kind other than 1 reads the output list, so callers have to pass 1 or 2.
const GP::IntrusiveList<Module>& pinList(const Structure& inner, int32_t listKind)
{
    return listKind == 1 ? inner.inputPinModules() : inner.outputPinModules();
}

} // namespace

int32_t portModuleCount(const Structure& inner, int32_t listKind)
{
    int32_t count = 0;
    for (const Module* module = pinList(inner, listKind).first(); module != nullptr; module = module->listNext())
        ++count;
    return count;
}

// Positions count in list order and are unrelated to port indices: with indices 4 and 0 in the
// list, position 0 is the pin with index 4. A negative position matches nothing and gives null
// after a full walk.
AbstractPortModuleBase* portModuleAt(const Structure& inner, int32_t listKind, int32_t position)
{
    int32_t at = 0;
    for (Module* module = pinList(inner, listKind).first(); module != nullptr; module = module->listNext(), ++at)
        if (at == position)
            return dynamic_cast<AbstractPortModuleBase*>(module);
    return nullptr;
}

AbstractPortModuleBase* findPortModule(const Structure& inner, int32_t listKind, uint32_t index)
{
    for (Module* module = pinList(inner, listKind).first(); module != nullptr; module = module->listNext()) {
        auto* pin = dynamic_cast<AbstractPortModuleBase*>(module);
        if (pin != nullptr && pin->portIndex() == index)
            return pin;
    }
    return nullptr;
}

PinInfo portPinInfo(const Structure& inner, int32_t listKind, int32_t position)
{
    const AbstractPortModuleBase* pin = portModuleAt(inner, listKind, position);
    // A port index has 15 bits, so 0xFFFFFFFF can't be mistaken for one.
    return {pin != nullptr ? pin->portIndex() : 0xFFFFFFFFu};
}

void AbstractPortModuleBase::setPortIndex(uint32_t index)
{
    // Clearing bit 16 along with the old index cancels a pending automatic assignment: 0x17FFF
    // with index 5 becomes 5. The structure's map of taken indices isn't touched, so this must not
    // be called while the pin holds a claim.
    portIndexWord_ = (portIndexWord_ & ~(kPortIndexMask | kAutomaticIndex)) | (index & kPortIndexMask);
}

// Runs from canInsert, so a successful check already reserves the index; releasePortIndex is its
// counterpart.
bool AbstractPortModuleBase::claimPortIndex()
{
    const int32_t kind = listKind();
    if (kind != 1 && kind != 2)
        return false;
    PortIndexMap& taken = structure()->portIndices(kind);
    if ((portIndexWord_ & kAutomaticIndex) != 0) {
        const uint32_t free = taken.lowestFree();
        if (free > kHighestPortIndex)
            return false; // only 0x7FFF, "none", is left
        // Storing the bare index also drops the pending flag. A pin that leaves and returns
        // therefore asks for the same index again, and is refused if another pin has taken it
        // meanwhile.
        portIndexWord_ = free;
    } else if (taken.taken(portIndex())) {
        return false;
    }
    taken.mark(portIndex());
    return true;
}

void AbstractPortModuleBase::releasePortIndex()
{
    const int32_t kind = listKind();
    if (kind == 1 || kind == 2)
        structure()->portIndices(kind).release(portIndex());
}

void ImplPinModule::clearTexts()
{
    name_[0] = '\0';
    EditableDescriptionImpl::clearTexts();
}

void ImplPinModule::onInsertionChanged()
{
    // The claim was made in canInsert, so the way in needs nothing here. On the way out,
    // structure() must still give the structure the pin left, since its map is updated through it.
    if (!isInserted())
        releasePortIndex();
    notifyProperty(*this, propertyTemplates(), kPinIdPropertyId, kPropertyEventA);
}

bool ImplPinModule::namePropertyId(const PropertyTemplateSet* set, uint32_t& id)
{
    if (set != &propertyTemplates())
        return false;
    id = kPinNamePropertyId;
    return true;
}

bool ImplPinModule::idPropertyId(const PropertyTemplateSet* set, uint32_t& id)
{
    if (set != &propertyTemplates())
        return false;
    id = kPinIdPropertyId;
    return true;
}

int32_t ImplPinModule::setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous)
{
    // Both ids stand for the same index, so a write through either one ends in setPortIndex.
    if (!ownsProperty(ref, kPinIdPropertyId) && !ownsProperty(ref, kPinHiddenIdPropertyId))
        return EditableDescriptionImpl::setIntegerValue(ref, value, previous);
    // 0x7FFF means none: an index is 0 to 0x7FFE.
    if (isInserted() || value < 0 || static_cast<uint32_t>(value) > kHighestPortIndex)
        return 0;
    if (previous != nullptr)
        *previous = static_cast<int32_t>(portIndex());
    setPortIndex(static_cast<uint32_t>(value));
    return 1;
}

int32_t ImplPinModule::integerValue(const PropertyRef& ref)
{
    if (ownsProperty(ref, kPinIdPropertyId) || ownsProperty(ref, kPinHiddenIdPropertyId))
        return static_cast<int32_t>(portIndex());
    return EditableDescriptionImpl::integerValue(ref);
}

int32_t ImplPinModule::setTextValue(const PropertyRef& ref, TextEdit& edit)
{
    // A description changes hands without rename notices; only the name labels the owner's port.
    if (ownsProperty(ref, kDescriptionPropertyId)) {
        replaceDescription(edit);
        return 1;
    }
    if (!ownsProperty(ref, kPinNamePropertyId))
        return EditableDescriptionImpl::setTextValue(ref, edit);
    // The old name must still be in place for this notice, and afterRename must find the new one,
    // so the copy stays between the two calls.
    beforeRename();
    // An empty old name is handed back as null, which the copy below turns into an empty name
    // again when that edit is applied.
    if (edit.keepPrevious)
        edit.previous = name_[0] != '\0' ? copyText(name_) : nullptr;
    // The name lives in a fixed buffer, so the text is copied, cut to 23 characters, and then
    // freed; a description keeps the passed allocation instead.
    copyCut(edit.newText ? edit.newText.get() : "", name_, kPinNameBuffer);
    edit.newText.reset();
    afterRename();
    return 1;
}

const char* ImplPinModule::textValue(const PropertyRef& ref)
{
    if (ownsProperty(ref, kPinNamePropertyId))
        return name_;
    if (ownsProperty(ref, kDescriptionPropertyId))
        return description();
    return EditableDescriptionImpl::textValue(ref);
}

uint32_t ImplPinModule::propertyFlags(const PropertyRef& ref)
{
    // Bit 3 is set while the pin is inserted, the state in which setIntegerValue refuses a new
    // index: the id's flags go from 6 to 14, the hidden id's from 4 to 12.
    const uint32_t insertedBit = isInserted() ? 8 : 0;
    if (ownsProperty(ref, kPinIdPropertyId))
        return 6 | insertedBit;
    if (ownsProperty(ref, kPinHiddenIdPropertyId))
        return 4 | insertedBit;
    if (ownsProperty(ref, kDescriptionPropertyId))
        return (ref.propertyTemplate->flags() & ~9u) | 2u;
    return EditableDescriptionImpl::propertyFlags(ref);
}

void ImplPinModule::noticeOwner(int32_t inputCode, int32_t outputCode)
{
    if (!isInserted())
        return;
    StructureOwner* owner = structure()->ownerInterface();
    if (owner == nullptr)
        return;
    Module* ownerModule = structure()->ownerModule();
    // The bracket has to span the owner's handling of the notice, so it is opened first; a
    // structure without an owner module gets a null batch.
    BatchBracket bracket(ownerModule != nullptr ? ownerModule->finalizationBatch() : nullptr);
    owner->onPinModuleEvent(listKind() == 1 ? inputCode : outputCode, this);
    bracket.markModified();
}

void ImplPinModule::beforeRename()
{
    // The sides look swapped but aren't: an input pin shows its name on its output inside the
    // structure, and an output pin on its input. Both use pin id 0.
    notifyPinEvent(listKind() == 1 ? kOutputNameChanging : kInputNameChanging, 0);
    noticeOwner(kInputPinRenaming, kOutputPinRenaming);
}

void ImplPinModule::afterRename()
{
    notifyPinEvent(listKind() == 1 ? kOutputNameChanged : kInputNameChanged, 0);
    noticeOwner(kInputPinRenamed, kOutputPinRenamed);
}

const char* SingleInputPinModuleBase::inputHelp(uint32_t) const { return catalogueText(kDefaultInputHelp); }

void SingleInputPinModuleBase::outputName(uint32_t, char* buffer) const { copyCut(pinName(), buffer, kPinNameBuffer); }

void MacroInputPinModuleBase::setInputEventMode(uint32_t pinId, int32_t mode, bool inside)
{
    if (inside) {
        SingleInputPinModuleBase::setInputEventMode(pinId, mode, inside);
        return;
    }
    // From outside, the pin is a port of the owner, whose pin id is the port index. Without an
    // owner module the request is dropped.
    if (Module* owner = structure()->ownerModule())
        owner->setInputEventMode(portIndex(), mode, false);
}

void OutputPinModuleBase::inputName(uint32_t, char* buffer) const { copyCut(pinName(), buffer, kPinNameBuffer); }

} // namespace OV::SD
