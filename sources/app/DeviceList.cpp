/*
 * Answers from the interface's device lists, read afresh at each call, so nothing is kept between
 * calls. The audio functions compare names, stored driver names, shown labels and keys; the MIDI
 * functions copy the slots into a list and count a slot as present when it holds a device.
 * ListDevices joins both sides and compares them with the saved settings.
 */
#include "app/DeviceList.h"

#include "abframework/AudioDevice.h"
#include "abframework/AudioDriverLabel.h"
#include "abframework/BaseDriver.h"
#include "abframework/InterfaceHAF.h"
#include "abframework/JackDriver.h"
#include "abframework/MidiDevice.h"

#include <fmt/core.h>

#include <algorithm>
#include <list>

namespace {

std::string DriverNameOf(OV::HAF::AudioDevice* device)
{
    // A device without a driver gives an empty name here instead of a call through null.
    return device->getDriver() != nullptr ? device->getDriver()->getName() : std::string();
}

const char* MidiKind(int32_t type) { return type == OV::HAF::MidiDevice::kOutput ? "output" : "input"; }

} // namespace

std::vector<OV::HAF::AudioDevice*> FindAudioDevices(OV::AB::InterfaceHAF& host, const std::string& name)
{
    const std::vector<OV::HAF::AudioDevice*> devices = host.getAudioDevices();
    // The first pass looks for one device and stops at the first match, so of two devices with the
    // same name the earlier in the list is taken.
    for (OV::HAF::AudioDevice* device : devices)
        if (OV::AB::InterfaceHAF::deviceKeyOf(device) == name || device->getName() == name)
            return {device};
    // Reached when no device has that key or name: a device called like a driver wins over that
    // driver's whole list.
    std::vector<OV::HAF::AudioDevice*> found;
    for (OV::HAF::AudioDevice* device : devices)
        if (DriverNameOf(device) == name || OV::HAF::audioDriverLabel(device) == name)
            found.push_back(device);
    return found;
}

std::vector<OV::AB::LockedMidiDevice*> FindMidiOutputs(OV::AB::InterfaceHAF& host, const std::string& name)
{
    std::list<OV::AB::LockedMidiDevice*> slots;
    host.getMidiDevices(slots);
    std::vector<OV::AB::LockedMidiDevice*> found;
    // Every match is kept, unlike the device pass for audio: two outputs of the same name both
    // come back.
    for (OV::AB::LockedMidiDevice* slot : slots)
        if (slot->getType() == OV::HAF::MidiDevice::kOutput && slot->getDevice() != nullptr &&
            (slot->getName() == name || slot->getUniqueId() == name))
            found.push_back(slot);
    return found;
}

std::string DescribeMidiOutputs(OV::AB::InterfaceHAF& host)
{
    std::list<OV::AB::LockedMidiDevice*> slots;
    host.getMidiDevices(slots);
    std::string text;
    for (OV::AB::LockedMidiDevice* slot : slots)
        if (slot->getType() == OV::HAF::MidiDevice::kOutput && slot->getDevice() != nullptr)
            text += fmt::format("  \"{}\"\n", slot->getName());
    return text.empty() ? "  none\n" : text;
}

std::string DescribeAudioDevices(OV::AB::InterfaceHAF& host)
{
    const std::string saved = host.getSavedDeviceKey();
    // Set once a listed device has the saved key; if it stays false, the saved key gets a line of
    // its own below the list.
    bool savedListed = false;
    std::string text;
    for (OV::HAF::AudioDevice* device : host.getAudioDevices()) {
        const std::string key = OV::AB::InterfaceHAF::deviceKeyOf(device);
        // The driver as a user reads it; the key keeps the stored driver name.
        text += fmt::format("  {}  [driver \"{}\", key \"{}\"]{}\n", device->getName(),
                            OV::HAF::audioDriverLabel(device), key,
                            key == saved ? " (saved)" : "");
        savedListed = savedListed || key == saved;
    }
    // An empty saved key means that nothing was saved, so nothing is reported as missing.
    if (!saved.empty() && !savedListed)
        text += fmt::format("  (saved: \"{}\", not present)\n", saved);
    if (JackRefusedTheProgram(host))
        text += fmt::format("  none on Jack: {}\n", kJackRefusedNote);
    return text;
}

bool JackRefusedTheProgram(OV::AB::InterfaceHAF& host)
{
    // The cast gives null for a driver of another kind, which then counts as not refused.
    return std::any_of(host.getAudioDrivers().begin(), host.getAudioDrivers().end(), [](const auto& driver) {
        const auto* jack = dynamic_cast<const OV::HAF::JackDriver*>(driver.get());
        return jack != nullptr && jack->wasRefused();
    });
}

std::string ListDevices(OV::AB::InterfaceHAF& host)
{
    std::string text = "Audio devices (--device takes a name, a key or a driver):\n" + DescribeAudioDevices(host);
    text += "MIDI devices:\n";
    // A working copy that takeSaved uses up: what is left after the loop over the slots is what
    // was saved but is not present.
    std::vector<OV::AB::MidiDeviceEntry> saved = host.readSavedMidiDevices();
    // Each saved entry marks one present device at most; the rest are absent.
    const auto takeSaved = [&saved](OV::AB::LockedMidiDevice& slot) {
        // The type is compared as well as the id, so an input and an output that share an id are
        // kept apart.
        const auto entry = std::find_if(saved.begin(), saved.end(), [&](const OV::AB::MidiDeviceEntry& e) {
            return e.uniqueId == slot.getUniqueId() && e.type == slot.getType();
        });
        if (entry == saved.end())
            return false;
        // With two equal saved entries and one such device present, the device takes the first and
        // the second is listed as not present.
        saved.erase(entry);
        return true;
    };
    std::list<OV::AB::LockedMidiDevice*> slots;
    host.getMidiDevices(slots);
    // takeSaved changes the list, so it must run exactly once for each present slot, and before
    // the loop that prints the rest.
    for (OV::AB::LockedMidiDevice* slot : slots)
        if (slot->getDevice() != nullptr)
            text += fmt::format("  {} \"{}\"{}\n", MidiKind(slot->getType()), slot->getName(),
                                takeSaved(*slot) ? " (saved)" : "");
    for (const OV::AB::MidiDeviceEntry& entry : saved)
        text += fmt::format("  {} \"{}\" (saved, not present)\n", MidiKind(entry.type), entry.name);
    if (!HasMidiSystem(host))
        text += fmt::format("  none: {}\n", kNoMidiSystemNote);
    return text;
}

bool HasMidiSystem(OV::AB::InterfaceHAF& host)
{
    std::list<OV::AB::LockedMidiDevice*> slots;
    host.getMidiDevices(slots);
    return std::any_of(slots.begin(), slots.end(),
                       [](OV::AB::LockedMidiDevice* slot) { return slot->getDevice() != nullptr; });
}
