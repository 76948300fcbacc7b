#pragma once
// Messages from the engine (any thread, the audio thread included) to the
// user-interface thread: a preallocated ring that producers fill without
// locking or allocating and the user-interface thread drains.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class BEngine;

struct BUIMessage {
    // Work that a parameter write on the audio thread left to the engine on
    // the user-interface thread; never reaches a sink.
    static constexpr int32_t kParameterFollowUp = -2;

    int32_t code = 0;
    int32_t programIndex = -1;
    int32_t values[6] = {};
    char text[664] = {};
};

class BUIMessageQueue {
public:
    static constexpr int32_t kCapacity = 10001;
    static constexpr int32_t kRecordBytes = 704;

    using Sink = std::function<void(const BUIMessage&)>;

    explicit BUIMessageQueue(BEngine* engine);
    BUIMessageQueue(const BUIMessageQueue&) = delete;
    BUIMessageQueue& operator=(const BUIMessageQueue&) = delete;
    ~BUIMessageQueue();

    // False when the ring is full; the message is then dropped.
    bool Post(const BUIMessage& message);

    // User-interface thread: hands every waiting message to its sink, oldest
    // first, and returns how many were taken. Parameter follow-ups run in the
    // engine; codes 402 to 408 and 650 go to the usage-data sink, all others
    // to the instrument sink; a message without a sink is dropped.
    int32_t Drain();

    void SetUsageSink(Sink sink) { usageSink_ = std::move(sink); }
    void SetInstrumentSink(Sink sink) { instrumentSink_ = std::move(sink); }
    static bool IsUsageCode(int32_t code) { return (code >= 402 && code <= 408) || code == 650; }

    BEngine* GetEngine() const { return engine_; }
    int32_t GetCapacity() const { return kCapacity; }

private:
    // The cell's sequence less its index (through atomic_ref): zeroed memory
    // is then a ring whose every cell is free for its first write.
    struct Cell {
        uint64_t turn;
        BUIMessage message;
    };
    static_assert(sizeof(Cell) == kRecordBytes, "a ring record is 704 bytes");
    struct CellsDeleter {
        void operator()(Cell* cells) const;
    };

    uint64_t LoadSequence(uint64_t index) const;
    void StoreSequence(uint64_t index, uint64_t sequence);

    BEngine* engine_;
    // Zeroed pages: a cell's page becomes resident with the first message
    // that passes through it.
    std::unique_ptr<Cell[], CellsDeleter> cells_;
    std::atomic<uint64_t> writeIndex_{0};
    std::atomic<uint64_t> readIndex_{0};
    Sink usageSink_;
    Sink instrumentSink_;
};
