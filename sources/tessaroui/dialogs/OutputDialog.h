#pragma once
// What the output channel dialog edits: one output channel's name, width and
// the device output of each of its audio channels. Previous and next apply
// the shown channel before they move. An edit the engine cannot take (too
// few free channels) is refused whole: nothing of it is applied.

#include <cstdint>
#include <string>

class BEngine;

class OutputDialogForm {
public:
    static constexpr int32_t kNotConnected = 128;

    explicit OutputDialogForm(BEngine& engine) : engine_(engine) {}

    // Nothing for the current channel, an index above 127 or a channel
    // without audio channels.
    void LoadOutput(int32_t index);
    // False, with the engine unchanged and kNotEnoughChannels told, when the
    // count does not fit.
    bool ApplyOutput();
    // The count edit: added channels start not connected.
    void SetChannelCount(int32_t count);
    void SetTarget(int32_t channel, int32_t target);
    // Applies and moves to the nearest channel before or after; false when
    // there is none or the apply was refused.
    bool Step(bool next);

    // "01 -- not connected --", one line per channel.
    std::string ChannelLine(int32_t channel, int32_t deviceOutputs) const;

    int32_t output = -1;
    int32_t channelCount = 0;
    std::string name;
    int32_t targets[128] = {};

private:
    BEngine& engine_;
};
