#pragma once
// The words the attribute database, the library information and the browser
// name content by: attribute names, content types, plug-in kinds and formats,
// the invalid-file state and sound categories. Compared byte for byte, case
// included; constant from before the main routine, never written.

#include <array>
#include <string_view>

namespace OV::DB {

namespace AttributeVocabulary {
// Attribute names.
inline constexpr const char* kName = "Name";
inline constexpr const char* kURL = "URL";
inline constexpr const char* kVendor = "Vendor";
inline constexpr const char* kAuthor = "Author";
inline constexpr const char* kBank = "Bank";
inline constexpr const char* kBanks = "Banks";
inline constexpr const char* kColor = "Color";
inline constexpr const char* kDateModified = "Date Modified";
inline constexpr const char* kRating = "Rating";
inline constexpr const char* kComment = "Comment";
inline constexpr const char* kInputs = "Inputs";
inline constexpr const char* kOutputs = "Outputs";
inline constexpr const char* kUseCount = "Use Count";
inline constexpr const char* kFlag = "Flag";
inline constexpr const char* kComponents = "Components";
inline constexpr const char* kAttributised = "Attributised";
inline constexpr const char* kExternalComponents = "External Components";
// Plug-in kinds and formats, the state of a file that could not be read.
inline constexpr const char* kInstrument = "Instrument";
inline constexpr const char* kEffect = "Effect";
inline constexpr const char* kMIDI = "MIDI";
inline constexpr const char* kVST = "VST";
inline constexpr const char* kAudioUnit = "AudioUnit";
inline constexpr const char* kInternal = "Internal";
inline constexpr const char* kInvalidFile = "Invalid File";
// Sound categories: a library's separate "Synth", "Lead" and "Pad" combine.
inline constexpr const char* kSynth = "Synth";
inline constexpr const char* kLead = "Lead";
inline constexpr const char* kPad = "Pad";
inline constexpr const char* kSynthLead = "Synth Lead";
inline constexpr const char* kSynthPad = "Synth Pad";
inline constexpr const char* kSynthMisc = "Synth Misc";
inline constexpr const char* kType = "Type";

inline constexpr std::array<const char*, 11> kContentTypes = {
    "Sound",        "Performance",  ".MID",         "Component",    "QuadrixProject", "QuadrixSong",
    "QuadrixGroup", "QuadrixPattern", "QuadrixTrack", "QuadrixFX", "TypeSample"};
// The database's standard attributes: every attribute name but "Banks" and
// "External Components", in this order.
inline constexpr std::array<const char*, 15> kStandardAttributes = {
    kName,   kURL,     kVendor,   kAuthor, kBank,       kColor,      kDateModified, kRating,
    kComment, kInputs, kOutputs, kUseCount, kFlag, kComponents, kAttributised};
} // namespace AttributeVocabulary

// One of the eleven content-type names.
bool isKnownContentType(std::string_view text);
// "Instrument", "Effect" or "MIDI".
bool isPluginKind(std::string_view text);
// A content type, a plug-in format or "Invalid File".
bool isKnownFileType(std::string_view text);

} // namespace OV::DB
