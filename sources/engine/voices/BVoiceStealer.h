#pragma once
// Voice limits at voice start: what a new voice leaves no room for is faded
// out, chosen by the limit's stealing mode. Audio thread only.

#include <cstdint>

class BBank;
struct BVoice;
class BVoiceLimit;
class BVoicePool;
struct BEngineRenderState;

class BVoiceStealer {
public:
    BVoiceStealer(BVoicePool& voices, BEngineRenderState& render) : voices_(voices), render_(render) {}

    // `shownInstrument` is the instrument whose keyboard shows the victims'
    // note-offs (negative: every instrument's).
    // Steals or fades what the new voice's limits leave no room for: a
    // time-stretch resource, the other voice groups of its exclusive group,
    // its voice group's, instrument's and the rack's voice counts.
    void CheckVoiceLimit(BVoice* voice, BBank* rack, int32_t shownInstrument);
    // Fades out one voice chosen by the limit's mode among the sounding voices
    // other than `voice` in the asked scope; the victim or null.
    BVoice* StealVoice(BVoice* voice, const BVoiceLimit& limits, bool sameVoiceGroup, bool anyInstrument,
                       bool sameGroup, int32_t shownInstrument);
    // Fades out the holder of a time-stretch resource of `kind` (0 efficient,
    // 1 pro) of the voice's instrument, chosen by the limit's mode.
    BVoice* FreeTimeStretchResource(BVoice* voice, const BVoiceLimit& limits, int32_t kind, int32_t shownInstrument);

private:
    // The fade begins where `asking` starts to sound in the block, so that
    // the steal does not depend on where the host cuts its buffers.
    void FadeOutVictim(BVoice& victim, const BVoice* asking, const BVoiceLimit& limits, int32_t shownInstrument);

    BVoicePool& voices_;
    BEngineRenderState& render_;
};
