// Loading a 500-group instrument of the older text format, and a 200-group one
// of the oldest, with what the load settles and converts on them, against
// loading the same instruments saved in today's format: the ratios are what the
// older formats cost a load.

#include "BaselineReporter.h"
#include "SilentWav.h"
#include "StereoSampleVoice.h"
#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "formats/files/BPath.h"
#include "formats/patch/LegacyPatchReader.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/PatchSaver.h"
#include "formats/patch/SamplePoolLoader.h"
#include "formats/patch/Ts2ObjectReaders.h"
#include "formats/patch/tests/Ts2PatchTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Times loads of two generated instruments in older text formats against loads of the same
// instruments saved again by today's saver. The first benchmark to run builds Files, which writes
// the old files, loads each one into a single engine and saves it from there, so the baseline
// files are themselves products of the old loads. The timed loads then reuse that engine and the
// same program slot. Any failure while building leaves a saved flag false, and every benchmark
// then skips with an error.
constexpr int32_t kGroups = 500;
constexpr int32_t kOldestGroups = 200;

std::string V(const std::string& name, const std::string& value)
{
    // Both strings go in as they are, without XML escaping, so they must not hold quotes,
    // ampersands or angle brackets.
    return "<V name=\"" + name + "\" value=\"" + value + "\"/>";
}

// Every group has a zone and an envelope on the volume, as older instruments
// built from layers did.
std::string LegacyText()
{
    // Zone g names group g through groupIdx, so the two lists pair up one to one. The low keys
    // wrap at 128: group 130 gets low key 2.
    std::string groups;
    std::string zones;
    for (int32_t g = 0; g < kGroups; ++g) {
        const std::string index = std::to_string(g);
        groups += "<Ts2_Group index=\"" + index + "\" name=\"layer " + index + "\" version=\"1.10\">\n<Parameters>" +
                  V("volume", "0.5") + "</Parameters>\n<PlayPosOffset version=\"1.0\"/>\n" +
                  "<LoopOffset version=\"1.0\"></LoopOffset>\n<GroupStart/>\n<PlaybackMode version=\"2.0\">" +
                  V("mode", "sampler") + "</PlaybackMode>\n<GroupInsertFX/>\n<IntModulators><Ts2_IntMod index=\"0\" " +
                  "version=\"1.0\"><Targets><Target index=\"0\">" + V("par", "volume") + "</Target></Targets>" +
                  V("rate", "2") + "<Envelope type=\"ahdsr\" version=\"1.0\">" + V("attack", "0.01") +
                  "</Envelope></Ts2_IntMod></IntModulators>\n<ExtModulators/>\n</Ts2_Group>\n";
        zones += "<Ts2_Zone index=\"" + index + "\" groupIdx=\"" + index + "\" version=\"1.1\">\n<Parameters>" +
                 V("lowKey", std::to_string(g % 128)) + "</Parameters>\n<Loops/>\n<Sample>" + V("file_ex2", "tone.wav") +
                 "</Sample>\n<Slices/>\n</Ts2_Zone>\n";
    }
    return "<?xml version=\"1.0\"?>\n<Ts2_Program index=\"0\" name=\"Layers\" version=\"1.0\">\n<Parameters/>\n"
           "<Scripts/>\n<Polyphony/>\n<ProgramInsertFX/>\n<ProgramSendFX></ProgramSendFX>\n<Groups>\n" +
           groups + "</Groups>\n<Zones>\n" + zones + "</Zones>\n</Ts2_Program>\n";
}

// The oldest text form: a group of zones per layer, each with its one zone.
std::string OldestText()
{
    // Each zone covers a single key here, as lowKey and highKey are equal: zone 199 sits on key
    // 71.
    std::string groups;
    std::string zones;
    for (int32_t g = 0; g < kOldestGroups; ++g) {
        const std::string index = std::to_string(g);
        groups += "<OvSS_Group index=\"" + index + "\" name=\"layer " + index + "\" version=\"1.0\">\n<Parameters>" +
                  V("volume", "0.5") + V("pan", "0.5") + "</Parameters>\n<PlayPosOffset version=\"1.0\"/>\n"
                  "<LoopOffset version=\"1.0\"/>\n<SendLevels version=\"1.0\"/>\n<Grain version=\"1.0\"/>\n"
                  "<Filter version=\"1.0\"/>\n<FXCompressor version=\"1.0\"/>\n<FXLoFi version=\"1.0\"/>\n"
                  "<FXShaper version=\"1.0\"/>\n<FXStereo version=\"1.0\"/>\n<FXDistortion version=\"1.0\"/>\n"
                  "<IntModulators/>\n<ExtModulators/>\n</OvSS_Group>\n";
        zones += "<OvSS_Zone index=\"" + index + "\" groupIdx=\"" + index + "\" version=\"1.0\">\n<Parameters>" +
                 V("lowKey", std::to_string(g % 128)) + V("highKey", std::to_string(g % 128)) +
                 "</Parameters>\n<Loops/>\n<Sample>" + V("file", "tone.wav") + "</Sample>\n</OvSS_Zone>\n";
    }
    const std::string text =
        "<?xml version=\"1.0\"?>\n<OvSS_Program index=\"0\" name=\"Layers\" version=\"1.0\">\n<Parameters>" +
        V("masterVolume", "0.5") + "</Parameters>\n<Polyphony><VoiceGroup index=\"0\" version=\"1.0\">" +
        V("maxNumVoices", "32") + "</VoiceGroup></Polyphony>\n<FXDelay version=\"1.0\"/>\n<FXChorus version=\"1.0\"/>\n"
        "<FXFlanger version=\"1.0\"/>\n<FXPhaser version=\"1.0\"/>\n<FXReverb version=\"1.0\"/>\n<Groups>\n" +
        groups + "</Groups>\n<Zones>\n" + zones + "</Zones>\n</OvSS_Program>\n";
    // The 36-byte header of an instrument, then the text as one zlib stream.
    std::string header(36, '\0');
    // Stores the magic low byte first whatever the machine's byte order: i = 1 writes bits 8 to 15
    // at offset 1.
    for (int i = 0; i < 4; ++i)
        header[size_t(i)] = char(kKitPatchMagicOld >> (8 * i));
    header[8] = char(0x80);
    return header + Ts2Deflate(text);
}

struct Files {
    Files()
    {
        bench::EnsureSampleMemory();
        // The process id keeps two runs at the same time out of each other's folder, which the
        // destructor deletes whole.
        folder = fs::temp_directory_path() / ("tessaro-legacy-load-bench-" + std::to_string(getpid()));
        fs::create_directories(folder);
        InstallSamplePoolLoader();
        std::ofstream(folder / "tone.wav", std::ios::binary) << bench::SilentWavBytes(4000, 1);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before Load opens it. The instrument names tone.wav without a folder, and the
        // sample is written beside it.
        std::ofstream(folder / "legacy.qzi", std::ios::binary) << Ts2PatchFileBytes(LegacyText());
        // The object readers read everything but the modulators, which are
        // made as the importer would: an envelope with the volume target.
        BTs2PatchParser::SetDefaultObjectBuilder([](BTs2PatchParser& p, int32_t code, const Ts2AttrList& list,
                                                    const Ts2AttrList* second, const Ts2Targets* targets) {
            // Everything but a modulator goes on to the usual object readers unchanged, so only
            // this one kind of object is built here.
            if (code != kTs2ObjectIntMod) {
                DispatchTs2Object(p, code, list, second, targets);
                return;
            }
            // A scan-only pass builds nothing, so the engine isn't touched then.
            BProgram* program = p.scanOnly ? nullptr : p.engine->GetProgram(p.currentProgram);
            if (program == nullptr)
                return;
            {
                BGroup* group = program->GetGroup(p.currentGroup);
                // The modulator goes into slot 0 of the group being read, and a missing group or
                // slot is passed over. The rate and attack in the text are not taken from the
                // attribute lists; the values set below are all that this builder gives the
                // envelope.
                BParInternalMod* envelope = group != nullptr ? group->internalModulators.ResetSlot(0) : nullptr;
                if (envelope != nullptr) {
                    envelope->modulatorKind = BParInternalMod::kEnvelope;
                    envelope->assignmentCount = 1;
                    envelope->assignments[0].targetKind = 1;
                    envelope->assignments[0].intensity = 0.3f;
                }
            }
        });
        engine = std::make_unique<BInstrument>(nullptr);
        // From here on the order matters: each Save writes whatever program 0 holds, so it must
        // follow the load of its own old file and come before the next load.
        if (Load("legacy.qzi") != kLoadOk)
            return;
        const BProgram* program = engine->GetProgram(0);
        // A load can report success and still bring in less than the text holds. Checking for 500
        // groups and 500 zones keeps a partial instrument from becoming the baseline.
        if (program == nullptr || program->GetGroupCount() != kGroups || program->GetZoneCount() != kGroups)
            return;
        saved = Save("current.qzi");
        std::ofstream(folder / "oldest.qzi", std::ios::binary) << OldestText();
        if (Load("oldest.qzi") != kLoadOk)
            return;
        // The program is asked for again, as the pointer from before belongs to the earlier load.
        // The count must now be exactly 200, which also shows that none of the 500 earlier groups
        // stayed behind.
        program = engine->GetProgram(0);
        if (program == nullptr || program->GetGroupCount() != kOldestGroups || program->GetZoneCount() != kOldestGroups)
            return;
        oldestSaved = Save("oldest-current.qzi");
    }
    bool Save(const char* file)
    {
        PatchSaverSettings s;
        s.engine = engine.get();
        s.containerIndex = 0;
        s.programIndex = 0;
        s.target = BPath::FromFileSystemPath(folder / file);
        std::string error;
        return SavePatch(s, &error) == PatchSaver::kSaved;
    }
    ~Files()
    {
        // The engine goes first, while the builder and the sample folder are still there. The
        // default builder outlives this object unless it is replaced, so an empty one is set.
        // Passing an error code to remove_all keeps a failed delete from throwing out of the
        // destructor.
        engine.reset();
        BTs2PatchParser::SetDefaultObjectBuilder({});
        std::error_code error;
        fs::remove_all(folder, error);
    }
    int32_t Load(const char* file)
    {
        return LoadPatch(engine.get(), 0, -1, BPath::FromFileSystemPath(folder / file), true, false, false, false,
                         false, nullptr);
    }

    fs::path folder;
    std::unique_ptr<BInstrument> engine;
    bool saved = false;
    bool oldestSaved = false;
};

Files& TheFiles()
{
    // Built on first use and kept until the process exits, so all four benchmarks share the files.
    static Files files;
    return files;
}

void load(benchmark::State& state, const char* file)
{
    // Fetched before the timed loop, so building the files doesn't count towards the first
    // benchmark.
    Files& files = TheFiles();
    if (!files.saved || !files.oldestSaved) {
        state.SkipWithError("the instrument could not be written");
        return;
    }
    for (auto _ : state) {
        if (files.Load(file) != kLoadOk) {
            // SkipWithError doesn't leave the loop by itself, so the return has to follow it.
            state.SkipWithError("the instrument did not load");
            return;
        }
        benchmark::DoNotOptimize(files.engine->GetProgram(0));
    }
}

} // namespace

// The file in today's format is the baseline and the old one is ours, so a slower old load shows
// in the ratio as the cost of the format.
BENCHMARK_CAPTURE(load, current, "current.qzi")->Name("load 500-group instrument/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, legacy, "legacy.qzi")->Name("load 500-group instrument/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, oldestCurrent, "oldest-current.qzi")
    ->Name("load 200-group oldest-format instrument/baseline")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, oldest, "oldest.qzi")
    ->Name("load 200-group oldest-format instrument/ours")
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
