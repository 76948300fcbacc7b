#pragma once
// The MIDI ports the program keeps on its Jack client: its own input port,
// one input port per opened sender (connected to it), one output port per
// opened receiver. Inputs are read at the start of every cycle and each
// event is stamped with the time of its frame, so the per-buffer placement
// by time stamp puts it on the same frame of the engine's buffer; outputs
// are written at the frame their host time gives, after the audio of the
// cycle. A sender connected to the program's own port and also opened as a
// device would arrive twice: the device's copy of an event that reached the
// own port at the same frame with the same bytes is dropped.
//
// Slots are preallocated, so the process thread never allocates; opening and
// closing run on the UI thread.

#include "abframework/JackLibrary.h"
#include "abframework/MidiPortSystem.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace OV::HAF {

class JackClient;

class JackMidiPorts : public MidiPortSystem {
public:
    static constexpr size_t kMaxInputs = 64;
    static constexpr size_t kMaxOutputs = 64;
    // Per output port: messages waiting for their cycle.
    static constexpr size_t kOutputQueueBytes = 16384;
    // The longest message an output takes (a longer SysEx is refused).
    static constexpr size_t kMaxMessageBytes = 256;
    // Events of the own port one cycle remembers to recognise twins.
    static constexpr size_t kRememberedOwnEvents = 128;

    // What the device shows before the port's name: "MIDI In - Keys".
    static constexpr const char* kInputPrefix = "MIDI In - ";
    static constexpr const char* kOutputPrefix = "MIDI Out - ";

    // An open output: messages queued for their host time.
    class Output {
    public:
        virtual ~Output() = default;
        // The sending thread (the audio thread): no allocation, no wait. False
        // when the message does not fit the queue (it is dropped and counted).
        virtual bool queue(const uint8_t* bytes, size_t count, uint64_t hostTimeUs) = 0;
        virtual uint32_t getRefusedCount() const = 0;
        // UI thread: the port sends to `systemName` from now on, its queue
        // untouched; false when that port cannot be reached.
        virtual bool retarget(const std::string& systemName) = 0;
    };

    JackMidiPorts();
    ~JackMidiPorts() override;
    JackMidiPorts(const JackMidiPorts&) = delete;
    JackMidiPorts& operator=(const JackMidiPorts&) = delete;

    // The client the ports live on; null once it is gone: every open port is
    // then closed, and the connections left over do nothing when they go.
    void setClient(JackClient* client);

    std::string getName() const override { return "Jack"; }
    bool isAvailable() override;
    std::vector<MidiPortInfo> inputPorts() override;
    std::vector<MidiPortInfo> outputPorts() override;
    std::unique_ptr<MidiInputConnection> openInput(unsigned index, const MidiPortInfo& port, const std::string& label,
                                                   MidiInputSink& sink, std::string& error) override;
    std::unique_ptr<MidiInputConnection> openOwnInput(const std::string& portName, MidiInputSink& sink,
                                                      std::string& error) override;
    std::unique_ptr<Output> openOutput(const MidiPortInfo& port, const std::string& label, std::string& error);

    // Jack's process thread.
    void readInputs(const JackApi& api, uint32_t frames, uint64_t cycleStartUs, uint32_t rate);
    void writeOutputs(const JackApi& api, uint32_t frames, uint64_t cycleStartUs, uint32_t rate);

    // Events the twin rule dropped.
    uint32_t getDroppedTwinCount() const { return droppedTwins_.load(std::memory_order_relaxed); }

private:
    class InputConnection;
    class OutputConnection;
    struct InputSlot;
    struct OutputSlot;

    // Our own port (no sender) or one connected to the sender.
    std::unique_ptr<MidiInputConnection> openInputSlot(const std::string& portName, const std::string* sender,
                                                       MidiInputSink& sink, std::string& error);
    // With mutex_ held: a port of ours, or null with the reason.
    platform::jack::PortHandle* registerPort(const std::string& name, bool input, std::string& error);
    void closeInput(size_t slot, uint64_t generation);
    void closeOutput(size_t slot, uint64_t generation);
    // Takes the port away from the process callback, then from the server.
    void unregisterPort(std::atomic<platform::jack::PortHandle*>& slotPort);
    void awaitConnection(const platform::jack::PortHandle* ours, const std::string& other) const;
    bool retargetOutput(size_t slot, uint64_t generation, const std::string& from, const std::string& to);
    // The slot of an open output (the slots exist once one was opened).
    OutputSlot& outputSlot(size_t index) const;
    std::vector<MidiPortInfo> listPorts(bool senders);

    std::mutex mutex_;
    JackClient* client_ = nullptr;
    std::unique_ptr<std::array<InputSlot, kMaxInputs>> inputs_;
    // Made by the first output opened (their queues are 1 MiB) and kept to the
    // end: the process callback reads them without the mutex.
    std::atomic<std::array<OutputSlot, kMaxOutputs>*> outputs_{nullptr};
    std::atomic<uint32_t> droppedTwins_{0};
};

} // namespace OV::HAF
