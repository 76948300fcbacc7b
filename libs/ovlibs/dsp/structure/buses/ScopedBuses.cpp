/*
 * Turns text into scoped bus names and lets the definition modules report and change them. A name
 * is held as a handle into the string pool reached through the structure's finalizer; without a
 * structure or finalizer there is no pool and nothing is interned. A rename arrives in
 * setTextValue, which cuts, normalizes and interns the new text between a changing and a changed
 * event.
 */
#include "dsp/structure/buses/ScopedBuses.h"

#include "dsp/structure/catalogue/CatalogueText.h"
#include "dsp/structure/core/Structure.h"

namespace OV::SD {

namespace {

constexpr int32_t kEmptyScopedBusName = 30029;

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// None for a module made outside any structure.
SharedStringPool* scopedNamePool(Structure* structure)
{
    Finalizer* finalizer = structure != nullptr ? structure->finalizer() : nullptr;
    return finalizer != nullptr ? &finalizer->stringPool() : nullptr;
}

} // namespace

void normalizeBusName(char* name)
{
    // Works in place: a blank is written only after at least one character was skipped, so out
    // never overtakes in. "  a \t b " becomes "a b".
    char* out = name;
    bool pendingBlank = false;
    for (const char* in = name; *in != '\0'; ++in) {
        if (isWhiteSpace(*in)) {
            // White space before the first written character is never pending, and a trailing run
            // is dropped because no later character flushes it.
            pendingBlank = out != name;
            continue;
        }
        if (pendingBlank)
            *out++ = ' ';
        pendingBlank = false;
        *out++ = *in;
    }
    *out = '\0';
}

ScopedBusDefinitionModule::ScopedBusDefinitionModule(Structure* structure) : NormalModule(structure)
{
    if (SharedStringPool* pool = scopedNamePool(structure))
        intern(*pool, catalogueText(kEmptyScopedBusName), busName_);
}

bool ScopedBusDefinitionModule::getScopeInfo(int32_t& direction, int32_t& hasState, int32_t& state)
{
    direction = scopeDirection();
    if (scopeState_ < 0) {
        // state stays unwritten on this path, so a caller has to look at hasState first.
        hasState = -1;
        return true;
    }
    hasState = scopeState_ != 0 ? 1 : 0;
    state = scopeState_;
    return true;
}

bool ScopedBusDefinitionModule::namePropertyId(const PropertyTemplateSet*, uint32_t& id)
{
    id = kScopedBusNamePropertyId;
    return true;
}

int32_t ScopedBusDefinitionModule::setTextValue(const PropertyRef& ref, TextEdit& edit)
{
    if (ref.propertyTemplate->id() != kScopedBusNamePropertyId)
        return NormalModule::setTextValue(ref, edit);
    notifyPropertyPublisher(*this, &propertyTemplates(), kPropertyChanging, nullptr);
    notifyModuleEvent(kPropertyChanging);
    // Copied out before the reset, after which the handle no longer gives the old text.
    char name[kNameBuffer];
    copyCut(busName_.text(), name, sizeof name);
    busName_.reset();
    if (edit.keepPrevious)
        edit.previous = name[0] != '\0' ? copyText(name) : nullptr;
    // The cut comes before the normalizing, so blanks removed afterwards make no room for
    // characters already cut off.
    copyCut(edit.newText.get(), name, sizeof name);
    edit.newText.reset();
    normalizeBusName(name);
    if (SharedStringPool* pool = scopedNamePool(structure()))
        intern(*pool, name, busName_);
    notifyModuleEvent(kPropertyChanged);
    notifyPropertyPublisher(*this, &propertyTemplates(), kPropertyChanged, nullptr);
    return 1;
}

const char* ScopedBusDefinitionModule::textValue(const PropertyRef& ref)
{
    if (ref.propertyTemplate->id() == kScopedBusNamePropertyId)
        return busName();
    return NormalModule::textValue(ref);
}

const char* ScopedBusDistrDefBase::description() const { return catalogueText(40048); }

const char* ScopedBusReceptDefBase::description() const { return catalogueText(40049); }

} // namespace OV::SD
