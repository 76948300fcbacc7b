#pragma once
// The master panel's and the rack header's side of the engine: master volume
// and tune, reference tone and metronome, the transport and tempo, and what
// the header shows of the whole rack (voices, memory, loads, overloads, the
// output meters, the keyboard's mirror). UI thread unless said otherwise.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class BHostTransport {
public:
    // Slots holding an instrument or a bank.
    virtual int32_t CountUsedSlots() const = 0;
    // A bank's current entry; -1 for one instrument, 0 for an empty slot.
    virtual int32_t GetBankCurrentEntry(int32_t slot) const = 0;

    // The gain, kept in the setting and the rack; the render ramps to it.
    // Scripts set it from the audio thread as well.
    virtual float GetMasterVolume() const = 0;
    virtual void SetMasterVolume(float gain) = 0;
    // A frequency ratio of A = 440 Hz, kept in the setting and the rack.
    virtual float GetMasterTune() const = 0;
    virtual void SetMasterTune(float ratio) = 0;
    // Both take the current setting of their volume (and the tone its note).
    virtual void SetReferenceTone(bool on) = 0;
    virtual bool IsReferenceToneOn() const = 0;
    virtual void SetMetronome(bool on) = 0;
    virtual bool IsMetronomeOn() const = 0;
    // The click's gain as the setting held when the engine was built.
    virtual float GetMetronomeGain() const = 0;
    // True for three reads after each click, for the panel's beat light.
    virtual bool ConsumeMetronomeBlink() = 0;
    virtual bool IsTransportPlaying() const = 0;
    // Beats per minute of the host, else of the rack. Any thread.
    virtual float GetTempoBpm() const = 0;
    // Beats per minute: the rack and the setting hold thousandths, rounded
    // toward zero, within the setting's 20 to 400.
    virtual void SetMasterTempo(float beatsPerMinute) = 0;
    // The host's own transport takes the tempo (nothing while it follows an
    // outside tempo, or without a host): the host's tempo is the one the
    // engine plays at.
    virtual void ChangeTransportTempo(float beatsPerMinute) = 0;
    // Starts the host's transport, or stops it (to the start with `rewind`);
    // nothing while the transport follows an outside tempo, or without a
    // host. The clock changes between two blocks.
    virtual void StartStopTransport(bool start, bool rewind) = 0;
    // The host transport follows an outside tempo (or stops following): the
    // setting and the host's switch.
    virtual void SetSyncToExternalTempo(bool on) = 0;

    // Voices of every slot in the last block.
    virtual int32_t GetActiveVoiceCount() const = 0;
    // Bytes of sample memory of the whole rack.
    virtual double GetRackSampleMemory() const = 0;
    // Percent of the host buffer's time.
    virtual float GetProcessingLoadPercent() const = 0;
    // The streaming thread's busy share since the last call, 0..1.
    virtual float TakeDiskLoad() = 0;
    virtual bool TakeCpuOverload() = 0;
    virtual bool TakeDiskOverload() = 0;
    // The output section's meter of channel 0..127 on its display scale 0..1:
    // a peak held since the last read, else the last reading falling; 0 for
    // another channel.
    virtual float ReadOutputChannelMeter(int32_t channel) = 0;

    // The keyboard's mirror: held notes of every channel (1 or more: sounding),
    // and the slot's channel's wheels, modulation 0..1 and pitch bend -1..1
    // (an omni slot reads the first channel).
    virtual void GetReceivedNotes(int32_t* notes) const = 0;
    virtual void GetSlotWheels(int32_t slot, float& modulation, float& pitchBend) const = 0;
    // Every voice of every slot stopped and the held notes forgotten: the
    // header's restart button.
    virtual void RestartEngine() = 0;
    // From the single-view slot by -1, 0 or +1 around the 64 slots to an
    // occupied one, which becomes the single-view slot with its rack page
    // current; slot 0 when none is occupied. A slot holding one instrument
    // has its performance view marked for rebuilding. Returns the slot.
    virtual int32_t SelectAdjacentSlot(int32_t step) = 0;
    // The callback hears each new name of the multi; it stays registered
    // while the returned connection lives.
    virtual std::shared_ptr<void> ConnectMultiNameListener(std::function<void(const std::string&)> callback) = 0;

protected:
    ~BHostTransport() = default;
};
