// Modulation-shape scripts: compiled, and when they compile every block runs a
// few ticks. A failed compile says what is wrong, leaves no block, and the
// program takes the next script.

#include "FuzzHarness.h"

#include "memory/SampleMemory.h"
#include "script/BModShapeProgram.h"
#include "script/ModShapeScriptGenerator.h"

#include <string>
#include <vector>

namespace {

// Feeds arbitrary bytes to the modulation-shape compiler as script text and runs what comes out.
// One program object goes through the whole input: it compiles the text, falls back to the script
// below when that fails, then has its registers reset and its blocks run. The seeds start from
// this same script, add generated ones and end with a hand-written one full of operators and
// functions.
constexpr const char* kKnownGood = "on init\n  make_table($c)\n  $c[0] := 0\n  $c[128] := 1\nend on\n"
                                   "on modulate\n  $out := $in * ftable($c, $signal)\nend on\n";

} // namespace

void fuzz::Prepare() { InitSampleMemory(); }

std::vector<fuzz::Seed> fuzz::Seeds()
{
    std::vector<Seed> seeds{{"known-good", BytesOf(kKnownGood)}};
    std::vector<float> curve(ModShapeScriptSettings::kCurveValues);
    // A square curve: index 0 gives 0, 64 gives about 0.254 and 127 gives 1.
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = static_cast<float>(i * i) / (127.0f * 127.0f);
    const int16_t smoothings[] = {0, 100, -100};
    for (int16_t smoothing : smoothings) {
        ModShapeScriptSettings settings;
        settings.targetId = 2;
        settings.smoothing = smoothing;
        // Only the unsmoothed script gets the curve; those with 100 and -100 are generated from a
        // null curve.
        settings.curve = smoothing == 0 ? curve.data() : nullptr;
        std::string text;
        GenerateModulationShapeScript(settings, text);
        seeds.push_back({"generated-" + std::to_string(smoothing), BytesOf(text)});
    }
    seeds.push_back({"functions", BytesOf("on release\n  $d := fconv_u2n_env_a(frange_uni(-$signal)) / vinvert()\n"
                                          "  if (not ($d >= 1) or $d # 2 and $d <= 3)\n    $out := fcubic(2)\n"
                                          "  end if\nend on\n")});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    BModShapeProgram program;
    // Nodes grow with the text; nothing else is taken.
    fuzz::AllocationBound bound(size, 1024, 1 << 20);
    // Passed as a C string, so a zero byte in the input ends the script there.
    const int32_t result = program.Compile(text.c_str());
    fuzz::Require(result == 0 || result == -1, "a compile answers 0 or -1");
    // Failure is told by the error text, not by the result. After one, the known script is
    // compiled into the same program, so the loop below then runs its blocks.
    if (!program.GetLastError().empty()) {
        for (int32_t b = 0; b < BModShapeProgram::kBlockCount; ++b)
            fuzz::Require(!program.HasBlock(static_cast<BModShapeProgram::Block>(b)), "a failed compile leaves no block");
        fuzz::Require(program.Compile(kKnownGood) == 0 && program.GetLastError().empty(),
                      "a failed compile leaves the program usable");
    }
    program.ResetRegisters();
    // Registers are not reset between ticks, so a later tick starts from what the earlier ones
    // left.
    for (int32_t tick = 0; tick < 4; ++tick)
        for (int32_t b = 0; b < BModShapeProgram::kBlockCount; ++b)
            program.Run(static_cast<BModShapeProgram::Block>(b));
    return 0;
}
