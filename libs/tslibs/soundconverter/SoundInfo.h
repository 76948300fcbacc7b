#pragma once
// The descriptive information of one sound file as the attribute database
// keeps it, with its XML document forms: the current "soundinfo" form, read
// and written, and the old "OV_DOC_HEADER" form, read only.

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace OV::GP {
class Stream;
}
namespace OV::XML {
class Node;
}

namespace OV::SND {

class SoundInfo {
public:
    // Written into every current-form document; newer ones are refused.
    static constexpr int32_t kDocumentVersion = 400;
    // Old-form documents up to this "doc_version" are read.
    static constexpr int32_t kLegacyDocumentVersion = 306;
    // Up to this version a "components" list named the modules.
    static constexpr int32_t kLastVersionWithoutComponents = 321;

    void clear() { *this = SoundInfo(); }

    // True when the word was new; an empty word is refused.
    bool addAttribute(const std::string& word);
    // True when the word was new or its user value changed. An empty user
    // value never removes one.
    bool setAttribute(const std::string& word, const std::string& userValue);
    bool removeAttribute(const std::string& word);

    void setBank(const std::string& name);
    void clearBanks() { banks.clear(); }
    const std::string& firstBank() const;
    void setModules(const std::set<std::string>& set);
    void setComponents(const std::set<std::string>& set) { components = set; }

    // Clears the record and reads a whole document of either form; length 0
    // means the stream holds the framed form.
    bool readDocument(GP::Stream& stream, uint32_t length);
    // A "soundinfo" element, into the record as it is.
    bool readElement(const XML::Node& element);
    // False, writing nothing, when the element is not a "soundinfo".
    bool writeElement(XML::Node& element) const;
    // A whole current-form document, pretty-printed, without the frame.
    bool writeDocument(GP::Stream& stream) const;

    bool operator==(const SoundInfo&) const = default;

    std::string name;
    std::string vendor;
    std::string author;
    std::string comment;
    std::string inputs;  // count as text, empty when not given
    std::string outputs; // count as text, empty when not given
    std::string color;
    std::set<std::string> banks;
    std::set<std::string> modules;
    std::set<std::string> components; // the modules that are parts of the sound
    std::set<std::string> attributes;
    // Keys are always attributes; the value is the title of the user's own set
    // that holds the attribute (the documents' "user-set").
    std::map<std::string, std::string> userValues;

private:
    bool readAttributes(const XML::Node& list);
    bool readComponentList(const XML::Node& list, int32_t version);
    bool readLegacyDocument(const XML::Node& root);
    bool readCommonAttr(const XML::Node& block);
    bool readTechnicalAttr(const XML::Node& block, bool& instrumentSound);
    bool readMusicalAttr(const XML::Node& block, bool instrumentSound);
    bool readLetterAttributes(XML::Node& element, const char* name, bool instrumentSound);
    void applySynthRule();
};

} // namespace OV::SND
