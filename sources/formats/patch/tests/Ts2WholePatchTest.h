#pragma once
// Whole version-2 text patches written by the tests: one group with one
// looped 441 Hz zone over the keyboard, the chains, modulators and the
// instrument's other elements as the test gives them, loaded through the
// program's load entry and heard through the host's render entry.

#include "formats/files/BAppSettings.h"
#include "formats/patch/tests/HostedPatchTest.h"
#include "formats/patch/tests/Ts2PatchTestSupport.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace ts2_whole_patch {

constexpr uint32_t kFxToneRate = 44100;
constexpr int kFxToneFrames = 8000;

inline std::string FxPv(const std::string& name, const std::string& value)
{
    return "<V name=\"" + name + "\" value=\"" + value + "\"/>";
}

inline std::string FxLoop(int index, int32_t start, int32_t length, const char* mode = "until_release")
{
    return "<Loop index=\"" + std::to_string(index) + "\" version=\"1.0\">" + FxPv("loopStart", std::to_string(start)) +
           FxPv("loopLength", std::to_string(length)) + FxPv("mode", mode) + "</Loop>";
}

struct FxPatch {
    std::string groupInsert;
    std::string intMods;
    std::string extMods;
    std::string programInsert;
    std::string programSend;
    std::string scripts;
    // Both lists or neither: the format has the morph layers with their maps.
    std::string morphGroups;
    std::string morphMaps;
    std::string zoneEnvelopes;
    // The zone's loops; empty: one loop over the whole tone until release.
    std::string zoneLoops;
};

// One looped 441 Hz zone over the keyboard in one group.
inline std::string FxProgramText(const FxPatch& p)
{
    auto section = [](const char* tag, const std::string& body) {
        return body.empty() ? "<" + std::string(tag) + "/>\n"
                            : "<" + std::string(tag) + ">" + body + "</" + std::string(tag) + ">\n";
    };
    const std::string zone = "<Ts2_Zone index=\"0\" groupIdx=\"0\" version=\"1.0\">\n<Parameters>" +
                             FxPv("lowKey", "0") + FxPv("highKey", "127") + FxPv("rootKey", "60") +
                             "</Parameters>\n<Loops>" + (p.zoneLoops.empty() ? FxLoop(0, 0, 8000) : p.zoneLoops) +
                             "</Loops>\n<Sample>" + FxPv("file_ex2", "tone.wav") + "</Sample>\n<Slices/>\n" +
                             (p.zoneEnvelopes.empty() ? "" : "<ZLEs>" + p.zoneEnvelopes + "</ZLEs>\n") + "</Ts2_Zone>\n";
    const std::string group = "<Ts2_Group index=\"0\" name=\"g\" version=\"1.10\">\n<Parameters></Parameters>\n"
                              "<PlayPosOffset version=\"1.0\"/>\n<LoopOffset version=\"1.0\"></LoopOffset>\n"
                              "<GroupStart/>\n<PlaybackMode version=\"2.0\"></PlaybackMode>\n" +
                              section("GroupInsertFX", p.groupInsert) + section("IntModulators", p.intMods) +
                              section("ExtModulators", p.extMods) + "</Ts2_Group>\n";
    return "<?xml version=\"1.0\"?>\n<Ts2_Program index=\"0\" name=\"Old\" version=\"0.70\">\n<Parameters>"
           "</Parameters>\n" + section("Scripts", p.scripts) +
           (p.morphGroups.empty() && p.morphMaps.empty()
                ? std::string()
                : section("MorphGroups", p.morphGroups) + section("MorphMaps", p.morphMaps)) +
           "<Polyphony/>\n" +
           section("ProgramInsertFX", p.programInsert) + section("ProgramSendFX", p.programSend) +
           "<Groups>\n" + group + "</Groups>\n<Zones>\n" + zone + "</Zones>\n</Ts2_Program>\n";
}

inline std::string FxEffect(int index, const std::string& slotPairs, const std::string& kind)
{
    // Every element holds at least one pair.
    const std::string pairs = slotPairs.empty() ? FxPv("routersOpen", "no") : slotPairs;
    return "<Ts2_Effect index=\"" + std::to_string(index) + "\" version=\"0.50\">" + pairs + kind +
           "</Ts2_Effect>\n";
}

class Ts2LegacyEffectsHeard : public hosted_patch_test::HostedPatchTest<> {
protected:
    void SetUp() override
    {
        HostedPatchTest::SetUp();
        BAppSettings::Get().loadSamplesInBackground = false;
        folder_.write("tone.wav", Pcm16WavBytes(kFxToneFrames, 1, kFxToneRate, [](int i, int) {
                          return int16_t(12000.0 * std::sin(2.0 * M_PI * 441.0 * i / kFxToneRate));
                      }));
    }

    void WritePatch(const std::string& file, const FxPatch& p)
    {
        folder_.write(file, Ts2PatchFileBytes(FxProgramText(p)));
    }

    // The held note from the first frame, `frames` long, in blocks of `block`.
    std::vector<float> Play(const char* file, float rate, uint32_t block, uint32_t frames)
    {
        OpenWithPatch(file, rate);
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        std::vector<float> out = RenderLeft(block, frames);
        host_.reset();
        return out;
    }

    static double Rms(const std::vector<float>& x, size_t from, size_t to)
    {
        double e = 0.0;
        for (size_t i = from; i < to; ++i)
            e += double(x[i]) * x[i];
        return std::sqrt(e / double(to - from));
    }
};

} // namespace ts2_whole_patch
