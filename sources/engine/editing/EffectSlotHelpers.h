#pragma once
// What the effect panels ask of an effect slot without changing the chain's
// structure: the sample file of a sample-based effect (a convolution's
// impulse response) set and stepped through its folder, whether a surround
// panner still fits its output, and the meter data of the dynamics, send
// levels and panner displays. Slots are named by chain code (see
// EffectSlotEdits.h) and slot 0..7; for the sample calls, index 8192 + n
// names output n's slots 0..3 (the chain code is not read then). Editing
// thread.

#include <cstdint>

class BEngine;
class BFXDataCollector;
class BPath;

// 0, or -1 when the slot holds no effect (nothing changes then).
int32_t SetEffectSamplePath(BEngine& engine, int32_t programIndex, const BPath& path, int32_t slot, int32_t chainCode);
// The next (or previous) sample file of the folder of the slot's sample, with
// wrap-around; nothing when the folder offers no other one.
void StepEffectSample(BEngine& engine, int32_t programIndex, bool next, int32_t slot, int32_t chainCode);
// What the convolution's panel shows of its impulse: nothing chosen (or
// another effect), a response built, or a file the last build could not use.
enum class ImpulseStatus : uint8_t { kNone, kLoaded, kFailed };
ImpulseStatus GetImpulseStatus(BEngine& engine, int32_t programIndex, int32_t slot, int32_t chainCode);
// The slot's convolution response as built (pre-delay, sizes, filters and
// envelope applied, channels averaged): per column c of `columns` its
// minimum and maximum into minMax[2c] and minMax[2c + 1]. The response's
// length in frames; -1, and zeros, without one.
int64_t GetImpulseWaveform(BEngine& engine, int32_t programIndex, float* minMax, int32_t columns, int32_t slot,
                           int32_t chainCode);
// The convolution's volume envelope: positions 0..1, levels in dB. Stored
// and the response rebuilt under the edit lock, one undo step; 0, or -1
// (nothing changed) for a slot without a convolution. Equal points change
// nothing and record nothing.
inline constexpr int32_t kImpulseEnvelopePoints = 8;
int32_t SetImpulseEnvelope(BEngine& engine, int32_t programIndex, int32_t slot, int32_t chainCode,
                           const float (&positions)[kImpulseEnvelopePoints],
                           const float (&levelsDb)[kImpulseEnvelopePoints]);
// A surround panner whose channel count differs from the channels of the
// output the instrument's slot plays on. Group >= 0: the group's chain; chain
// 20: the second chain; bus < 0: the insert chain; else that bus.
bool IsSurroundPannerMismatch(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t bus, int32_t slot,
                              int32_t chainCode);
// A panel shows the slot's meter: the collector of that place and the
// effect's kind is made (once) and linked where the render feeds it, and its
// request count rises. Null for a type without meter data or a bad address.
// For 8192 + n, output n's slot 0..3: the engine's one collector of the kind
// moves there and the output stage feeds it.
BFXDataCollector* RequestEffectMeterData(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t chainCode,
                                         int32_t slot);
// The gain reduction a dynamics panel shows for the slot's effect, 0..1:
// the compressors' and the core limiters' reading as published, the engine
// limiter's smallest gain g dB as 1 - 2^(g / 6); 0 for another effect or a
// place nobody asked a meter for.
float GetDynamicsReduction(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t chainCode, int32_t slot);
// A Torquon's second reading: its input level in dB + 100 while it sounds,
// else 0; 0 for another effect or a place nobody asked a meter for.
float GetTorquonInputLevel(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t chainCode, int32_t slot);
// A surround panner's output channel levels as its panel shows them, 0..1
// on the meters' scale, into levels[0 .. count); the count filled (0 for
// another effect or a place nobody asked a meter for).
int32_t GetSurroundPannerLevels(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t chainCode,
                                int32_t slot, float* levels, int32_t count);
// Where a surround panner placed its sources in the last block it ran
// (modulation included), x and y 0..1, into xy[0 .. count); the count filled
// (0 for another effect, a place nobody asked a meter for, or no block yet).
int32_t GetSurroundSourcePositions(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t chainCode,
                                   int32_t slot, float (*xy)[2], int32_t count);
// The panel lets go of the slot's meter: the collector's use count drops by
// one. effectType: the kind it asked for (the slot may hold another effect
// by now); -1, the slot's effect.
void ReleaseEffectMeterData(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t chainCode,
                            int32_t slot, int32_t effectType = -1);
// The send-levels panel's 25 meters (the eight sends, the side chains of
// buses 1 to 16, the insert chain's), each on the meters' 0..1 scale. False,
// and `levels` left as it was, for another effect or a place nobody asked a
// meter for.
bool ReadSendLevelMeters(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t chainCode, int32_t slot,
                         float (&levels)[25]);
// Whether an instrument chain (insert or bus) takes side-chain input: its
// first feedback or bus compressor, transparent limiter or Torquon decides
// by its side-chain switch; false without one.
bool EffectChainHasSidechain(BEngine& engine, int32_t programIndex, int32_t chainCode);
