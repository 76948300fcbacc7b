#pragma once
// The set and tree definitions that apply to the browser's current choice of
// vocabulary, with the trees' level names read from the database's sets.

#include "tslibs/soundconverter/AttributeDefinitions.h"

#include <set>
#include <string>
#include <vector>

namespace OV::DB {

struct VocabularySelection {
    std::string vocabulary; // a content type such as "Sound" or ".MID"
    std::set<std::string> classNames;
};

// Appends the applicable set definitions (global, by the vocabulary, and for
// "Sound" by each class name) in key order, one per title; true when any key
// applied.
bool collectClassDefinitions(const VocabularySelection& selection, std::vector<SetDefinition>& out, bool editableOnly);
// Replaces the list with the applicable trees, their level names filled in.
// A set not in the database gives no names and is not added: browsing writes
// nothing.
bool collectTreeDefinitions(const VocabularySelection& selection, std::vector<TreeDefinition>& out, bool editableOnly);

} // namespace OV::DB
