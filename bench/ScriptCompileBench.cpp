// Compiling a long instrument script: the whole compile against the lexer alone
// reading the same text, so the ratio shows what parsing adds to scanning.

#include "BaselineReporter.h"
#include "script/BScriptParser.h"
#include "script/MIDIScanner.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// 5 lines a repeat, of the kinds a large script is made of.
std::string LongScript(int repeats)
{
    std::string text = "on init\ndeclare $count\ndeclare %steps[16]\nend on\non note\n";
    for (int i = 0; i < repeats; ++i) {
        text += "$count := ($count + " + std::to_string(i) + ") mod 16\n";
        text += "if ($count > 8 and %steps[$count] # 0)\n";
        text += "    change_vol($EVENT_ID, -600 * $count, 1)\n";
        text += "end if\n";
        text += "wait(1000)\n";
    }
    return text + "end on\n";
}

void lexOnly(benchmark::State& state, int repeats)
{
    const std::string text = LongScript(repeats);
    MIDIScanner lexer;
    for (auto _ : state) {
        lexer.SetText(text.c_str());
        ScriptTokenValue value;
        int tokens = 0;
        while (lexer.NextToken(value) != 0)
            ++tokens;
        lexer.ReleaseTexts();
        benchmark::DoNotOptimize(tokens);
    }
}

void compile(benchmark::State& state, int repeats)
{
    const std::string text = LongScript(repeats);
    MIDIScanner lexer;
    BScriptParser script(nullptr, &lexer);
    script.SetOwner(0, 0);
    if (script.Compile(text.c_str(), false, true) != 0) {
        state.SkipWithError(script.GetErrorText().c_str());
        return;
    }
    for (auto _ : state) {
        script.ResetUIControls();
        benchmark::DoNotOptimize(script.Compile(text.c_str(), false, true));
    }
}

} // namespace

BENCHMARK_CAPTURE(lexOnly, short, 1000)->Name("compile 5000 lines/baseline");
BENCHMARK_CAPTURE(compile, short, 1000)->Name("compile 5000 lines/ours");
// Four times the text: a ratio that grows with the text shows a compile that
// does not stay linear.
BENCHMARK_CAPTURE(lexOnly, long, 4000)->Name("compile 20000 lines/baseline");
BENCHMARK_CAPTURE(compile, long, 4000)->Name("compile 20000 lines/ours");

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
