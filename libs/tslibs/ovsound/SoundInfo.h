#pragma once
// The flat sound information a sound container stores: texts, bank path,
// attribute texts in one sorted set and text properties. The engine's typed
// record converts to and from it; the attribute texts name vocabulary words
// bare and everything else in an escaped form.

#include "gp/Stream.h"
#include "gp/Version.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct PatchInfo;

namespace OV::SOUND {

class SoundInfo {
public:
    void clear() { *this = SoundInfo(); }

    // Replaces the record by the flat form of the typed one, in the form that
    // reading keeps, so that it reads back as written.
    void fromPatchInfo(const PatchInfo& info);
    // Replaces out (nothing of it survives) by the typed form of this record.
    void toPatchInfo(PatchInfo& out) const;

    // Adds the attribute when missing; a non-empty value becomes its user value,
    // an empty one removes it. True when anything changed.
    bool setAttributeUserValue(const std::string& attribute, const std::string& value);
    bool lastBankPathItem(std::string& out) const;

    // The stored record (format 2). read: 0, 2 when the storage threw, 6 for
    // another format, 8 when the data ends early or a count cannot be right;
    // the record is replaced only on success.
    uint32_t read(GP::Stream& stream);
    uint32_t write(GP::Stream& stream) const;

    bool operator==(const SoundInfo&) const = default;

    uint32_t majorVersion = 1;
    uint32_t minorVersion = 0;
    std::string soundName;
    std::string author;
    std::string vendor;
    std::string comment;
    std::string icon;
    int32_t numInputs = -1; // -1: not given
    int32_t numOutputs = -1;
    uint32_t tempoTenths = 0;
    uint32_t cpuUsage = 0;
    uint32_t memoryUsage = 0;
    uint32_t loadTime = 0;
    int32_t deviceType = 0; // 1 instrument, 2 effect
    std::vector<std::string> bankPath; // at most three elements are kept when reading
    std::set<std::string> attributes;
    std::map<std::string, std::string> attributeUserValues;
    std::map<std::string, std::string> properties;

private:
    uint32_t readRecord(GP::Stream& stream);
};

// The container library's own version, 1.7.14, as one decimal number:
// major * 10,000,000 + minor * 100,000 + patch.
inline constexpr uint32_t kSoundLibraryVersionNumber = 10700014;
// That number's version packed into 32 bits as a repository root stores it:
// (major << 8 | minor) << 12 | patch.
constexpr uint32_t packedWriterVersion(uint32_t number)
{
    const uint32_t major = number / 10000000;
    const uint32_t minor = number % 10000000 / 100000;
    const uint32_t patch = number % 10000000 % 100000;
    return (major << 8 | minor) << 12 | patch;
}
// The container library's own version, stamped into every sound-info item it writes.
GP::Version soundLibraryVersion();

// What goes before a name in a tag text: nothing for a plain attribute, then
// a type path, a mode and a property key (a backslash and one character each).
inline constexpr std::string_view kTagPrefixes[] = {"", "\\:", "\\.", "\\@"};
inline constexpr std::string_view kTypeTagPrefix = kTagPrefixes[1];
inline constexpr std::string_view kModeTagPrefix = kTagPrefixes[2];

// The content-kind flags 1, 2, 4 and 8 with their names ("Instrument",
// "Effect", "One-shot", "Loop"); built at start, never written.
const std::map<uint32_t, std::string>& contentKindNames();
// Records that this library writes the record now: the last writer becomes
// this library, the highest writer at least that.
void stampWriterVersions(PatchInfo& info);

// The device type of flag bits: the lowest of bits 0 to 3 gives 1 to 4, none 0.
int32_t deviceTypeOfFlags(uint32_t flags);

// A tag text: prefix, then text with every backslash doubled.
std::string escapeAttributeText(std::string_view prefix, std::string_view text);
// Appends the characters from cursor up to the end, a NUL or a single
// backslash (where the cursor stops); a doubled backslash gives one.
void readAttributeToken(std::string_view text, size_t& cursor, std::string& out);
// A text beginning "Tessaro" names a patch kind by the first of "Multi" (5),
// "Bank" (6), "Instrument" (7), "Group" (8), "Preset" (9) found after it.
bool parseAppTypeName(std::string_view text, int32_t& kind);
// A name equal to this is generated automatically.
const std::string& autoNameMarker();

} // namespace OV::SOUND
