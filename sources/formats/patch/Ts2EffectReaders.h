#pragma once
// The effect readers of the second-generation text patch: one slot element
// with its kind element fills one effect block. Keys are exact; a later pair
// wins; a value that is no finite number, or an index outside its table, is
// dropped with a log line. Version conversions of older files act only on
// values the file holds, so an absent pair keeps the block's default and no
// logarithm of a default reaches the audio.

#include "formats/files/BPath.h"
#include "formats/patch/Ts2AttrList.h"

#include <cstdint>

class BParFX;
class BParFXChimer;
class BParFXChorus;
class BParFXCompressor;
class BParFXDelay;
class BParFXDistortion;
class BParFXFilter;
class BParFXFlanger;
class BParFXIRC;
class BParFXInverter;
class BParFXLimiter;
class BParFXLoFi;
class BParFXPhaser;
class BParFXReverb;
class BParFXSendLevels;
class BParFXShaper;
class BParFXSurroundPanner;

// Where a relative impulse response is looked for.
struct Ts2EffectContext {
    BPath patchFolder;
    int32_t libraryId = 0;
    int32_t libraryKey = 0;
};

// Applies the slot list and the kind list (its number the kind code) to a
// freshly reset slot. The number of pairs recognised in both.
int32_t ReadTs2EffectSlot(BParFX& slot, const Ts2AttrList& slotList, const Ts2AttrList& kindList,
                          const Ts2EffectContext& context);
// The effect type a kind code stores; 0 for codes without one.
int32_t Ts2EffectTypeOfKind(int32_t kindCode);

// The kinds whose reading converts or resolves something; the others are
// read by ReadTs2EffectSlot alone.
int32_t ReadTs2Filter(BParFXFilter& block, const Ts2AttrList& list);
// The version-1 filter element: its version from the element's header; the
// equaliser gains read stand on the level curve at every version.
int32_t ReadOvSSFilter(BParFXFilter& block, const Ts2AttrList& list, uint16_t version);
int32_t ReadTs2Compressor(BParFXCompressor& block, const Ts2AttrList& list);
int32_t ReadTs2Limiter(BParFXLimiter& block, const Ts2AttrList& list);
int32_t ReadTs2LoFi(BParFXLoFi& block, const Ts2AttrList& list);
int32_t ReadTs2Shaper(BParFXShaper& block, const Ts2AttrList& list);
int32_t ReadTs2Chimer(BParFXChimer& block, const Ts2AttrList& list);
int32_t ReadTs2Delay(BParFXDelay& block, const Ts2AttrList& list);
// Kinds read as they stand, the version-1 elements of the same keys too.
int32_t ReadTs2Inverter(BParFXInverter& block, const Ts2AttrList& list);
int32_t ReadTs2Distortion(BParFXDistortion& block, const Ts2AttrList& list);
int32_t ReadTs2Chorus(BParFXChorus& block, const Ts2AttrList& list);
int32_t ReadTs2Flanger(BParFXFlanger& block, const Ts2AttrList& list);
int32_t ReadTs2Phaser(BParFXPhaser& block, const Ts2AttrList& list);
int32_t ReadTs2Reverb(BParFXReverb& block, const Ts2AttrList& list);
int32_t ReadTs2SendLevels(BParFXSendLevels& block, const Ts2AttrList& list);
int32_t ReadTs2IRC(BParFXIRC& block, const Ts2AttrList& list, const Ts2EffectContext& context);
int32_t ReadTs2SurroundPanner(BParFXSurroundPanner& block, const Ts2AttrList& list);
