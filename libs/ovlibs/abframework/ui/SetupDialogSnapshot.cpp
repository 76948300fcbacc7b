/*
 * Records the audio device and MIDI ports in use when the dialog opens and puts them back on
 * Cancel. take() and restore() read the host through the same two functions, audioOf() and
 * midiOf(), so then and now compare like with like. Only a part that differs is touched.
 */
#include "abframework/ui/SetupDialogSnapshot.h"

#include "abframework/AudioDevice.h"
#include "abframework/BaseDriver.h"

#include <list>

namespace OV::AB {

SetupDialogSnapshot SetupDialogSnapshot::take(InterfaceHAF& host)
{
    SetupDialogSnapshot snapshot;
    snapshot.audio_ = audioOf(host);
    snapshot.midi_ = midiOf(host);
    return snapshot;
}

SetupDialogSnapshot::Audio SetupDialogSnapshot::audioOf(InterfaceHAF& host)
{
    Audio audio;
    LockedAudioDevice& current = host.getCurrentDevice();
    audio.present = !host.hasNoDevice();
    // Without a device the other fields keep their defaults; restoreAudio() then looks at nothing
    // but this flag.
    if (!audio.present) return audio;
    audio.running = host.isDeviceRunning();
    audio.driver = current.getDriverName();
    audio.device = current.getDeviceName();
    audio.rate = host.getSampleRate();
    audio.frames = host.getBlockSize();
    return audio;
}

std::vector<SetupDialogSnapshot::Midi> SetupDialogSnapshot::midiOf(InterfaceHAF& host)
{
    std::list<LockedMidiDevice*> slots;
    host.getMidiDevices(slots);
    std::vector<Midi> midi;
    // The ones the settings would keep: running, or saved and waiting for their device.
    for (LockedMidiDevice* slot : slots)
        if (slot->isRunning() || slot->isWaitingToOpen())
            midi.push_back({slot->getName(), slot->getUniqueId(), slot->getType(), slot->getPort()});
    return midi;
}

void SetupDialogSnapshot::restore(InterfaceHAF& host) const
{
    if (audioOf(host) != audio_) restoreAudio(host);
    // The order of the list counts in this comparison, as both sides are vectors.
    if (midiOf(host) == midi_) return;
    std::vector<MidiDeviceEntry> entries;
    for (const Midi& device : midi_) entries.push_back({device.uniqueId, device.name, device.type, device.port, false});
    host.applyMidiConfiguration(entries, true, true, true, false);
}

void SetupDialogSnapshot::restoreAudio(InterfaceHAF& host) const
{
    // No device was current at the start, so one opened since, by the user or by the Audio page
    // itself, is let go.
    if (!audio_.present) {
        host.releaseCurrentDevice();
        return;
    }
    HAF::AudioDevice* device = nullptr;
    // Looked up anew by name and driver together, as the snapshot keeps no device pointer and two
    // drivers may list the same name.
    for (HAF::AudioDevice* listed : host.getAudioDevices())
        if (listed->getName() == audio_.device && listed->getDriver() != nullptr &&
            listed->getDriver()->getName() == audio_.driver)
            device = listed;
    // Gone meanwhile: what plays now stays.
    if (device == nullptr) return;
    // A device that is the same but was started or stopped meanwhile also counts, and is selected
    // again with its old running state.
    const bool reopened = host.getCurrentDevice().getDevice() != device || host.isDeviceRunning() != audio_.running;
    if (reopened) host.selectAudioDevice(device, audio_.running);
    // Also the engine's rate, which a device opened anew does not set.
    if (reopened || host.getSampleRate() != audio_.rate) host.setSampleRate(audio_.rate);
    // Checked last, against the block size in force after the device and rate are back.
    if (host.getBlockSize() != audio_.frames) host.setBlockSize(audio_.frames);
}

} // namespace OV::AB
