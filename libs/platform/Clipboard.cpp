#include "platform/Clipboard.h"

#include <map>
#include <mutex>
#include <string>

namespace platform::clipboard {

namespace {

struct Store {
    std::mutex mutex;
    std::map<std::string, std::vector<uint8_t>, std::less<>> formats;
};

Store& GetStore()
{
    // Never destroyed: a late copy during static clean-up must still find it.
    static auto* store = new Store;
    return *store;
}

} // namespace

void setData(std::string_view format, const void* bytes, size_t size)
{
    const auto* first = static_cast<const uint8_t*>(bytes);
    std::vector<uint8_t> copy(first, first + (bytes != nullptr ? size : 0));
    Store& store = GetStore();
    std::lock_guard<std::mutex> guard(store.mutex);
    store.formats[std::string(format)] = std::move(copy);
}

bool getData(std::string_view format, std::vector<uint8_t>& out)
{
    out.clear();
    Store& store = GetStore();
    std::lock_guard<std::mutex> guard(store.mutex);
    const auto found = store.formats.find(format);
    if (found == store.formats.end())
        return false;
    out = found->second;
    return true;
}

bool hasData(std::string_view format)
{
    Store& store = GetStore();
    std::lock_guard<std::mutex> guard(store.mutex);
    return store.formats.find(format) != store.formats.end();
}

void clear(std::string_view format)
{
    Store& store = GetStore();
    std::lock_guard<std::mutex> guard(store.mutex);
    if (format.empty()) {
        store.formats.clear();
        return;
    }
    const auto found = store.formats.find(format);
    if (found != store.formats.end())
        store.formats.erase(found);
}

} // namespace platform::clipboard
