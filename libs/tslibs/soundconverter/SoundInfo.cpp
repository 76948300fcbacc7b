/*
 * Keeps a sound's descriptive record and converts it to and from XML. readDocument() clears the
 * record, parses the stream and picks a reader by the root's name: readElement() for the current
 * layout, readLegacyDocument() for the old one, whose words are filtered through the legacy
 * vocabularies. Both fill the same fields, so writing produces the current layout whatever was
 * read. Readers store values as they go, so a failed read can leave the record partly filled.
 * Modules include the components after reading, and writing separates them again.
 */
#include "tslibs/soundconverter/SoundInfo.h"

#include "gp/Stream.h"
#include "ovxml/Node.h"
#include "tslibs/soundconverter/ContentVocabulary.h"
#include "tslibs/soundconverter/LegacyVocabularies.h"

namespace OV::SND {

namespace {

const char* const kRoot = "soundinfo";
const char* const kLegacyRoot = "OV_DOC_HEADER";

// Moves to the next element sibling, which must have the name.
bool nextNamed(XML::Node& node, const char* name) { return node.toNextSibling() && node.isNamed(name); }

// Keeps the empty string out of the sets, where it would count as an entry and be written as an
// empty item.
void addIfNotEmpty(std::set<std::string>& set, const std::string& text)
{
    if (!text.empty()) set.insert(text);
}

} // namespace

// True only when the word is new; an empty word is refused.
bool SoundInfo::addAttribute(const std::string& word) { return !word.empty() && attributes.insert(word).second; }

// Returns whether the record changed: setting "Warm" to "3" twice gives true, then false.
bool SoundInfo::setAttribute(const std::string& word, const std::string& userValue)
{
    if (word.empty()) return false;
    const bool isNew = attributes.insert(word).second;
    // An empty user value leaves an earlier one in place; removeAttribute() is what drops it.
    if (userValue.empty()) return isNew;
    auto found = userValues.find(word);
    const bool changed = isNew || found == userValues.end() || found->second != userValue;
    userValues[word] = userValue;
    return changed;
}

bool SoundInfo::removeAttribute(const std::string& word)
{
    // Both erasures run before the results are combined; inside one || expression, a hit in the
    // first would skip the second and leave the user value behind.
    const bool inAttributes = attributes.erase(word) != 0;
    const bool inValues = userValues.erase(word) != 0;
    return inAttributes || inValues;
}

void SoundInfo::setBank(const std::string& name)
{
    // An empty name therefore leaves the sound without a bank.
    banks.clear();
    addIfNotEmpty(banks, name);
}

const std::string& SoundInfo::firstBank() const
{
    // The result is a reference, so the empty case needs a string that outlives the call.
    // Otherwise the bank that sorts first is returned, not the one added first.
    static const std::string none;
    return banks.empty() ? none : *banks.begin();
}

void SoundInfo::setModules(const std::set<std::string>& set)
{
    modules = set;
    // The components belonged to the former module list; kept, they would be written out and come
    // back as modules on the next read.
    components.clear();
}

// Reading ------------------------------------------------------------------

bool SoundInfo::readDocument(GP::Stream& stream, uint32_t length)
{
    // Cleared before the stream is checked, so even a read that fails at once drops the old
    // contents.
    clear();
    if (!stream.isGood()) return false;
    XML::Document document;
    if (!document.read(stream, length) || stream.storage()->state() == GP::kStateError) return false;
    XML::Node root;
    if (!root.setToRoot(document)) return false;
    if (root.isNamed(kLegacyRoot)) {
        std::string version;
        // A missing doc_version is accepted; one that is present must not exceed the limit.
        if (root.getAttribute("doc_version", version) && XML::toInt(version) > kLegacyDocumentVersion) return false;
        return readLegacyDocument(root);
    }
    return readElement(root);
}

// Adds to what the record holds, since clearing is left to readDocument(). Unknown children and
// properties are passed over, but a wrong item name inside a list fails the read.
bool SoundInfo::readElement(const XML::Node& element)
{
    if (!element.isNamed(kRoot)) return false;
    std::string versionText;
    // An element without a version attribute is taken as version 0.
    const int32_t version = element.getAttribute("version", versionText) ? XML::toInt(versionText) : 0;
    if (version > kDocumentVersion) return false;

    XML::Node child = element;
    // An element without children is refused; writeElement() avoids producing one by adding
    // "properties" every time.
    if (!child.toFirstChild()) return false;
    do {
        if (child.isNamed("properties")) {
            XML::Node property = child;
            // In a do-while loop, continue goes to the condition, so the walk still moves on to
            // the next sibling.
            if (!property.toFirstChild()) continue;
            do {
                const std::string key = property.name();
                if (key == "name")
                    name = property.text();
                else if (key == "vendor")
                    vendor = property.text();
                else if (key == "author")
                    author = property.text();
                else if (key == "comment")
                    comment = property.text();
                else if (key == "color")
                    color = property.text();
                else if (key == "inputs")
                    inputs = property.text();
                else if (key == "outputs")
                    outputs = property.text();
                else if (key == "bank")
                    addIfNotEmpty(banks, property.text());
            } while (property.toNextSibling());
        } else if (child.isNamed("banks")) {
            XML::Node bank = child;
            if (!bank.toFirstChild()) continue;
            do {
                if (!bank.isNamed("bank")) return false;
                addIfNotEmpty(banks, bank.text());
            } while (bank.toNextSibling());
        } else if (child.isNamed("components")) {
            if (!readComponentList(child, version)) return false;
        } else if (child.isNamed("modules")) {
            XML::Node module = child;
            if (!module.toFirstChild()) continue;
            do {
                if (!module.isNamed("module")) return false;
                addIfNotEmpty(modules, module.text());
            } while (module.toNextSibling());
        } else if (child.isNamed("attributes")) {
            if (!readAttributes(child)) return false;
        }
    } while (child.toNextSibling());
    return true;
}

bool SoundInfo::readComponentList(const XML::Node& list, int32_t version)
{
    XML::Node component = list;
    if (!component.toFirstChild()) return true;
    // Older documents listed the modules here.
    std::set<std::string>& target = version <= kLastVersionWithoutComponents ? modules : components;
    do {
        if (!component.isNamed("component")) return false;
        target.insert(component.text());
    } while (component.toNextSibling());
    // Components count as modules too, and writeElement() relies on this when it leaves them out
    // of the "modules" list.
    if (&target == &components) modules.insert(components.begin(), components.end());
    return true;
}

// Serves both the current "attributes" list and the second "info" block of old documents.
bool SoundInfo::readAttributes(const XML::Node& list)
{
    XML::Node attribute = list;
    if (!attribute.toFirstChild()) return true;
    do {
        if (!attribute.isNamed("attribute")) return false;
        std::string word;
        std::string userValue;
        XML::Node part = attribute;
        if (part.toFirstChild()) {
            do {
                // The parts are collected before anything is stored, so "value" and "user-set" may
                // come in either order.
                if (part.isNamed("value"))
                    word = part.text();
                else if (part.isNamed("user-set"))
                    userValue = part.text();
            } while (part.toNextSibling());
        }
        // A user value without a word has nothing to belong to and is dropped with its entry.
        if (word.empty()) continue;
        attributes.insert(word);
        // When a word is repeated, its last non-empty user value wins.
        if (!userValue.empty()) userValues[word] = userValue;
    } while (attribute.toNextSibling());
    return true;
}

bool SoundInfo::readLegacyDocument(const XML::Node& root)
{
    XML::Node node = root;
    if (!node.toFirstChild()) return false;
    while (!node.isNamed("info")) {
        // The name is picked up on the way to the first "info", so a "doc_name" that follows it
        // isn't seen.
        if (node.isNamed("doc_name")) name = node.text();
        if (!node.toNextSibling()) return false;
    }
    const XML::Node info = node;

    // The first three children of "info" are taken by position: common, technical, musical. The
    // technical block must come before the musical one because it decides which vocabulary
    // applies.
    XML::Node block = info;
    if (!block.toFirstChild() || !readCommonAttr(block)) return false;
    bool instrumentSound = true;
    if (!block.toNextSibling() || !readTechnicalAttr(block, instrumentSound)) return false;
    if (!block.toNextSibling() || !readMusicalAttr(block, instrumentSound)) return false;

    // The second "info" is optional, but when it directly follows the first, a malformed one fails
    // the read.
    XML::Node second = info;
    if (second.toNextSibling() && second.isNamed("info")) return readAttributes(second);
    return true;
}

// The order is strict: one leading child of any name, then Author, Vendor, Bankname and Comment,
// another child of any name, then Prop and Color. A gap or a swap fails the read.
bool SoundInfo::readCommonAttr(const XML::Node& block)
{
    XML::Node node = block;
    if (!node.toFirstChild()) return false;
    if (!nextNamed(node, "Author")) return false;
    author = node.text();
    if (!nextNamed(node, "Vendor")) return false;
    vendor = node.text();
    if (!nextNamed(node, "Bankname")) return false;
    setBank(node.text());
    if (!nextNamed(node, "Comment")) return false;
    comment = node.text();
    if (!node.toNextSibling()) return false;
    if (!nextNamed(node, "Prop")) return false;
    if (!nextNamed(node, "Color")) return false;
    std::string value;
    // The colour is the one value here held in an attribute; when "A" is absent the field stays as
    // it was.
    if (node.getAttribute("A", value)) color = value;
    return true;
}

bool SoundInfo::readTechnicalAttr(const XML::Node& block, bool& instrumentSound)
{
    XML::Node node = block;
    if (!node.toFirstChild() || !node.isNamed("DeviceType")) return false;
    std::string kind;
    instrumentSound = true;
    if (node.getAttribute("A", kind)) {
        // Any kind other than "Instrument" selects the effect words; without an "A" attribute the
        // sound counts as an instrument.
        instrumentSound = kind == "Instrument";
        addAttribute(kind);
    }
    if (!node.toNextSibling()) return false;
    if (!nextNamed(node, "TechnicalProperties")) return false;
    std::string numInputs;
    std::string numOutputs;
    if (!node.getAttribute("NumInputs", numInputs) || !node.getAttribute("NumOutputs", numOutputs)) return false;
    // Both counts must be present, but zero or less leaves the field untouched. Writing the number
    // back as text normalises it.
    if (const int32_t count = XML::toInt(numInputs); count > 0) inputs = XML::toText(count);
    if (const int32_t count = XML::toInt(numOutputs); count > 0) outputs = XML::toText(count);
    if (!nextNamed(node, "Plugins")) return false;
    XML::Node plugin = node;
    if (plugin.toFirstChild()) {
        // A child with another name ends the list without failing the read.
        while (plugin.isNamed("Plugin")) {
            const std::string text = plugin.text();
            if (!text.empty()) {
                // Stored in both sets, to match what readComponentList() does for newer documents.
                modules.insert(text);
                components.insert(text);
            }
            if (!plugin.toNextSibling()) break;
        }
    }
    return true;
}

bool SoundInfo::readMusicalAttr(const XML::Node& block, bool instrumentSound)
{
    XML::Node node = block;
    if (!node.toFirstChild()) return false;
    for (const char* element : {"Instrument", "Type", "Timbre", "Articulation"})
        if (!readLetterAttributes(node, element, instrumentSound)) return false;
    // Has to wait until "Instrument" has supplied "Synth" and "Articulation" has supplied "Lead"
    // or "Pad".
    if (instrumentSound) applySynthRule();
    return readLetterAttributes(node, "Genre", instrumentSound);
}

// On success the caller's node has moved on to the next sibling, so successive calls check the
// elements in document order.
bool SoundInfo::readLetterAttributes(XML::Node& element, const char* name, bool instrumentSound)
{
    if (!element.isNamed(name)) return false;
    const WordSet& vocabulary = legacyVocabulary(name, instrumentSound);
    // "A", "B", "C", ... until the first one that is missing.
    for (char letter = 'A'; letter > 0 && letter < 0x7F; ++letter) {
        const char attributeName[2] = {letter, 0};
        std::string word;
        // A gap ends the list: with "A", "B" and "D" present, "D" is never read.
        if (!element.getAttribute(attributeName, word)) break;
        // Words outside the vocabulary are dropped without failing the document.
        if (!word.empty() && vocabulary.count(word) != 0) attributes.insert(word);
    }
    // The result is ignored because the last element may have no sibling; a missing successor is
    // caught by the name check of the next call.
    element.toNextSibling();
    return true;
}

void SoundInfo::applySynthRule()
{
    using namespace OV::DB::AttributeVocabulary;
    // The old single "Synth" category became three types.
    if (attributes.count(kSynth) == 0) return;
    // removeAttribute() also takes away a user value attached to the old word.
    removeAttribute(kSynth);
    // "Lead" is tested first, so "Synth", "Lead" and "Pad" together become "Synth Lead" and "Pad".
    if (attributes.count(kLead) != 0) {
        addAttribute(kSynthLead);
        removeAttribute(kLead);
    } else if (attributes.count(kPad) != 0) {
        addAttribute(kSynthPad);
        removeAttribute(kPad);
    } else {
        addAttribute(kSynthMisc);
    }
}

// Writing ------------------------------------------------------------------

bool SoundInfo::writeElement(XML::Node& element) const
{
    // The caller must supply an element already named "soundinfo"; children are appended to
    // whatever it contains.
    if (!element.isNamed(kRoot)) return false;
    element.setAttribute("version", XML::toText(kDocumentVersion));

    XML::Node properties;
    // Added even when every field is empty, because readElement() refuses an element without
    // children.
    element.appendChild("properties", nullptr, &properties);
    // Pointers to the members, so no strings are copied; the array's order is the order in the
    // document.
    const std::pair<const char*, const std::string*> fields[] = {
        {"name", &name},   {"vendor", &vendor}, {"author", &author},   {"comment", &comment},
        {"color", &color}, {"inputs", &inputs}, {"outputs", &outputs},
    };
    for (const auto& [key, value] : fields)
        if (!value->empty()) properties.appendChild(key, value->c_str());

    auto writeList = [&element](const char* listName, const char* itemName, const std::set<std::string>& items) {
        // An empty set writes no list element, and the readers accept its absence.
        if (items.empty()) return;
        XML::Node list;
        element.appendChild(listName, nullptr, &list);
        for (const std::string& item : items) list.appendChild(itemName, item.c_str());
    };
    writeList("banks", "bank", banks);
    writeList("components", "component", components);
    std::set<std::string> ownModules;
    // With modules A, B and C and component A, "modules" lists B and C. Reading adds A back from
    // "components", so the full set is restored.
    for (const std::string& module : modules)
        if (components.count(module) == 0) ownModules.insert(module);
    writeList("modules", "module", ownModules);

    if (!attributes.empty()) {
        XML::Node list;
        element.appendChild("attributes", nullptr, &list);
        for (const std::string& word : attributes) {
            XML::Node attribute;
            list.appendChild("attribute", nullptr, &attribute);
            attribute.appendChild("value", word.c_str());
            // User values are looked up from the attribute words, so one whose word isn't in
            // attributes isn't written.
            if (auto found = userValues.find(word); found != userValues.end())
                attribute.appendChild("user-set", found->second.c_str());
        }
    }
    return true;
}

bool SoundInfo::writeDocument(GP::Stream& stream) const
{
    XML::Document document;
    XML::Node root;
    // Creating the document with this root name is what lets it pass the name check in
    // writeElement().
    if (!document.create(kRoot) || !root.setToRoot(document)) return false;
    return writeElement(root) && document.write(stream, false);
}

} // namespace OV::SND
