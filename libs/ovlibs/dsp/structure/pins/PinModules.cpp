#include "dsp/structure/pins/PinModules.h"

#include "dsp/structure/catalogue/CatalogueText.h"
#include "dsp/structure/core/Structure.h"
#include "dsp/structure/finalization/FinalizationBatch.h"

#include <array>
#include <bit>
#include <cstring>

namespace OV::SD {

namespace {

constexpr int32_t kDefaultInputHelp = 40047;

std::unique_ptr<char[]> copyOf(const char* text)
{
    const size_t length = std::strlen(text) + 1;
    std::unique_ptr<char[]> copy(new char[length]);
    std::memcpy(copy.get(), text, length);
    return copy;
}

} // namespace

void AbstractPortModuleBase::setPortIndex(uint32_t index)
{
    portIndexWord_ = (portIndexWord_ & ~(kPortIndexMask | kAutomaticIndex)) | (index & kPortIndexMask);
}

bool AbstractPortModuleBase::claimPortIndex()
{
    const int32_t kind = listKind();
    if (kind != 1 && kind != 2)
        return false;
    const GP::IntrusiveList<Module>& list =
        kind == 1 ? structure()->inputPinModules() : structure()->outputPinModules();
    // One pass marks what is taken; the pin lists hold port modules only.
    constexpr size_t kWords = (kPortIndexMask + 1) / 64;
    std::array<uint64_t, kWords> used{};
    for (const Module* at = list.first(); at != nullptr; at = at->listNext()) {
        const uint32_t taken = static_cast<const AbstractPortModuleBase*>(at)->portIndex();
        used[taken / 64] |= uint64_t{1} << (taken % 64);
    }
    if ((portIndexWord_ & kAutomaticIndex) == 0)
        return (used[portIndex() / 64] & (uint64_t{1} << (portIndex() % 64))) == 0;
    for (size_t word = 0; word < kWords; ++word) {
        if (used[word] == ~uint64_t{0})
            continue;
        const auto free = static_cast<uint32_t>(word * 64 + static_cast<size_t>(std::countr_one(used[word])));
        if (free > kHighestPortIndex)
            break; // only 0x7FFF, "none", is left
        portIndexWord_ = free;
        return true;
    }
    return false;
}

template <class Base>
void EditableDescriptionImpl<Base>::replaceDescription(TextEdit& edit)
{
    std::unique_ptr<char[]> old = std::move(description_);
    description_ = std::move(edit.newText);
    if (edit.keepPrevious)
        edit.previous = std::move(old);
}

template class EditableDescriptionImpl<AbstractPortModuleBase>;

void ImplPinModule::clearTexts()
{
    name_[0] = '\0';
    EditableDescriptionImpl::clearTexts();
}

void ImplPinModule::onInsertionChanged() { notifyProperty(*this, propertyTemplates(), kPinIdPropertyId, kPropertyEventA); }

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
    if (ownsProperty(ref, kDescriptionPropertyId)) {
        replaceDescription(edit);
        return 1;
    }
    if (!ownsProperty(ref, kPinNamePropertyId))
        return EditableDescriptionImpl::setTextValue(ref, edit);
    beforeRename();
    if (edit.keepPrevious)
        edit.previous = name_[0] != '\0' ? copyOf(name_) : nullptr;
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
    BatchBracket bracket(ownerModule != nullptr ? ownerModule->finalizationBatch() : nullptr);
    owner->onPinModuleEvent(listKind() == 1 ? inputCode : outputCode, this);
    bracket.markModified();
}

void ImplPinModule::beforeRename()
{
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
    if (Module* owner = structure()->ownerModule())
        owner->setInputEventMode(portIndex(), mode, false);
}

void OutputPinModuleBase::inputName(uint32_t, char* buffer) const { copyCut(pinName(), buffer, kPinNameBuffer); }

} // namespace OV::SD
