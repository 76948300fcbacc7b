// The host's names of an instrument's dynamic parameters, as its script's
// init gives them: asked for on the host's thread while the editing thread
// compiles the script again and again, every name read is a whole one (or
// the number alone, while the slot is busy).

#include "engine/patch/BAutomationObject.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace script_dynamic_parameter_names_test {

constexpr double kRate = 44100.0;
constexpr int32_t kDynamicParameter = 415;

class ScriptDynamicParameterNames : public engine_test::HostedGroupTest {};

TEST_F(ScriptDynamicParameterNames, ReadWholeBesideARecompile)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(float(kRate)));
    program_->name = "Pad";
    ASSERT_TRUE(rack_->AddAutomation(0, -1, 2, -1, kDynamicParameter, BAutomationObject::kKindHostAutomation, 4,
                                     false));
    const auto name = [&] {
        std::string text;
        rack_->getParameterName(4, 64, text);
        return text;
    };
    EXPECT_EQ(name(), "DynParam - Pad");

    std::atomic<bool> stop{false};
    std::atomic<int32_t> wrong{0};
    std::atomic<int32_t> reads{0};
    std::thread host([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            const std::string text = name();
            // "#004": the slot was busy, as while any edit holds it.
            if (text != "DynParam - Pad" && text != "Cutoff sweep - Pad" && text != "Resonance - Pad" &&
                text != "#004")
                wrong.fetch_add(1, std::memory_order_relaxed);
            reads.fetch_add(1, std::memory_order_relaxed);
        }
    });
    for (int32_t i = 0; i < 20; ++i) {
        const std::string script = std::string("on init\nset_group_dyn_par_name(2, \"") +
                                   (i % 2 == 0 ? "Cutoff sweep" : "Resonance") + "\")\nend on\n";
        ASSERT_NO_FATAL_FAILURE(CompileScript(script.c_str()));
    }
    while (reads.load() < 10)
        std::this_thread::yield();
    stop = true;
    host.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(name(), "Resonance - Pad");
}

} // namespace script_dynamic_parameter_names_test
