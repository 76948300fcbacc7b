#include "platform/Clipboard.h"

#include "platform/XSelection.h"

#include <mutex>
#include <string>

namespace platform::clipboard {

namespace clipboard_detail {

// What this program holds while no display is there.
struct LocalStore {
    std::mutex mutex;
    Content content;
};

LocalStore& localStore()
{
    // Never destroyed: a late copy during static clean-up must still find it.
    static auto* store = new LocalStore;
    return *store;
}

struct Edit {
    std::string_view format;
    const std::vector<uint8_t>* bytes; // null: remove
};

void applyEdit(Content& content, const Edit& edit)
{
    if (edit.bytes != nullptr)
        content[std::string(edit.format)] = *edit.bytes;
    else if (edit.format.empty())
        content.clear();
    else if (const auto entry = content.find(edit.format); entry != content.end())
        content.erase(entry);
}

// Edits what this program serves; after another program took the clipboard
// an added block starts a content of its own.
void edit(const Edit& change)
{
    if (xselection::Server* server = xselection::connect()) {
        const bool owned = xselection::owns(*server);
        if (!owned && change.bytes == nullptr)
            return;
        Content content = owned ? xselection::content(*server) : Content{};
        applyEdit(content, change);
        xselection::own(*server, std::move(content));
        return;
    }
    LocalStore& store = localStore();
    std::lock_guard<std::mutex> guard(store.mutex);
    applyEdit(store.content, change);
}

} // namespace clipboard_detail

bool setContent(Content content)
{
    if (xselection::Server* server = xselection::connect())
        return xselection::own(*server, std::move(content));
    clipboard_detail::LocalStore& store = clipboard_detail::localStore();
    std::lock_guard<std::mutex> guard(store.mutex);
    store.content = std::move(content);
    return true;
}

void setData(std::string_view format, const void* bytes, size_t size)
{
    const auto* first = static_cast<const uint8_t*>(bytes);
    const std::vector<uint8_t> copy(first, first + (bytes != nullptr ? size : 0));
    clipboard_detail::edit(clipboard_detail::Edit{format, &copy});
}

bool getData(std::string_view format, std::vector<uint8_t>& out)
{
    out.clear();
    if (xselection::Server* server = xselection::connect()) {
        // Our own blocks are read here: asking the X server would have this
        // thread wait for the clipboard's own answer.
        if (xselection::owns(*server))
            return xselection::read(*server, format, out);
        return xselection::fetch(format, out);
    }
    clipboard_detail::LocalStore& store = clipboard_detail::localStore();
    std::lock_guard<std::mutex> guard(store.mutex);
    const auto found = store.content.find(format);
    if (found == store.content.end())
        return false;
    out = found->second;
    return true;
}

bool hasData(std::string_view format)
{
    std::vector<uint8_t> bytes;
    return getData(format, bytes);
}

void clear(std::string_view format)
{
    clipboard_detail::edit(clipboard_detail::Edit{format, nullptr});
}

bool flush()
{
    xselection::Server* server = xselection::connect();
    return server != nullptr && xselection::saveToManager(*server);
}

} // namespace platform::clipboard
