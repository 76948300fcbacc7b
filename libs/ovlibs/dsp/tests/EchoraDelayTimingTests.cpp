// The Echora delay's echo times, heard from the core: free and synced
// times, the sync-type switch, spread and offset, and the host tempo.
#include "EchoraDelayRig.h"

#include <gtest/gtest.h>

namespace {

using namespace echora_test;

TEST(EchoraDelayTiming, Smoke)
{
    auto core = makeEchora(44100.0f, {{10, 0.5f}, {5, 0.5f}});
    Channels c = echoImpulse(44100 * 4, 0);
    echoRender(*core, c);
    for (int i = 0; i < 8; ++i)
        printf("%d: %g %g\n", i, c[0][i], c[1][i]);
    for (int32_t a : echoArrivals(c[0], 0, 1000))
        printf("arrival %d %.2f dB\n", a, echoPeakDb(c[0], a, a + 100));
}

} // namespace
