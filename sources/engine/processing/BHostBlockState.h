#pragma once
// What the host block entry keeps between blocks: the transport record of
// the block being rendered, the cuts of the engine's control grid that lie
// ahead, the host's performance peak, the script listener
// registrations, the event requests other threads leave for the audio thread
// and the events a block posts for the scripts.

#include "ab/Transport.h"
#include "engine/processing/BEventList.h"
#include "engine/processing/BHostBufferCuts.h"
#include "engine/processing/BScriptListeners.h"

#include <atomic>
#include <cstdint>

namespace OV::AB {
class AudioBlockList;
}

// The host transport over one block or sub-block; all zero while it stands.
struct BTransportRecord {
    OV::AB::MusicalPosition start;
    OV::AB::MusicalPosition end;
    int32_t frames = 0;
    double framesPerQuarter = 0.0;
    bool playing = false;
};

struct BHostBlockState {
    static constexpr int32_t kSlotRequests = 16;
    static constexpr int32_t kPostedEventCapacity = 1024;

    // Kinds of the events posted for scripts.
    static constexpr int32_t kRequestEvent = 1;   // data1: the request, -1 the global one; extra: its data
    static constexpr int32_t kTransportEvent = 2; // data1: 1 started, 2 stopped
    static constexpr int32_t kFrameTimerEvent = 3;
    static constexpr int32_t kBeatTimerEvent = 4;
    // An instrument was edited: channel, instrumentIndex the program index.
    static constexpr int32_t kUpdateEvent = 5;

    // One request: the count still to post and the data its event carries.
    // A requester raises busy while it writes the data; the audio thread
    // passes a busy request by until a later block.
    struct EventRequest {
        std::atomic<int32_t> pending{0};
        std::atomic<bool> busy{false};
        std::atomic<int32_t> data[4] = {};
    };

    std::atomic<bool> inProcess{false};
    std::atomic<float> hostLoadPeak{0.0f};
    bool lastPlaying = false;
    BTransportRecord transport;
    // The cuts of the engine's control grid that lie ahead.
    BHostBufferCuts cuts;

    BScriptListeners listeners;
    EventRequest slotRequests[kSlotRequests];
    EventRequest globalRequest;
    // What the last block posted for the scripts; a block starts it afresh.
    BEventList posted{kPostedEventCapacity};

    // Given at the first block, it tells the engines apart on one thread,
    // so that each takes the priority of every thread it renders on once.
    uint64_t priorityKey = 0;

    // Frames of every row of the host's buses the last buffer left zero, at
    // rest; 0 when it wrote anything else, or rendered elsewhere.
    int32_t rowsLeftZero = 0;
    const OV::AB::AudioBlockList* zeroBuses = nullptr;
    // What collecting those buses' rows found: their positions and whether
    // every channel had one. Rows the host kept keep both.
    int32_t zeroRows = 0;
    bool zeroBusesWhole = false;

    // Host parameter values as the host last sent them.
    static constexpr int32_t kHostParameters = 512;
    std::atomic<float> hostParameters[kHostParameters] = {};
    // Every request asked, counted after its pending count; the audio thread
    // keeps what it read at its last walk that left nothing pending, and a
    // block that reads the same has no request to look at.
    std::atomic<uint32_t> requestsPosted{0};
    uint32_t requestsSeen = 0;
};
