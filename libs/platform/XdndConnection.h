#pragma once
// The drags' own X connection: its atoms, the thread that reads it and the
// queue that hands what it read to the UI thread. Shared by the target and
// source sides.

#include "platform/Xdnd.h"

#include <xcb/xcb.h>

#include <deque>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

namespace platform::xdnd::detail {

struct Atoms {
    xcb_atom_t aware, proxy, enter, position, status, leave, drop, finished, selection, typeList;
    xcb_atom_t actionCopy, actionMove, actionLink;
};

// One message read by the thread, for the UI thread.
struct Message {
    enum class Kind { kClient, kPointer, kKey };
    Kind kind = Kind::kClient;
    xcb_client_message_event_t client{};
    // Enter: the source's types and the wanted blocks it gave.
    Offer offer;
    // Position: the modifiers held.
    uint32_t modifiers = 0;
    uint8_t keycode = 0;
    bool pressed = false;
    // Pointer: where it went and the buttons (X's masks) held after the event.
    int16_t rootX = 0;
    int16_t rootY = 0;
    uint16_t buttons = 0;
};

class Connection {
public:
    // Null without a display. Lives until the program ends.
    static Connection* get();

    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    Atoms atoms{};

    xcb_atom_t intern(std::string_view name) const;
    std::string atomName(xcb_atom_t atom) const;
    xcb_window_t createInputWindow(bool overrideRedirect, int16_t x, int16_t y, uint16_t width, uint16_t height,
                                   bool inputOutput);
    void sendClient(xcb_window_t to, xcb_window_t window, xcb_atom_t type, const uint32_t (&data)[5]);
    // The modifiers (our bits) and buttons (X's mask) held, and the pointer on the screen.
    bool queryPointer(int16_t& x, int16_t& y, uint16_t& mask) const;
    static uint32_t modifiersOf(uint16_t mask);

    uint32_t effectOf(xcb_atom_t action) const;
    xcb_atom_t actionOf(uint32_t effect) const;

    // What an enter to the proxy window fetches; set on the UI thread.
    void setWantedTypes(xcb_window_t proxy, std::vector<std::string> types);
    void forgetWantedTypes(xcb_window_t proxy);

    // The UI thread's handlers of the messages, one per side.
    std::function<void(const Message&)> onTargetMessage;
    std::function<void(const Message&)> onSourceMessage;
    void deliverQueued();

    uint32_t queueEventType = 0;
    // Leaves our own windows took (UI thread): a drag that left one of them
    // ends once its leave was taken, as the drop ends with its answer.
    uint64_t leavesTaken = 0;

private:
    void run();
    void post(Message message);
    void readEnter(Message& message);

    std::mutex mutex_;
    std::deque<Message> queue_;
    std::map<xcb_window_t, std::vector<std::string>> wanted_;
};

// Whether the window is the proxy of one of our own windows (UI thread).
bool isOwnProxy(xcb_window_t window);

} // namespace platform::xdnd::detail
