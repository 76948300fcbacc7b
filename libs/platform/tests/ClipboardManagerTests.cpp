// Handing the clipboard to a clipboard manager at exit: a small manager of
// the test's own asks for every target, as managers do on SAVE_TARGETS.

#include "platform/Clipboard.h"

#include "HangGuard.h"
#include "SharedXvfbServer.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

namespace clipboard_manager_test {

// The zero asks the server to create the atom if nobody has named it yet, so a fresh name still
// gets a usable number. Each call is a round trip; a failed one gives 0.
xcb_atom_t atomOf(xcb_connection_t* c, const std::string& name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : 0;
    std::free(reply);
    return atom;
}

std::string nameOf(xcb_connection_t* c, xcb_atom_t atom)
{
    xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr);
    std::string name(xcb_get_atom_name_name(reply), static_cast<size_t>(xcb_get_atom_name_name_length(reply)));
    std::free(reply);
    return name;
}

// Waits for an event of the kind; null only when it never comes.
xcb_generic_event_t* next(xcb_connection_t* c, int kind)
{
    const auto deadline = std::chrono::steady_clock::now() + testing_support::kHangGuard;
    while (std::chrono::steady_clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            // The server sets the top bit on events that a client sent with SendEvent. A selection
            // owner answers that way, so its SelectionNotify (31) arrives as 159 and would be
            // missed without the mask.
            if ((event->response_type & 0x7F) == kind)
                return event;
            // Events of other kinds are dropped, not kept for later, so callers must wait in the
            // order in which events arrive. The event returned belongs to the caller, who frees
            // it.
            std::free(event);
        }
        // Sleeps until the socket has input, but at most 100 ms, so the deadline is looked at
        // again even on a silent connection.
        pollfd descriptor{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&descriptor, 1, 100);
    }
    return nullptr;
}

// The connection and the saved map pass from the constructor to the thread and come back only
// through the join in finish(); nothing else guards them.
class TestClipboardManager {
public:
    TestClipboardManager() : c_(xcb_connect(nullptr, nullptr))
    {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          screen->root_visual, 0, nullptr);
        xcb_set_selection_owner(c_, window_, atomOf(c_, "CLIPBOARD_MANAGER"), XCB_CURRENT_TIME);
        xcb_flush(c_);
        // The answer itself is not used. Waiting for it shows that the server has processed the
        // ownership request, so a flush made after the constructor finds this manager.
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, atomOf(c_, "CLIPBOARD_MANAGER")), nullptr);
        std::free(owner);
        thread_ = std::thread([this] { serveOnce(); });
    }
    ~TestClipboardManager()
    {
        // The thread uses the connection until it ends, so the join comes before the disconnect.
        finish();
        xcb_disconnect(c_);
    }

    // What the manager saved, by target name, once it answered.
    const std::map<std::string, std::string>& finish()
    {
        if (thread_.joinable())
            thread_.join();
        return saved_;
    }

private:
    // Has the owner write the target into a property on this window, waits for the notice, then
    // reads and deletes the property, which frees the one name for the next target. The read is
    // capped at 1 << 20 four-byte units, 4 MiB.
    std::string convert(xcb_atom_t target)
    {
        const xcb_atom_t property = atomOf(c_, "MANAGER_SAVED");
        xcb_convert_selection(c_, window_, atomOf(c_, "CLIPBOARD"), target, property, XCB_CURRENT_TIME);
        xcb_flush(c_);
        std::free(next(c_, XCB_SELECTION_NOTIFY));
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 1, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
        std::string bytes(static_cast<const char*>(xcb_get_property_value(reply)),
                          static_cast<size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
        return bytes;
    }

    void serveOnce()
    {
        auto* request = reinterpret_cast<xcb_selection_request_event_t*>(next(c_, XCB_SELECTION_REQUEST));
        if (request == nullptr)
            return;
        const std::string targets = convert(atomOf(c_, "TARGETS"));
        // The list is an array of four-byte atoms: 20 bytes give five passes, and a remainder
        // shorter than an atom is left out.
        for (size_t at = 0; at + 4 <= targets.size(); at += 4) {
            const xcb_atom_t target = *reinterpret_cast<const xcb_atom_t*>(targets.data() + at);
            const std::string name = nameOf(c_, target);
            // These three describe the selection or trigger an action instead of holding content,
            // so the map ends up with the copied blocks alone.
            if (name != "TARGETS" && name != "TIMESTAMP" && name != "SAVE_TARGETS")
                saved_[name] = convert(target);
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.requestor = request->requestor;
        notify.selection = request->selection;
        notify.target = request->target;
        notify.property = request->property;
        // Sent after the last block is fetched: this notice tells the owner that saving is over,
        // and it may then let go of the content.
        xcb_send_event(c_, 0, request->requestor, 0, reinterpret_cast<const char*>(&notify));
        xcb_flush(c_);
        std::free(request);
    }

    xcb_connection_t* c_;
    xcb_window_t window_ = 0;
    std::thread thread_;
    std::map<std::string, std::string> saved_;
};

TEST(ClipboardManager, TakesEveryBlockOnFlush)
{
    std::string reason;
    if (testing_support::sharedXvfbServer(reason) == nullptr)
        GTEST_SKIP() << reason;
    namespace cb = platform::clipboard;
    ASSERT_TRUE(cb::setContent({{"UTF8_STRING", {'k', 'e', 'p', 't'}}, {"tessaro.sample", {'R', 0, 'F'}}}));
    TestClipboardManager manager;
    EXPECT_TRUE(cb::flush());
    EXPECT_EQ(manager.finish(), (std::map<std::string, std::string>{{"UTF8_STRING", "kept"}, {"tessaro.sample", std::string("R\0F", 3)}}));
}

} // namespace clipboard_manager_test
