// The output and MIDI channel menus of the panels.

#include "tessaroui/panels/Module.h"

#include "abframework/MidiPortTexts.h"
#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "vux/core/src/menus/PopupMenu.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Indexed by port number, both from a channel id and from the port loop, so there must be at least
// as many letters as ports.
constexpr const char* kRoutingPortLetters[] = {"A", "B", "C", "D"};
// An output channel not connected to a device output holds this.
constexpr int32_t kRoutingUnconnected = 128;

// The format must hold exactly one %s. Results longer than 511 bytes are cut.
std::string routingFormat(const char* format, const std::string& text)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, text.c_str());
    return buffer;
}

} // namespace

// Gives one entry per channel, joined by bars. Channels heard on device outputs 2 and 3, counted
// from 0, read "3|4", and one heard nowhere reads "-". Without a rack or a partition the text is
// empty.
std::string Module::FormatOutputRouting(int32_t output)
{
    BEngineOperations* engine = GetEngine();
    const BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    if (rack == nullptr) return {};
    const BOutputConfiguration& outputs = const_cast<BBank*>(rack)->GetOutputConfiguration();
    const BOutputConfiguration::OutputPartition* partition = outputs.GetPartition(output);
    if (partition == nullptr) return {};
    int32_t first = 0;
    // Partitions lie one after another in the channel map, so the first channel is the sum of the
    // counts before it. A negative count is taken as 0 and cannot pull the start back.
    for (int32_t i = 0; i < output; ++i) first += std::max<int32_t>(outputs.partitions[i].numChannels, 0);
    // Where each channel is heard: a routing past the device's outputs folds
    // back over them.
    const int32_t devices = engine->GetDeviceOutputCount();
    std::string text;
    for (int32_t k = 0; k < partition->numChannels; ++k) {
        const int32_t channel = first + k;
        // Channels beyond the map count as unconnected, which keeps the index inside the array.
        const int32_t device = channel < BOutputConfiguration::kOutputCount ? outputs.channelMap[channel]
                                                                            : kRoutingUnconnected;
        if (k > 0) text += "|";
        const int32_t heard = BOutputConfiguration::HeardOn(device, devices);
        text += heard >= 0 ? std::to_string(heard + 1) : std::string("-");
    }
    return text;
}

// The item ids tell the targets apart: 0 and up is an output partition, 1024 and up an insert bus
// of the program, and negative ids are the defaults and the bypass. Without an engine or rack the
// menu stays empty.
void Module::FillOutputMenu(OV::VUX::PopupMenu& menu, int32_t kind)
{
    menu.clear();
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr || engine->GetRack() == nullptr) return;
    switch (kind) {
    case kGroupOutputMenu:
        if (BProgram* program = engine->GetProgram(GetProgramIndex())) {
            for (int32_t b = 0; b < BProgram::kBusCount; ++b) {
                // A missing bus still gets a row with an empty name, so the id stays 1024 plus the
                // bus number.
                const BInsertBus* bus = program->GetBus(b);
                const std::string name = bus != nullptr ? bus->name : std::string();
                menu.addItem(name, "Output: " + name, 1024 + b);
            }
        }
        menu.addSeparator();
        menu.addItem("default (instrument)", "Output: default", -1);
        menu.addSeparator();
        break;
    case kBusOutputMenu:
        menu.addItem("default (insertFX)", "Output: inserts", -1);
        menu.addItem("program out (bypass insertFX)", "Output: pgm", -2);
        menu.addSeparator();
        break;
    default:
        menu.addItem("Create separate Master Output Channel", "Create new", kNewOutputChannelEntry);
        menu.addSeparator();
        break;
    }
    const BOutputConfiguration& outputs = engine->GetRack()->GetOutputConfiguration();
    for (int32_t i = 0; i < BOutputConfiguration::kOutputCount; ++i) {
        const BOutputConfiguration::OutputPartition& partition = outputs.partitions[i];
        // The first partition without channels ends the list; those after it are not looked at.
        if (partition.numChannels <= 0) break;
        // Aux partitions are left out, but the ids keep counting them: if partition 1 is an aux,
        // the rows have ids 0 and 2.
        if (partition.auxIdx >= 0) continue;
        char label[512];
        std::snprintf(label, sizeof label, "%s [%d ch. routed %s]", partition.name.c_str(), int(partition.numChannels),
                      FormatOutputRouting(i).c_str());
        menu.addItem(label, routingFormat(kind == kInstrumentOutputMenu ? "%s " : "Output: %s ", partition.name), i);
    }
}

// Ids 1 to 64 number the channels of four ports in a row. Id 18 gives 17 / 16 = 1, port B, and 17
// % 16 + 1 = 2, so "[B]  2". The tests before it keep the letter index from 0 to 3.
std::string Module::MidiChannelText(int32_t id, bool withDefault)
{
    if (id < 0) return "MIDI: default";
    if (id == 0 || id > 64) return "omni";
    char text[64];
    std::snprintf(text, sizeof text, withDefault ? "MIDI: [%s]  %d" : "[%s]  %d", kRoutingPortLetters[(id - 1) / 16],
                  int((id - 1) % 16 + 1));
    return text;
}

void Module::FillMidiChannelMenu(OV::VUX::PopupMenu& menu, bool withDefault)
{
    menu.clear();
    // Only menus with a default offer id -1; it stands for taking the instrument's channel.
    if (withDefault) {
        menu.addItem("default (instrument)  ", MidiChannelText(-1, true), -1);
        menu.addSeparator();
    }
    menu.addItem("omni", "", 0);
    BEngineOperations* engine = GetEngine();
    // Without an engine the port texts are asked for with a null host interface, and the menu is
    // still built.
    const auto ports = OV::AB::midiInputPortTexts(engine != nullptr ? engine->GetHostInterface() : nullptr);
    for (int32_t port = 0; port < OV::AB::kMidiPortCount; ++port) {
        char label[512];
        std::snprintf(label, sizeof label, "Port %s [%s]  ", kRoutingPortLetters[port], ports[size_t(port)].c_str());
        // The port entries carry ids no channel has.
        const int32_t index = menu.addItem(label, label, -100 - port);
        auto channels = std::make_unique<OV::VUX::PopupMenu>();
        // The channel menus share the parent's id, so a choice in one of them counts for the same
        // control.
        channels->setId(menu.getId());
        for (int32_t c = 1; c <= 16; ++c) {
            char entry[16];
            std::snprintf(entry, sizeof entry, "  %d  ", int(c));
            // The id is the inverse of the split in MidiChannelText: port 2 and channel 5 give 37,
            // which reads back as "[C]  5". Changing one side means changing the other.
            channels->addItem(entry, MidiChannelText(16 * port + c, withDefault), 16 * port + c);
        }
        menu.setSubMenu(index, std::move(channels));
    }
}
