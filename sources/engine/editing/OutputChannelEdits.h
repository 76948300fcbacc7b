#pragma once
// The output section's edits of single channels and the creation of several
// at once. Each holds the whole engine while the section changes and shows
// no message itself: a caller that suspended the engine tells the user once
// it has resumed. Editing thread.

#include <cstdint>
#include <string>

class BEngine;

inline constexpr const char* kNotEnoughChannels = "Not enough channels available!";
inline constexpr int32_t kOutputNameLength = 16;
inline constexpr int32_t kNoDeviceOutput = 128;

// Regular channels come first, then the aux channels. -1 when there is none.
int32_t FindLastRegularOutput(BEngine& engine);

// A regular channel of `channels` audio channels at place `index`, named
// "<new>" at level 1.0; the instruments on that place and later follow their
// channels. The new index, or -1 (table full, too few free channels: the
// caller says kNotEnoughChannels).
int32_t InsertOutputChannel(BEngine& engine, int32_t index, int32_t channels);
// False for too few free channels or no such channel; nothing changes.
bool ResizeOutputChannel(BEngine& engine, int32_t output, int32_t channels);
// Audio channel 0..127 (over all channels in order) to device output
// `device`, 128 (or any value outside 0..127) for none.
bool SetDeviceMapping(BEngine& engine, int32_t audioChannel, int32_t device);
// Cut to kOutputNameLength characters.
bool SetOutputName(BEngine& engine, int32_t output, const std::string& name);
// Linear gain, 1.0 for 0 dB.
bool SetOutputLevel(BEngine& engine, int32_t output, float level);
// Effect type 0 clears the slot. False when the engine refuses the type.
bool SetOutputInsert(BEngine& engine, int32_t output, int32_t slot, int32_t type, int32_t filterType);

struct OutputChannelRequest {
    int32_t count = 1;
    int32_t channels = 2;
    int32_t firstDevice = kNoDeviceOutput;
    bool replace = false;
    // Each new channel's device outputs follow the previous one's.
    bool continueMapping = true;
    bool saveAsDefault = false;
};

// Creates the channels after the last regular one, named "mo.", "st." or
// "surr." with their position, mapped from the first device output on, a
// stereo pair never starting on the last of `deviceOutputs`. With replace
// the regular channels go first (the instruments end on channel 0). The
// number created; fewer than asked when the channels ran out.
int32_t CreateOutputChannels(BEngine& engine, const OutputChannelRequest& request, int32_t deviceOutputs);
