// An instrument's script reads its performance view while it compiles; this
// compares that compile over a 999-control view with the JSON library's
// plain parse of the same document.

#include "BaselineReporter.h"
#include "script/BScriptParser.h"
#include "script/MIDIScanner.h"
#include "scrivo-common/designer/DesignerTypes.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using nlohmann::json;
namespace designer = ov::scrivo::tessaro_designer;

// Both benchmarks share one JSON text that viewText builds on first use. The baseline parses it
// directly, while compileOurs hands the script to BScriptParser, whose host, ViewHost, supplies
// that text when the view is read. Each compile must then end with as many controls as the text
// lists.
constexpr const char* kScript = "on init\nload_performance_view(\"view\")\nend on\n";

const std::string& viewText()
{
    static const std::string text = [] {
        json controls = json::array();
        // Knobs, labels and buttons in turn, each kind well under its limit.
        for (int i = 0; i < 999; ++i) {
            // Remainders 0, 1 and 2 give index 3, 4 and 1, so each kind gets 333 of the 999
            // controls.
            const int kind = i % 3 == 0 ? 3 : i % 3 == 1 ? 4 : 1;
            json value = {{"common", {{"id", "c" + std::to_string(i)}, {"position", {{"x", i % 600}, {"y", i % 700}}}}}};
            controls.push_back({{"index", kind}, {"value", value}});
        }
        return json{{"formatVersion", 0},
                    {"type", {{"name", "UI"}, {"version", 0}}},
                    {"value", {{"performanceView", {{"size", {{"width", 1000}, {"height", 750}}}, {"controls", controls}}}}}}
            .dump();
    }();
    return text;
}

struct ViewHost final : ScriptHost {
    designer::DesignerTypes types;
    const designer::DesignerTypes* GetScriptDesignerTypes() const override { return &types; }
    // The number and name arguments are ignored, so whatever view the script names gets the same
    // text.
    bool ReadScriptPerformanceView(int32_t, const char*, std::string& text) override
    {
        text = viewText();
        return true;
    }
};

void parseBaseline(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(json::parse(viewText()));
}

void compileOurs(benchmark::State& state)
{
    ViewHost host;
    MIDIScanner lexer;
    // The parser is given pointers to the host and the lexer, so both are declared first and
    // outlive it.
    BScriptParser script(&host, &lexer);
    script.SetOwner(0, 0);
    for (auto _ : state) {
        script.ResetUIControls();
        // The count is tested beside the result so that a compile yielding too few or too many
        // controls is reported as an error.
        if (script.Compile(kScript, false, true) != 0 || script.GetUIControlCount() != 999)
            state.SkipWithError(script.GetErrorText().c_str());
    }
}

BENCHMARK(parseBaseline)->Name("read 999-control view/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(compileOurs)->Name("read 999-control view/ours")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
