/*
 * Builds the bytes of whole version-1 patches from small XML pieces, so that a test spells out the
 * part it is about and takes defaults for the rest. V1ZoneXml and V1GroupXml turn the two structs
 * into elements, V1ProgramXml joins those into one document, and V1FileBytes puts the header
 * before the deflated text. V1LoopedInstrumentBytes runs that whole path for a single zone. The
 * work is plain string joining, and nothing is kept between calls.
 */
#pragma once
// Version-1 text patches as the tests write them from the grammar: a 36-byte
// header and the document as one zlib stream.

#include "formats/patch/LegacyPatchReader.h"
#include "formats/patch/tests/Ts2PatchTestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

// Name and value go in unescaped, so both must already be valid inside a double-quoted attribute.
inline std::string V1(const std::string& name, const std::string& value)
{
    return "<V name=\"" + name + "\" value=\"" + value + "\"/>";
}

// The 36-byte header of an instrument (or with `multi`, a multi; or of the
// given magic) and the zlib body.
inline std::string V1FileBytes(const std::string& text, bool multi = false, uint16_t version = 0x80,
                               uint32_t magic = 0)
{
    // Bytes 4 to 7 and 10 to 35 are not written below and stay zero.
    std::string h(36, '\0');
    // Zero means "choose by `multi`"; with any other magic `multi` has no effect.
    if (magic == 0)
        magic = multi ? kKitMultiMagicOld : kKitPatchMagicOld;
    // Lowest byte first: 0x12345678 would be stored as 78 56 34 12. The version below follows the
    // same order, so 0x80 becomes 80 00.
    for (int i = 0; i < 4; ++i)
        h[size_t(i)] = char(magic >> (8 * i));
    h[8] = char(version);
    h[9] = char(version >> 8);
    return h + Ts2Deflate(text);
}

// An internal modulator and its kind element (LFO, Envelope, Arpegg, ...).
inline std::string V1IntMod(int index, const std::string& pairs, const char* kind, const char* type,
                            const char* kindVersion, const std::string& kindPairs)
{
    return "<OvSS_IntMod index=\"" + std::to_string(index) + "\" version=\"1.0\">" + pairs + "<" + kind + " type=\"" +
           type + "\" version=\"" + kindVersion + "\">" + kindPairs + "</" + kind + "></OvSS_IntMod>";
}

struct V1Zone {
    std::string parameters = V1("lowKey", "0") + V1("highKey", "127") + V1("rootKey", "60");
    std::string loops;
    std::string sample = V1("file", "tone.wav");
    std::string version = "1.0";
    // Kept as text and written as it stands, so a test can also name a group that does not exist.
    std::string groupIndex = "0";
};

struct V1Group {
    std::string version = "1.0";
    std::string sendLevels = "<SendLevels version=\"1.0\"/>";
    std::string inserts = "<FXCompressor version=\"1.0\"/>\n<FXLoFi version=\"1.0\"/>\n"
                          "<FXShaper version=\"1.0\"/>\n<FXStereo version=\"1.0\"/>\n<FXDistortion version=\"1.0\"/>";
    std::string parameters = V1("volume", "0.5");
    // Goes directly before the grain element with no line break of its own; empty, it leaves no
    // trace.
    std::string start;
    std::string grain = "<Grain version=\"1.0\"/>";
    std::string filter = "<Filter version=\"1.0\"/>";
    std::string modulators = "<IntModulators/>\n<ExtModulators/>";
};

// The index is 0 for any group, so several groups in one program differ by their order alone.
inline std::string V1GroupXml(const V1Group& g)
{
    return "<OvSS_Group index=\"0\" name=\"g\" version=\"" + g.version + "\">\n<Parameters>" + g.parameters +
           "</Parameters>\n<PlayPosOffset version=\"1.0\"/>\n<LoopOffset version=\"1.0\"></LoopOffset>\n"
           + g.sendLevels + "\n" + g.start + g.grain + "\n" + g.filter + "\n" + g.inserts +
           "\n" + g.modulators + "\n</OvSS_Group>\n";
}

inline std::string V1ZoneXml(const V1Zone& z)
{
    return "<OvSS_Zone index=\"0\" groupIdx=\"" + z.groupIndex + "\" version=\"" + z.version + "\">\n<Parameters>" +
           z.parameters + "</Parameters>\n" + (z.loops.empty() ? "<Loops/>" : "<Loops>" + z.loops + "</Loops>") +
           "\n<Sample>" + z.sample + "</Sample>\n</OvSS_Zone>\n";
}

inline std::string V1ProgramXml(const std::string& version, const std::string& parameters, const std::vector<V1Zone>& zones,
                         const std::vector<V1Group>& groups = {V1Group{}}, const std::string& voiceGroups = "",
                         const std::string& automation = "")
{
    std::string g;
    for (const V1Group& group : groups)
        g += V1GroupXml(group);
    std::string z;
    for (const V1Zone& zone : zones)
        z += V1ZoneXml(zone);
    // Without automation the element is left out, while missing voice groups are replaced by one
    // of 32 voices.
    return "<?xml version=\"1.0\"?>\n<OvSS_Program index=\"0\" name=\"Old\" version=\"" + version +
           "\">\n<Parameters>" + parameters + "</Parameters>\n" +
           (automation.empty() ? "" : "<Automation>" + automation + "</Automation>\n") + "<Polyphony>" +
           (voiceGroups.empty() ? "<VoiceGroup index=\"0\" version=\"1.0\">" + V1("maxNumVoices", "32") + "</VoiceGroup>"
                                : voiceGroups) +
           "</Polyphony>\n<FXDelay version=\"1.0\"/>\n<FXChorus version=\"1.0\"/>\n<FXFlanger version=\"1.0\"/>\n"
           "<FXPhaser version=\"1.0\"/>\n<FXReverb version=\"1.0\"/>\n<Groups>\n" + g + "</Groups>\n<Zones>\n" + z +
           "</Zones>\n</OvSS_Program>\n";
}

// An instrument of one looped zone (a held note sounds on) whose group holds `modulators`.
inline std::string V1LoopedInstrumentBytes(const std::string& modulators)
{
    V1Zone z;
    // The loop covers 8000 frames from the start of the sample, so the sample must be at least
    // that long.
    z.loops = "<Loop index=\"0\" version=\"1.0\">" + V1("loopStart", "0") + V1("loopLength", "8000") +
              V1("mode", "until_release") + "</Loop>";
    V1Group g;
    g.modulators = modulators;
    return V1FileBytes(V1ProgramXml("1.0", V1("masterVolume", "0.5"), {z}, {g}));
}
