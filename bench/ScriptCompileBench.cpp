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

// 5 lines a repeat of the panel, zone, file and engine-parameter built-ins,
// in init where the panel ones are allowed.
std::string PanelAndEngineScript(int repeats)
{
    std::string text = "on init\ndeclare $z\ndeclare $r\ndeclare @s\n";
    for (int i = 0; i < repeats; ++i) {
        text += "set_ui_height_px(" + std::to_string(100 + i % 600) + ")\n";
        text += "$r := get_zone_par($z, $ZONE_PAR_VOLUME) + get_loop_par($z, 0, $LOOP_PAR_TUNING) + get_font_id(\"f\")\n";
        text += "@s := get_sample($z, $OV_FILE_EXTENSION) & get_engine_par_disp($ENGINE_PAR_VOLUME, 0, -1, -1)\n";
        text += "set_engine_par($ENGINE_PAR_CUTOFF, get_engine_par($ENGINE_PAR_CUTOFF, 0, 0, -1), 0, 0, -1)\n";
        text += "set_control_par_str($INST_LIB_DESCRIPTION_ID, $CONTROL_PAR_TEXTLINE, \"line\")\n";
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

void compileText(benchmark::State& state, const std::string& text)
{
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

void compile(benchmark::State& state, int repeats)
{
    compileText(state, LongScript(repeats));
}

void compilePanelAndEngine(benchmark::State& state, int repeats)
{
    compileText(state, PanelAndEngineScript(repeats));
}

} // namespace

BENCHMARK_CAPTURE(lexOnly, short, 1000)->Name("compile 5000 lines/baseline");
BENCHMARK_CAPTURE(compile, short, 1000)->Name("compile 5000 lines/ours");
// Four times the text: a ratio that grows with the text shows a compile that
// does not stay linear.
BENCHMARK_CAPTURE(lexOnly, long, 4000)->Name("compile 20000 lines/baseline");
BENCHMARK_CAPTURE(compile, long, 4000)->Name("compile 20000 lines/ours");
// The panel and engine built-ins against the event built-ins, the same length.
BENCHMARK_CAPTURE(compile, events, 1000)->Name("panel and engine built-ins 5000 lines/baseline");
BENCHMARK_CAPTURE(compilePanelAndEngine, panel, 1000)->Name("panel and engine built-ins 5000 lines/ours");

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
