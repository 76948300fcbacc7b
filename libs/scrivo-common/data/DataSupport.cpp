#include "scrivo-common/data/DataSupport.h"

#include <atomic>

namespace ov::scrivo::data {

std::string stripTrailingDigits(std::string_view text)
{
    size_t end = text.size();
    while (end > 0 && text[end - 1] >= '0' && text[end - 1] <= '9')
        --end;
    return std::string(text.substr(0, end));
}

uint64_t nextUniqueId()
{
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

} // namespace ov::scrivo::data
