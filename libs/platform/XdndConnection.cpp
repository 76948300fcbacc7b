/*
 * Keeps one process-wide X connection for drag and drop and moves its events from a dedicated
 * thread to the UI thread. The thread waits for X events, turns each one it handles into a
 * Message, puts it on a locked queue and pushes an SDL event as a wake-up. On that event the UI
 * thread drains the queue and passes messages to the target or the source handler. Slow work, such
 * as reading an entering drag's types and blocks, happens on the thread before queueing. Atoms and
 * root are set before the thread starts and read without the lock, while the queue and the wanted
 * types share one mutex.
 */
#include "platform/XdndConnection.h"

#include "platform/XSelection.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace platform::xdnd {

namespace detail {

namespace xdnd_connection_detail {

// Bits of the X core protocol's key and button state.
constexpr uint16_t kShiftMask = 1;
constexpr uint16_t kControlMask = 4;
constexpr uint16_t kMod1Mask = 8;

// Set once the connection exists: before, no event of ours is queued.
std::atomic<uint32_t> routedType{0};

} // namespace xdnd_connection_detail

// Connects on first use and returns the same object afterwards. A failed attempt is not
// remembered, so the next call tries again; a connection that breaks later yields null from then
// on, with no reconnect. The object is never deleted, because the detached thread keeps using it.
Connection* Connection::get()
{
    static std::mutex connecting;
    static Connection* connection = nullptr;
    std::lock_guard<std::mutex> guard(connecting);
    if (connection != nullptr)
        return xcb_connection_has_error(connection->connection) ? nullptr : connection;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return nullptr;
    // SDL returns this all-ones value when no event types are left; without a type the queue could
    // not wake the UI thread.
    const uint32_t type = SDL_RegisterEvents(1);
    if (type == uint32_t(-1))
        return nullptr;
    xcb_connection_t* x = xcb_connect(display, nullptr);
    // xcb_connect reports failure through an error state, not a null pointer, and even a failed
    // connection has to be disconnected to free it.
    if (xcb_connection_has_error(x)) {
        xcb_disconnect(x);
        return nullptr;
    }
    auto* fresh = new Connection;
    fresh->connection = x;
    fresh->queueEventType = type;
    xdnd_connection_detail::routedType.store(type);
    fresh->root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    Atoms& atoms = fresh->atoms;
    atoms.aware = fresh->intern("XdndAware");
    atoms.proxy = fresh->intern("XdndProxy");
    atoms.enter = fresh->intern("XdndEnter");
    atoms.position = fresh->intern("XdndPosition");
    atoms.status = fresh->intern("XdndStatus");
    atoms.leave = fresh->intern("XdndLeave");
    atoms.drop = fresh->intern("XdndDrop");
    atoms.finished = fresh->intern("XdndFinished");
    atoms.selection = fresh->intern("XdndSelection");
    atoms.typeList = fresh->intern("XdndTypeList");
    atoms.actionCopy = fresh->intern("XdndActionCopy");
    atoms.actionMove = fresh->intern("XdndActionMove");
    atoms.actionLink = fresh->intern("XdndActionLink");
    // Started last: run() reads the atoms and posts with queueEventType, both without a lock, so
    // they must be complete by now.
    std::thread([fresh] { fresh->run(); }).detach();
    connection = fresh;
    return connection;
}

// Blocks for a server round trip. The 0 argument has the server create the atom when it does not
// exist yet; XCB_ATOM_NONE therefore means that the request failed.
xcb_atom_t Connection::intern(std::string_view name) const
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr);
    if (reply == nullptr)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

std::string Connection::atomName(xcb_atom_t atom) const
{
    xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr);
    if (reply == nullptr)
        return {};
    // The name in the reply is not zero-terminated, so its length must be passed.
    std::string name(xcb_get_atom_name_name(reply), size_t(xcb_get_atom_name_name_length(reply)));
    std::free(reply);
    return name;
}

// Only queues the creation: the window is neither mapped nor flushed here. An input-only window
// takes events but draws nothing, and X demands depth and border width 0 for it, which both
// classes are given here.
xcb_window_t Connection::createInputWindow(bool overrideRedirect, int16_t x, int16_t y, uint16_t width,
                                           uint16_t height, bool inputOutput)
{
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t values[] = {overrideRedirect ? 1u : 0u};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, x, y, width, height, 0,
                      inputOutput ? XCB_WINDOW_CLASS_INPUT_OUTPUT : XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual,
                      XCB_CW_OVERRIDE_REDIRECT, values);
    return window;
}

// `to` receives the event while `window` is the one named inside it, so the two may differ when a
// proxy is involved. With an empty event mask X delivers to the client that created `to`. The
// flush matters because xcb otherwise keeps the request in its buffer.
void Connection::sendClient(xcb_window_t to, xcb_window_t window, xcb_atom_t type, const uint32_t (&data)[5])
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::memcpy(message.data.data32, data, sizeof data);
    xcb_send_event(connection, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

// Position is relative to the root window. On failure the outputs keep their old values, so
// callers initialise them first.
bool Connection::queryPointer(int16_t& x, int16_t& y, uint16_t& mask) const
{
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
    if (reply == nullptr)
        return false;
    x = reply->root_x;
    y = reply->root_y;
    mask = reply->mask;
    std::free(reply);
    return true;
}

// Other bits, such as locks and mouse buttons, are dropped. Example: mask 5 is Shift (1) plus
// Control (4) and gives 0x30000000.
uint32_t Connection::modifiersOf(uint16_t mask)
{
    using namespace xdnd_connection_detail;
    return ((mask & kShiftMask) != 0 ? 0x10000000u : 0u) | ((mask & kControlMask) != 0 ? 0x20000000u : 0u) |
           ((mask & kMod1Mask) != 0 ? 0x40000000u : 0u);
}

uint32_t Connection::effectOf(xcb_atom_t action) const
{
    if (action == atoms.actionMove)
        return kEffectMove;
    if (action == atoms.actionLink)
        return kEffectLink;
    // Ask and the private actions of other programs are taken as a copy.
    return action == XCB_ATOM_NONE ? 0 : kEffectCopy;
}

// A message names a single action, so with several bits set move wins over link and link over
// copy: 3 (copy and move) gives the move action. Unrelated bits such as kWantsUpdates are ignored.
xcb_atom_t Connection::actionOf(uint32_t effect) const
{
    if ((effect & kEffectMove) != 0)
        return atoms.actionMove;
    if ((effect & kEffectLink) != 0)
        return atoms.actionLink;
    return (effect & kEffectCopy) != 0 ? atoms.actionCopy : xcb_atom_t{XCB_ATOM_NONE};
}

void Connection::setWantedTypes(xcb_window_t proxy, std::vector<std::string> types)
{
    // The UI thread's writes meet readEnter's lookup on the connection's thread, hence the lock.
    std::lock_guard<std::mutex> guard(mutex_);
    wanted_[proxy] = std::move(types);
}

void Connection::forgetWantedTypes(xcb_window_t proxy)
{
    std::lock_guard<std::mutex> guard(mutex_);
    wanted_.erase(proxy);
}

void Connection::readEnter(Message& message)
{
    const uint32_t* data = message.client.data.data32;
    const xcb_window_t source = data[0];
    std::vector<xcb_atom_t> types;
    // Bit 0 says that the full type list is in a property on the source window; otherwise the
    // message itself holds up to three types in slots 2 to 4.
    if ((data[1] & 1) != 0) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, source, atoms.typeList, XCB_ATOM_ATOM, 0, 1024), nullptr);
        // A missing property has format 0 and leaves the list empty. The length is in bytes: 20
        // bytes are 5 atoms. The request reads at most 1024 of them.
        if (reply != nullptr && reply->format == 32) {
            const auto* list = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            types.assign(list, list + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    } else {
        for (int i = 2; i < 5; ++i)
            if (data[i] != XCB_ATOM_NONE)
                types.push_back(data[i]);
    }
    std::vector<std::string> wanted;
    {
        // Copied so that the lock is not held during the fetches below, which would block the UI
        // thread whenever it needs the queue.
        std::lock_guard<std::mutex> guard(mutex_);
        const auto found = wanted_.find(message.client.window);
        if (found != wanted_.end())
            wanted = found->second;
    }
    for (const xcb_atom_t type : types) {
        std::string name = atomName(type);
        // Fetched here, off the UI thread: a source that is slow to answer
        // holds no window. Our own drags are answered by the selection's thread.
        if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) {
            std::vector<uint8_t> bytes;
            if (xselection::fetch(name, bytes, "XdndSelection"))
                message.offer.blocks[name] = std::move(bytes);
        }
        // A type whose fetch failed is still listed, just without a block. The move comes last
        // because the name is the key above.
        message.offer.types.push_back(std::move(name));
    }
}

void Connection::run()
{
    // Returns null once the connection fails, which ends the loop and the thread.
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        Message message;
        bool post = true;
        // The top bit marks events sent by other clients with SendEvent, as drag messages are;
        // without the mask they would match no case.
        switch (event->response_type & 0x7F) {
        case XCB_CLIENT_MESSAGE: {
            message.client = *reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message.client.type == atoms.enter) {
                readEnter(message);
            } else if (message.client.type == atoms.position || message.client.type == atoms.drop) {
                int16_t x = 0;
                int16_t y = 0;
                uint16_t mask = 0;
                // The client message carries no modifier state, so it is asked for here, at the
                // cost of a round trip on this thread.
                if (queryPointer(x, y, mask))
                    message.modifiers = modifiersOf(mask);
            }
            break;
        }
        case XCB_MOTION_NOTIFY:
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            // The three share their layout; a button event's state is from before it.
            const auto* pointer = reinterpret_cast<xcb_button_press_event_t*>(event);
            // Button n has state bit 0x80 << n: button 1 is 0x100, button 5 is 0x1000. Higher
            // buttons have no state bit and give 0. Pressing button 1 from state 0 thus reports
            // 0x100, and releasing it from 0x100 reports 0.
            const auto button = uint16_t(pointer->detail >= 1 && pointer->detail <= 5 ? 0x80u << pointer->detail : 0u);
            const int kind = event->response_type & 0x7F;
            message.kind = Message::Kind::kPointer;
            message.rootX = pointer->root_x;
            message.rootY = pointer->root_y;
            message.buttons = kind == XCB_BUTTON_PRESS     ? uint16_t(pointer->state | button)
                              : kind == XCB_BUTTON_RELEASE ? uint16_t(pointer->state & ~button)
                                                           : pointer->state;
            break;
        }
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
            message.kind = Message::Kind::kKey;
            message.pressed = (event->response_type & 0x7F) == XCB_KEY_PRESS;
            message.keycode = reinterpret_cast<xcb_key_press_event_t*>(event)->detail;
            break;
        default:
            post = false;
            break;
        }
        std::free(event);
        if (post)
            this->post(std::move(message));
    }
}

void Connection::post(Message message)
{
    {
        // Queued before the event is pushed, so the message is there when the UI thread wakes. The
        // event carries no data.
        std::lock_guard<std::mutex> guard(mutex_);
        queue_.push_back(std::move(message));
    }
    SDL_Event event{};
    event.type = queueEventType;
    SDL_PushEvent(&event);
}

void Connection::deliverQueued()
{
    // One wake-up drains everything, so later events may find the queue empty.
    for (;;) {
        Message message;
        {
            // Released before the handler runs, so a handler can call setWantedTypes without
            // deadlock.
            std::lock_guard<std::mutex> guard(mutex_);
            if (queue_.empty())
                return;
            message = std::move(queue_.front());
            queue_.pop_front();
        }
        // Status and finished are a target's answers to our own drag, so they go to the source
        // side with pointer and key messages. A message without a handler is dropped.
        if (message.kind == Message::Kind::kClient && message.client.type != atoms.status &&
            message.client.type != atoms.finished) {
            if (onTargetMessage)
                onTargetMessage(message);
        } else if (onSourceMessage) {
            onSourceMessage(message);
        }
    }
}

} // namespace detail

namespace xdnd_routing {

// Does not connect, unlike deliverQueued. SDL's registered types are never 0, so before the
// connection exists no event matches.
uint32_t queueEventType()
{
    return detail::xdnd_connection_detail::routedType.load();
}

void deliverQueued()
{
    if (detail::Connection* connection = detail::Connection::get())
        connection->deliverQueued();
}

} // namespace xdnd_routing

} // namespace platform::xdnd
