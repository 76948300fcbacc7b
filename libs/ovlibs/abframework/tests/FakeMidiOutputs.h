/*
 * Doubles for the MIDI output interfaces that record traffic instead of playing it, plus a builder
 * for the event lists fed to an output. A test lists ports in FakeMidiOutputs, and the connection
 * or stream it opens is reached through a raw pointer kept at opening. Blocks passed to a running
 * stream stay in flight until handBack, stop or destruction returns them through the done
 * callback. The context given with that callback must therefore outlive the stream.
 */
#pragma once
// The output side of the MIDI system as the tests stand it in: a port list
// of their own, connections that keep what they are sent, and a stream that
// keeps every block handed to it until the test hands it back, at a
// position and host time the test sets.

#include "ab/EventList.h"
#include "gp/RegularAllocator.h"
#include "platform/MidiOutputPorts.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace abframework_testing {

using Bytes = std::vector<uint8_t>;

class FakeConnection : public platform::midi::OutputConnection {
public:
    FakeConnection(unsigned index, std::string systemName) : index(index), systemName(std::move(systemName)) {}

    bool sendMessage(const uint8_t* bytes, size_t count) override
    {
        // Recorded before the answer, so a refused message shows up in sent as well.
        sent.emplace_back(bytes, bytes + count);
        return !refuse;
    }
    bool reconnect(unsigned newIndex, const std::string& newSystemName) override
    {
        index = newIndex;
        systemName = newSystemName;
        ++reconnects;
        return true;
    }

    unsigned index;
    std::string systemName;
    int reconnects = 0;
    bool refuse = false;
    std::vector<Bytes> sent;
};

class RecordingStream : public platform::midi::MidiStream {
public:
    struct Handed {
        platform::midi::StreamBuffer* buffer;
        // A copy of the payload as it was handed over.
        Bytes payload;

        // Decodes the recorded bytes as whole events. The division drops a trailing partial event,
        // and memcpy avoids reading events from a byte array that may not be aligned for them.
        std::vector<platform::midi::StreamEvent> events() const
        {
            std::vector<platform::midi::StreamEvent> decoded(payload.size() / sizeof(platform::midi::StreamEvent));
            std::memcpy(decoded.data(), payload.data(), decoded.size() * sizeof(platform::midi::StreamEvent));
            return decoded;
        }
        std::vector<uint32_t> deltas() const
        {
            std::vector<uint32_t> result;
            for (const auto& event : events())
                result.push_back(event.delta);
            return result;
        }
    };

    RecordingStream(Done done, void* context) : done_(done), context_(context) {}
    ~RecordingStream() override { handBackAll(); }

    bool restart() override
    {
        running = true;
        ++restarts;
        return true;
    }
    bool stop() override
    {
        // Cleared before the blocks go back: a done callback that calls out() again is then
        // refused, where accepting it could keep handBackAll() looping.
        running = false;
        handBackAll();
        return true;
    }
    bool position(uint32_t* milliseconds) override
    {
        *milliseconds = positionMs;
        // The position is written even when the answer is false.
        return positionAnswers;
    }
    uint64_t hostTimeUs() override { return nowUs; }
    bool out(platform::midi::StreamBuffer* buffer) override
    {
        // Runs before the running check, so a hook that calls stop() makes this same call fail.
        // The block is not in inFlight yet, so that stop() does not hand it back.
        if (whileHanding)
            whileHanding();
        if (!running || refuseOut)
            return false;
        // The payload is copied because the owner may refill the buffer once it is back; the
        // record outlasts the hand-back.
        handed.push_back({buffer, Bytes(buffer->data, buffer->data + buffer->bytesRecorded)});
        inFlight.push_back(buffer);
        return true;
    }

    // Played: the block goes back to its owner.
    void handBack(platform::midi::StreamBuffer* buffer)
    {
        // Removed before the callback, so a block that the callback queues again keeps its new
        // entry.
        std::erase(inFlight, buffer);
        done_(buffer, context_);
    }
    void handBackAll()
    {
        // Looks at the front afresh each round, since the callback may change the list.
        while (!inFlight.empty())
            handBack(inFlight.front());
    }

    bool running = false;
    int restarts = 0;
    bool refuseOut = false;
    bool positionAnswers = true;
    uint32_t positionMs = 0;
    uint64_t nowUs = 1000000;
    // Runs inside out(), before it answers.
    std::function<void()> whileHanding;
    std::vector<Handed> handed;
    std::vector<platform::midi::StreamBuffer*> inFlight;

private:
    Done done_;
    void* context_;
};

class FakeMidiOutputs : public platform::midi::MidiOutputs {
public:
    void addPort(unsigned index, const std::string& name, const std::string& systemName)
    {
        platform::midi::OutputPortInfo port;
        port.index = index;
        port.name = name;
        port.systemName = systemName;
        ports.push_back(port);
    }

    std::vector<platform::midi::OutputPortInfo> outputPorts() override { return ports; }
    std::unique_ptr<platform::midi::OutputConnection> openPort(unsigned index, const std::string& systemName) override
    {
        // A refused open leaves lastConnection as the previous open set it.
        if (refuseOpen)
            return nullptr;
        auto connection = std::make_unique<FakeConnection>(index, systemName);
        lastConnection = connection.get();
        return connection;
    }
    std::unique_ptr<platform::midi::MidiStream> openStream(platform::midi::OutputConnection&,
                                                           platform::midi::MidiStream::Done done, void* context) override
    {
        auto stream = std::make_unique<RecordingStream>(done, context);
        lastStream = stream.get();
        return stream;
    }

    std::vector<platform::midi::OutputPortInfo> ports;
    bool refuseOpen = false;
    // The device owns them; valid while it is open.
    FakeConnection* lastConnection = nullptr;
    RecordingStream* lastStream = nullptr;
};

// One buffer's events, as the host hands them to an output device.
class EventBuffer {
public:
    EventBuffer() : pool_(OV::AB::EventList::kNodeSize, 1024), list_(pool_) {}

    EventBuffer& shortMessage(uint64_t hostTime, uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0)
    {
        OV::AB::MidiEvent event = OV::AB::MidiEvent::makeShort(0, -1, status, data1, data2);
        event.hostTime = hostTime;
        // Every event sits at frame 0, so events differ in time only by hostTime.
        list_.insert(0, event);
        return *this;
    }
    EventBuffer& notes(uint32_t count, uint64_t hostTime)
    {
        // Keys wrap at 128: 130 notes give keys 0 to 127, then 0 and 1, all at the same host time.
        for (uint32_t i = 0; i < count; ++i)
            shortMessage(hostTime, 0x90, uint8_t(i % 128), 100);
        return *this;
    }
    EventBuffer& parameterChange()
    {
        list_.insert(0, OV::AB::MidiEvent::makeParameterChange(0, 3, 0.5f));
        return *this;
    }
    const OV::AB::EventList& list() const { return list_; }
    void clear() { list_.clear(); }

private:
    // Declared before list_, which is built on it: members are destroyed in reverse order, so the
    // pool outlives the list.
    OV::GP::Atomic::RegularAllocator pool_;
    OV::AB::EventList list_;
};

} // namespace abframework_testing
