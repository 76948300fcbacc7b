#pragma once
// Putting an effect into an empty slot of an effect chain and taking one out,
// as the chain panels ask: a group's insert chain, the instrument's insert,
// second and send chains, its sixteen buses and the rack's output section. Every edit holds the slot's
// edit lock, purges the assignments that lost their effect and rebuilds the
// processing chain, so the audio thread only ever meets whole chains.
// Editing thread. Bad indexes, unavailable types and occupied slots change
// nothing.

#include <cstdint>

class BEngine;

// Chain codes of the instrument's chains, as assignments and panels name them.
namespace effect_chain_code {
inline constexpr int32_t kSend = 0;
inline constexpr int32_t kInsert = 1;
inline constexpr int32_t kFirstBus = 3;
inline constexpr int32_t kLastBus = 18;
inline constexpr int32_t kSecond = 20;
} // namespace effect_chain_code

// Into the group's chain, or with group -1 into every selected group; the
// groups that took it.
int32_t InsertGroupEffect(BEngine& engine, int32_t programIndex, int32_t slot, int32_t type, int32_t filterKind,
                          int32_t groupIndex);
// Bus 0..15, or -1: the selected bus, or all 16 while the bus editor edits all.
void InsertBusEffect(BEngine& engine, int32_t programIndex, int32_t slot, int32_t type, int32_t filterKind,
                     int32_t bus);
void InsertInstrumentEffect(BEngine& engine, int32_t programIndex, int32_t slot, int32_t type, int32_t filterKind);
void InsertSecondChainEffect(BEngine& engine, int32_t programIndex, int32_t slot, int32_t type, int32_t filterKind);
// Send-effect types (37..46) only.
void InsertSendEffect(BEngine& engine, int32_t programIndex, int32_t slot, int32_t type);

// Output 0..127 with channels, slot 0..3; the output section holds no morph
// effect, surround panner, send levels or gainer. The whole engine is held
// while the block changes, as every instrument may play through the output.
void InsertOutputEffect(BEngine& engine, int32_t output, int32_t slot, int32_t type, int32_t filterKind);
void RemoveOutputEffect(BEngine& engine, int32_t output, int32_t slot);

// From this one group only.
void RemoveGroupEffect(BEngine& engine, int32_t programIndex, int32_t slot, int32_t groupIndex);
void RemoveBusEffect(BEngine& engine, int32_t programIndex, int32_t slot, int32_t bus);
void RemoveInstrumentEffect(BEngine& engine, int32_t programIndex, int32_t slot);
void RemoveSecondChainEffect(BEngine& engine, int32_t programIndex, int32_t slot);
void RemoveSendEffect(BEngine& engine, int32_t programIndex, int32_t slot);

// The chain panels' edits of one slot, addressed as the panels address it:
// a group index of 0 or more names that group's chain, else the chain code
// does (a bus code reaches that bus, or all sixteen while the instrument
// edits all buses). Each is one undo step, and none when nothing changed.
//
// The slot takes an effect of `type`, in place of the one it held: a chain
// that refuses the new effect (a second surround panner, a type it cannot
// hold) keeps the old one. Whether the slot now holds the new effect.
bool PutChainEffect(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t chain, int32_t slot,
                    int32_t type, int32_t filterKind);
// The slot's effect goes; in a group also from the other selected groups
// holding the same kind there. Whether any went.
bool RemoveChainEffect(BEngine& engine, int32_t programIndex, int32_t groupIndex, int32_t chain, int32_t slot);
