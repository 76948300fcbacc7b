#pragma once
// The ALSA sequencer as a MIDI system: its ports through the platform's
// port list, messages stamped with the host clock as they arrive on the
// sequencer's thread.

#include "abframework/MidiPortSystem.h"

#include <memory>

namespace OV::HAF {

class AlsaMidiPorts : public MidiPortSystem {
public:
    AlsaMidiPorts();
    ~AlsaMidiPorts() override;

    std::string getName() const override { return "ALSA"; }
    bool isAvailable() override;
    std::vector<MidiPortInfo> inputPorts() override;
    std::vector<MidiPortInfo> outputPorts() override;
    std::unique_ptr<MidiInputConnection> openInput(unsigned index, const MidiPortInfo& port, const std::string& label,
                                                   MidiInputSink& sink, std::string& error) override;
    std::unique_ptr<MidiInputConnection> openOwnInput(const std::string& portName, MidiInputSink& sink,
                                                      std::string& error) override;
    // Why the sequencer cannot be reached; empty when it can.
    const std::string& unavailableReason() const;

private:
    std::unique_ptr<platform::midi::PortList> list_;
};

} // namespace OV::HAF
