/*
 * Builds the one process-wide workspace on first use and tears its plans down again. The
 * constructor ties four plans to the areas of each slot, and DestroyPlans serves both the
 * destructor and a construction that fails half way.
 */
#include "engine/effects/morph/BDyxFftWorkspace.h"

#include "platform/FloatRealTransform.h"

#include <memory>

BDyxFftWorkspace& BDyxFftWorkspace::Shared()
{
    // The language runs this initialiser once even when threads race; if it throws, the next call
    // tries again.
    static const std::unique_ptr<BDyxFftWorkspace> workspace(new BDyxFftWorkspace());
    return *workspace;
}

// Every plan pointer starts null, so DestroyPlans can run after any failed allocation: deleting
// null does nothing.
BDyxFftWorkspace::BDyxFftWorkspace() : time{}, frequency{}, forwardOne{}, inverseOne{}, forwardTwo{}, inverseTwo{}
{
    using platform::FloatRealTransform;
    try {
        for (int32_t a = 0; a < kSlots; ++a) {
            forwardOne[a] = new FloatRealTransform(kTransform, 1, FloatRealTransform::kForward, time[a], kTransform,
                                                   frequency[a], kBins);
            inverseOne[a] = new FloatRealTransform(kTransform, 1, FloatRealTransform::kInverse, time[a], kTransform,
                                                   frequency[a], kBins);
            forwardTwo[a] = new FloatRealTransform(kTransform, 2, FloatRealTransform::kForward, time[a], kTransform,
                                                   frequency[a], kBins);
            inverseTwo[a] = new FloatRealTransform(kTransform, 2, FloatRealTransform::kInverse, time[a], kTransform,
                                                   frequency[a], kBins);
        }
    } catch (...) {
        // A constructor that throws never reaches its destructor, so the plans made so far are
        // released here.
        DestroyPlans();
        throw;
    }
}

BDyxFftWorkspace::~BDyxFftWorkspace()
{
    DestroyPlans();
}

void BDyxFftWorkspace::DestroyPlans()
{
    for (int32_t a = 0; a < kSlots; ++a) {
        delete forwardOne[a];
        delete inverseOne[a];
        delete forwardTwo[a];
        delete inverseTwo[a];
    }
}
