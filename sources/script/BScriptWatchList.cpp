/*
 * Keeps, for each listed variable id, either a null set (watched whole) or a set of element
 * indexes. The look-ups go through FindWatchedIndexSet, which turns the null into one shared empty
 * set, so a null result is left to mean unlisted.
 */
#include "script/BScriptWatchList.h"

void BScriptWatchList::WatchVariable(int32_t id)
{
    // operator[] lists an unseen id with a null set, which already means the whole variable.
    auto& elements = entries_[id];
    if (elements != nullptr && elements->count(-1) == 0)
        elements.reset();
}

void BScriptWatchList::WatchArrayIndex(int32_t id, int32_t index)
{
    const auto found = entries_.find(id);
    if (found == entries_.end())
        return;
    // The first element narrows a whole watch: after WatchVariable(5) and WatchArrayIndex(5, 2),
    // IsWatched(5, 2) is true and IsWatched(5, -1) false.
    if (found->second == nullptr)
        found->second = std::make_unique<std::set<int32_t>>();
    found->second->insert(index);
}

namespace {

// Made before any script runs, so that the audio thread's first look-up
// neither builds nor waits for it.
const std::set<int32_t> kWholeVariable;

} // namespace

const std::set<int32_t>* FindWatchedIndexSet(const BScriptWatchList& list, int32_t id)
{
    const auto found = list.entries_.find(id);
    if (found == list.entries_.end())
        return nullptr;
    return found->second != nullptr ? found->second.get() : &kWholeVariable;
}

bool BScriptWatchList::IsWatched(int32_t id, int32_t index) const
{
    const std::set<int32_t>* elements = FindWatchedIndexSet(*this, id);
    if (elements == nullptr)
        return false;
    // Watched whole, a variable answers true for -1 only, not for its single elements.
    return elements->empty() ? index == -1 : elements->count(index) != 0;
}

bool BScriptWatchList::IsVariableWatched(int32_t id) const
{
    const std::set<int32_t>* elements = FindWatchedIndexSet(*this, id);
    return elements != nullptr && (elements->empty() || elements->count(-1) != 0);
}
