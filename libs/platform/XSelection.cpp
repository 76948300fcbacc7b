#include "platform/XSelection.h"

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform::xselection {

namespace xselection_detail {

// A program that neither answers nor dies does not hold a paste for longer.
constexpr int kAnswerTimeoutMs = 5000;

xcb_atom_t intern(xcb_connection_t* connection, std::string_view name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr);
    if (reply == nullptr)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

xcb_window_t createHiddenWindow(xcb_connection_t* connection)
{
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    return window;
}

xcb_window_t selectionOwner(xcb_connection_t* connection, xcb_atom_t selection)
{
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (reply == nullptr)
        return XCB_WINDOW_NONE;
    const xcb_window_t owner = reply->owner;
    std::free(reply);
    return owner;
}

// Waits for the next event of the connection, at most the answer timeout.
xcb_generic_event_t* waitForEvent(xcb_connection_t* connection, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(connection))
            return event;
        if (xcb_connection_has_error(connection))
            return nullptr;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return nullptr;
        pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&descriptor, 1, static_cast<int>(left.count()));
    }
}

// A transfer in pieces to one requestor (ICCCM's INCR).
struct Transfer {
    std::vector<uint8_t> bytes;
    xcb_atom_t type = XCB_ATOM_NONE;
    size_t sent = 0;
};

} // namespace xselection_detail

using namespace xselection_detail;

class Server {
public:
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_atom_t selection = 0, targets = 0, multiple = 0, incr = 0, atomPair = 0, manager = 0, saveTargets = 0,
               timestamp = 0, property = 0;
    size_t pieceSize = 0;
    int wakeDescriptor = -1;

    std::mutex mutex;
    std::condition_variable managerDone;
    clipboard::Content content;
    // Atoms of the content's names, interned when it is set.
    std::unordered_map<xcb_atom_t, std::string> names;
    bool owned = false;
    bool managerAnswered = false;
    bool managerTook = false;
    std::unordered_map<uint64_t, Transfer> transfers;

    void run();
    void answer(const xcb_selection_request_event_t& request);
    bool giveTarget(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t target);
    void continueTransfer(xcb_window_t requestor, xcb_atom_t property);
};

void Server::run()
{
    pollfd descriptors[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {wakeDescriptor, POLLIN, 0}};
    while (!xcb_connection_has_error(connection)) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            switch (event->response_type & 0x7F) {
            case XCB_SELECTION_REQUEST:
                answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
                break;
            case XCB_SELECTION_CLEAR: {
                // A clear that arrives after this program took the clipboard
                // back is stale: the X server says who owns it now.
                std::lock_guard<std::mutex> guard(mutex);
                if (selectionOwner(connection, selection) != window) {
                    owned = false;
                    content.clear();
                    names.clear();
                }
                break;
            }
            case XCB_PROPERTY_NOTIFY: {
                const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (notify->state == XCB_PROPERTY_DELETE)
                    continueTransfer(notify->window, notify->atom);
                break;
            }
            case XCB_SELECTION_NOTIFY: {
                const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
                if (notify->target == saveTargets) {
                    std::lock_guard<std::mutex> guard(mutex);
                    managerAnswered = true;
                    managerTook = notify->property != XCB_ATOM_NONE;
                    managerDone.notify_all();
                }
                break;
            }
            default:
                break;
            }
            std::free(event);
        }
        xcb_flush(connection);
        ::poll(descriptors, 2, -1);
        uint64_t wakes = 0;
        if ((descriptors[1].revents & POLLIN) != 0)
            [[maybe_unused]] const ssize_t read = ::read(wakeDescriptor, &wakes, sizeof wakes);
    }
    // The display went away: the clipboard stays in the process.
    std::lock_guard<std::mutex> guard(mutex);
    owned = false;
    managerAnswered = true;
    managerDone.notify_all();
}

bool Server::giveTarget(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t target)
{
    std::lock_guard<std::mutex> guard(mutex);
    if (!owned)
        return false;
    if (target == targets) {
        std::vector<xcb_atom_t> list{targets, timestamp, saveTargets};
        for (const auto& [atom, name] : names)
            list.push_back(atom);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(list.size()), list.data());
        return true;
    }
    if (target == timestamp) {
        const uint32_t time = XCB_CURRENT_TIME;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1, &time);
        return true;
    }
    const auto name = names.find(target);
    if (name == names.end())
        return false;
    const auto found = content.find(name->second);
    if (found == content.end())
        return false;
    const std::vector<uint8_t>& bytes = found->second;
    if (bytes.size() <= pieceSize) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, target, 8,
                            static_cast<uint32_t>(bytes.size()), bytes.data());
        return true;
    }
    // Too large for one request: the requestor takes it in pieces, each after
    // it deleted the one before.
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, requestor, XCB_CW_EVENT_MASK, &events);
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, incr, 32, 1, &size);
    transfers[(uint64_t(requestor) << 32) | property] = Transfer{bytes, target, 0};
    return true;
}

void Server::continueTransfer(xcb_window_t requestor, xcb_atom_t property)
{
    std::lock_guard<std::mutex> guard(mutex);
    const auto found = transfers.find((uint64_t(requestor) << 32) | property);
    if (found == transfers.end())
        return;
    Transfer& transfer = found->second;
    const size_t piece = std::min(pieceSize, transfer.bytes.size() - transfer.sent);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, transfer.type, 8,
                        static_cast<uint32_t>(piece), transfer.bytes.data() + transfer.sent);
    transfer.sent += piece;
    // The empty piece ends the transfer.
    if (piece == 0) {
        const uint32_t none = 0;
        xcb_change_window_attributes(connection, requestor, XCB_CW_EVENT_MASK, &none);
        transfers.erase(found);
    }
}

void Server::answer(const xcb_selection_request_event_t& request)
{
    // Obsolete requestors name no property: the target serves as one.
    const xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
    bool given = false;
    if (request.selection == selection && request.target == multiple) {
        // Pairs of (target, property); a refused target's property becomes None.
        xcb_get_property_reply_t* pairs = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, request.requestor, property, atomPair, 0, 1024), nullptr);
        if (pairs != nullptr && pairs->format == 32) {
            auto* atoms = static_cast<xcb_atom_t*>(xcb_get_property_value(pairs));
            const int count = xcb_get_property_value_length(pairs) / 4;
            for (int i = 0; i + 1 < count; i += 2)
                if (!giveTarget(request.requestor, atoms[i + 1], atoms[i]))
                    atoms[i + 1] = XCB_ATOM_NONE;
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, atomPair, 32,
                                static_cast<uint32_t>(count), atoms);
            given = true;
        }
        std::free(pairs);
    } else if (request.selection == selection) {
        given = giveTarget(request.requestor, property, request.target);
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = given ? property : xcb_atom_t{XCB_ATOM_NONE};
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(connection);
}

Server* connect(std::string_view selectionName)
{
    static std::mutex connecting;
    static auto* servers = new std::map<std::string, Server*, std::less<>>;
    std::lock_guard<std::mutex> guard(connecting);
    const auto known = servers->find(selectionName);
    Server* server = known == servers->end() ? nullptr : known->second;
    if (server != nullptr && !xcb_connection_has_error(server->connection))
        return server;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return nullptr;
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    // The server of a display that went away stays reachable: its thread may
    // still be ending.
    static auto* ended = new std::vector<Server*>;
    if (server != nullptr)
        ended->push_back(server);
    auto* fresh = new Server;
    fresh->connection = connection;
    fresh->window = createHiddenWindow(connection);
    fresh->selection = intern(connection, selectionName);
    fresh->targets = intern(connection, "TARGETS");
    fresh->multiple = intern(connection, "MULTIPLE");
    fresh->incr = intern(connection, "INCR");
    fresh->atomPair = intern(connection, "ATOM_PAIR");
    fresh->manager = intern(connection, "CLIPBOARD_MANAGER");
    fresh->saveTargets = intern(connection, "SAVE_TARGETS");
    fresh->timestamp = intern(connection, "TIMESTAMP");
    fresh->property = intern(connection, "TESSARO_CLIPBOARD");
    // A quarter of the largest request leaves room for its header; pieces of
    // at most 256 KiB keep one large paste from holding the server long.
    fresh->pieceSize = std::min<size_t>(xcb_get_maximum_request_length(connection), size_t(1) << 18);
    fresh->wakeDescriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    xcb_flush(connection);
    std::thread([fresh] { fresh->run(); }).detach();
    (*servers)[std::string(selectionName)] = fresh;
    return fresh;
}

namespace xselection_detail {

void wake(Server& server)
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(server.wakeDescriptor, &one, sizeof one);
}

} // namespace xselection_detail

bool own(Server& server, clipboard::Content content)
{
    std::unordered_map<xcb_atom_t, std::string> names;
    for (const auto& [name, bytes] : content)
        names.emplace(intern(server.connection, name), name);
    {
        std::lock_guard<std::mutex> guard(server.mutex);
        // Taken again even when we seem to hold it: another program's take
        // may not have reached the thread yet.
        xcb_set_selection_owner(server.connection, server.window, server.selection, XCB_CURRENT_TIME);
        if (selectionOwner(server.connection, server.selection) != server.window)
            return false;
        server.owned = true;
        server.content = std::move(content);
        server.names = std::move(names);
    }
    wake(server);
    return true;
}

bool owns(Server& server)
{
    // Asked of the X server: another program's take may not have reached the
    // thread yet.
    const bool owner = selectionOwner(server.connection, server.selection) == server.window;
    std::lock_guard<std::mutex> guard(server.mutex);
    if (!owner && server.owned) {
        server.owned = false;
        server.content.clear();
        server.names.clear();
    }
    return server.owned;
}

bool read(Server& server, std::string_view format, std::vector<uint8_t>& out)
{
    std::lock_guard<std::mutex> guard(server.mutex);
    const auto found = server.content.find(format);
    if (found == server.content.end())
        return false;
    out = found->second;
    return true;
}

clipboard::Content content(Server& server)
{
    std::lock_guard<std::mutex> guard(server.mutex);
    return server.content;
}

bool fetch(std::string_view target, std::vector<uint8_t>& out, std::string_view selectionName)
{
    out.clear();
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return false;
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    bool fetched = false;
    if (!xcb_connection_has_error(connection)) {
        const xcb_atom_t selection = intern(connection, selectionName);
        const xcb_atom_t incr = intern(connection, "INCR");
        const xcb_atom_t property = intern(connection, "TESSARO_PASTE");
        const xcb_atom_t wanted = intern(connection, target);
        const xcb_window_t window = createHiddenWindow(connection);
        if (selectionOwner(connection, selection) != XCB_WINDOW_NONE) {
            xcb_convert_selection(connection, window, selection, wanted, property, XCB_CURRENT_TIME);
            xcb_flush(connection);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
            bool incremental = false;
            bool done = false;
            while (!done) {
                xcb_generic_event_t* event = waitForEvent(connection, deadline);
                if (event == nullptr)
                    break;
                const int kind = event->response_type & 0x7F;
                const bool notified = kind == XCB_SELECTION_NOTIFY && !incremental;
                const bool piece = kind == XCB_PROPERTY_NOTIFY && incremental &&
                                   reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == property &&
                                   reinterpret_cast<xcb_property_notify_event_t*>(event)->state == XCB_PROPERTY_NEW_VALUE;
                if (notified && reinterpret_cast<xcb_selection_notify_event_t*>(event)->property == XCB_ATOM_NONE)
                    done = true;
                else if (notified || piece) {
                    xcb_get_property_reply_t* reply = xcb_get_property_reply(
                        connection, xcb_get_property(connection, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
                        nullptr);
                    xcb_flush(connection);
                    if (reply == nullptr)
                        done = true;
                    else if (notified && reply->type == incr)
                        incremental = true;
                    else {
                        const auto* bytes = static_cast<const uint8_t*>(xcb_get_property_value(reply));
                        const int length = xcb_get_property_value_length(reply);
                        out.insert(out.end(), bytes, bytes + length);
                        // A whole answer, or the empty piece that ends the pieces.
                        if (!incremental || length == 0) {
                            fetched = true;
                            done = true;
                        }
                    }
                    std::free(reply);
                }
                std::free(event);
            }
        }
    }
    xcb_disconnect(connection);
    if (!fetched)
        out.clear();
    return fetched;
}

bool saveToManager(Server& server)
{
    if (selectionOwner(server.connection, server.manager) == XCB_WINDOW_NONE || !owns(server))
        return false;
    std::unique_lock<std::mutex> lock(server.mutex);
    server.managerAnswered = false;
    xcb_convert_selection(server.connection, server.window, server.manager, server.saveTargets, server.property,
                          XCB_CURRENT_TIME);
    xcb_flush(server.connection);
    wake(server);
    server.managerDone.wait_for(lock, std::chrono::milliseconds(kAnswerTimeoutMs), [&] { return server.managerAnswered; });
    return server.managerAnswered && server.managerTook;
}

} // namespace platform::xselection
