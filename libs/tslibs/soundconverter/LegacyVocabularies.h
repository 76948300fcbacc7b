#pragma once
// The word sets that the old sound-information documents allow inside their
// musical attribute elements. The element names are the same for instrument
// sounds and effects; the words differ, except for "Genre".

#include <set>
#include <string>

namespace OV::SND {

using WordSet = std::set<std::string>;

// Fills the nine sets; a second call changes nothing. The database start-up
// calls it once its definitions are loaded; legacyVocabulary() calls it too,
// so readers never see empty sets.
void buildLegacyVocabularies();

// "Instrument", "Type", "Timbre", "Articulation" or "Genre"; any other name
// gives an empty set.
const WordSet& legacyVocabulary(const std::string& element, bool instrumentSound);

} // namespace OV::SND
