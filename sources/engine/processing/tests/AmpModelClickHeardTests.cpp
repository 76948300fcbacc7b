// The Crateon and Chimer amplifiers on a held note, a knob or the bypass
// switched mid-note through the editor's path: the output glides, its
// largest second difference while it changes stays within that of the
// steady sound before or after.

#include "engine/parblocks/BParFX.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace amp_model_click_heard {

using engine_test::HostedGroupTest;
using sample_signals::Signal;

using AmpModelClickHeard = HostedGroupTest;

struct AmpClickRow {
    const char* name;
    int32_t type;
    ParameterId::Id id;
    // Read for the knob rows only; a bypass row sends the integer 1 instead.
    float value;
};

TEST_F(AmpModelClickHeard, KnobsAndBypassSwitchedMidNoteDoNotClick)
{
    const AmpClickRow rows[] = {
        {"Crateon Norm Vol", BParFX::kCrateon, ParameterId::cn_normalvolume, 0.9f},
        {"Crateon Brill Vol", BParFX::kCrateon, ParameterId::cn_brilliantvolume, 0.1f},
        {"Crateon Bass", BParFX::kCrateon, ParameterId::cn_bass, 1.0f},
        {"Crateon Treble", BParFX::kCrateon, ParameterId::cn_treble, 0.0f},
        {"Crateon Tone Cut", BParFX::kCrateon, ParameterId::cn_tonecut, 1.0f},
        {"Crateon Trem Dpt", BParFX::kCrateon, ParameterId::cn_tremolodepth, 0.3f},
        {"Crateon bypass", BParFX::kCrateon, ParameterId::effect_bypass, 1.0f},
        {"Chimer volume", BParFX::kChimer, ParameterId::cm_volume, 0.9f},
        {"Chimer treble", BParFX::kChimer, ParameterId::cm_treble, 1.0f},
        {"Chimer mid", BParFX::kChimer, ParameterId::cm_mid, 0.0f},
        {"Chimer bass", BParFX::kChimer, ParameterId::cm_bass, 1.0f},
        {"Chimer bypass", BParFX::kChimer, ParameterId::effect_bypass, 1.0f},
    };
    // Half way through the one-second render. Callbacks come every 33 frames, so the edit lands at
    // the first one from here on, frame 669 * 33 = 22077.
    constexpr size_t kChangeAt = 22050;
    for (const AmpClickRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A new instrument for each row keeps one row's edit out of the next.
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NO_FATAL_FAILURE(AddWavFileZone(sample_signals::Harmonics(44100 * 2, 44100.0, 110.0)));
        BParFX* block = program_->GetMainBus().effects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = row.type;
        block->outputLevel = 1.0f;
        // No dry signal, so that the curvature measured is that of the amplifier's output.
        block->dryLevel = 0.0f;
        // The tremolo off, so that the steady sound is steady.
        block->crateon.values[BParFXCrateon::TremDepth] = 0.0f;
        program_->RecreateEffectInChain(false, false, true, -1, false);
        ASSERT_NE(SoundingMainBusEffect(), nullptr);
        const Signal out = Render(44100, 33, [&](size_t done) {
            if (done == 0)
                NoteOn(0);
            // The window is one buffer wide, so exactly one callback falls into it and the edit is
            // made once: 22077 is inside, 22110 is past its end at 22083.
            if (done >= kChangeAt && done < kChangeAt + 33) {
                const BParameterCell cell = row.id == ParameterId::effect_bypass ? BParameterCell::Int(1)
                                                                                 : BParameterCell::Float(row.value);
                EXPECT_TRUE(EditMainBusEffect(row.id, cell));
            }
        });
        // Starts a quarter second in, which keeps the note's onset out of the steady measure.
        const double before = sample_signals::LargestCurvature(out[0], 11025, kChangeAt);
        // The 8820 frames skipped, 0.2 s, are the time the glide has to settle; the next line
        // measures exactly that stretch.
        const double after = sample_signals::LargestCurvature(out[0], kChangeAt + 8820, 44100);
        const double change = sample_signals::LargestCurvature(out[0], kChangeAt, kChangeAt + 8820);
        RecordProperty(row.name, std::to_string(change / std::max(before, after)));
        // With silence all three values would be 0 and the comparison below would hold without
        // testing anything.
        ASSERT_GT(before, 0.0);
        // The larger steady value counts, since a setting with more treble or level bends more by
        // itself. With 0.010 before and 0.016 after, the change may reach 0.024.
        EXPECT_LE(change, 1.5 * std::max(before, after)) << before << " / " << after << " / " << change;
    }
}

} // namespace amp_model_click_heard
