// Changes that would click if applied at once glide instead: the chorus's
// voicing, voice count and delay, the flanger's mode, chord and pitch, made
// on a running tone. The output's largest second difference around the change
// stays within a bound taken from the same core's output before it.

#include "ModulatedDelayProbe.h"
#include "dsp/Cantilo.h"
#include "dsp/Zephlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using ov::fxweave::dsp::Zephlan;
using ov::fxweave::dsp::cantilo::Cantilo;
using namespace core_test;

double LargestSecondDifference(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double largest = 0.0;
    for (std::size_t i = from + 2; i < to; ++i)
        largest = std::max(largest, std::fabs(double(x[i]) - 2.0 * x[i - 1] + x[i - 2]));
    return largest;
}

struct ChangeCase {
    const char* name;
    std::function<std::unique_ptr<OV::FXPLUGIN::IDSPCore4Tessaro>()> make;
    int32_t index;
    float from;
    float to;
};

const ChangeCase kChanges[] = {
    {"chorus voicing", [] { return std::make_unique<Cantilo>(); }, Cantilo::Mode, 0.0f, 1.0f},
    {"chorus voices", [] { return std::make_unique<Cantilo>(); }, Cantilo::Voices, 0.0f, 1.0f},
    {"chorus delay", [] { return std::make_unique<Cantilo>(); }, Cantilo::Delay, 0.18f, 0.6f},
    {"flanger thru zero", [] { return std::make_unique<Zephlan>(); }, Zephlan::Mode, 0.0f, 0.5f},
    {"flanger scan", [] { return std::make_unique<Zephlan>(); }, Zephlan::Mode, 0.0f, 1.0f},
    {"flanger chord", [] { return std::make_unique<Zephlan>(); }, Zephlan::Chord, 0.0f, 18.0f / 24.0f},
    {"flanger pitch", [] { return std::make_unique<Zephlan>(); }, Zephlan::Pitch, 0.5f, 0.55f},
};

TEST(ModulatedDelayClickTests, ModeChordAndDelayChangesDoNotClick)
{
    constexpr float kRate = 44100.0f;
    constexpr int32_t kChangeAt = 8820;
    for (const ChangeCase& c : kChanges) {
        SCOPED_TRACE(c.name);
        auto core = c.make();
        PrepareSuspended(*core, kRate);
        core->setParameter(0, 0.5f);
        // The flanger's middle pitch: at the lowest a sweep depth that the
        // scan takes away moves a 61 ms line by a third of itself in 15 ms.
        if (dynamic_cast<Zephlan*>(core.get()) != nullptr)
            core->setParameter(Zephlan::Pitch, 0.5f);
        core->setParameter(static_cast<uint32_t>(c.index), c.from);
        // Half wet: the dry tone and the swept voices beat against each other.
        core->setParameter(8, 0.5f);
        core->resume();
        std::vector<std::vector<float>> channels{Sine(kChangeAt + 8820, 220.0, kRate), Sine(kChangeAt + 8820, 220.0, kRate)};
        CoreHostLoop host;
        host.render(*core, channels, 0, kChangeAt);
        core->setParameter(static_cast<uint32_t>(c.index), c.to);
        host.render(*core, channels, kChangeAt, 8820);
        const double before = LargestSecondDifference(channels[0], 4410, kChangeAt);
        const double around = LargestSecondDifference(channels[0], kChangeAt, kChangeAt + 8820);
        ASSERT_GT(before, 0.0);
        EXPECT_LT(around, 2.0 * before) << "before " << before << " around " << around;
    }
}

} // namespace
