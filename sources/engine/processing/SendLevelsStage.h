#pragma once
// The send stage of a Send Levels module: its chain's signal, at the module's
// smoothed levels, into the inputs of the instrument's send effects and of the
// side-chain effects of its buses and first insert chain. Every write goes to
// the calling thread's own buffers and rings; no allocation, no lock.

#include <cstdint>

class BEffectBase;
class BEffectChain;
class BEffectSends;
class BFXDataCollector;
class BRenderThreadArea;
struct BVoice;

namespace send_levels {

// Levels below this, target and current alike, are not sent at all.
constexpr float kSilentLevel = 0x1p-16f;

// Both levels below 2^-16: nothing to send (unless modulated).
bool IsSilent(float current, float target);

// The first slot holding a side-chain capable dynamics effect (types 26, 28,
// 33, 34) decides by its switch whether the chain takes side-chain input.
bool TakesSideChainInput(const BEffectChain& chain);

// The collector of `list` that meters the Send Levels module at this place,
// or null.
BFXDataCollector* FindMeter(BFXDataCollector* list, int32_t instrument, int32_t group, int32_t chain,
                            int32_t position);

// A voice's Send Levels module in its insert chain (slot `moduleSlot`): the
// voice's rendered channels of `area` into the side chains and sends. The
// last side-chain destination fed, -1 when none.
int32_t ProcessVoiceSendLevels(BRenderThreadArea& area, uint32_t voiceStamp, BVoice& voice, int32_t frames,
                               int32_t sourceChannels, BEffectSends& module, int32_t moduleSlot,
                               BFXDataCollector* meter);

} // namespace send_levels
