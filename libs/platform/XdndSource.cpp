// The sending side: the pointer and keyboard grabbed by our connection, the
// data served as the XdndSelection by a selection server of its own, the
// target found under the pointer by walking the window tree.

#include "platform/NativeWindowX11.h"
#include "platform/XSelection.h"
#include "platform/XdndConnection.h"

#include <algorithm>
#include <cstdlib>

namespace platform::xdnd {

namespace xdnd_source_detail {

constexpr uint32_t kVersion = 5;
constexpr uint16_t kButtonsMask = 0x100 | 0x200 | 0x400;
constexpr uint32_t kEscapeKeysym = 0xFF1B;
// Ticks a target has to answer a position or a drop before it counts as refusing.
constexpr int32_t kAnswerTicks = 250;

struct Aware {
    xcb_window_t window = XCB_WINDOW_NONE; // the one the messages name
    xcb_window_t sendTo = XCB_WINDOW_NONE; // its proxy, or itself
    uint32_t version = 0;
};

xcb_window_t windowProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t value = XCB_WINDOW_NONE;
    if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
        value = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

bool awareOf(detail::Connection& x, xcb_window_t window, Aware& aware)
{
    xcb_window_t proxy = windowProperty(x.connection, window, x.atoms.proxy);
    // A proxy left over from a program that crashed does not point at itself.
    if (proxy != XCB_WINDOW_NONE && windowProperty(x.connection, proxy, x.atoms.proxy) != proxy)
        proxy = XCB_WINDOW_NONE;
    const xcb_window_t asked = proxy != XCB_WINDOW_NONE ? proxy : window;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        x.connection, xcb_get_property(x.connection, 0, asked, x.atoms.aware, XCB_ATOM_ATOM, 0, 1), nullptr);
    bool found = false;
    if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) == 4) {
        const uint32_t version = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
        found = version >= 3;
        aware = {window, asked, std::min(version, kVersion)};
    }
    std::free(reply);
    return found;
}

// The topmost viewable child of `parent` that holds the point (parent's
// coordinates), with the point in its own.
xcb_window_t childAt(detail::Connection& x, xcb_window_t parent, int32_t& px, int32_t& py,
                     const std::vector<xcb_window_t>& skipped)
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x.connection, xcb_query_tree(x.connection, parent), nullptr);
    if (tree == nullptr)
        return XCB_WINDOW_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    xcb_window_t found = XCB_WINDOW_NONE;
    for (int i = xcb_query_tree_children_length(tree) - 1; i >= 0 && found == XCB_WINDOW_NONE; --i) {
        const xcb_window_t child = children[i];
        if (std::find(skipped.begin(), skipped.end(), child) != skipped.end())
            continue;
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            x.connection, xcb_get_window_attributes(x.connection, child), nullptr);
        const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!viewable)
            continue;
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(x.connection, xcb_get_geometry(x.connection, child), nullptr);
        if (geometry == nullptr)
            continue;
        const int32_t left = geometry->x;
        const int32_t top = geometry->y;
        const int32_t outer = 2 * geometry->border_width;
        if (px >= left && py >= top && px < left + geometry->width + outer && py < top + geometry->height + outer) {
            found = child;
            px -= left + geometry->border_width;
            py -= top + geometry->border_width;
        }
        std::free(geometry);
    }
    std::free(tree);
    return found;
}

// The XDND-aware window under the point, searched down from the topmost
// top-level window that holds it (a window manager's frame holds the client).
Aware awareAt(detail::Connection& x, int32_t rootX, int32_t rootY, const std::vector<xcb_window_t>& skipped)
{
    int32_t px = rootX;
    int32_t py = rootY;
    xcb_window_t window = childAt(x, x.root, px, py, skipped);
    for (int depth = 0; window != XCB_WINDOW_NONE && depth < 16; ++depth) {
        Aware aware;
        if (awareOf(x, window, aware))
            return aware;
        window = childAt(x, window, px, py, skipped);
    }
    return {};
}

std::vector<uint8_t> escapeKeycodes(xcb_connection_t* connection)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const uint8_t first = setup->min_keycode;
    const uint8_t count = uint8_t(setup->max_keycode - first + 1);
    std::vector<uint8_t> codes;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, first, count), nullptr);
    if (mapping == nullptr)
        return codes;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
    const int perCode = mapping->keysyms_per_keycode;
    for (int code = 0; code < count; ++code)
        for (int i = 0; i < perCode; ++i)
            if (symbols[code * perCode + i] == kEscapeKeysym)
                codes.push_back(uint8_t(first + code));
    std::free(mapping);
    return codes;
}

} // namespace xdnd_source_detail

using namespace xdnd_source_detail;

class DragSession {
public:
    DragSession(detail::Connection& x, DragRequest request) : x_(x), request_(std::move(request)) {}
    ~DragSession();

    bool begin();
    void handle(const detail::Message& message);
    void tick();

    // Finished, and our own window took the leave (or took too long).
    bool isDone() const { return finished_ && (awaitedLeaves_ == 0 || x_.leavesTaken >= awaitedLeaves_); }

    uint32_t result = kResultNone;

private:
    // Polls the pointer.
    void update(bool fromTick);
    void grab();
    // Each pointer event in turn, so that every window it crossed is told.
    void moveTo(int16_t rootX, int16_t rootY, uint16_t mask, bool fromTick);
    void sendPosition();
    // Leaves the target; ours are waited for (see finish).
    void leave();
    void release();
    void finish(uint32_t effect);
    uint32_t action() const;

    detail::Connection& x_;
    DragRequest request_;
    std::vector<xcb_atom_t> types_;
    std::vector<uint8_t> escapeCodes_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_window_t image_ = XCB_WINDOW_NONE;
    xcb_pixmap_t imagePixmap_ = XCB_NONE;
    Aware target_;
    int16_t rootX_ = 0;
    int16_t rootY_ = 0;
    uint32_t modifiers_ = 0;
    bool waitingStatus_ = false;
    bool positionPending_ = false; // moved while the answer was awaited
    int32_t waitTicks_ = 0;
    bool accepted_ = false;
    bool wantsUpdates_ = false;
    xcb_atom_t acceptedAction_ = XCB_ATOM_NONE;
    bool released_ = false;
    bool dropSent_ = false;
    bool finished_ = false;
    bool pointerGrabbed_ = false;
    bool keyboardGrabbed_ = false;
    SDL_Window* pressed_ = nullptr; // the window SDL saw the press in
    // The leave count of our own windows that ends the drag; 0: none awaited.
    uint64_t awaitedLeaves_ = 0;
};

namespace xdnd_source_detail {

DragSession* running = nullptr;

} // namespace xdnd_source_detail

bool DragSession::begin()
{
    xcb_connection_t* connection = x_.connection;
    xselection::Server* selection = xselection::connect("XdndSelection");
    if (selection == nullptr || !xselection::own(*selection, request_.content))
        return false;
    for (const auto& [name, bytes] : request_.content)
        types_.push_back(x_.intern(name));
    window_ = x_.createInputWindow(false, -1, -1, 1, 1, false);
    if (types_.size() > 3)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window_, x_.atoms.typeList, XCB_ATOM_ATOM, 32,
                            uint32_t(types_.size()), types_.data());
    uint16_t mask = 0;
    x_.queryPointer(rootX_, rootY_, mask);
    modifiers_ = detail::Connection::modifiersOf(mask);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // Our pixels are the 32-bit words of the 24- and 32-bit visuals; others show no image.
    const bool wordPixels = screen->root_depth == 24 || screen->root_depth == 32;
    if (wordPixels && !request_.image.empty() && request_.imageWidth > 0 && request_.imageHeight > 0) {
        const auto width = uint16_t(request_.imageWidth);
        const auto height = uint16_t(request_.imageHeight);
        // The picture is the window's background: the server repaints it itself.
        imagePixmap_ = xcb_generate_id(connection);
        xcb_create_pixmap(connection, screen->root_depth, imagePixmap_, screen->root, width, height);
        const xcb_gcontext_t gc = xcb_generate_id(connection);
        xcb_create_gc(connection, gc, imagePixmap_, 0, nullptr);
        for (uint16_t row = 0; row < height; ++row)
            xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, imagePixmap_, gc, width, 1, 0, int16_t(row), 0,
                          screen->root_depth, uint32_t(width) * 4,
                          reinterpret_cast<const uint8_t*>(request_.image.data() + size_t(row) * width));
        xcb_free_gc(connection, gc);
        image_ = x_.createInputWindow(true, int16_t(rootX_ - request_.hotX), int16_t(rootY_ - request_.hotY), width,
                                      height, true);
        xcb_change_window_attributes(connection, image_, XCB_CW_BACK_PIXMAP, &imagePixmap_);
        xcb_map_window(connection, image_);
    }
    // The press gave SDL the pointer; the drag's connection takes it over.
    pressed_ = request_.sourceWindow != nullptr ? SDL_GetWindowFromID(request_.sourceWindow->sdlWindowId())
                                                : SDL_GetMouseFocus();
    native_x11::releasePointer(pressed_);
    grab();
    escapeCodes_ = escapeKeycodes(connection);
    xcb_flush(connection);
    update(false);
    return true;
}

DragSession::~DragSession()
{
    xcb_connection_t* connection = x_.connection;
    xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    int16_t rootX = 0;
    int16_t rootY = 0;
    uint16_t mask = 0;
    if (pressed_ != nullptr && x_.queryPointer(rootX, rootY, mask)) {
        // X's button masks 0x100, 0x200, 0x400 are SDL's left, middle, right.
        uint32_t up = SDL_GetMouseState(nullptr, nullptr);
        for (unsigned int button = 1; button <= 3; ++button)
            if ((mask & (0x80u << button)) != 0)
                up &= ~uint32_t(SDL_BUTTON(button));
        native_x11::sendButtonReleases(pressed_, up);
        // Taken in now: the window may go before the next turn of the loop.
        SDL_PumpEvents();
    }
    xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    if (image_ != XCB_WINDOW_NONE)
        xcb_destroy_window(connection, image_);
    if (imagePixmap_ != XCB_NONE)
        xcb_free_pixmap(connection, imagePixmap_);
    if (window_ != XCB_WINDOW_NONE)
        xcb_destroy_window(connection, window_);
    xcb_flush(connection);
}

uint32_t DragSession::action() const
{
    const uint32_t effect = request_.effectFor ? request_.effectFor(modifiers_) : request_.allowedEffects;
    return x_.actionOf(effect & request_.allowedEffects);
}

void DragSession::sendPosition()
{
    const uint32_t point = (uint32_t(uint16_t(rootX_)) << 16) | uint16_t(rootY_);
    x_.sendClient(target_.sendTo, target_.window, x_.atoms.position,
                  {window_, 0, point, XCB_CURRENT_TIME, action()});
    waitingStatus_ = true;
    positionPending_ = false;
    waitTicks_ = 0;
}

void DragSession::leave()
{
    x_.sendClient(target_.sendTo, target_.window, x_.atoms.leave, {window_, 0, 0, 0, 0});
    if (detail::isOwnProxy(target_.sendTo))
        awaitedLeaves_ = x_.leavesTaken + 1;
}

void DragSession::grab()
{
    xcb_connection_t* connection = x_.connection;
    if (!pointerGrabbed_) {
        const uint16_t events =
            XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE;
        xcb_grab_pointer_reply_t* reply = xcb_grab_pointer_reply(
            connection,
            xcb_grab_pointer(connection, 0, x_.root, events, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                             XCB_NONE, XCB_CURRENT_TIME),
            nullptr);
        pointerGrabbed_ = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
    }
    if (!keyboardGrabbed_) {
        xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
            connection,
            xcb_grab_keyboard(connection, 0, x_.root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        keyboardGrabbed_ = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
    }
}

void DragSession::update(bool fromTick)
{
    // Another program's grab may have ended since; until then the ticks poll.
    if (!finished_ && (!pointerGrabbed_ || !keyboardGrabbed_))
        grab();
    int16_t rootX = 0;
    int16_t rootY = 0;
    uint16_t mask = 0;
    if (!finished_ && x_.queryPointer(rootX, rootY, mask))
        moveTo(rootX, rootY, mask, fromTick);
}

void DragSession::moveTo(int16_t rootX, int16_t rootY, uint16_t mask, bool fromTick)
{
    if (finished_ || dropSent_ || released_)
        return;
    const uint32_t modifiers = detail::Connection::modifiersOf(mask);
    const bool changed = rootX != rootX_ || rootY != rootY_ || modifiers != modifiers_;
    rootX_ = rootX;
    rootY_ = rootY;
    modifiers_ = modifiers;
    // A drag that starts late (the program busy) may find the button already
    // up where the user let go: the window there is still told of the drag and
    // asked, so that the drop lands where it was let go.
    const bool up = (mask & kButtonsMask) == 0;
    if (image_ != XCB_WINDOW_NONE && changed && !up) {
        const int32_t place[] = {rootX - request_.hotX, rootY - request_.hotY};
        xcb_configure_window(x_.connection, image_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                             reinterpret_cast<const uint32_t*>(place));
    }
    const Aware now = awareAt(x_, rootX, rootY, {image_, window_});
    if (now.window != target_.window) {
        if (target_.window != XCB_WINDOW_NONE)
            x_.sendClient(target_.sendTo, target_.window, x_.atoms.leave, {window_, 0, 0, 0, 0});
        target_ = now;
        waitingStatus_ = false;
        accepted_ = false;
        wantsUpdates_ = false;
        acceptedAction_ = XCB_ATOM_NONE;
        if (target_.window != XCB_WINDOW_NONE) {
            const uint32_t more = types_.size() > 3 ? 1u : 0u;
            uint32_t data[5] = {window_, (target_.version << 24) | more, 0, 0, 0};
            for (size_t i = 0; i < 3 && i < types_.size(); ++i)
                data[2 + i] = types_[i];
            x_.sendClient(target_.sendTo, target_.window, x_.atoms.enter, data);
            sendPosition();
        }
    } else if (target_.window != XCB_WINDOW_NONE && (!fromTick || changed || wantsUpdates_)) {
        if (waitingStatus_)
            positionPending_ = true;
        else
            sendPosition();
    }
    if (up) {
        released_ = true;
        release();
    }
    xcb_flush(x_.connection);
}

void DragSession::release()
{
    // The answer to the last position decides.
    if (waitingStatus_)
        return;
    if (target_.window == XCB_WINDOW_NONE) {
        finish(kResultNone);
        return;
    }
    if (!accepted_) {
        leave();
        finish(kResultNone);
        return;
    }
    x_.sendClient(target_.sendTo, target_.window, x_.atoms.drop, {window_, 0, XCB_CURRENT_TIME, 0, 0});
    dropSent_ = true;
    waitTicks_ = 0;
}

void DragSession::finish(uint32_t effect)
{
    // Our own window hears the leave before the drag's end is told, as when
    // the system's loop calls the window itself.
    result = effect == 0 ? kResultNone : effect;
    finished_ = true;
    waitTicks_ = 0;
}

void DragSession::handle(const detail::Message& message)
{
    if (finished_)
        return;
    if (message.kind == detail::Message::Kind::kKey) {
        // Once dropped, the target's answer decides.
        if (dropSent_)
            return;
        // Other keys change the modifiers, and with them the effect.
        if (!message.pressed ||
            std::find(escapeCodes_.begin(), escapeCodes_.end(), message.keycode) == escapeCodes_.end()) {
            update(false);
            return;
        }
        if (target_.window != XCB_WINDOW_NONE)
            leave();
        finish(kResultCancelled);
        return;
    }
    if (message.kind == detail::Message::Kind::kPointer) {
        moveTo(message.rootX, message.rootY, message.buttons, false);
        return;
    }
    const uint32_t* data = message.client.data.data32;
    if (target_.window == XCB_WINDOW_NONE || data[0] != target_.window)
        return;
    if (message.client.type == x_.atoms.status && !dropSent_) {
        waitingStatus_ = false;
        accepted_ = (data[1] & 1) != 0;
        wantsUpdates_ = (data[1] & 2) != 0;
        acceptedAction_ = accepted_ ? data[4] : xcb_atom_t{XCB_ATOM_NONE};
        // The last position is asked first: its answer decides the drop.
        if (positionPending_)
            sendPosition();
        else if (released_)
            release();
        xcb_flush(x_.connection);
        return;
    }
    if (message.client.type == x_.atoms.finished && dropSent_) {
        const bool success = (data[1] & 1) != 0;
        // Before version 5 the answer names no action: the accepted one stands.
        const xcb_atom_t performed = target_.version >= 5 ? data[2] : acceptedAction_;
        finish(success ? x_.effectOf(performed) : kResultNone);
    }
}

void DragSession::tick()
{
    if (finished_) {
        if (awaitedLeaves_ != 0 && ++waitTicks_ > kAnswerTicks)
            awaitedLeaves_ = 0;
        return;
    }
    if (dropSent_ || waitingStatus_) {
        if (++waitTicks_ <= kAnswerTicks)
            return;
        // The target does not answer: it took nothing.
        if (dropSent_) {
            finish(kResultNone);
            return;
        }
        waitingStatus_ = false;
        accepted_ = false;
        if (released_) {
            release();
            return;
        }
    }
    update(true);
}

DragSessionHandle beginDrag(DragRequest request)
{
    detail::Connection* x = detail::Connection::get();
    if (x == nullptr || running != nullptr)
        return nullptr;
    auto* session = new DragSession(*x, std::move(request));
    running = session;
    x->onSourceMessage = [](const detail::Message& message) {
        if (running != nullptr)
            running->handle(message);
    };
    if (!session->begin()) {
        end(session);
        return nullptr;
    }
    return DragSessionHandle(session);
}

void end(DragSession* session)
{
    if (session == nullptr)
        return;
    if (running == session)
        running = nullptr;
    delete session;
}

void tick(DragSession& session)
{
    session.tick();
}

bool finished(const DragSession& session)
{
    return session.isDone();
}

uint32_t result(const DragSession& session)
{
    return session.result;
}

} // namespace platform::xdnd
