#pragma once
// The models' shared bad-input table: what is done to a freshly prepared
// model (a refused rate, an odd channel count) and the channels it is then run
// on, negative for a block of 2e30 on that many. Every row's output stays
// finite, and on two channels the model still sounds.

#include "engine/effects/ampmodels/tests/AmpMeasures.h"

#include <cstdlib>
#include <functional>
#include <string>

namespace amp_measures {

struct BadInputRow {
    std::string name;
    std::function<void(BEffectBase&)> act;
    int32_t channels;
};

// `prepared` makes a fresh model; `afterSounding` checks it further once it
// was heard on two channels.
template <class Make>
void RunBadInputRows(pedal_rig::PedalRig& rig, const std::vector<BadInputRow>& rows, const Signal& tone,
                     Make prepared, double soundingPeak,
                     const std::function<void(BEffectBase&)>& afterSounding = {})
{
    for (const BadInputRow& row : rows) {
        SCOPED_TRACE(row.name);
        auto model = prepared();
        row.act(*model);
        Signal input(size_t(std::abs(row.channels)), tone[0]);
        if (row.channels < 0)
            for (auto& channel : input)
                for (float& v : channel)
                    v *= 2e30f;
        const Signal out = rig.Run(*model, input, 441);
        EXPECT_TRUE(AllFinite(out));
        if (std::abs(row.channels) == 2) {
            EXPECT_GT(pedal_rig::PeakOf(out[0]), soundingPeak) << "still sounding";
            if (afterSounding)
                afterSounding(*model);
        }
    }
}

} // namespace amp_measures
