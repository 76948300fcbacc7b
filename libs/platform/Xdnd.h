#pragma once
// Drag and drop with other programs and between our own windows, in XDND
// version 5. Our own X connection and thread take the messages (sent to proxy
// windows of ours, so that SDL never sees them) and hand them to the UI
// thread through the event pump; everything below runs on the UI thread.
// Effects are bits: 1 copy, 2 move, 4 link; modifiers 0x10000000 Shift,
// 0x20000000 Ctrl, 0x40000000 Alt.

#include "platform/Clipboard.h"
#include "platform/NativeWindow.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::xdnd {

constexpr uint32_t kEffectCopy = 1;
constexpr uint32_t kEffectMove = 2;
constexpr uint32_t kEffectLink = 4;
// In an accepted effect: keep sending positions while the pointer rests.
constexpr uint32_t kWantsUpdates = 0x80000000;
// Results of a drag that dropped nothing.
constexpr uint32_t kResultCancelled = 64;
constexpr uint32_t kResultNone = 128;

// What the drag over a window carries.
struct Offer {
    std::vector<std::string> types;
    // The blocks of the types the target asked for that the source gave.
    clipboard::Content blocks;
    uint32_t effects = 0; // what the source proposes
};

class DropTargetListener {
public:
    virtual ~DropTargetListener() = default;
    // x, y in the window's client pixels. The accepted effect (0: refused),
    // with kWantsUpdates when it wants positions while the pointer rests.
    virtual uint32_t onDragOver(const Offer& offer, int32_t x, int32_t y, uint32_t modifiers) = 0;
    virtual void onDragLeave() = 0;
    // The effect performed; 0 when nothing was taken.
    virtual uint32_t onDrop(const Offer& offer, int32_t x, int32_t y, uint32_t modifiers) = 0;
};

class DropTarget;
void destroy(DropTarget* target);
struct DropTargetDeleter {
    void operator()(DropTarget* target) const { destroy(target); }
};
using DropTargetHandle = std::unique_ptr<DropTarget, DropTargetDeleter>;

// The window takes drops while the handle lives (drop it before the native
// window goes); of the windows that share an X window, the child under the
// pointer gets them. `wantedTypes` are fetched when a drag enters. Null
// without X.
DropTargetHandle acceptDrops(NativeWindow& window, DropTargetListener& listener, std::vector<std::string> wantedTypes);

struct DragRequest {
    clipboard::Content content;
    uint32_t allowedEffects = kEffectCopy;
    // The effect of the modifiers held among the allowed ones.
    std::function<uint32_t(uint32_t modifiers)> effectFor;
    // The window the pointer pressed in (its grab is taken over); may be null.
    NativeWindow* sourceWindow = nullptr;
    // Shown under the pointer; empty pixels: none.
    std::vector<uint32_t> image;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int32_t hotX = 0;
    int32_t hotY = 0;
};

class DragSession;
void end(DragSession* session);
struct DragSessionDeleter {
    void operator()(DragSession* session) const { end(session); }
};
using DragSessionHandle = std::unique_ptr<DragSession, DragSessionDeleter>;

// Null without X, or while another drag runs. While the session runs the UI
// loop must run; `tick` then repeats the position for targets that asked and
// polls the pointer (once a drop was sent, ticks bound the wait for its answer).
DragSessionHandle beginDrag(DragRequest request);
void tick(DragSession& session);
bool finished(const DragSession& session);
// The effect performed, kResultCancelled (Escape) or kResultNone.
uint32_t result(const DragSession& session);

namespace xdnd_routing {
// The pump's event that carries our thread's messages; 0 before any use.
uint32_t queueEventType();
// On the UI thread, for that event.
void deliverQueued();
} // namespace xdnd_routing

} // namespace platform::xdnd
