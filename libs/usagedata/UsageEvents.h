#pragma once
// The program's own usage events. "Instrument loaded" is made in two halves:
// the facts of an instrument file are parked under its rack slot when it has
// been read, and the event is completed and sent when the load has finished.
// UI thread.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace BusinessAnalytics::event {

// A signed, an unsigned integer or a text.
using EventValue = std::variant<int64_t, uint64_t, std::string>;

class Event {
public:
    virtual ~Event() = default;
    virtual std::string name() const = 0;
    virtual std::map<std::string, EventValue> properties() const = 0;
    // Queues the event, kept until delivered, with the client's properties;
    // one made before usage data started waits for the start.
    void send() const;
};

class InstrumentLoadedEvent : public Event {
public:
    // `modifiedNs`: nanoseconds since 1970 (UTC), 0 when unknown.
    InstrumentLoadedEvent(bool hasCustomGui, uint64_t libraryId, std::string nameHash, int64_t modifiedNs)
        : hasCustomGui_(hasCustomGui), libraryId_(libraryId), nameHash_(std::move(nameHash)), modifiedNs_(modifiedNs)
    {
    }
    std::string name() const override { return "Instrument loaded"; }
    std::map<std::string, EventValue> properties() const override;

private:
    bool hasCustomGui_;
    uint64_t libraryId_;
    std::string nameHash_;
    int64_t modifiedNs_;
};

// "2021-03-04T15:07:00": UTC, cut to whole minutes; empty for an unknown time.
std::string minuteTimestamp(int64_t nanosecondsSince1970);
// The lower-case hexadecimal MD5 of the path's last element; empty for an empty path.
std::string fileNameHash(const std::string& path);

class EventSender {
public:
    virtual ~EventSender() = default;
    virtual void send(const Event& event) = 0;
};

class DefaultEventSender : public EventSender {
public:
    void send(const Event& event) override { event.send(); }
};

class InstrumentLoadedEventRegistry {
public:
    explicit InstrumentLoadedEventRegistry(std::unique_ptr<EventSender> sender = std::make_unique<DefaultEventSender>())
        : sender_(std::move(sender))
    {
    }

    // 0 parked, 2 an earlier entry of the slot replaced, 1 a negative slot.
    int registerPending(int slot, uint32_t libraryId, const std::string& nameHash, int64_t modifiedNs);
    // 0 sent, 2 nothing parked for the slot, 1 a negative slot.
    int sendPending(int slot, bool hasCustomGui);
    void clear() { pending_.clear(); }
    // Hands events elsewhere (a test's recorder); answers the sender it replaced.
    std::unique_ptr<EventSender> replaceSender(std::unique_ptr<EventSender> sender)
    {
        sender_.swap(sender);
        return sender;
    }

private:
    struct PendingInstrumentLoad {
        uint64_t libraryId = 0;
        std::string nameHash;
        int64_t modifiedNs = 0;
    };
    std::unique_ptr<EventSender> sender_;
    std::map<int, PendingInstrumentLoad> pending_;
};

InstrumentLoadedEventRegistry& instrumentLoadedEventRegistry();

// The instrument reader's report: parks the file's facts under the slot.
void parkInstrumentRead(int32_t slot, uint32_t libraryId, const std::string& path, int64_t modifiedNs);

} // namespace BusinessAnalytics::event
