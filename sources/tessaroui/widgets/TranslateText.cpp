#include "tessaroui/widgets/TranslateText.h"

#include <map>

const std::string& TranslateText(const char* source)
{
    // Entries are never erased, so a returned reference lives until the process ends.
    static std::map<const char*, std::string> cache;
    auto found = cache.find(source);
    if (found == cache.end()) found = cache.emplace(source, source != nullptr ? source : "").first;
    return found->second;
}
