// Modulation-shape scripts: compiled, and when they compile every block runs a
// few ticks. A failed compile says what is wrong, leaves no block, and the
// program takes the next script.

#include "FuzzHarness.h"

#include "memory/SampleMemory.h"
#include "script/BModShapeProgram.h"

namespace {

constexpr const char* kKnownGood = "on init\n  make_table($c)\n  $c[0] := 0\n  $c[128] := 1\nend on\n"
                                   "on modulate\n  $out := $in * ftable($c, $signal)\nend on\n";

} // namespace

void fuzz::Prepare() { InitSampleMemory(); }

std::vector<fuzz::Seed> fuzz::Seeds()
{
    return {
        {"known-good", BytesOf(kKnownGood)},
        {"smoothing",
         BytesOf("on init\nend on\n\non note\n  $b := -1.0e6\nend on\n\non modulate\n  if($b < -1.0e5)\n"
                 "    $b := fcinv_flip($signal)\n  else\n    $a := (fcinv_flip($signal)) - $b\n"
                 "    if(fabs($a) < 1.0e-5)\n      has_tail(0)\n    else\n      $b := $b + $a * 0.0302487984\n"
                 "      has_tail(1)\n    end if\n\n  end if\n\n    $out := $in * (1.0 - (1.0 - ...\n"
                 "         $b) * $intensity)\nend on\n\n")},
        {"functions", BytesOf("on release\n  $d := fconv_u2n_env_a(frange_uni(-$signal)) / vinvert()\n"
                              "  if (not ($d >= 1) or $d # 2 and $d <= 3)\n    $out := fcubic(2)\n  end if\nend on\n")},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    BModShapeProgram program;
    // Nodes grow with the text; nothing else is taken.
    fuzz::AllocationBound bound(size, 1024, 1 << 20);
    const int32_t result = program.Compile(text.c_str());
    fuzz::Require(result == 0 || result == -1, "a compile answers 0 or -1");
    if (!program.GetLastError().empty()) {
        for (int32_t b = 0; b < BModShapeProgram::kBlockCount; ++b)
            fuzz::Require(!program.HasBlock(static_cast<BModShapeProgram::Block>(b)), "a failed compile leaves no block");
        fuzz::Require(program.Compile(kKnownGood) == 0 && program.GetLastError().empty(),
                      "a failed compile leaves the program usable");
    }
    program.ResetRegisters();
    for (int32_t tick = 0; tick < 4; ++tick)
        for (int32_t b = 0; b < BModShapeProgram::kBlockCount; ++b)
            program.Run(static_cast<BModShapeProgram::Block>(b));
    return 0;
}
