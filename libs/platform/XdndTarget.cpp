// The receiving side: a proxy window of our connection stands for each X
// window that takes drops, so that the messages reach our thread and not
// SDL's handler (which only knows whole-file drops).

#include "platform/XdndConnection.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace platform::xdnd {

// Lets several drop targets share one X window: the first target registered on it creates a proxy
// window, and the last one destroyed removes it. Messages are looked up by the X window they name,
// then drive a single visit from enter through positions to a leave or drop. Each position picks
// the target under the pointer, asks its listener and answers the source with a status; a drop is
// answered with a finished message. Listeners may re-enter the event loop, so the shared visit can
// change during their calls.
class DropTarget {
public:
    NativeWindow* window = nullptr;
    DropTargetListener* listener = nullptr;
    // Kept per target so that the window's union can be rebuilt when another target on it goes.
    std::vector<std::string> wanted;
};

namespace xdnd_target_detail {

constexpr uint32_t kVersion = 5;

struct Proxy {
    xcb_window_t proxy = XCB_WINDOW_NONE;
    std::vector<DropTarget*> targets;
};

// The drag now over one of our windows.
struct Visit {
    xcb_window_t source = XCB_WINDOW_NONE;
    xcb_window_t window = XCB_WINDOW_NONE;
    // Filled at the enter; its effects are set anew by each position.
    Offer offer;
    // Null between targets, and after the target under the pointer was destroyed.
    DropTarget* over = nullptr;
    int16_t rootX = 0;
    int16_t rootY = 0;
};

struct Registry {
    // Keyed by the X window that takes the drops, not by its proxy.
    std::map<xcb_window_t, Proxy> proxies;
    Visit visit;
};

Registry& registry()
{
    // Never deleted, so targets destroyed during program exit still find it.
    static auto* table = new Registry;
    return *table;
}

// Children first: they lie on their top-level window.
DropTarget* targetAt(const Proxy& proxy, int16_t rootX, int16_t rootY)
{
    // The fallback when no child holds the point; the point is not tested against the top-level
    // window itself.
    DropTarget* top = nullptr;
    for (DropTarget* target : proxy.targets) {
        if (!target->window->exists())
            continue;
        if (!target->window->isChild()) {
            top = target;
            continue;
        }
        const OV::GP::Point point = target->window->screenToClient({rootX, rootY});
        const OV::GP::Rect rect = target->window->getRect(true);
        // The right and bottom edges are outside: a child 200 wide takes x from 0 to 199.
        if (point.x >= 0 && point.y >= 0 && point.x < rect.right - rect.left && point.y < rect.bottom - rect.top)
            return target;
    }
    return top;
}

void leaveVisit(Registry& table)
{
    // The visit is cleared before the listener is called, so a re-entrant call finds no drag here
    // and cannot send a second leave.
    DropTarget* over = table.visit.over;
    table.visit = Visit{};
    if (over != nullptr)
        over->listener->onDragLeave();
}

void handle(detail::Connection& x, const detail::Message& message)
{
    Registry& table = registry();
    const xcb_client_message_event_t& client = message.client;
    const uint32_t* data = client.data.data32;
    const auto proxy = table.proxies.find(client.window);
    if (proxy == table.proxies.end())
        return;
    Visit& visit = table.visit;
    if (client.type == x.atoms.enter) {
        // A source that never sent its leave is closed first, so its listener still hears the end.
        if (visit.source != XCB_WINDOW_NONE)
            leaveVisit(table);
        visit.source = data[0];
        visit.window = client.window;
        visit.offer = message.offer;
        return;
    }
    // Only the source and window of the current enter are heard; late messages of an ended visit
    // stop here.
    if (visit.source != data[0] || visit.window != client.window)
        return;
    if (client.type == x.atoms.position) {
        // The casts restore the sign: 0xFFF60014 gives x = -10 and y = 20.
        visit.rootX = int16_t(data[2] >> 16);
        visit.rootY = int16_t(data[2] & 0xFFFF);
        visit.offer.effects = x.effectOf(data[4]);
        DropTarget* target = targetAt(proxy->second, visit.rootX, visit.rootY);
        // The old target hears its leave before the new one hears of the drag.
        if (visit.over != nullptr && visit.over != target)
            visit.over->listener->onDragLeave();
        visit.over = target;
        uint32_t accepted = 0;
        if (target != nullptr) {
            const OV::GP::Point point = target->window->screenToClient({visit.rootX, visit.rootY});
            accepted = target->listener->onDragOver(visit.offer, point.x, point.y, message.modifiers);
        }
        // A listener re-entered the loop and the drag moved on meanwhile.
        if (table.visit.source != data[0])
            return;
        const uint32_t effect = accepted & ~kWantsUpdates;
        // Bit 0 accepts, bit 1 asks for positions even while the pointer rests. A listener
        // returning only kWantsUpdates gives 2: refused for now, but asked again.
        const uint32_t flags = (effect != 0 ? 1u : 0u) | ((accepted & kWantsUpdates) != 0 ? 2u : 0u);
        x.sendClient(data[0], client.window, x.atoms.status, {client.window, flags, 0, 0, x.actionOf(effect)});
        return;
    }
    if (client.type == x.atoms.leave) {
        leaveVisit(table);
        // Counted after the listener has heard it: a drag of our own that left this window is done
        // only once this count is reached.
        ++x.leavesTaken;
        return;
    }
    if (client.type == x.atoms.drop) {
        DropTarget* target = visit.over;
        // Everything the answer needs is taken out before the visit is cleared, since onDrop may
        // run the loop and let a new drag enter.
        const Offer offer = std::move(visit.offer);
        const int16_t rootX = visit.rootX;
        const int16_t rootY = visit.rootY;
        const xcb_window_t window = visit.window;
        table.visit = Visit{};
        uint32_t effect = 0;
        if (target != nullptr) {
            const OV::GP::Point point = target->window->screenToClient({rootX, rootY});
            effect = target->listener->onDrop(offer, point.x, point.y, message.modifiers) & ~kWantsUpdates;
        }
        // Sent even without a target, with flag 0, as the source waits for this answer.
        x.sendClient(data[0], window, x.atoms.finished, {window, effect != 0 ? 1u : 0u, x.actionOf(effect), 0, 0});
    }
}

// The union without duplicates, in order of first appearance: {a, b} and {b, c} give {a, b, c}.
std::vector<std::string> wantedOf(const Proxy& proxy)
{
    std::vector<std::string> all;
    for (const DropTarget* target : proxy.targets)
        for (const std::string& type : target->wanted)
            if (std::find(all.begin(), all.end(), type) == all.end())
                all.push_back(type);
    return all;
}

} // namespace xdnd_target_detail

using namespace xdnd_target_detail;

// Compares the proxies, not the map's keys, because a source sends its messages to the proxy.
bool detail::isOwnProxy(xcb_window_t window)
{
    for (const auto& [xWindow, proxy] : registry().proxies)
        if (proxy.proxy == window)
            return true;
    return false;
}

// The window and listener are kept as plain pointers, so both must outlive the returned handle.
// Null without a display or an X window.
DropTargetHandle acceptDrops(NativeWindow& window, DropTargetListener& listener, std::vector<std::string> wantedTypes)
{
    detail::Connection* x = detail::Connection::get();
    const auto xWindow = xcb_window_t(window.xWindow());
    if (x == nullptr || xWindow == XCB_WINDOW_NONE)
        return nullptr;
    // SDL would take the drops itself and answer for the window.
    for (const uint32_t type : {SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE})
        SDL_EventState(type, SDL_DISABLE);
    if (!x->onTargetMessage)
        x->onTargetMessage = [x](const detail::Message& message) { handle(*x, message); };
    Registry& table = registry();
    Proxy& proxy = table.proxies[xWindow];
    if (proxy.proxy == XCB_WINDOW_NONE) {
        proxy.proxy = x->createInputWindow(false, -1, -1, 1, 1, false);
        const uint32_t version = kVersion;
        // Both windows carry both properties: the proxy must name itself to be believed, and the
        // version is read from it.
        for (const xcb_window_t on : {proxy.proxy, xWindow}) {
            xcb_change_property(x->connection, XCB_PROP_MODE_REPLACE, on, x->atoms.aware, XCB_ATOM_ATOM, 32, 1, &version);
            xcb_change_property(x->connection, XCB_PROP_MODE_REPLACE, on, x->atoms.proxy, XCB_ATOM_WINDOW, 32, 1,
                                &proxy.proxy);
        }
        xcb_flush(x->connection);
    }
    auto* target = new DropTarget{&window, &listener, std::move(wantedTypes)};
    proxy.targets.push_back(target);
    x->setWantedTypes(xWindow, wantedOf(proxy));
    return DropTargetHandle(target);
}

void destroy(DropTarget* target)
{
    if (target == nullptr)
        return;
    Registry& table = registry();
    // The listener gets no onDragLeave here; a later position may choose another target.
    if (table.visit.over == target)
        table.visit.over = nullptr;
    detail::Connection* x = detail::Connection::get();
    for (auto entry = table.proxies.begin(); entry != table.proxies.end(); ++entry) {
        std::vector<DropTarget*>& targets = entry->second.targets;
        const auto found = std::find(targets.begin(), targets.end(), target);
        if (found == targets.end())
            continue;
        targets.erase(found);
        if (x != nullptr && targets.empty()) {
            // The X window may be gone already; its error is read and dropped by the thread.
            xcb_delete_property(x->connection, entry->first, x->atoms.aware);
            xcb_delete_property(x->connection, entry->first, x->atoms.proxy);
            xcb_destroy_window(x->connection, entry->second.proxy);
            xcb_flush(x->connection);
            x->forgetWantedTypes(entry->first);
            if (table.visit.window == entry->first)
                table.visit = Visit{};
            // Invalidates both the iterator and the targets reference, so the loop must end right
            // after.
            table.proxies.erase(entry);
        } else if (x != nullptr) {
            x->setWantedTypes(entry->first, wantedOf(entry->second));
        }
        break;
    }
    delete target;
}

} // namespace platform::xdnd
