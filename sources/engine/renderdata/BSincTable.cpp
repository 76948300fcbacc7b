/*
 * Fills four interpolation tables in static storage and hands out pointers to them, so a lookup is
 * a quality check and an index. Each table points into its own store's array, so a store must not
 * be copied or moved once built.
 */
#include "engine/renderdata/BSincTable.h"

#include "dsp/KaiserSinc.h"

namespace {

struct SincTableStore {
    float values[2 * (BSincTable::kMaxEntriesPerSide + 2)];
    BSincTable table;

    void Build(int32_t perSide, double a, double beta)
    {
        double kernel[BSincTable::kMaxEntriesPerSide + 2];
        OV::DSP::fillKaiserSinc(kernel, perSide, BSincTable::kStepsPerFrame, a, beta);
        // The resamplers' kernel ends at zero rather than at the window's edge value.
        kernel[perSide] = kernel[perSide + 1] = 0.0;
        for (int32_t k = 0; k <= perSide; ++k) {
            values[2 * k] = float(kernel[k]);
            // The last pass, k = perSide, reads kernel[perSide + 1], hence the second zeroed
            // entry.
            values[2 * k + 1] = float(kernel[k + 1] - kernel[k]);
        }
        table.entries = values;
        table.entriesPerSide = perSide;
        // Whole frames on both sides plus the centre: 512 steps give 2 * 4 + 1 = 9 taps.
        table.taps = 2 * (perSide / BSincTable::kStepsPerFrame) + 1;
    }
};

struct SincTableSet {
    SincTableStore stores[4];
    SincTableSet()
    {
        stores[0].Build(512, 1.03, 9.0);
        stores[1].Build(512, 0.82, 6.6);
        stores[2].Build(1536, 1.03, 9.0);
        stores[3].Build(1536, 0.9, 5.6);
    }
};

// Built before main, so no render thread ever builds it.
const SincTableSet sincTableSet;

} // namespace

const BSincTable* BSincTable::Get(int32_t quality, bool antiAlias)
{
    if (!Exists(quality))
        return nullptr;
    // Follows the order of the Build calls: quality 2 with anti-alias gives index 3.
    return &sincTableSet.stores[(quality - 1) * 2 + (antiAlias ? 1 : 0)].table;
}
