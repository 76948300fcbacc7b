#pragma once
// The attribute mapper's view of the current tag tables: instrument and effect
// types with their sub-types and the character words. The tables themselves
// are the sound container's attribute vocabulary, so the two never disagree.

#include <set>
#include <string>
#include <string_view>

namespace OV::SND {

enum class TagDomain { Instrument = 0, Effect = 1 };

// Once at start-up; a second call without deInitSoundConverter between is a
// fatal error. Always true.
bool initSoundConverter();
void deInitSoundConverter();
bool isSoundConverterInitialised();

// True when the list under category (a type or "SubType") of either domain
// holds the value. Words compare byte for byte.
bool isCategoryValue(std::string_view category, std::string_view value);
// The type a sub-type belongs to, instruments asked before effects; empty for
// any other word.
std::string findSubTypeParent(std::string_view value);
void removeCharacterWords(TagDomain domain, std::set<std::string>& tags);

} // namespace OV::SND
