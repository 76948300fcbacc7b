#pragma once
// The built-in words of sound attributes: which bare words are types,
// sub-types (and of which type) and modes, for instruments and for effects,
// with the types in their listed order and the words that describe a sound's
// character rather than what it is. Built once per process on first use;
// read-only afterwards, so the look-ups need no lock.

#include <cstdint>
#include <functional>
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

    // One type with its sub-types, both in listed order.
    struct TagType {
        std::string type;
        std::vector<std::string> subTypes;
    };

    // Adds the words (sorting, dropping duplicates); creates the category when missing.
    void addWords(const std::string& category, std::initializer_list<const char*> words);
    // Appends a type to the ordered table and files its sub-types as its
    // category; the type joins the "Type" category. A sub-type already filed
    // under an earlier type keeps that parent.
    void addType(const std::string& type, std::initializer_list<const char*> subTypes);
    void addCharacterWords(std::initializer_list<const char*> words);

    const std::vector<TagType>& typeTable() const { return typeTable_; }
    // Every type's sub-types, the types in table order.
    const std::vector<std::string>& subTypeList() const { return subTypeList_; }
    // The type a sub-type was first listed under; null for any other word.
    const std::string* parentOf(std::string_view subType) const;
    const WordSet& characterWords() const { return characterWords_; }
    // The category, created empty when missing.
    WordSet& category(const std::string& name) { return categories_[name]; }
    const WordSet* find(const std::string& name) const;
    const std::map<std::string, WordSet>& categories() const { return categories_; }

    static bool contains(const WordSet& set, std::string_view word);

private:
    std::map<std::string, WordSet> categories_;
    std::vector<TagType> typeTable_;
    std::vector<std::string> subTypeList_;
    std::map<std::string, std::string, std::less<>> parents_;
    WordSet characterWords_;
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
