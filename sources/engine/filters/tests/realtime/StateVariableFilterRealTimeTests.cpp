// Rendering the state-variable filters with moving, modulated parameters,
// copying between them and a rate change without reset allocate and lock
// nothing.

#include "../SVFilterTestSupport.h"
#include "AllocationCounter.h"
#include "LockCounter.h"

#include <gtest/gtest.h>

namespace state_variable_filter_real_time_tests {

using namespace sv_test;

// Takes one filter through twelve blocks, copies its state out, then changes its rate and silences
// it. Both arguments share the type Filter, so a copy is made between objects of one class. Twelve
// blocks pair each of the four parity and cutoff cases with each remainder by 3 exactly once.
template <class Filter>
void RenderMoving(Filter& filter, Filter& copy, BlockBuffers& buffers, BRenderThreadArea& context,
                  const float* cutoffs, const float* resonances)
{
    buffers.WireInPlace(filter, 16, 1024);
    filter.SetInputActive(true);
    for (int block = 0; block < 12; ++block) {
        // Modulated on even blocks, stepped by the setters on odd ones.
        if (block % 2 == 0) {
            filter.BindCutoffModulation(cutoffs, 0);
            filter.BindResonanceModulation(resonances, 0);
        } else {
            // Null pointers take the modulation off again, so the values given to the setter next
            // are what the filter has to move towards.
            filter.BindCutoffModulation(nullptr, 1);
            filter.BindResonanceModulation(nullptr, 1);
            // Blocks 1, 5 and 9 ask for 0.9 and blocks 3, 7 and 11 for 0.1, so each stepped block
            // makes a large jump from the one before it.
            filter.SetCutoffAndResonance(block % 4 == 1 ? 0.9f : 0.1f, 0.7f);
        }
        // A cycle of three against the cycle of two above gives both lengths to modulated blocks
        // (0 and 2) and to stepped ones (3 and 1).
        filter.SetBlockSize(block % 3 == 0 ? 1024 : 441);
        filter.PassThrough();
        filter.ProcessBlock(context, true);
    }
    // Copied while the filter still holds signal, before the rate change and the silencing below
    // alter it.
    copy.CopyState(filter);
    filter.SetValueDirect(96000.0f);
    filter.ProcessBlock(context, true);
    filter.SetInputActive(false);
    filter.OnSilent();
}

// Five pairs of filter and copy are prepared outside the counted part, along with the noise, whose
// vector needs the heap.
TEST(StateVariableFilterRealTime, MovingAndModulatedRendersNeedNoHeapAndNoLock)
{
    auto context = core_test::MakeRenderContext();
    auto buffers = std::make_unique<BlockBuffers>();
    const std::vector<float> noise = Noise(1024);
    for (auto& row : buffers->samples)
        std::copy(noise.begin(), noise.end(), row);
    float cutoffs[BRenderThreadArea::kControlValues];
    float resonances[BRenderThreadArea::kControlValues];
    for (int32_t k = 0; k < 32; ++k) {
        // Cutoff is a sawtooth that climbs from 0 to 1 over eight values and then drops back at
        // once, while resonance falls evenly from 1 to 0 over all 32.
        cutoffs[k] = static_cast<float>(k % 8) / 7.0f;
        resonances[k] = static_cast<float>(31 - k) / 31.0f;
    }
    auto one = std::make_unique<BFilterSV1>();
    auto oneCopy = std::make_unique<BFilterSV1>();
    auto two = std::make_unique<BFilterSV2>();
    auto twoCopy = std::make_unique<BFilterSV2>();
    auto four = std::make_unique<BFilterSV4>();
    auto fourCopy = std::make_unique<BFilterSV4>();
    auto six = std::make_unique<BFilterSV6>();
    auto sixCopy = std::make_unique<BFilterSV6>();
    auto multi = std::make_unique<BFilterMultiSV>();
    auto multiCopy = std::make_unique<BFilterMultiSV>();
    one->SetFilterType(37);
    two->SetFilterType(41);
    four->SetFilterType(48);
    six->SetFilterType(52);
    multi->SetFilterType(59);
    // The list type is spelled out because the pointers are of different classes. The copies get
    // the rate too, so CopyState runs between filters set up alike.
    for (BFilterBase_IDSPCore* filter : std::initializer_list<BFilterBase_IDSPCore*>{
             one.get(), oneCopy.get(), two.get(), twoCopy.get(), four.get(), fourCopy.get(), six.get(), sixCopy.get(),
             multi.get(), multiCopy.get()})
        filter->SetValue(48000.0f);
    multi->SetCoreParameter(BFilterMultiSV::kDistanceParameter, 0.3f);

    testing_support::AllocationScope scope;
    testing_support::LockScope locks;
    RenderMoving(*one, *oneCopy, *buffers, *context, cutoffs, resonances);
    RenderMoving(*two, *twoCopy, *buffers, *context, cutoffs, resonances);
    RenderMoving(*four, *fourCopy, *buffers, *context, cutoffs, resonances);
    RenderMoving(*six, *sixCopy, *buffers, *context, cutoffs, resonances);
    RenderMoving(*multi, *multiCopy, *buffers, *context, cutoffs, resonances);
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
}

} // namespace state_variable_filter_real_time_tests
