/*
 * Converts sound information between the type tree of PatchInfo and the flat SoundInfo record of
 * attribute and property texts, and moves that record to and from a stream. fromPatchInfo composes
 * the texts that toPatchInfo parses, and both rest on the same escaping, key names and vocabulary
 * lookups by device type, so a change on one side needs its counterpart on the other. Texts that
 * do not parse are set aside and composed again as they were. Reading fills a separate record and
 * replaces the object once everything has been read.
 */
#include "tslibs/ovsound/SoundInfo.h"

#include "tslibs/ovsound/AttributeVocabulary.h"
#include "tslibs/ovsound/Item.h"
#include "tslibs/ovsound/LibraryItems.h"
#include "tslibs/ovsound/PatchInfo.h"

#include <fmt/format.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <tuple>

// ---- PatchInfo's type tree ----

void PatchInfo::addType(const std::string& type) { types.try_emplace(type); }

void PatchInfo::addSubType(const std::string& type, const std::string& subType) { types[type].try_emplace(subType); }

void PatchInfo::addTypeDetail(const std::string& type, const std::string& subType, const std::string& detail)
{
    types[type][subType].insert(detail);
}

namespace OV::SOUND {

namespace {

// First word of the record; readRecord refuses every other number, so a change of the field order
// in write needs a new one.
constexpr uint32_t kSoundInfoRecordFormat = 2;
// Elements past this count are read and dropped, so a path of five comes back as its outermost
// three.
constexpr size_t kSoundInfoBankPathKept = 3;

// applySpecialProperty compares these names without the leading "\@", so a key here and its name
// there must change together.
const char* const kKeyDeviceTypeFlags = "\\@devicetypeflags";
const char* const kKeySoundType = "\\@soundtype";
const char* const kKeyTempo = "\\@tempo";
const char* const kKeyColor = "\\@color";
const char* const kKeyVisibility = "\\@visib";
const char* const kKeyLastWriter = "\\@verl";
const char* const kKeyHighestWriter = "\\@verm";

// Patch kinds 5 to 9, in the order the name search tries them.
const char* const kAppTypeNames[] = {"Multi", "Bank", "Instrument", "Group", "Preset"};
// Added to an index in the table above to give the patch kind: "Preset" at index 4 is kind 9.
// Reordering the table would change the meaning of stored words.
constexpr int32_t kFirstNamedAppType = 5;
constexpr std::string_view kAppTypePrefix = "Tessaro";

// A text needs at least its 4-byte count.
bool soundInfoCountFits(GP::Stream& stream, uint64_t count, uint64_t bytesEach)
{
    // Counts come from 32-bit fields and bytesEach is 4 or 8, so the 64-bit product cannot wrap.
    // With 100 bytes left, 25 texts of at least 4 bytes pass and 26 are refused.
    return stream.isGood() && count * bytesEach <= Item::remainingBytesOf(stream);
}

// A NUL ends the text just as its real end does, so whatever follows the NUL is ignored.
bool atAttributeTokenEnd(std::string_view text, size_t cursor) { return cursor >= text.size() || text[cursor] == '\0'; }

bool writerVersionLess(const GP::Version& a, const GP::Version& b)
{
    // Compares number by number from the major one down, so 1.10.0 ranks above 1.9.9, which a
    // comparison of the texts would get wrong.
    return std::tie(a.majorNumber, a.minorNumber, a.patchNumber, a.buildNumber) <
           std::tie(b.majorNumber, b.minorNumber, b.patchNumber, b.buildNumber);
}

std::string writerVersionText(const GP::Version& version)
{
    // The build number is left out, so the properties carry 1.2.3 for version 1.2.3.4.
    return fmt::format("{}.{}.{}", version.majorNumber, version.minorNumber, version.patchNumber);
}

// strtoll with base 16: leading blanks, a sign and "0x" pass, trailing text is
// ignored; false when nothing was read or the number is out of range.
bool parsePropertyHex(const std::string& text, uint32_t& bits)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not reset it, so an old ERANGE would make a good
    // text fail.
    errno = 0;
    const long long value = std::strtoll(begin, &end, 16);
    if (end == begin || errno == ERANGE) return false;
    // Keeps the low 32 bits: "-1" gives 0xFFFFFFFF and "100000001" gives 1.
    bits = uint32_t(uint64_t(value));
    return true;
}

// Optional sign, then digits only, the whole text.
bool parsePropertyDecimal(const std::string& text, bool& negative, uint64_t& magnitude)
{
    size_t i = 0;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Refuses an empty text and a lone sign.
    if (i == text.size()) return false;
    magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        const uint64_t digit = uint64_t(text[i] - '0');
        // Tested before multiplying, so the largest value still passes: 18446744073709551615 is
        // accepted, while the same number ending in 6 is refused.
        if (magnitude > (UINT64_MAX - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    return true;
}

// Text that does not parse or does not fit gives 0, so a caller cannot tell it from a stored "0".
int32_t parsePropertyInt32(const std::string& text)
{
    bool negative = false;
    uint64_t magnitude = 0;
    if (!parsePropertyDecimal(text, negative, magnitude)) return 0;
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" gives 0.
    if (negative ? magnitude > uint64_t(INT32_MAX) + 1 : magnitude > uint64_t(INT32_MAX)) return 0;
    return negative ? int32_t(-int64_t(magnitude)) : int32_t(magnitude);
}

GP::Version parsePropertyVersion(const std::string& text)
{
    // A text with a byte outside ASCII is treated as if it were empty, so parseVersionText gets
    // plain ASCII.
    for (char c : text)
        if ((unsigned char)c >= 0x80) return parseVersionText(std::string());
    return parseVersionText(text);
}

// Held at the ends of the stored range (NaN at 0), so that what is written
// reads back as the same tempo.
uint32_t tempoTenthsOf(float tempo)
{
    const float tenths = std::round(tempo * 10.0f);
    // Negated because comparisons with NaN are false: this way NaN returns 0 with zero and the
    // negatives instead of reaching the cast, which is undefined for it.
    if (!(tenths > 0.0f)) return 0;
    // 4294967296 is exact as a float while UINT32_MAX is not; whatever is below it fits the cast.
    if (tenths >= 4294967296.0f) return UINT32_MAX;
    return uint32_t(tenths);
}

// Old instrument libraries left the device type open.
bool isOpenOldInstrument(const std::vector<std::string>& bankPath, int32_t deviceType)
{
    // Used by both fromPatchInfo and readRecord, so writing and reading agree on the device type 1
    // they put in place of 0.
    return deviceType == 0 && !bankPath.empty() && bankPath.front() == "ZQ4";
}

// A bare sub-type reads back under the type the vocabulary files it under, so
// only there is it written bare.
bool isBareSubTypeOf(int32_t deviceType, const std::string& subType, const std::string& type)
{
    std::string filedUnder;
    return isVocabularySubType(deviceType, subType) && typeOfSubType(deviceType, subType, filedUnder) &&
           filedUnder == type;
}

// A "\@" key's name with its value; false for a name this record does not know.
bool applySpecialProperty(const std::string& name, const std::string& value, const SoundInfo& record, PatchInfo& out)
{
    if (name == "devicetypeflags") {
        uint32_t flags = 0;
        // Flags that contradict the stored device type are ignored.
        if (parsePropertyHex(value, flags) && deviceTypeOfFlags(flags) == record.deviceType) {
            out.deviceTypeFlags = flags;
            // Replaces the value toPatchInfo derived by taking the stored number as bits. A stored
            // 3 has bits 0 and 1 set and first gives type 1; flags "4" have bit 2 set, name type 3
            // and bring the 3 back.
            out.deviceType = record.deviceType;
        }
    } else if (name == "soundtype") {
        out.appType = parsePropertyInt32(value);
    } else if (name == "tempo") {
        uint32_t bits = 0;
        if (parsePropertyHex(value, bits)) {
            // The text holds the float's bit pattern in hex, so "42F00000" is 120.
            const float exact = std::bit_cast<float>(bits);
            // Rounding moves the tenths by up to 0.5, so the 0.75 below accepts a matching pair.
            // 120.04 against a stored 1200 is off by 0.4 and stays 120.04; against 1300 the tempo
            // becomes 130.
            const float stored = float(record.tempoTenths);
            // The integer wins when the two disagree (also for NaN and infinities).
            if (!(std::fabs(exact * 10.0f - stored) < 0.75f)) {
                out.tempo = stored * 0.1f;
                out.tempoTenths = tempoTenthsOf(out.tempo);
            } else {
                out.tempo = exact;
                out.tempoTenths = tempoTenthsOf(exact);
            }
        }
    } else if (name == "color") {
        out.color = parsePropertyInt32(value);
    } else if (name == "visib") {
        bool negative = false;
        uint64_t magnitude = 0;
        // A negative number wraps to its 64-bit pattern, so "-1" sets all bits; text that does not
        // parse gives 0.
        out.visibility = parsePropertyDecimal(value, negative, magnitude) ? (negative ? 0 - magnitude : magnitude) : 0;
    } else if (name == "verl") {
        out.lastWriterVersion = parsePropertyVersion(value);
    } else if (name == "verm") {
        out.highestWriterVersion = parsePropertyVersion(value);
    } else {
        // The caller then keeps the whole key as an unparsed property instead of losing it.
        return false;
    }
    return true;
}

// False when the key does not parse; it then stays an unparsed property.
bool applyProperty(const std::string& key, const std::string& value, const SoundInfo& record, PatchInfo& out)
{
    size_t cursor = 0;
    if (!key.empty() && key[0] == '\\') {
        if (key.size() < 2) return false;
        if (key[1] == '@') {
            cursor = 2;
            std::string name;
            readAttributeToken(key, cursor, name);
            // The end is tested first, so a key with something left after its name changes nothing
            // in out.
            return atAttributeTokenEnd(key, cursor) && applySpecialProperty(name, value, record, out);
        }
        // A doubled backslash begins a plain key. The cursor stays at 0 so that readAttributeToken
        // turns the pair into one backslash itself.
        if (key[1] != '\\') return false;
    }
    std::string plain;
    readAttributeToken(key, cursor, plain);
    if (!atAttributeTokenEnd(key, cursor)) return false;
    // Keys that differ only after a NUL read to the same name; emplace keeps the one applied
    // first.
    out.userProperties.emplace(std::move(plain), value);
    return true;
}

// After "\:": type, type + sub-type, or type + sub-type + detail.
bool applyTypePath(std::string_view text, size_t cursor, PatchInfo& out)
{
    // Steps over a "\:" at the cursor; when there is none, the cursor stays where it was.
    auto nextMarker = [&text](size_t& at) {
        if (at + 1 >= text.size() || text[at] != '\\' || text[at + 1] != ':') return false;
        at += 2;
        return true;
    };
    std::string type;
    readAttributeToken(text, cursor, type);
    if (atAttributeTokenEnd(text, cursor)) {
        out.addType(type);
        return true;
    }
    if (!nextMarker(cursor)) return false;
    std::string subType;
    readAttributeToken(text, cursor, subType);
    if (atAttributeTokenEnd(text, cursor)) {
        // Creates the type too when it is missing, so "\:A\:B" needs no entry for A before it.
        // Details, further down, are stricter.
        out.addSubType(type, subType);
        return true;
    }
    if (!nextMarker(cursor)) return false;
    std::string detail;
    readAttributeToken(text, cursor, detail);
    // A detail is filed only under a type and sub-type already read.
    const auto found = out.types.find(type);
    if (found != out.types.end() && found->second.count(subType) != 0) out.addTypeDetail(type, subType, detail);
    // Also true for a detail that was not filed, so such a text does not become a raw attribute.
    return true;
}

// False when the text does not parse; it then stays a raw attribute.
bool applyAttribute(std::string_view text, int32_t deviceType, PatchInfo& out)
{
    size_t cursor = 0;
    if (!text.empty() && text[0] == '\\') {
        // A lone backslash, or one followed by a NUL, has no marker character to go by.
        if (text.size() < 2 || text[1] == '\0') return false;
        if (text[1] == '.') {
            cursor = 2;
            std::string mode;
            readAttributeToken(text, cursor, mode);
            if (!atAttributeTokenEnd(text, cursor)) return false;
            out.modes.insert(std::move(mode));
            return true;
        }
        if (text[1] == ':') return applyTypePath(text, 2, out);
        if (text[1] != '\\') return false;
    }
    std::string word;
    readAttributeToken(text, cursor, word);
    if (!atAttributeTokenEnd(text, cursor)) return false;
    std::string type;
    int32_t kind = 0;
    // The lookups run from type to sub-type to mode to patch kind, and the first match decides, so
    // a word found in two vocabularies is filed once.
    if (isVocabularyType(deviceType, word))
        out.addType(word);
    else if (isVocabularySubType(deviceType, word)) {
        // A sub-type for which the vocabulary gives no type is dropped, yet the text counts as
        // parsed.
        if (typeOfSubType(deviceType, word, type)) out.addSubType(type, word);
    } else if (isVocabularyMode(deviceType, word))
        out.modes.insert(word);
    else if (parseAppTypeName(word, kind))
        out.appType = kind;
    // Any other bare word is dropped.
    return true;
}

} // namespace

// ---- helpers ----

GP::Version soundLibraryVersion() { return GP::Version(kSoundLibraryVersionNumber); }

const std::map<uint32_t, std::string>& contentKindNames()
{
    // The keys are single bits. The map is built on the first call and later calls share it.
    static const std::map<uint32_t, std::string> names = {
        {1, "Instrument"}, {2, "Effect"}, {4, "One-shot"}, {8, "Loop"}};
    return names;
}

void stampWriterVersions(PatchInfo& info)
{
    info.lastWriterVersion = soundLibraryVersion();
    // The highest version moves up but not down, so a mark left by a newer writer survives. It
    // goes through the three-number text because that is the form the property stores, without a
    // build number.
    if (writerVersionLess(info.highestWriterVersion, info.lastWriterVersion))
        info.highestWriterVersion = parseVersionText(writerVersionText(info.lastWriterVersion));
}

int32_t deviceTypeOfFlags(uint32_t flags)
{
    // The lowest set bit decides: 6 has bits 1 and 2 and gives 2. Bits from 4 up are not looked
    // at, so 16 gives 0.
    for (int32_t bit = 0; bit < 4; ++bit)
        if ((flags & (1u << bit)) != 0) return bit + 1;
    return 0;
}

std::string escapeAttributeText(std::string_view prefix, std::string_view text)
{
    std::string out(prefix);
    out.reserve(prefix.size() + text.size());
    for (char c : text) {
        // Backslashes are doubled in the text but not in the prefix, whose single backslash is
        // what marks it as a tag for the reader.
        out += c;
        if (c == '\\') out += '\\';
    }
    return out;
}

void readAttributeToken(std::string_view text, size_t& cursor, std::string& out)
{
    while (cursor < text.size() && text[cursor] != '\0') {
        if (text[cursor] == '\\') {
            // A single backslash ends the token and the cursor stays on it, so the caller can
            // check whether a marker such as "\:" follows. Doubled ones are undone here, the
            // reverse of escapeAttributeText.
            if (cursor + 1 >= text.size() || text[cursor + 1] != '\\') return;
            out += '\\';
            cursor += 2;
            continue;
        }
        out += text[cursor++];
    }
}

bool parseAppTypeName(std::string_view text, int32_t& kind)
{
    if (text.substr(0, kAppTypePrefix.size()) != kAppTypePrefix) return false;
    // A name may stand anywhere after the prefix, and table order decides when there are several:
    // "Bank Preset" after the prefix gives 6, for Bank.
    for (int32_t i = 0; i < int32_t(std::size(kAppTypeNames)); ++i)
        if (text.find(kAppTypeNames[i], kAppTypePrefix.size()) != std::string_view::npos) {
            kind = kFirstNamedAppType + i;
            return true;
        }
    return false;
}

const std::string& autoNameMarker()
{
    static const std::string marker = "<{[autoname]}>";
    return marker;
}

// ---- conversions ----

void SoundInfo::fromPatchInfo(const PatchInfo& p)
{
    // The texts below are added to existing sets and maps, where emplace does not overwrite, so
    // entries from an earlier conversion would survive without this.
    clear();
    soundName = p.name;
    author = p.author;
    vendor = p.vendor;
    comment = p.comment;
    bankPath = p.bankPath;
    icon = p.icon;
    majorVersion = p.majorVersion;
    minorVersion = p.minorVersion;
    numInputs = p.numInputs;
    numOutputs = p.numOutputs;
    tempoTenths = p.tempoTenths;
    cpuUsage = p.cpuUsage;
    memoryUsage = p.memoryUsage;
    loadTime = p.loadTime;
    deviceType = p.deviceType;
    uint32_t deviceTypeFlags = p.deviceTypeFlags;
    // Reading would take it for an old library's instrument; composed as one,
    // it reads back as written.
    if (isOpenOldInstrument(bankPath, deviceType)) {
        deviceType = 1;
        deviceTypeFlags = 1;
    }

    // Taken after the adjustment above: toPatchInfo looks the words up under the stored device
    // type, so they must be composed under that same number.
    const int32_t d = deviceType;
    for (const auto& [type, subTypes] : p.types) {
        const bool knownType = isVocabularyType(d, type);
        const std::string typePath = escapeAttributeText(kTypeTagPrefix, type);
        // A type the vocabulary knows is written as a bare word; another needs the marked path,
        // since an unknown bare word would be dropped on reading.
        attributes.insert(knownType ? type : typePath);
        for (const auto& [subType, details] : subTypes) {
            // Built on the type's path even when the type itself went out bare, because details
            // are written as full paths like "\:A\:B\:C".
            const std::string subTypePath = typePath + escapeAttributeText(kTypeTagPrefix, subType);
            attributes.insert(knownType && isBareSubTypeOf(d, subType, type) ? subType : subTypePath);
            for (const std::string& detail : details)
                attributes.insert(subTypePath + escapeAttributeText(kTypeTagPrefix, detail));
        }
    }
    for (const std::string& mode : p.modes)
        attributes.insert(isVocabularyMode(d, mode) ? mode : escapeAttributeText(kModeTagPrefix, mode));
    attributes.insert(p.rawAttributes.begin(), p.rawAttributes.end());
    // Kinds outside 5 to 9 have no word and travel in the sound type property alone.
    if (p.appType >= kFirstNamedAppType && p.appType < kFirstNamedAppType + int32_t(std::size(kAppTypeNames)))
        attributes.insert(std::string(kAppTypePrefix) + kAppTypeNames[p.appType - kFirstNamedAppType]);

    // Reading skips an empty key and takes an empty value as a removal, so
    // such a pair (a user key that read empty, as one cut by a NUL) is not
    // written at all: what is written reads back whole.
    auto compose = [this](std::string key, const std::string& value) {
        if (!key.empty() && !value.empty()) properties.emplace(std::move(key), value);
    };
    for (const auto& [key, value] : p.userProperties) compose(escapeAttributeText("", key), value);
    // These keys are already in stored form; escaping them again would double their backslashes.
    for (const auto& [key, value] : p.unparsedProperties) compose(key, value);
    // The fixed keys start with a single backslash, which an escaped user key cannot, so a user
    // property named "\@tempo" does not take the place of the real one.
    properties.emplace(kKeyDeviceTypeFlags, fmt::format("{:X}", deviceTypeFlags));
    properties.emplace(kKeySoundType, fmt::format("{}", p.appType));
    // The bits keep a tempo such as 120.04 exactly, where the stored tenths hold 1200.
    properties.emplace(kKeyTempo, fmt::format("{:X}", std::bit_cast<uint32_t>(p.tempo)));
    properties.emplace(kKeyColor, fmt::format("{}", p.color));
    properties.emplace(kKeyVisibility, fmt::format("{}", p.visibility));
    properties.emplace(kKeyLastWriter, writerVersionText(p.lastWriterVersion));
    properties.emplace(kKeyHighestWriter, writerVersionText(p.highestWriterVersion));
}

void SoundInfo::toPatchInfo(PatchInfo& out) const
{
    out = PatchInfo();
    out.name = soundName;
    out.author = author;
    out.vendor = vendor;
    out.comment = comment;
    out.bankPath = bankPath;
    out.icon = icon;
    out.numInputs = numInputs;
    out.numOutputs = numOutputs;
    out.tempoTenths = tempoTenths;
    out.cpuUsage = cpuUsage;
    out.memoryUsage = memoryUsage;
    out.loadTime = loadTime;
    out.deviceType = deviceType;

    // The stored number taken as flag bits; "\@devicetypeflags" may refine it.
    out.deviceTypeFlags = uint32_t(deviceType);
    // A first value, which stands when the record has no flags property that agrees with it.
    out.deviceType = deviceTypeOfFlags(out.deviceTypeFlags);
    out.tempo = float(out.tempoTenths) * 0.1f;
    out.tempoTenths = tempoTenthsOf(out.tempo);
    // Properties go before attributes, so a patch kind word among the attributes replaces the
    // number from the sound type property.
    for (const auto& [key, value] : properties)
        if (!applyProperty(key, value, *this, out)) out.unparsedProperties.emplace(key, value);

    // Byte-wise order puts bare words before escaped texts, and a type path
    // before its details.
    for (const std::string& attribute : attributes)
        if (!applyAttribute(attribute, deviceType, out)) out.rawAttributes.insert(attribute);
}

// ---- record ----

bool SoundInfo::setAttributeUserValue(const std::string& attribute, const std::string& value)
{
    if (attribute.empty()) return false;
    // The attribute is added even when the value is empty; an empty value removes just the user
    // value. For a new "A", setting "1" twice returns true, then false, and setting an empty value
    // after that returns true.
    bool changed = attributes.insert(attribute).second;
    auto found = attributeUserValues.find(attribute);
    if (!value.empty()) {
        if (found == attributeUserValues.end() || found->second != value) {
            attributeUserValues[attribute] = value;
            changed = true;
        }
    } else if (found != attributeUserValues.end()) {
        attributeUserValues.erase(found);
        changed = true;
    }
    return changed;
}

bool SoundInfo::lastBankPathItem(std::string& out) const
{
    if (bankPath.empty()) return false;
    out = bankPath.back();
    return true;
}

uint32_t SoundInfo::write(GP::Stream& stream) const
{
    stream.writeUInt32(kSoundInfoRecordFormat);
    stream.writeUInt32(majorVersion);
    stream.writeUInt32(minorVersion);
    stream.writeWString(soundName);
    stream.writeWString(author);
    stream.writeWString(vendor);
    stream.writeWString(comment);
    stream.writeWString(icon);
    stream.writeInt32(numInputs);
    stream.writeInt32(numOutputs);
    stream.writeUInt32(tempoTenths);
    stream.writeUInt32(cpuUsage);
    stream.writeUInt32(memoryUsage);
    stream.writeUInt32(loadTime);
    stream.writeInt32(deviceType);
    stream.writeUInt32(1); // one bank-path list
    stream.writeUInt32(uint32_t(bankPath.size()));
    for (const std::string& element : bankPath) stream.writeWString(element);
    stream.writeUInt32(uint32_t(attributes.size()));
    for (const std::string& attribute : attributes) stream.writeWString(attribute);
    stream.writeUInt32(uint32_t(attributeUserValues.size()));
    for (const auto& [attribute, value] : attributeUserValues) {
        stream.writeWString(attribute);
        stream.writeWString(value);
    }
    stream.writeUInt32(uint32_t(properties.size()));
    for (const auto& [key, value] : properties) {
        stream.writeWString(key);
        stream.writeWString(value);
    }
    // A failed stream is not reported here; Repository's save to a path asks the stream itself.
    return kStatusOk;
}

uint32_t SoundInfo::read(GP::Stream& stream)
{
    try {
        return readRecord(stream);
    } catch (const std::exception&) {
        // A storage that throws; the record stays as it was.
        return kStatusException;
    }
}

uint32_t SoundInfo::readRecord(GP::Stream& stream)
{
    const uint32_t format = stream.readUInt32();
    // Tested before the format, so a stream too short for the first word counts as malformed and
    // not as another version.
    if (!stream.isGood()) return kStatusMalformed;
    if (format != kSoundInfoRecordFormat) return kStatusVersion;
    // Filled apart from the object, so each early return below leaves the object unchanged.
    SoundInfo info;
    info.majorVersion = stream.readUInt32();
    info.minorVersion = stream.readUInt32();
    info.soundName = stream.readWString();
    info.author = stream.readWString();
    info.vendor = stream.readWString();
    info.comment = stream.readWString();
    info.icon = stream.readWString();
    info.numInputs = stream.readInt32();
    info.numOutputs = stream.readInt32();
    info.tempoTenths = stream.readUInt32();
    info.cpuUsage = stream.readUInt32();
    info.memoryUsage = stream.readUInt32();
    info.loadTime = stream.readUInt32();
    info.deviceType = stream.readInt32();

    // Every loop stops at the first failed read: a storage that cannot tell
    // its length lets any count through the size check.
    const uint32_t lists = stream.readUInt32();
    if (!soundInfoCountFits(stream, lists, 4)) return kStatusMalformed;
    // Lists after the first are still read element by element, to bring the stream to the
    // attributes behind them.
    for (uint32_t list = 0; list < lists; ++list) {
        const uint32_t count = stream.readUInt32();
        if (!soundInfoCountFits(stream, count, 4)) return kStatusMalformed;
        for (uint32_t i = 0; i < count; ++i) {
            std::string text = stream.readWString();
            if (!stream.isGood()) return kStatusMalformed;
            if (list == 0 && info.bankPath.size() < kSoundInfoBankPathKept) info.bankPath.push_back(std::move(text));
        }
    }
    if (isOpenOldInstrument(info.bankPath, info.deviceType)) info.deviceType = 1;

    uint32_t count = stream.readUInt32();
    if (!soundInfoCountFits(stream, count, 4)) return kStatusMalformed;
    for (uint32_t i = 0; i < count; ++i) {
        std::string text = stream.readWString();
        if (!stream.isGood()) return kStatusMalformed;
        if (!text.empty()) info.attributes.insert(std::move(text));
    }
    count = stream.readUInt32();
    // Each entry is two texts, hence at least two 4-byte counts.
    if (!soundInfoCountFits(stream, count, 8)) return kStatusMalformed;
    for (uint32_t i = 0; i < count; ++i) {
        std::string attribute = stream.readWString();
        std::string value = stream.readWString();
        if (!stream.isGood()) return kStatusMalformed;
        // Also adds the attribute itself when the list before did not hold it, and skips an entry
        // whose attribute is empty.
        info.setAttributeUserValue(attribute, value);
    }
    count = stream.readUInt32();
    if (!soundInfoCountFits(stream, count, 8)) return kStatusMalformed;
    for (uint32_t i = 0; i < count; ++i) {
        std::string key = stream.readWString();
        std::string value = stream.readWString();
        if (!stream.isGood()) return kStatusMalformed;
        if (key.empty()) continue;
        // An empty value removes the key read earlier, and a repeated key keeps its first value:
        // k=1, k=2 leaves 1, while k=1, an empty k, then k=2 leaves 2.
        if (value.empty())
            info.properties.erase(key);
        else
            info.properties.emplace(std::move(key), std::move(value));
    }
    if (!stream.isGood()) return kStatusMalformed;
    *this = std::move(info);
    return kStatusOk;
}

} // namespace OV::SOUND
