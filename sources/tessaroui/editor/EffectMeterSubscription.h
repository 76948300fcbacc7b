#pragma once
// The meter data a dynamics panel asked the engine for: the place it asked
// with, moved when the panel comes to show another place, and let go with
// the panel. The engine fills the data on the audio thread; the readings
// here take no lock. UI thread only.

#include <cstdint>

class BEngineOperations;

class EffectMeterSubscription {
public:
    // An effect slot as the meter requests name it; program -1: none.
    struct Place {
        int32_t program = -1;
        int32_t group = -1;
        int32_t chain = 0;
        int32_t slot = -1;
        bool operator==(const Place&) const = default;
    };

    // The effect type whose meter was asked for; -1 with none.
    int32_t GetKind() const { return kind_; }

    EffectMeterSubscription() = default;
    EffectMeterSubscription(const EffectMeterSubscription&) = delete;
    EffectMeterSubscription& operator=(const EffectMeterSubscription&) = delete;

    // Asks for the place's meter, first letting go of another place's.
    void Follow(BEngineOperations& engine, const Place& place);
    void Release(BEngineOperations& engine);
    bool IsSubscribed() const { return place_.program != -1; }
    const Place& GetPlace() const { return place_; }

    // The gain reduction, 0 none to 1 full scale; 0 without a subscription.
    float Reduction(BEngineOperations& engine) const;
    // The Torquon's input level in dB, -100 while it is silent.
    float InputLevelDb(BEngineOperations& engine) const;

private:
    Place place_;
    int32_t kind_ = -1;
};
