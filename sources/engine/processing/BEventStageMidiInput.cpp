// What the MIDI input hands the event stage, from any thread that queues MIDI.

#include "engine/processing/BEventStage.h"
#include "engine/processing/BEngineRenderState.h"

#include <algorithm>
#include <atomic>

namespace {

// Held notes and wheels for the on-screen keyboard.
void NoteReceivedForDisplay(BEngineRenderState& render, int32_t status, int32_t data1, int32_t data2, int32_t port)
{
    // Out-of-range events only skip the display; QueueMidiEvent still queues them.
    if (port < 0 || port > 3 || data1 < 0 || data1 > 127)
        return;
    // Flattens port and channel into 0..63: port 2 with status 0x93 gives 35.
    const int32_t channel = port * 16 + (status & 15);
    const int32_t kind = status & 0xF0;
    if (kind == 0x90 && data2 > 0) {
        render.receivedNotes[data1].fetch_add(1, std::memory_order_relaxed);
    } else if (kind == 0x80 || kind == 0x90) {
        // A note-on with velocity 0 lands here too and counts as a release.
        int16_t held = render.receivedNotes[data1].load(std::memory_order_relaxed);
        // A failed exchange reloads held, so the loop retries against other threads' changes and
        // stops at 0: an unmatched note-off never makes the count negative.
        while (held > 0 && !render.receivedNotes[data1].compare_exchange_weak(held, int16_t(held - 1),
                                                                              std::memory_order_relaxed)) {
        }
    } else if (kind == 0xB0 && data1 == 1) {
        render.receivedModulation[channel].store(uint8_t(std::clamp(data2, 0, 127)), std::memory_order_relaxed);
    } else if (kind == 0xB0 && (data1 == 120 || data1 == 123)) {
        // The counts are kept per key, not per channel, so this clears notes held on other
        // channels too.
        for (auto& held : render.receivedNotes) held.store(0, std::memory_order_relaxed);
    } else if (kind == 0xE0) {
        // data2 holds the upper seven bits: 64 and 0 give 0, 127 and 127 give 8191.
        const int32_t value = (std::clamp(data2, 0, 127) << 7 | data1) - 8192;
        render.receivedPitchBend[channel].store(int16_t(value), std::memory_order_relaxed);
    }
}

} // namespace

void BEventStage::QueueMidiEvent(int32_t status, int32_t data1, int32_t data2, int32_t port, int32_t time,
                                 int32_t extra1, int32_t extra2)
{
    if (IsProcessingLocked())
        return;
    NoteReceivedForDisplay(render_, status, data1, data2, port);
    midi_.Queue(status, data1, data2, port, time, extra1, extra2);
}

void BEventStage::FlushControllerChanges()
{
    // A call made under the lock is not remembered here.
    if (IsProcessingLocked())
        return;
    midi_.FlushControllerChanges();
}
