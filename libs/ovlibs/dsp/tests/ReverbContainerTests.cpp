// The engine's reverb core: both voicings driven alike, one heard.

#include "CoreHostLoop.h"

#include "dsp/ReverbContainer.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

using OV::DSP::QuorinReverb;
using OV::DSP::ReverbContainer;
using core_test::CoreHostLoop;

using ContainerChannels = std::vector<std::vector<float>>;

// Takes a container or a single core through the same calls in the same order, so that outputs can
// later be compared sample for sample. Parameter 8 is written between suspend and resume. The
// ASSERT needs a void return type, and when it fails it leaves only this helper: the calling test
// goes on.
template <class Core>
void prepareCore(Core& core)
{
    core.init();
    ASSERT_TRUE(core.setSampleRate(44100.0f, core_test::kControlBlock));
    core.suspend();
    core.setParameter(8, 1.0f);
    core.resume();
}

// A fixed seed makes the noise repeatable. One generator fills the channels one after the other,
// so left and right differ.
ContainerChannels containerNoise(int32_t frames, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    ContainerChannels result(2, std::vector<float>(static_cast<std::size_t>(frames)));
    for (auto& channel : result)
        for (float& x : channel)
            x = sample(random);
    return result;
}

} // namespace

// The selector picks which voicing is heard; both cores take every
// parameter, so a switch lands on the same settings.
TEST(ReverbContainer, TheSelectorChoosesTheHeardVoicing)
{
    auto container = std::make_unique<ReverbContainer>();
    auto room = std::make_unique<QuorinReverb>(0);
    auto hall = std::make_unique<QuorinReverb>(1);
    prepareCore(*container);
    prepareCore(*room);
    prepareCore(*hall);
    EXPECT_EQ(container->selection, 0);
    EXPECT_EQ(container->getNumInputs(), 2);

    // Rendering overwrites its buffer, so each run gets its own copy of the input.
    const ContainerChannels input = containerNoise(2000, 6);
    ContainerChannels viaContainer = input, viaRoom = input;
    CoreHostLoop containerHost, roomHost, hallHost;
    containerHost.render(*container, viaContainer, 0, 2000);
    roomHost.render(*room, viaRoom, 0, 2000);
    EXPECT_EQ(viaContainer, viaRoom);

    // 0.5 is the lowest value tried here that selects voicing 1; 0.49 further down selects 0.
    container->setParameter(ReverbContainer::kVoicingParameter, 0.5f);
    EXPECT_EQ(container->selection, 1);
    ContainerChannels viaHall = input;
    viaContainer = input;
    // The hall core has rendered nothing yet, so exact equality also demands that the container's
    // first 2000 frames left no trace in its second core.
    containerHost.render(*container, viaContainer, 0, 2000);
    hallHost.render(*hall, viaHall, 0, 2000);
    EXPECT_EQ(viaContainer, viaHall);
    // Without this check, two voicings that sound the same would pass with a selector that does
    // nothing.
    EXPECT_NE(viaContainer, viaRoom);

    container->setParameter(3, 0.2f);
    EXPECT_EQ(container->cores[0].getParameter(3), 0.2f);
    EXPECT_EQ(container->cores[1].getParameter(3), 0.2f);
    EXPECT_EQ(container->getParameter(3), 0.2f);

    container->setParameter(ReverbContainer::kVoicingParameter, 0.49f);
    EXPECT_EQ(container->selection, 0);
    container->setParameter(ReverbContainer::kVoicingParameter, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(container->selection, 0);
}

TEST(ReverbContainer, ChannelCountsReachBothCoresOrNeither)
{
    ReverbContainer container;
    EXPECT_FALSE(container.setNumInputs(17));
    EXPECT_EQ(container.getNumInputs(), 2);
    EXPECT_EQ(container.cores[0].getNumInputs(), 2);
    EXPECT_EQ(container.cores[1].getNumInputs(), 2);
    EXPECT_TRUE(container.setNumInputs(4));
    EXPECT_TRUE(container.setNumOutputs(4));
    // Both cores are asked directly, since the container's own getters could agree while one core
    // was missed.
    for (const QuorinReverb& core : container.cores) {
        EXPECT_EQ(core.getNumInputs(), 4);
        EXPECT_EQ(core.getNumOutputs(), 4);
    }
    EXPECT_EQ(container.getNumInputs(), 4);
    EXPECT_EQ(container.getNumOutputs(), 4);
}

// Taking over another container's voicing clears the core that becomes
// heard here, so it does not replay what it held from before.
TEST(ReverbContainer, CopyStateClearsTheCoreThatBecomesHeard)
{
    auto target = std::make_unique<ReverbContainer>();
    auto source = std::make_unique<ReverbContainer>();
    prepareCore(*target);
    prepareCore(*source);
    CoreHostLoop host;
    // Voicing 1 has to be the heard one during the render to fill core 1; going back to 0 then
    // lets the copy make it heard again.
    target->setParameter(ReverbContainer::kVoicingParameter, 1.0f);
    ContainerChannels audio = containerNoise(1000, 2);
    host.render(*target, audio, 0, 1000);
    target->setParameter(ReverbContainer::kVoicingParameter, 0.0f);
    // Core 1 must still hold signal after the switch away, or the zeros checked below would prove
    // nothing.
    ASSERT_NE(target->cores[1].lineOut[0], 0.0f);

    source->setParameter(ReverbContainer::kVoicingParameter, 1.0f);
    source->setParameter(0, 0.6f);
    target->copyStateFrom(*source);
    EXPECT_EQ(target->selection, 1);
    for (const float x : target->cores[1].lineOut)
        EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(target->getParameter(0), 0.6f);
    EXPECT_EQ(target->cores[0].getParameter(0), 0.6f);
}

TEST(ReverbContainer, TheHeardCoreAnswersForTheTail)
{
    auto container = std::make_unique<ReverbContainer>();
    prepareCore(*container);
    EXPECT_TRUE(container->isRunning());
    // The returned tail is used as a frame count: 46215 frames of silence, about 1.05 s at 44100,
    // after which the core must report that it has stopped.
    EXPECT_EQ(container->requestStop(), 46215);
    ContainerChannels audio(2, std::vector<float>(46215, 0.0f));
    CoreHostLoop host;
    host.render(*container, audio, 0, 46215);
    EXPECT_FALSE(container->isRunning());
    EXPECT_EQ(container->getLatency(), 0);
}
