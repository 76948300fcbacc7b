/*
 * Copies text into fixed buffers or fresh allocations, and answers the queries about which values
 * a property may take. The base template gives the widest ranges, no item text and no accepted
 * value; the range and list templates replace those answers with their stored limits or items. The
 * list template bases both its text and its acceptance on one search by value.
 */
#include "dsp/structure/properties/PropertyTemplate.h"

#include "dsp/structure/catalogue/CatalogueText.h"

#include <cfloat>
#include <climits>
#include <cstring>

namespace OV::SD {

// With a buffer of 4, "ab" followed by the two bytes C3 A9 stops at length 3, on A9. That is a
// continuation byte, so the length drops to 2 and "ab" is written whole. Null text is copied as
// "", and a buffer of 0 is not touched.
void copyCut(const char* text, char* out, size_t buffer)
{
    if (buffer == 0)
        return;
    const char* from = text != nullptr ? text : "";
    size_t length = strnlen(from, buffer - 1);
    // A cut inside a sequence moves back to its lead byte.
    if (from[length] != '\0')
        while (length > 0 && (static_cast<unsigned char>(from[length]) & 0xC0) == 0x80)
            --length;
    std::memcpy(out, from, length);
    out[length] = '\0';
}

// Null gives an empty string of one byte, so the result is not null; the caller owns it.
std::unique_ptr<char[]> copyText(const char* text)
{
    const char* from = text != nullptr ? text : "";
    const size_t length = std::strlen(from) + 1;
    std::unique_ptr<char[]> copy(new char[length]);
    std::memcpy(copy.get(), from, length);
    return copy;
}

PropertyTemplate::PropertyTemplate(const Identity& identity)
    : id_(identity.id),
      tag_(identity.tag),
      keyClass_(identity.keyClass),
      keyText_(identity.keyText != nullptr ? identity.keyText : ""),
      displayName_(catalogueText(identity.nameId))
{
}

void PropertyTemplate::integerRange(int32_t& min, int32_t& max) const
{
    min = INT32_MIN;
    max = INT32_MAX;
}

void PropertyTemplate::itemText(int32_t, char* buffer) const { buffer[0] = '\0'; }

bool PropertyTemplate::acceptValue(int32_t, int32_t&) const { return false; }

// The limits are those of a float although the type is double, so a value within them does not
// overflow when narrowed.
void PropertyTemplate::floatRange(double& min, double& max) const
{
    min = -static_cast<double>(FLT_MAX);
    max = static_cast<double>(FLT_MAX);
}

void IntegerRangePropTpl::integerRange(int32_t& min, int32_t& max) const
{
    min = minimum_;
    max = maximum_;
}

// The count must not be negative, since the cast would turn -1 into a huge array size.
FixedListPropTpl::FixedListPropTpl(const Identity& identity, int32_t itemCount)
    : IntegerDiscrPropTpl(identity), items_(new Item[static_cast<size_t>(itemCount)]), count_(itemCount)
{
}

// 0 can also be a real item's value, so callers should stay below the item count rather than test
// for it.
int32_t FixedListPropTpl::itemValue(int32_t index) const
{
    return index >= 0 && index < count_ ? items_[static_cast<size_t>(index)].value : 0;
}

// If two items share a value, the first one wins. The pointer leads into this template's own
// array.
const FixedListPropTpl::Item* FixedListPropTpl::find(int32_t value) const
{
    for (int32_t i = 0; i < count_; ++i)
        if (items_[static_cast<size_t>(i)].value == value)
            return &items_[static_cast<size_t>(i)];
    return nullptr;
}

// An unknown value gives an empty text. The buffer must hold kItemTextBuffer bytes.
void FixedListPropTpl::itemText(int32_t value, char* buffer) const
{
    const Item* item = find(value);
    copyCut(item != nullptr ? item->text : "", buffer, kItemTextBuffer);
}

// Only an exact match is accepted, with no move to the nearest item; on refusal `out` keeps its
// old value.
bool FixedListPropTpl::acceptValue(int32_t value, int32_t& out) const
{
    if (find(value) == nullptr)
        return false;
    out = value;
    return true;
}

void FloatRangePropTpl::floatRange(double& min, double& max) const
{
    min = minimum_;
    max = maximum_;
}

} // namespace OV::SD
