#pragma once
// The built-in words of sound attributes: which bare words are types,
// sub-types (and of which type) and modes, for instruments and for effects.
// Built once per process on first use; read-only afterwards, so the look-ups
// need no lock.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace OV::SOUND {

class AttributeVocabulary {
public:
    // Sorted byte-wise, without duplicates.
    using WordSet = std::vector<std::string>;

    // Reserved category names; every other category is a type's sub-types.
    static constexpr const char* kType = "Type";
    static constexpr const char* kSubType = "SubType";
    static constexpr const char* kMode = "Mode";

    static constexpr int32_t kInstrument = 1;
    static constexpr int32_t kEffect = 2;

    // Adds the words (sorting, dropping duplicates); creates the category when missing.
    void addWords(const std::string& category, std::initializer_list<const char*> words);
    // The category, created empty when missing.
    WordSet& category(const std::string& name) { return categories_[name]; }
    const WordSet* find(const std::string& name) const;
    const std::map<std::string, WordSet>& categories() const { return categories_; }

    static bool contains(const WordSet& set, std::string_view word);

private:
    std::map<std::string, WordSet> categories_;
};

// Vocabulary 1 (instruments) or 2 (effects); 0 stays empty.
const AttributeVocabulary& attributeVocabulary(int32_t index);

void buildVocabulary();
// The device type's bit 0 selects the instrument vocabulary, bit 1 the effect
// vocabulary. The yes/no look-ups ask only the first selected one.
bool isVocabularyType(int32_t deviceType, std::string_view word);
bool isVocabularySubType(int32_t deviceType, std::string_view word);
bool isVocabularyMode(int32_t deviceType, std::string_view word);
// The first category (instruments before effects) holding the sub-type; the
// output is left as it was when none does.
bool typeOfSubType(int32_t deviceType, std::string_view word, std::string& category);

} // namespace OV::SOUND
