#include "script/BScriptWatchList.h"

void BScriptWatchList::WatchVariable(int32_t id)
{
    auto& elements = entries_[id];
    if (elements != nullptr && elements->count(-1) == 0)
        elements.reset();
}

void BScriptWatchList::WatchArrayIndex(int32_t id, int32_t index)
{
    const auto found = entries_.find(id);
    if (found == entries_.end())
        return;
    if (found->second == nullptr)
        found->second = std::make_unique<std::set<int32_t>>();
    found->second->insert(index);
}

bool BScriptWatchList::IsWatched(int32_t id, int32_t index) const
{
    const auto found = entries_.find(id);
    if (found == entries_.end())
        return false;
    if (found->second == nullptr)
        return index == -1;
    return found->second->count(index) != 0;
}

bool BScriptWatchList::IsVariableWatched(int32_t id) const
{
    const auto found = entries_.find(id);
    if (found == entries_.end())
        return false;
    return found->second == nullptr || found->second->count(-1) != 0;
}
