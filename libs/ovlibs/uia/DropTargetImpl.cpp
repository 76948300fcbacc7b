/*
 * Builds a drag event from each system callback and routes it through the thread's shared
 * DragState. A drag-over goes to the owner window, whose handlers mark in the event who accepts;
 * that choice is stored for the leave or drop that follows. Targets that asked to listen collect
 * in the same state and are told too, until a leave or drop empties the set. A drop does no
 * routing of its own: it goes to the target the last drag-over chose.
 */
#include "uia/DropTargetImpl.h"

#include "uia/DirectDataObject.h"
#include "uia/DragDropSupport.h"
#include "uia/ExchangeTargets.h"
#include "uia/Window.h"
#include "uia/WindowImpl.h"

#include <algorithm>
#include <string_view>

namespace OV::UIA::DETAIL {

namespace drop_target_detail {

constexpr std::string_view kInternalPrefix = "orvelle.application.internalclipboardformat.";

// Every target, then the listeners; each listener once, in address order.
void tellListeners(int32_t code, void* record)
{
    // Runs over a copy, because a handler may add to or remove from the set while the loop is
    // going.
    for (EventTarget* listener : std::set<EventTarget*>(dragState().listeners))
        listener->postEvent(code, record);
}

} // namespace drop_target_detail

using namespace drop_target_detail;

std::unique_ptr<DropTargetImpl> DropTargetImpl::create(WindowImplBase& window)
{
    if (window.native() == nullptr)
        return nullptr;
    std::unique_ptr<DropTargetImpl> target(new DropTargetImpl(window));
    // The listener has to exist before it can be registered, so the handle is filled in
    // afterwards; if registration yields none, the new object is destroyed and the caller gets
    // null.
    target->handle_ = platform::xdnd::acceptDrops(
        *window.native(), *target, {kUriListTarget, kUtf8Target, kUtf8MimeTarget, internalClipBoardFormatName()});
    if (!target->handle_)
        return nullptr;
    return target;
}

std::shared_ptr<DirectDataObject> DropTargetImpl::dataOf(const platform::xdnd::Offer& offer)
{
    const std::shared_ptr<DirectDataObject> data = DirectDataObject::create();
    const TargetReader read = [&offer](std::string_view target, std::vector<uint8_t>& out) {
        const auto found = offer.blocks.find(target);
        if (found == offer.blocks.end())
            return false;
        out = found->second;
        return true;
    };
    const uint32_t internalId = registerClipBoardFormat(internalClipBoardFormatName().c_str());
    // Each format is tried on its own, and one that cannot be built from the offered blocks is
    // left out. The result may therefore hold no format at all.
    for (const uint32_t format : {kTextClipBoardFormatId, kFileListClipBoardFormatId, internalId}) {
        auto block = std::make_shared<MemoryBlock>();
        if (blockFromExchangeTargets(format, read, *block))
            data->setData(FormatDescription{format}, StorageMedium{kStorageMemory, std::move(block), {}}, true);
    }
    return data;
}

Event DropTargetImpl::dragEvent(const platform::xdnd::Offer& offer, int32_t x, int32_t y, uint32_t modifiers)
{
    Event event;
    event.x = x;
    event.y = y;
    event.modifiers = modifiers;
    event.data = dataOf(offer);
    event.offeredEffects = offer.effects;
    return event;
}

bool DropTargetImpl::refuses(const platform::xdnd::Offer& offer, const Event& event) const
{
    // Another run's name: its payload means nothing here, only the files it also carries.
    const bool files = std::find(offer.types.begin(), offer.types.end(), kUriListTarget) != offer.types.end();
    for (const std::string& type : offer.types)
        if (!files && type.starts_with(kInternalPrefix) && type != internalClipBoardFormatName())
            return true;
    InternalClipBoardFormat internal;
    // A drag with no readable internal payload, or one that names no source window, passes. A
    // payload that does name one is taken only by that same window; without a native window the
    // comparison is with 0, which refuses it.
    if (event.data == nullptr || !readClipBoardFormat(*event.data, internal) || internal.sourceWindow == 0)
        return false;
    return internal.sourceWindow != (window_.native() != nullptr ? window_.native()->xWindow() : 0);
}

uint32_t DropTargetImpl::onDragOver(const platform::xdnd::Offer& offer, int32_t x, int32_t y, uint32_t modifiers)
{
    DragState& state = dragState();
    Event event = dragEvent(offer, x, y, modifiers);
    EventTarget* previous = state.currentDropTarget;
    // Acceptance has to be renewed on each drag-over: when this one is refused or not handled, no
    // target remains and a drop now would reach nobody.
    state.currentDropTarget = nullptr;
    state.currentAcceptedEffect = 0;
    state.currentDropShift = {};
    bool handled = false;
    if (!refuses(offer, event)) {
        WindowImplBase::Nesting nesting(window_);
        WindowBase* owner = window_.owner();
        handled = owner != nullptr && owner->handleEvent(DragEvent::kOver, &event, 0);
        tellListeners(DragEvent::kOver, &event);
        if (handled) {
            if (event.acceptingTarget != nullptr) {
                state.currentDropTarget = event.acceptingTarget;
                // A target may accept and ask for the rest of the drag at once: 0x80000001 is
                // stored as 1, the plain effect for the drop, while the returned value keeps the
                // high bit.
                state.currentAcceptedEffect = event.acceptedEffect & ~Event::kWantsRestOfDrag;
                // The containers shifted the point on the way in and back on the way out.
                state.currentDropShift = {event.x - event.acceptedAt.x, event.y - event.acceptedAt.y};
            } else if (event.acceptedEffect == Event::kWantsRestOfDrag && !event.listeners.empty()) {
                // Nobody accepted, but a target wants to follow the drag. The first one becomes
                // current with effect 0, so it gets the leave, and onDrop sends it no drop.
                state.currentDropTarget = event.listeners.front();
                state.currentAcceptedEffect = 0;
            }
        }
    }
    // Sent only when the target changed, and after the new one has seen its drag-over.
    if (previous != nullptr && previous != state.currentDropTarget)
        previous->handleEvent(DragEvent::kLeave);
    // Joined after the listeners were told, so a target that asked during this drag-over is first
    // told as a listener on the next event.
    state.listeners.insert(event.listeners.begin(), event.listeners.end());
    return handled ? event.acceptedEffect : 0;
}

void DropTargetImpl::onDragLeave()
{
    DragState& state = dragState();
    EventTarget* target = state.currentDropTarget;
    // Cleared before the handler runs, so a leave that arrives from inside it finds no target to
    // tell again.
    state.currentDropTarget = nullptr;
    state.currentAcceptedEffect = 0;
    if (target != nullptr)
        target->handleEvent(DragEvent::kLeave);
    tellListeners(DragEvent::kLeave, nullptr);
    state.listeners.clear();
}

uint32_t DropTargetImpl::onDrop(const platform::xdnd::Offer& offer, int32_t x, int32_t y, uint32_t modifiers)
{
    DragState& state = dragState();
    Event event = dragEvent(offer, x, y, modifiers);
    EventTarget* target = state.currentDropTarget;
    event.acceptedEffect = target != nullptr ? state.currentAcceptedEffect : 0;
    state.currentDropTarget = nullptr;
    if (target != nullptr) {
        if (event.acceptedEffect != 0) {
            // The target reads the drop where its drag-overs were; the listeners, as they heard those, in the
            // window's coordinates.
            Event atTarget = event;
            // With a stored shift of 100 and 50, a drop at 125, 90 in the window reaches the
            // target as 25, 40.
            atTarget.x -= state.currentDropShift.x;
            atTarget.y -= state.currentDropShift.y;
            target->handleEvent(DragEvent::kDrop, &atTarget);
            tellListeners(DragEvent::kDrop, &event);
        }
        // The leave comes with or without a drop before it, so a target can rely on it as the end
        // of the drag.
        target->handleEvent(DragEvent::kLeave);
        tellListeners(DragEvent::kLeave, nullptr);
    }
    state.listeners.clear();
    state.currentAcceptedEffect = 0;
    state.currentDropShift = {};
    // A handler that began another drag over this window meanwhile: that one ends too.
    if (EventTarget* fresh = state.currentDropTarget) {
        state.currentDropTarget = nullptr;
        fresh->handleEvent(DragEvent::kLeave);
        tellListeners(DragEvent::kLeave, nullptr);
        state.listeners.clear();
    }
    // The target worked on its own copy of the event, so what it writes there does not change this
    // answer.
    return target != nullptr ? event.acceptedEffect : 0;
}

} // namespace OV::UIA::DETAIL
