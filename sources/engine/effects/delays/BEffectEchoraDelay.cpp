#include "engine/effects/delays/BEffectEchoraDelay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>

namespace {

// The core's state when the engine prepares it: unity levels, all wet, a
// free time of 0 ms, the host tempo, simple chains and every effect off.
constexpr std::pair<int32_t, float> kStartState[] = {
    {4, 1.0f},   {0, 0.76240498f}, {1, 0.76240498f}, {46, 0.0f}, {21, 0.3f},   {6, 0.0f},   {8, 0.0f},
    {9, 0.0f},   {16, 0.0f},       {17, 0.5f},       {18, 0.5f}, {19, 0.5f},   {20, 0.5f},  {22, 0.5f},
    {23, 0.0f},  {24, 0.0f},       {25, 0.0f},       {42, 0.0f}, {43, 0.0f},   {44, 1.0f},  {66, 1.0f},
    {67, 0.0f},  {76, 1.0f},       {80, 1.0f},       {91, 0.0f}, {92, 0.0f},   {93, 1.0f},  {105, 0.0f},
    {106, 0.0f}, {107, 0.0f},      {112, 1.0f},      {11, 0.0f}, {12, 0.0f},   {13, 1.0f},
};

// Set to 0 after the start state.
constexpr int32_t kZeroed[][2] = {{14, 15}, {26, 37}, {42, 42}, {47, 50}, {52, 57}, {59, 60},
                                  {68, 71}, {81, 88}, {95, 98}, {100, 107}};

} // namespace

void BEffectEchoraDelay::SetValue(float sampleRate)
{
    IDSPCoreWrapper::SetValue(sampleRate);
    HoldDryForTheConverters();
    // The wrapper gave the core back what was set before; the rest starts
    // where the engine starts a delay.
    const auto place = [this](int32_t index, float value) {
        if (parameterGiven[index] == 0) {
            core.setParameter(static_cast<uint32_t>(index), value);
            parameterValues[index] = value;
        }
    };
    for (const auto& [index, value] : kStartState)
        place(index, value);
    for (const auto& range : kZeroed)
        for (int32_t index = range[0]; index <= range[1]; ++index)
            place(index, 0.0f);
    if (tempo_ > 0.0f)
        core.setTempo(tempo_);
}

void BEffectEchoraDelay::SetValueDirect(float sampleRate)
{
    IDSPCoreWrapper::SetValueDirect(sampleRate);
    HoldDryForTheConverters();
}

void BEffectEchoraDelay::HoldDryForTheConverters()
{
    // Above 48 kHz the core runs behind converters: the dry sound waits for it.
    if (dryDelay.frames() != GetLatency())
        dryDelay.prepare(OV::DSP::FXFDelay::kChannels, GetLatency());
}

void BEffectEchoraDelay::ApplyTransfer(const effect_transfer::PlainValues<BParFXEchoraDelay>& values)
{
    timeSync_ = values.block->timeSync;
    time_ = values.values[BParFXEchoraDelay::Time];
}

void BEffectEchoraDelay::CopyState(const BSoundObj& other)
{
    IDSPCoreWrapper::CopyState(other);
    const auto& source = static_cast<const BEffectEchoraDelay&>(other);
    timeSync_ = source.timeSync_;
    time_ = source.time_;
    tempo_ = source.tempo_;
}

void BEffectEchoraDelay::FollowHostTempo(float bpm)
{
    // 0: the host gives no tempo; the last one holds.
    if (!(bpm > 0.0f) || bpm == tempo_)
        return;
    tempo_ = bpm;
    core.setTempo(bpm);
    if (timeSync_.synced)
        SendSyncedTime(bpm);
}

void BEffectEchoraDelay::SendSyncedTime(float bpm)
{
    const float ms = timeSync_.ToValue(time_, bpm);
    if (std::isfinite(ms))
        SetParameter(10, std::min(std::max(ms, 0.0f) * 0.0005f, 1.0f));
}
