// The zone's sample-start modulation range as a musician hears it: the
// velocity moves where a note starts in its sample by its share of the range
// the zone editor set. Played through the host's own buffer entry over a ramp
// whose level names the frame it is read from.

#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/processing/tests/SampleSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zone_start_mod_heard_test {

using sample_signals::Signal;

constexpr int32_t kLength = 30000;
// The play position's modulation target.
constexpr int32_t kPlayPosition = 166;

class ZoneSampleStartModHeard : public engine_test::HostedGroupTest {
protected:
    // Frame f holds f / 32768, exact in 16 bits.
    static Signal Ramp()
    {
        Signal ramp(2, std::vector<float>(size_t(kLength)));
        for (int32_t f = 0; f < kLength; ++f)
            ramp[0][size_t(f)] = ramp[1][size_t(f)] = float(f) / 32768.0f;
        return ramp;
    }

    // The note's velocity moves the start by velocity / 127 of the range.
    void UseVelocityOnStart()
    {
        BParExternalMod* source = Group().externalModulators.ResetSlot(0);
        ASSERT_NE(source, nullptr);
        source->sourceClass = BParExternalMod::kSource;
        source->sourceKind = BParExternalMod::kVelocity;
        source->assignments[0].targetKind = kPlayPosition;
        source->assignments[0].intensity = 1.0f;
        source->assignmentCount = 1;
        Group().RebuildModulation(true, true, false, true);
    }
};

TEST_F(ZoneSampleStartModHeard, TheVelocityMovesTheStartByItsShareOfTheRange)
{
    struct Case {
        const char* what;
        int32_t range;
        bool clamp;
        uint8_t velocity;
        double start;  // sample frames
    };
    const Case cases[] = {
        {"no range", 0, true, 127, 0.0},
        {"the whole range", 8000, true, 127, 8000.0},
        {"half the velocity", 8000, true, 64, std::trunc(8000.0 * 64.0 / 127.0 + 0.5)},
        {"a negative range is none", -5, true, 127, 0.0},
        {"clamped to the sample", 100000, true, 32, std::trunc(30000.0 * 32.0 / 127.0 + 0.5)},
        {"unclamped", 100000, false, 32, std::trunc(100000.0 * 32.0 / 127.0 + 0.5)},
    };
    for (const float rate : {44100.0f, 48000.0f}) {
        const double speed = 44100.0 / rate;
        for (const int32_t hostFrames : {1, 17, 33, 100, 441}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << c.what << ", " << rate << " Hz, buffers of " << hostFrames);
                ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(rate));
                if (rate != 44100.0f) {
                    ASSERT_NO_FATAL_FAILURE(ChangeDeviceRate(rate));
                }
                BZone* zone = AddZone(Ramp());
                ASSERT_NE(zone, nullptr);
                ASSERT_NO_FATAL_FAILURE(UseVelocityOnStart());
                ASSERT_EQ(rack_->SetZoneSampleStartModRange(0, 0, c.range, false, c.clamp), 0);

                const Signal out = Play({{0, 0x90, 60, c.velocity}}, 800, hostFrames);
                // The ramp's level is the frame read; at 48 kHz the voice
                // reads 44.1 / 48 of a frame per output frame.
                for (const int32_t f : {200, 500, 799}) {
                    SCOPED_TRACE(f);
                    const double read = double(out[0][size_t(f)]) * 32768.0;
                    if (c.start + speed * f < kLength)
                        EXPECT_NEAR(read - speed * f, c.start, 0.05);
                    else
                        EXPECT_EQ(out[0][size_t(f)], 0.0f);
                }
                TearDown();
                SetUp();
            }
        }
    }
}

} // namespace zone_start_mod_heard_test
