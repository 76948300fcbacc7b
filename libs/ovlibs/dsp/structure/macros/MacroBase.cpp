/*
 * Presents an inner structure as one module: port queries are answered by looking up the inner pin
 * module with that index, and notices from those pins come back through onPinModuleEvent as events
 * of the macro's ports. Properties are matched on template set and id together, because the
 * definition and the instance are two sets over this one object. A setter returns 1 when it took
 * the property and 0 when it did not.
 */
#include "dsp/structure/macros/MacroBase.h"

#include "dsp/structure/core/UndoCommands.h"


namespace OV::SD {

// inner_ is declared last, so the other members already hold their defaults when the structure
// receives this macro. The derived class does not exist yet at that point: a virtual call from the
// structure's constructor would reach MacroBase's versions, and instanceTemplates() has none here.
MacroBase::MacroBase(Structure* structure)
    : EditableDescriptionImpl(structure), inner_(std::make_unique<InstrumentMacroStructure>(*this, *this))
{
}

MacroBase::~MacroBase()
{
    // Reset by hand because members are destroyed after this body, which would be after the icon
    // is released.
    inner_.reset();
    releaseIcon();
}

void MacroBase::releaseIcon()
{
    CountedObject::release(icon_);
    // Clearing the pointer lets clearTexts() and the destructor both come through here without
    // releasing the same reference twice.
    icon_ = nullptr;
}

// Gives null when the module found is not an ImplPinModule, and a null lookup stays null through
// the cast, so callers test the result.
ImplPinModule* MacroBase::pinOfIndex(int32_t listKind, uint32_t index) const
{
    return dynamic_cast<ImplPinModule*>(findPortModule(*inner_, listKind, index));
}

void MacroBase::copyTypeName(char* buffer) const
{
    // An empty name counts as no name, so the macro falls back to the text from Module.
    if (name_ != nullptr && name_[0] != '\0')
        copyCut(name_.get(), buffer, kNameBuffer);
    else
        Module::copyTypeName(buffer);
}

bool MacroBase::queryExtension(CountedObject** outPicture, int32_t* outIconNumber)
{
    *outPicture = icon_;
    *outIconNumber = 0;
    // The picture is lent without an added reference, unlike in pictureValue().
    return icon_ != nullptr;
}

void MacroBase::clearTexts()
{
    name_.reset();
    releaseIcon();
    EditableDescriptionImpl::clearTexts();
}

int32_t MacroBase::inputCount() const { return portModuleCount(*inner_, 1); }

int32_t MacroBase::outputCount() const { return portModuleCount(*inner_, 2); }

PinInfo MacroBase::inputPinInfo(int32_t index) const { return portPinInfo(*inner_, 1, index); }

PinInfo MacroBase::outputPinInfo(int32_t index) const { return portPinInfo(*inner_, 2, index); }

// With no pin at this index the buffer is left untouched, so a caller that shows it must have
// filled it beforehand.
void MacroBase::inputName(uint32_t pinId, char* buffer) const
{
    if (const ImplPinModule* pin = pinOfIndex(1, pinId))
        copyCut(pin->pinName(), buffer, kPinNameBuffer);
}

void MacroBase::outputName(uint32_t pinId, char* buffer) const
{
    if (const ImplPinModule* pin = pinOfIndex(2, pinId))
        copyCut(pin->pinName(), buffer, kPinNameBuffer);
}

PortType MacroBase::inputType(uint32_t pinId) const
{
    const ImplPinModule* pin = pinOfIndex(1, pinId);
    return pin != nullptr ? pin->pinSignalType() : PortType{};
}

PortType MacroBase::outputType(uint32_t pinId) const
{
    const ImplPinModule* pin = pinOfIndex(2, pinId);
    return pin != nullptr ? pin->pinSignalType() : PortType{};
}

const char* MacroBase::inputHelp(uint32_t pinId) const
{
    const ImplPinModule* pin = pinOfIndex(1, pinId);
    return pin != nullptr ? pin->description() : "";
}

const char* MacroBase::outputHelp(uint32_t pinId) const
{
    const ImplPinModule* pin = pinOfIndex(2, pinId);
    return pin != nullptr ? pin->description() : "";
}

// The record is the one on the outside of the macro, held by the inner pin. A pin that is not a
// SingleInputPinModuleBase has none to give, and the result is null.
InputRecord* MacroBase::inputRecord(uint32_t pinId)
{
    auto* pin = dynamic_cast<SingleInputPinModuleBase*>(pinOfIndex(1, pinId));
    return pin != nullptr ? &pin->outsideRecord() : nullptr;
}

// Output codes are the matching input codes plus 14: 5 announces an input's name change and 19 an
// output's, and 11 and 25 both drop outside connections. Codes without a case are ignored.
void MacroBase::onPinModuleEvent(int32_t code, Module* pinModule)
{
    auto* pin = dynamic_cast<AbstractPortModuleBase*>(pinModule);
    if (pin == nullptr)
        return;
    // The inner pin's index doubles as the outer port number, so it goes into the events
    // unchanged.
    const uint32_t n = pin->portIndex();
    switch (code) {
    case 0: notifyPinEvent(kInputAdding, n); break;
    case 1: notifyPinEvent(kInputAdded, n); break;
    case 2: notifyPinEvent(kInputRemoving, n); break;
    case 3: notifyPinEvent(kInputRemoved, n); break;
    case 5: notifyPinEvent(kInputNameChanging, n); break;
    case 6: notifyPinEvent(kInputNameChanged, n); break;
    case 7: notifyPinEvent(kInputChanging, n); break;
    case 8: notifyPinEvent(kInputChanged, n); break;
    case 9:
    // Type changes are announced for the whole module, without a port number, so input and output
    // codes share a case.
    case 23: notifyModuleEvent(kPinTypesChanging); break;
    case 10:
    case 24: notifyModuleEvent(kPinTypesChanged); break;
    case 11:
        // The port's memory type follows the macro's precision: its outside
        // connection cannot stay.
        if (InputRecord* record = inputRecord(n); record != nullptr && record->isLive()) {
            // A root may have no undo stack. The flag passed on is true just when there is one and
            // it is not replaying.
            UndoStack* stack = structure()->root().undoStack();
            disconnect(n, *record, stack != nullptr && stack->state != UndoStack::kReplaying, false);
        }
        break;
    case 14: notifyPinEvent(kOutputAdding, n); break;
    case 15: notifyPinEvent(kOutputAdded, n); break;
    case 16: notifyPinEvent(kOutputRemoving, n); break;
    case 17: notifyPinEvent(kOutputRemoved, n); break;
    case 19: notifyPinEvent(kOutputNameChanging, n); break;
    case 20: notifyPinEvent(kOutputNameChanged, n); break;
    case 21: notifyPinEvent(kOutputChanging, n); break;
    case 22: notifyPinEvent(kOutputChanged, n); break;
    // An output has no single record to clear like the input in case 11, so the structure removes
    // whatever connections start at it.
    case 25: structure()->disconnectAllFromPin(this, n); break;
    default: break;
    }
}

std::unique_ptr<PropertyPublisher>& MacroBase::propertyPublisherSlot(const PropertyTemplateSet* set)
{
    // Sets other than the definition's share the module's own publisher_, so the instance's
    // listeners are kept apart from the definition's.
    return set == &definitionTemplates() ? definitionPublisher_ : publisher_;
}

void MacroBase::copyObjectName(const PropertyTemplateSet*, char* buffer) { copyTypeName(buffer); }

// Names the Module version explicitly to bypass the override above, so a user-given name does not
// show up as the type name.
void MacroBase::copyObjectTypeName(const PropertyTemplateSet*, char* buffer) { Module::copyTypeName(buffer); }

bool MacroBase::namePropertyId(const PropertyTemplateSet* set, uint32_t& id)
{
    if (set == &definitionTemplates())
        id = kMacroTypeNamePropertyId;
    else if (set == &instanceTemplates())
        id = kMacroInstanceNamePropertyId;
    else
        return false;
    return true;
}

// Two full passes are needed because pins can ask for the precision through fpPrecisionValue().
// All of them get the first call while it still returns the old value and the second once it
// returns the new one. The next module is read after each call, so a pin must stay in its list
// during it.
void MacroBase::changePrecision(int32_t value)
{
    notifyModuleEvent(kPinTypesChanging);
    for (const GP::IntrusiveList<Module>* list : {&inner_->inputPinModules(), &inner_->outputPinModules()})
        for (Module* module = list->first(); module != nullptr; module = module->listNext())
            if (auto* pin = dynamic_cast<PinModule*>(module))
                pin->beforePrecisionChange();
    precision_ = value;
    for (const GP::IntrusiveList<Module>* list : {&inner_->inputPinModules(), &inner_->outputPinModules()})
        for (Module* module = list->first(); module != nullptr; module = module->listNext())
            if (auto* pin = dynamic_cast<PinModule*>(module))
                pin->afterPrecisionChange();
    notifyModuleEvent(kPinTypesChanged);
}

int32_t MacroBase::setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous)
{
    if (isDefinition(ref, kMacroPrecisionPropertyId)) {
        // Values such as 0 or 4 are refused before anything is touched: previous stays unwritten
        // and no event goes out.
        if (value < 1 || value > 3)
            return 0;
        if (previous != nullptr)
            *previous = precision_;
        // Setting the current value again still succeeds, but the pins are not disturbed and no
        // type events are sent.
        if (value != precision_)
            changePrecision(value);
        return 1;
    }
    const bool look = isDefinition(ref, kMacroLookPropertyId);
    if (look || isDefinition(ref, kMacroAlignmentPropertyId)) {
        // Look and alignment share one path. Unlike precision, the value is not compared with the
        // old one, so the event is sent on an equal value too.
        int32_t& field = look ? look_ : alignment_;
        if (previous != nullptr)
            *previous = field;
        field = value;
        notifyModuleEvent(look ? kLookChanged : kAlignmentChanged);
        return 1;
    }
    return 0;
}

int32_t MacroBase::integerValue(const PropertyRef& ref)
{
    if (isDefinition(ref, kMacroPrecisionPropertyId))
        return precision_;
    if (isDefinition(ref, kMacroLookPropertyId))
        return look_;
    if (isDefinition(ref, kMacroAlignmentPropertyId))
        return alignment_;
    return 0;
}

// Changes the name with notices nested around it: instance, module, definition before, and the
// reverse after. The last notice goes to the name property of the set that was not edited, so an
// edit through the definition refreshes the instance's name.
void MacroBase::rename(TextEdit& edit, bool throughDefinition)
{
    PropertyTemplateSet& instance = instanceTemplates();
    PropertyTemplateSet& definition = definitionTemplates();
    notifyPropertyPublisher(*this, &instance, kPropertyChanging, nullptr);
    notifyModuleEvent(kPropertyChanging);
    notifyPropertyPublisher(*this, &definition, kPropertyChanging, nullptr);
    std::unique_ptr<char[]> old = std::move(name_);
    // The text is moved out of the edit, so edit.newText is null from here on. Without
    // keepPrevious the old text is freed when this method returns.
    name_ = std::move(edit.newText);
    if (edit.keepPrevious)
        edit.previous = std::move(old);
    notifyPropertyPublisher(*this, &definition, kPropertyChanged, nullptr);
    notifyModuleEvent(kPropertyChanged);
    notifyPropertyPublisher(*this, &instance, kPropertyChanged, nullptr);
    // Both name properties read the one field.
    if (throughDefinition)
        notifyProperty(*this, instance, kMacroInstanceNamePropertyId, kPropertyEventC);
    else
        notifyProperty(*this, definition, kMacroTypeNamePropertyId, kPropertyEventC);
}

int32_t MacroBase::setTextValue(const PropertyRef& ref, TextEdit& edit)
{
    if (isDefinition(ref, kMacroTypeNamePropertyId)) {
        rename(edit, true);
        return 1;
    }
    if (ref.set == &instanceTemplates() && ref.propertyTemplate->id() == kMacroInstanceNamePropertyId) {
        rename(edit, false);
        return 1;
    }
    if (isDefinition(ref, kDescriptionPropertyId)) {
        replaceDescription(edit);
        return 1;
    }
    return 0;
}

const char* MacroBase::textValue(const PropertyRef& ref)
{
    const bool definition = ref.set == &definitionTemplates();
    const bool instance = ref.set == &instanceTemplates();
    const uint32_t id = ref.propertyTemplate->id();
    // A missing name reads as an empty string, never as null.
    if ((definition && id == kMacroTypeNamePropertyId) || (instance && id == kMacroInstanceNamePropertyId))
        return name_ != nullptr ? name_.get() : "";
    if ((definition || instance) && id == kDescriptionPropertyId)
        return description();
    return "";
}

// Adjusts the template's flags per set, since the same description property behaves differently in
// each. Template flags of 0xB become 2 for the definition's description and 8 for the instance's.
// The instance name just loses bit 2.
uint32_t MacroBase::propertyFlags(const PropertyRef& ref)
{
    const uint32_t flags = ref.propertyTemplate->flags();
    const uint32_t id = ref.propertyTemplate->id();
    if (ref.set == &definitionTemplates() && id == kDescriptionPropertyId)
        return (flags & ~9u) | 2u;
    if (ref.set == &instanceTemplates() && id == kDescriptionPropertyId)
        return (flags & ~3u) | 8u;
    if (ref.set == &instanceTemplates() && id == kMacroInstanceNamePropertyId)
        return flags & ~2u;
    return flags;
}

int32_t MacroBase::setPictureValue(const PropertyRef& ref, CountedObject* picture, CountedObject** previous)
{
    if (!isDefinition(ref, kMacroIconPropertyId))
        return 0;
    CountedObject* old = icon_;
    // Ownership of the caller's reference passes to the macro, with no retain here. The old
    // reference goes to the caller through previous, or is released if nobody asked for it.
    icon_ = picture;
    if (previous != nullptr)
        *previous = old;
    else
        CountedObject::release(old);
    notifyModuleEvent(kIconChanged);
    return 1;
}

CountedObject* MacroBase::pictureValue(const PropertyRef& ref)
{
    if (!isDefinition(ref, kMacroIconPropertyId) || icon_ == nullptr)
        return nullptr;
    // The caller gets a reference of its own and has to release it, so the picture outlives a
    // later change of icon.
    icon_->retain();
    return icon_;
}

} // namespace OV::SD
