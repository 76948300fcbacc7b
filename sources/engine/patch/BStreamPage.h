#pragma once
// Reference counting of the pages of samples streamed from disk. A voice's
// look-ahead takes a reference on every page it is about to enter; its playback
// gives back every page it has left; the first reference and the last one
// returned put the page on the streaming thread's request stack, which serves
// the earliest deadline first. Everything here runs on the render threads:
// atomics only, no lock, no allocation.

#include "platform/Event.h"

#include <atomic>
#include <cstdint>

class BSample;
class BSampleBlockCache;

class BStreamPage {
public:
    BStreamPage* next = nullptr; // link of the request stack
    std::atomic<int32_t> refCount{0};
    BSample* sample = nullptr;
    std::atomic<int32_t> queued{0};
    // Set by a render thread when it takes the first reference, while the
    // streaming thread may still order the page by an earlier request.
    std::atomic<double> requestTimeMs{0.0};
    std::atomic<double> leadMs{0.0};
    int32_t firstBlock = 0;
    int32_t blockCount = 0;
    // Part of the preload: never counted, never requested.
    uint8_t pinned = 0;
    // The page's bytes while loaded (owned; only the streaming side changes it).
    uint8_t* data = nullptr;

    BStreamPage() = default;
    BStreamPage(const BStreamPage&) = delete;
    BStreamPage& operator=(const BStreamPage&) = delete;
    ~BStreamPage() { delete[] data; }

    double Deadline() const
    {
        return requestTimeMs.load(std::memory_order_relaxed) + leadMs.load(std::memory_order_relaxed);
    }
    // Puts the page on the request stack unless it is there already; with
    // `synchronous` the streaming side serves the page's sample at once.
    void Request(bool synchronous);
};

// The process-wide request stack. Pages are only pushed one by one and taken
// all at once, never popped singly: a push's compare-and-swap then cannot
// mistake a page that left and came back for the old head, so the head is a
// plain full-width pointer with no tag beside it.
class BStreamRequestStack {
public:
    void Push(BStreamPage* page);
    // Takes every pending page, most recent first; null when none.
    BStreamPage* TakeAll();
    bool IsEmpty() const { return head_.load(std::memory_order_acquire) == nullptr; }

    // Set on every push; the streaming thread waits on it.
    platform::Event& WakeEvent() { return wake_; }

    // Serves the requests of a sample (all with null) on the calling thread; set
    // by the streaming side, called for synchronous requests.
    using ServeNow = void (*)(BSample* sample);
    std::atomic<ServeNow> serveNow{nullptr};

private:
    std::atomic<BStreamPage*> head_{nullptr};
    platform::Event wake_;
};

BStreamRequestStack& GetStreamRequestStack();

// One page on which a voice holds references; count <= 0 marks a free entry.
struct BVoicePageRef {
    int16_t page = -1;
    int16_t count = 0;
};

// What the block reader and the page references need of a voice. The voice
// record holds one of these.
struct BVoiceSampleState {
    static constexpr int kPageRefCount = 16;

    BSample* sample = nullptr;
    // Negative: the voice plays backwards.
    int32_t direction = 1;
    BVoicePageRef pageRefs[kPageRefCount];
    int16_t pageHintCurrent = -1;
    int16_t pageHintOld = -1;
    int32_t pageAcquisitions = 0;
    uint8_t retired = 0;

    // Lowers the first entry that holds `page` with a count above 0; false when none does.
    static bool ReleasePageRef(BVoicePageRef* pageRefs, int16_t page);
};

// The engine's side of streaming as the page references see it.
struct BStreamingControl {
    float sampleRate = 44100.0f;
    // Set while requests must be served at once on the calling thread.
    std::atomic<uint8_t> synchronousStreaming{0};
    // Set when a page's count fell below zero.
    std::atomic<uint8_t> pageCountUnderflow{0};
};

// Called by the block reader when the voice's cache took in a block it did not
// hold before: acquires (look-ahead) or releases (playback) one page reference.
void UpdateVoicePageRefs(BStreamingControl& engine, BVoiceSampleState& voice, BSampleBlockCache& cache);

// A voice's end: gives back every reference its entries record, requesting each
// page whose count returns to 0, and clears the entries.
void ReleaseAllVoicePageRefs(BStreamingControl& engine, BVoiceSampleState& voice);

// Offline only (synchronous streaming): the page of a block that a voice's
// playback needs now but finds not in memory, because the voice outran its
// look-ahead. Read loads the page on the calling thread and holds a reference
// on it, so that no other thread drops it while the block is converted; the
// holder's end gives the reference back, and a page no voice holds is dropped
// again. Not the voice's reference: its look-ahead still takes and gives back
// its own, and nothing is left held when the voice ends.
class BLateStreamPage {
public:
    BLateStreamPage() = default;
    BLateStreamPage(const BLateStreamPage&) = delete;
    BLateStreamPage& operator=(const BLateStreamPage&) = delete;
    ~BLateStreamPage();

    // True when the block's bytes are in memory now; false in real time, for
    // a preloaded page and when the file cannot be read.
    bool Read(BStreamingControl& engine, BSample& sample, int32_t block);

private:
    BStreamingControl* engine_ = nullptr;
    BStreamPage* page_ = nullptr;
};
